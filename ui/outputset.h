#pragma once
#include "ui/menu_page.h"

class QLabel;
class QPushButton;

// The output menu: LED screen settings and port output, with the LED screen
// size of the parameter image as a hint.
class OutputSet : public MenuPage {
    Q_OBJECT
public:
    explicit OutputSet(QWidget* parent = nullptr);
    ~OutputSet() override;

    void language_changed() override;
    // The screen size can change from the PC tool while the menu is shown:
    // the hint follows every sync, not only a language change.
    void syncUpdate(int code) override;

    QString hintText() const;
    QPushButton* ledButton() const { return ledset_; }
    QPushButton* lanButton() const { return lanset_; }

public slots:
    void on_Button_ledset_clicked();
    void on_Button_lanset_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private:
    void showScreenSize();

    QPushButton* ledset_;
    QPushButton* lanset_;
    QLabel* hint_;
};

extern OutputSet* g_outputset;
