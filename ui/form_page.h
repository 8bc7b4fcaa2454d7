#pragma once
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

#include "ui/page.h"

class QComboBox;
class QLabel;
class QPushButton;
class My_lineEdit;

// A settings page: a title, labelled rows of values, buttons and a notice
// line, all on the panel's dark background. The pages of the LED screen,
// network, panel, factory, picture and other settings are built from it.
class FormPage : public Page {
    Q_OBJECT
public:
    FormPage(int id, const char* logName, QWidget* parent);

    QString titleText() const;
    // The notice line: why a typed value was refused or what was done.
    QString noticeText() const;

    // Sheets of a button, of the blue confirm button, of a value field the
    // number pad edits and of a choice box (browsing and being changed).
    static const FocusRing::Sheets& buttonSheets();
    static const FocusRing::Sheets& confirmSheets();
    static const FocusRing::Sheets& fieldSheets();
    static const FocusRing::Sheets& choiceSheets();
    static const char* choiceEditingSheet();

    // True while the focused entry's value is being changed with Left and Right.
    bool editing() const { return static_cast<bool>(editor_.step); }

protected:
    void setTitle(const QString& text);
    void setNotice(const QString& text);
    void clearNotice() { setNotice(QString()); }

    QLabel* addLabel(const QRect& r, int px = 13,
                     Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    QPushButton* addButton(const char* name, const QRect& r);
    // A field typed on the number pad (touching it asks for the pad).
    My_lineEdit* addField(const char* name, const QRect& r);
    // A box whose entries Left and Right step through while it is edited.
    QComboBox* addChoice(const char* name, const QRect& r);
    // Sets the entries of a box and keeps its selection.
    static void setChoices(QComboBox* box, const QStringList& entries);

    // Changing the focused entry's value: Left and Right call `step` with
    // -1 and +1, OK `keep`, Back `cancel`; then the entry is browsed again.
    // `sheet` (if any) marks the entry while it is changed.
    struct Editor {
        std::function<void(int step)> step;
        std::function<void()> keep;
        std::function<void()> cancel;
    };
    void beginEditing(Editor editor, const QString& sheet = QString());
    void endEditing();
    // OK on a choice box: Left and Right step its entries in a ring, OK
    // hands the chosen index to `commit`, Back puts the old entry back.
    void editChoice(QComboBox* box, std::function<void(int index)> commit);
    bool handleKey(int key) override;

    // The notice line sits here; pages move it where their form leaves room.
    QLabel* notice_;

private:
    QLabel* title_;
    Editor editor_;
};
