#pragma once
#include "ui/form_page.h"

class QLabel;
class QPushButton;
class My_lineEdit;

// The LED screen size (page 13): width and height typed on the number pad,
// held within the screen limits, and applied to the scaler.
class ledset : public FormPage {
    Q_OBJECT
public:
    enum Entry { WidthField, HeightField, ApplyButton, CancelButton };

    explicit ledset(QWidget* parent = nullptr);
    ~ledset() override;

    void para_init();
    void syncUpdate(int code) override;
    void language_changed() override;
    QString fieldText(Entry field) const;

public slots:
    void on_Button_apply1_clicked();
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private:
    void openKeyboard(Entry field);
    int value(Entry field) const;

    QLabel* caption_;
    QLabel* widthLabel_;
    QLabel* heightLabel_;
    QLabel* limits_;
    My_lineEdit* width_;
    My_lineEdit* height_;
    QPushButton* apply_;
    QPushButton* cancel_;
    My_lineEdit* editing_ = nullptr;  // the field the pad is typing into
    int drawnWidth_ = 0;
    int drawnHeight_ = 0;
};

extern ledset* g_ledset;
void registerLedSetPage();
