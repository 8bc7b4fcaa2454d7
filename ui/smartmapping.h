#pragma once
#include <QObject>
#include <QString>

#include "ledout/smart_mapping.h"
#include "ui/page.h"

class QLabel;
class QPushButton;
class My_lineEdit;

// The receiving-card jobs' progress, for the ring of the page that started
// them. The manager thread emits it; the ring follows in the GUI thread.
class SmartMappingProgress : public QObject {
    Q_OBJECT
public:
    static SmartMappingProgress* instance();

signals:
    void sig_qround_bar_update(int percent);
};

// Smart mapping (page 24): the cabinet grid of one output port, the cabinet
// size, the screen offset, the port and the wiring route, typed on the number
// keyboard; Send gives every card of the port its position, Save makes the
// cards keep their parameters, Mapping switches the cards' mapping mode, Load
// hands over to the stored packages. A job runs in the sending card's thread
// with a progress ring on the page; values out of range start nothing and
// say why.
class SmartMapping : public Page {
    Q_OBJECT
public:
    enum Field { Rows = 0, Columns, Width, Height, XOffset, YOffset, Port, Route, FieldCount };
    // Ring order: the fields, then the actions.
    enum Action { Send = FieldCount, Confirm, MappingState, Load, EntryCount };

    explicit SmartMapping(QWidget* parent = nullptr);
    ~SmartMapping() override;

    QString fieldText(int field) const;
    QString messageText() const;

    void syncUpdate(int code) override;
    void language_changed() override;

    // The layout the fields hold, or the notice that says which is wrong.
    bool layoutFromFields(line_type& layout, QString& problem) const;

public slots:
    void show_numberkeyboard_ui(QString text);
    void confirmString(QString text);
    void on_Button_send_clicked();
    void on_Button_confirm_clicked();
    void on_Button_mapping_clicked();
    void on_Button_load_clicked();

protected:
    int parentPageId() const override;
    QVector<int> modeAlsoCloses() const override;

private:
    void openKeyboard(int field);
    void startedJob(bool started);

    QLabel* title_;
    QLabel* labels_[FieldCount];
    My_lineEdit* fields_[FieldCount];
    QLabel* message_;
    QPushButton* buttons_[EntryCount - FieldCount];
    My_lineEdit* g_lineedit = nullptr;  // the field the keyboard is editing
};

extern SmartMapping* g_smartmapping;

// Registers the page and routes the jobs' progress to the progress ring.
void registerSmartMappingPage();
