/*
 * Builds the parts every settings page shares: the title and notice labels, and helpers that
 * create children which take no toolkit focus. It also runs an edit mode driven by the panel keys.
 * beginEditing stores an Editor made of three callbacks. While its step callback is set, handleKey
 * sends Left and Right to step, OK to keep and Back to cancel, and returns false for every other
 * key. editChoice is the ready-made editor for a combo box.
 */
#include "ui/form_page.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ui/field_sheets.h"
#include "ui/my_lineedit.h"
#include "ui/panel_keys.h"

FormPage::FormPage(int id, const char* logName, QWidget* parent) : Page(id, logName, parent) {
    title_ = addLabel(QRect(0, 4, 320, 24), 16, Qt::AlignCenter);
    title_->setObjectName("label_title");
    notice_ = addLabel(QRect(8, 178, 304, 28), 11);
    notice_->setObjectName("label_notice");
    notice_->setStyleSheet("color: rgb(255, 120, 84);");
    notice_->setWordWrap(true);
}

QString FormPage::titleText() const { return title_->text(); }

QString FormPage::noticeText() const { return notice_->text(); }

void FormPage::setTitle(const QString& text) { title_->setText(text); }

void FormPage::setNotice(const QString& text) { notice_->setText(text); }

const FocusRing::Sheets& FormPage::buttonSheets() {
    // Each function-local static is built once, and every call returns the same reference. The
    // empty disabled sheets mean these entries keep their normal sheets even when the ring
    // disables them.
    static const FocusRing::Sheets sheets{
        "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid #CCCCCC;"
        "border-radius:5px;font: 12px;",
        "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid "
        "rgb(255,171,84);border-radius:5px;font: 12px;",
        {},
        {}};
    return sheets;
}

const FocusRing::Sheets& FormPage::confirmSheets() {
    static const FocusRing::Sheets sheets{
        "background-color: rgb(71, 119, 255);color: rgb(255, 255, 255);border:1px solid rgb(71, "
        "119, 255);border-radius:5px;font: 12px;",
        "background-color: rgb(71, 119, 255);color: rgb(255, 255, 255);border:1px solid "
        "rgb(255,171,84);border-radius:5px;font: 12px;",
        {},
        {}};
    return sheets;
}

const FocusRing::Sheets& FormPage::fieldSheets() {
    static const FocusRing::Sheets sheets{FieldSheets::kNormal, FieldSheets::kFocused, {}, {}};
    return sheets;
}

const FocusRing::Sheets& FormPage::choiceSheets() {
    static const FocusRing::Sheets sheets{
        "QComboBox{color:rgb(255,255,255);background-color: rgb(33, 36, 53);font: 12px;\n"
        "border:1px solid #CCCCCC;\n}\nQComboBox:drop-down{\nborder-style:none\n}",
        "QComboBox{color:rgb(255,255,255);background-color: rgb(33, 36, 53);font: 12px;\n"
        "border:1px solid rgb(255,171,84);\n}\nQComboBox:drop-down{\nborder-style:none\n}",
        {},
        {}};
    return sheets;
}

const char* FormPage::choiceEditingSheet() {
    return "QComboBox{\ncolor:rgb(255,255,255);background-color: rgb(33, 36, 53);font: 12px;\n"
           "border:1px solid rgb(255,0,0);\n}\nQComboBox:drop-down{\nborder-style:none\n}";
}

QLabel* FormPage::addLabel(const QRect& r, int px, Qt::Alignment align) {
    auto* l = new QLabel(this);
    l->setGeometry(r);
    l->setAlignment(align);
    l->setStyleSheet("color: rgb(255, 255, 255);");
    QFont font = l->font();
    font.setPixelSize(px);
    l->setFont(font);
    // The label lets touches pass through, so a button or field under it still gets the click.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QPushButton* FormPage::addButton(const char* name, const QRect& r) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setGeometry(r);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

My_lineEdit* FormPage::addField(const char* name, const QRect& r) {
    auto* f = new My_lineEdit(this);
    f->setObjectName(name);
    f->setGeometry(r);
    f->setReadOnly(true);  // typed on the number pad only
    f->setFocusPolicy(Qt::NoFocus);
    f->setAlignment(Qt::AlignCenter);
    return f;
}

QComboBox* FormPage::addChoice(const char* name, const QRect& r) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->setGeometry(r);
    box->setFocusPolicy(Qt::NoFocus);  // the panel keys step it, not the toolkit
    return box;
}

void FormPage::setChoices(QComboBox* box, const QStringList& entries) {
    const int selected = box->currentIndex();
    box->clear();
    box->addItems(entries);
    // The old selection stays when the new list still has it. For example, index 1 stays on a
    // three-entry list, but on a one-entry list it falls back to 0. The -1 of an empty box also
    // becomes 0.
    box->setCurrentIndex(selected >= 0 && selected < entries.size() ? selected : 0);
}

void FormPage::beginEditing(Editor editor, const QString& sheet) {
    editor_ = std::move(editor);
    // The editing sheet goes straight onto the focused entry, and only if there is one. The ring
    // restyle in endEditing is what removes it again.
    if (!sheet.isEmpty() && focusedEntry()) focusedEntry()->setStyleSheet(sheet);
}

void FormPage::endEditing() {
    // An empty Editor has no step callback, so editing() turns false.
    editor_ = Editor{};
    ring_.restyle();
}

void FormPage::editChoice(QComboBox* box, std::function<void(int index)> commit) {
    const int before = box->currentIndex();
    Editor e;
    e.step = [box](int step) {
        const int n = box->count();
        // Steps wrap both ways: with 3 entries at index 0, step -1 gives ((0 - 1) % 3 + 3) % 3 =
        // 2. An empty box is left as it is.
        if (n > 0) box->setCurrentIndex(((box->currentIndex() + step) % n + n) % n);
    };
    e.keep = [box, commit] { commit(box->currentIndex()); };
    // before is taken when editing starts, so Back restores that entry however many steps were
    // taken.
    e.cancel = [box, before] { box->setCurrentIndex(before); };
    beginEditing(std::move(e), choiceEditingSheet());
}

bool FormPage::handleKey(int key) {
    // Outside edit mode every key returns false, leaving it to the caller.
    if (!editing()) return false;
    switch (key) {
        case PanelKey::Left:
        case PanelKey::Right:
            editor_.step(key == PanelKey::Right ? 1 : -1);
            return true;
        case PanelKey::Ok: {
            // The editor ends first: what it keeps may redraw the page.
            Editor e = std::move(editor_);
            endEditing();
            if (e.keep) e.keep();
            return true;
        }
        case PanelKey::Back: {
            // Back also moves the editor out and ends editing before cancel runs, the same order
            // OK uses.
            Editor e = std::move(editor_);
            endEditing();
            if (e.cancel) e.cancel();
            return true;
        }
        default:
            return false;  // Mode leaves the page as always
    }
}
