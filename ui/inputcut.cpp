/*
 * Crop editor page for the four inputs: the user steps from a row of sources to that source's
 * items, where item 0 adds a crop and every later item opens an existing crop in an edit panel
 * with X, Y, W and H fields. level_ and ui_select_ together hold the focus: at Sources ui_select_
 * is a list position, at Items an item index, and at Adding or Editing an index into
 * panelEntries(). Field values arrive from the shared number keyboard through g_lineedit and are
 * checked by cropRectFromFields on OK. They are then written to the KelRamPara crop table, and
 * para_changed_over reloads the counts and the snapshot and closes the panel. drawn_ keeps the
 * snapshot last drawn, so syncUpdate redraws only when crop entries or input timings differ from
 * it.
 */
#include "ui/inputcut.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "core/global.h"
#include "core/kelrampara.h"
#include "ui/crop_fields.h"
#include "ui/field_sheets.h"
#include "ui/language.h"
#include "ui/my_lineedit.h"
#include "ui/numberkeyboard.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/sourceinfo.h"
#include "ui/text_label.h"
#include "ui/ui_globals.h"

// Set by the constructor and cleared by the destructor only while it still points at that
// instance.
InputCut* g_inputcut = nullptr;

namespace M = ImageMap;

namespace {
// The normal and focused source sheets differ only in border colour, so moving the focus never
// shifts the layout.
const char* const kSourceNormal =
    "QPushButton{background-color: rgb(33, 36, 53);border:1px solid rgb(33, 36, 53);"
    "border-radius:5px;}";
const char* const kSourceFocused =
    "QPushButton{background-color: rgb(33, 36, 53);border:1px solid rgb(255,171,84);"
    "border-radius:5px;}";
// The chosen source while the focus is on its items.
const char* const kSourceChosen =
    "QPushButton{background-color: rgb(33, 36, 53);border:1px solid #CCCCCC;border-radius:5px;}";
// The id selector matches the object name every slot frame gets, so the border is drawn on the
// frame and not inherited by its child labels.
const char* const kItemNormal = "#source_frame{border:1px solid #CCCCCC;border-radius:5px;}";
const char* const kItemFocused = "#source_frame{border:1px solid #FFAB54;border-radius:5px;}";
// Matches the object name of panel_, so only the panel gets the background and top border.
const char* const kPanelSheet =
    "#edit_panel{background-color: rgb(16, 16, 28);border-top:1px solid #CCCCCC;}";
const char* const kFieldNormal = FieldSheets::kNormal;
const char* const kFieldFocused = FieldSheets::kFocused;
// The focused variants of both sheets below change only the border, so the OK button keeps its
// fill while focused.
const char* const kButtonNormal =
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid #CCCCCC;"
    "border-radius:5px;font: 12px;";
const char* const kButtonFocused =
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid "
    "rgb(255,171,84);border-radius:5px;font: 12px;";
const char* const kOkNormal =
    "background-color: rgb(71, 119, 255);color: rgb(255, 255, 255);border:1px solid rgb(71, "
    "119, 255);border-radius:5px;font: 12px;";
const char* const kOkFocused =
    "background-color: rgb(71, 119, 255);color: rgb(255, 255, 255);border:1px solid "
    "rgb(255,171,84);border-radius:5px;font: 12px;";

// Buttons never take Qt keyboard focus; the page tracks focus itself in ui_select_ and shows it
// through style sheets.
QPushButton* button(QWidget* parent, const QRect& r) {
    auto* b = new QPushButton(parent);
    b->setGeometry(r);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// X and Y are the same in every language; W and H are localised only for Chinese, and the default
// branch covers FieldH and any other index.
QString fieldTitle(int field) {
    switch (field) {
        case InputCut::FieldX:
            return "X";
        case InputCut::FieldY:
            return "Y";
        case InputCut::FieldW:
            return Language::current() == Language::Chinese ? QString::fromUtf8("宽") : "W";
        default:
            return Language::current() == Language::Chinese ? QString::fromUtf8("高") : "H";
    }
}
}  // namespace

InputCut::InputCut(QWidget* parent) : Page(PageId::InputCut, "InputCut", parent) {
    g_inputcut = this;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);

    title_ = textLabel(this, QRect(8, 4, 230, 20), "color: rgb(255, 255, 255);font: 14px;");
    // Four source buttons 78 px apart; a click while the panel is open is ignored, otherwise it
    // acts like OK on that list position and opens its items.
    for (int seq = 0; seq < 4; ++seq) {
        SourceButton& s = sources_[seq];
        s.button = button(this, QRect(6 + 78 * seq, 28, 74, 40));
        s.button->setObjectName(QString("Button_source_%1").arg(seq));
        s.icon = textLabel(s.button, QRect(4, 8, 24, 24), "background:transparent;border:none;");
        s.name = textLabel(s.button, QRect(30, 0, 42, 40),
                           "color: rgb(255, 255, 255);font: 11px;background:transparent;"
                           "border:none;");
        connect(s.button, &QPushButton::clicked, this, [this, seq] {
            if (level_ >= Adding) return;
            level_ = Sources;
            ui_select_ = seq;
            kel_button_source_clicked(seq);
        });
    }
    caption_ = textLabel(this, QRect(8, 72, 200, 18), "color: rgb(255, 255, 255);font: 12px;");
    pageLabel_ = textLabel(this, QRect(250, 72, 64, 18), "color: rgb(204, 204, 204);font: 11px;",
                           Qt::AlignRight | Qt::AlignVCenter);
    // Slots are laid out row by row in kColumns columns, 104 px apart across and 74 px down.
    for (int i = 0; i < kItemsPerPage; ++i) {
        ItemSlot& s = slots_[i];
        s.frame = new QFrame(this);
        s.frame->setObjectName("source_frame");
        s.frame->setGeometry(6 + 104 * (i % kColumns), 92 + 74 * (i / kColumns), 100, 70);
        s.name = textLabel(s.frame, QRect(6, 8, 90, 18), "color: rgb(255, 255, 255);font: 11px;");
        s.timing = textLabel(s.frame, QRect(6, 38, 90, 18), "color: rgb(204, 204, 204);font: 9px;");
        s.addIcon =
            textLabel(s.frame, QRect(25, 10, 50, 50), "background:transparent;", Qt::AlignCenter);
        // The add picture is scaled to 32x32; if it fails to load, a large "+" keeps the slot
        // recognisable as the add entry.
        QPixmap add(Language::plainImage("add"));
        if (add.isNull()) {
            s.addIcon->setText("+");  // the picture is missing: still an add button
            s.addIcon->setStyleSheet(
                "color: rgb(255, 255, 255);font: 28px;background:transparent;");
        } else {
            s.addIcon->setPixmap(add.scaled(32, 32));
        }
        s.touch = button(s.frame, QRect(0, 0, 100, 70));
        s.touch->setObjectName(QString("item_%1").arg(i));
        s.touch->setFlat(true);
        s.touch->setStyleSheet("background:transparent;border:none;");
        // A touch maps the slot to an item on the current page: on page 1, slot 2 is item
        // 1*kItemsPerPage+2; touches past the list end or while the panel is open do nothing.
        connect(s.touch, &QPushButton::clicked, this, [this, i] {
            if (level_ >= Adding) return;
            int item = itemPage_ * kItemsPerPage + i;
            if (item >= items_.size()) return;
            level_ = Items;
            ui_select_ = item;
            kel_button_input_clicked(item);
        });
    }

    // The panel sits over the item area from y 70 down and stays hidden until openPanel.
    panel_ = new QFrame(this);
    panel_->setObjectName("edit_panel");
    panel_->setGeometry(0, 70, 320, 170);
    panel_->setStyleSheet(kPanelSheet);
    nameLabel_ = textLabel(panel_, QRect(10, 4, 300, 20), "color: rgb(255, 255, 255);font: 13px;");
    // Fields form a 2x2 grid: X at (10,30), Y at (166,30), W at (10,64), H at (166,64), each with
    // a 24 px label before it.
    for (int f = 0; f < 4; ++f) {
        const int x = f % 2 ? 166 : 10;
        const int y = f < 2 ? 30 : 64;
        fieldLabels_[f] = textLabel(panel_, QRect(x, y, 24, 28),
                                    "color: rgb(255, 255, 255);font: 13px;", Qt::AlignCenter);
        fields_[f] = new My_lineEdit(panel_);
        // Indexing "XYWH" with f names the fields lineEdit_X, lineEdit_Y, lineEdit_W and
        // lineEdit_H.
        fields_[f]->setObjectName(QString("lineEdit_") + "XYWH"[f]);
        fields_[f]->setGeometry(x + 26, y, 110, 28);
        fields_[f]->setReadOnly(true);  // typed on the number keyboard only
        fields_[f]->setFocusPolicy(Qt::NoFocus);
        connect(fields_[f], &My_lineEdit::send_show, this, &InputCut::show_numberkeyboard_ui);
    }
    message_ = textLabel(panel_, QRect(10, 96, 300, 30), "color: rgb(255, 120, 84);font: 10px;");
    message_->setWordWrap(true);
    deleteButton_ = button(panel_, QRect(10, 130, 92, 32));
    cancelButton_ = button(panel_, QRect(114, 130, 92, 32));
    okButton_ = button(panel_, QRect(218, 130, 92, 32));
    deleteButton_->setObjectName("Button_delete");
    cancelButton_->setObjectName("Button_cancel");
    okButton_->setObjectName("Button_ok");
    connect(deleteButton_, &QPushButton::clicked, this, &InputCut::kel_button_delete_clicked);
    connect(cancelButton_, &QPushButton::clicked, this, &InputCut::kel_button_cancel_clicked);
    connect(okButton_, &QPushButton::clicked, this, &InputCut::kel_button_ok_clicked);
    panel_->hide();

    // The keyboard result is connected only if the keyboard already exists when this page is
    // built.
    if (g_numberkeyboard)
        connect(g_numberkeyboard, &NumberKeyboard::sendKeyBoardUIDataToLineEdit, this,
                &InputCut::confirmString);

    // The crop table is rebuilt before the snapshot and the counts are taken, so drawn_,
    // cropCount_ and the item list all start from the same state.
    setTexts();
    KelRamPara::pInstance()->KelCropSourceInit();
    drawn_ = KelRamPara::pInstance()->snapshot();
    crop_source_num_update();
    source_name_update();
    showItems();
}

InputCut::~InputCut() {
    if (g_inputcut == this) g_inputcut = nullptr;
}

// Ceiling division: with 3 items per page, 7 items give 3 pages, and an empty list gives 0.
int InputCut::itemPageCount() const { return (items_.size() + kItemsPerPage - 1) / kItemsPerPage; }

// isVisibleTo(this) looks only at the slot's own visibility relative to the page, so this answers
// even while the page itself is hidden.
QStringList InputCut::shownItems() const {
    QStringList shown;
    for (const ItemSlot& s : slots_)
        if (s.frame->isVisibleTo(this)) shown << s.name->text() + "|" + s.timing->text();
    return shown;
}

QString InputCut::nameText() const { return nameLabel_->text(); }

QString InputCut::fieldText(int field) const {
    return field >= 0 && field < 4 ? fields_[field]->text() : QString();
}

QString InputCut::messageText() const { return message_->text(); }

bool InputCut::panelOpen() const { return panel_->isVisibleTo(this); }

// Back returns to the input choice page when it is open, and to Option otherwise.
int InputCut::parentPageId() const {
    return Pages::open(PageId::InputChoose) ? PageId::InputChoose : PageId::Option;
}

void InputCut::redrawParent() { Pages::redraw(parentPageId()); }

QVector<int> InputCut::modeAlsoCloses() const { return {PageId::InputChoose, PageId::Option}; }

// --- drawing ---

void InputCut::setTexts() {
    title_->setText(
        Language::pick("输入截取", "Input intercept", "Обрезка входа", "Cắt tín hiệu vào"));
    caption_->setText(Language::pick("截取:", "Crop:", "Обрезка:", "Vùng cắt:"));
    for (int f = 0; f < 4; ++f) fieldLabels_[f]->setText(fieldTitle(f));
    deleteButton_->setText(Language::pick("删除", "Delete", "Удалить", "Xóa"));
    cancelButton_->setText(Language::pick("取消", "Cancle", "Отмена", "Hủy bỏ"));
    okButton_->setText(Language::pick("确定", "OK", "OK", "Đồng ý"));
}

// updateName is used instead of kel_sel_info so the field values stay as typed.
void InputCut::language_changed() {
    setTexts();
    source_name_update();
    showItems();
    if (panelOpen()) updateName();  // what was typed stays
}

// For each list position, the source id gives the button's name and an icon whose online state is
// read from drawn_ and not from a fresh snapshot.
void InputCut::source_name_update() {
    for (int seq = 0; seq < 4; ++seq) {
        int id = sourceinfo::get_source_id_by_listseq(seq);
        sources_[seq].name->setText(sourceinfo::get_source_name_by_sourceid(id));
        sourceinfo::set_source_pixmap(sources_[seq].icon, id,
                                      sourceinfo::source_online(drawn_, id));
    }
}

// cropCount_ is indexed by source id and holds the crop count plus one for the add item;
// updateName uses it when no free crop number is reported.
void InputCut::crop_source_num_update() {
    KelRamPara* ram = KelRamPara::pInstance();
    for (int s = 0; s < 4; ++s)
        cropCount_[s] = ram->KelGetSourceNum(s, KelRamPara::kCropEntries) + 1;
}

// Reloads the items of source_, clamps the selection to the last item, moves the page to the one
// holding the selection, and clamps the page to the last page.
void InputCut::showItems() {
    items_ = sourceItems(source_);
    if (level_ == Items && ui_select_ >= items_.size()) ui_select_ = items_.size() - 1;
    if (level_ == Items) itemPage_ = ui_select_ / kItemsPerPage;
    if (itemPage_ >= itemPageCount()) itemPage_ = itemPageCount() - 1;
    for (int i = 0; i < kItemsPerPage; ++i) {
        ItemSlot& s = slots_[i];
        int item = itemPage_ * kItemsPerPage + i;
        if (item >= items_.size()) {
            s.frame->hide();
            continue;
        }
        // Item 0 adds a crop; the others are the crops.
        s.addIcon->setVisible(item == 0);
        s.name->setText(item == 0 ? QString() : items_[item].name);
        s.timing->setText(item == 0 ? QString() : items_[item].timing);
        s.frame->show();
    }
    // Shown one-based, e.g. "2/3" on the second of three pages.
    pageLabel_->setText(QString("%1/%2").arg(itemPage_ + 1).arg(itemPageCount()));
    restyle();
}

void InputCut::restyle() {
    const int shownSeq = sourceinfo::get_listseq_by_source_id(source_);
    for (int seq = 0; seq < 4; ++seq) {
        const char* sheet = kSourceNormal;
        // The current source is focused only at Sources; while its items or the panel have focus
        // it gets the neutral chosen border.
        if (seq == shownSeq) sheet = level_ == Sources ? kSourceFocused : kSourceChosen;
        sources_[seq].button->setStyleSheet(sheet);
    }
    for (int i = 0; i < kItemsPerPage; ++i) {
        int item = itemPage_ * kItemsPerPage + i;
        // An item frame is focused only at Items, and only the slot whose item index equals
        // ui_select_.
        slots_[i].frame->setStyleSheet(level_ == Items && item == ui_select_ ? kItemFocused
                                                                             : kItemNormal);
    }
    const QVector<QWidget*> entries = panelEntries();
    for (int i = 0; i < entries.size(); ++i) {
        // Panel entries show focus only while the panel is open (Adding or Editing).
        const bool focused = level_ >= Adding && i == ui_select_;
        QWidget* w = entries[i];
        if (w == okButton_)
            w->setStyleSheet(focused ? kOkFocused : kOkNormal);
        else if (qobject_cast<My_lineEdit*>(w))
            w->setStyleSheet(focused ? kFieldFocused : kFieldNormal);
        else
            w->setStyleSheet(focused ? kButtonFocused : kButtonNormal);
    }
}

// Order is X, Y, W, H, Delete only when editing, Cancel, OK: Adding gives 6 entries and Editing 7,
// so index 4 is Cancel when adding but Delete when editing.
QVector<QWidget*> InputCut::panelEntries() const {
    QVector<QWidget*> entries{fields_[0], fields_[1], fields_[2], fields_[3]};
    if (level_ == Editing) entries << deleteButton_;
    entries << cancelButton_ << okButton_;
    return entries;
}

// --- keys ---

bool InputCut::handleKey(int key) {
    switch (key) {
        case PanelKey::Left:
        case PanelKey::Right: {
            const int step = key == PanelKey::Right ? 1 : -1;
            if (level_ == Sources) {
                // Wraps over the four positions: Left from 0 gives (0-1+4)%4 = 3; the new source's
                // items show at once, starting from page 0.
                ui_select_ = (ui_select_ + step + 4) % 4;
                source_ = sourceinfo::get_source_id_by_listseq(ui_select_);
                itemPage_ = 0;
                showItems();
            } else if (level_ == Items) {
                moveItemFocus(step);
            } else {
                // Inside the panel, Left and Right wrap over panelEntries().
                const int n = panelEntries().size();
                ui_select_ = (ui_select_ + step + n) % n;
                restyle();
            }
            return true;
        }
        case PanelKey::Ok:
            okPressed();
            return true;
        case PanelKey::Back:
            if (level_ == Sources) return false;  // leave the page
            backPressed();
            return true;
        default:
            return false;
    }
}

// Wraps at both ends: Right on the last item goes to item 0 and Left on item 0 to the last; the
// page always follows the new selection.
void InputCut::moveItemFocus(int step) {
    const int n = items_.size();
    if (step > 0)
        ui_select_ = ui_select_ + 1 >= n ? 0 : ui_select_ + 1;
    else
        ui_select_ = ui_select_ == 0 ? n - 1 : ui_select_ - 1;
    itemPage_ = ui_select_ / kItemsPerPage;
    showItems();
}

void InputCut::okPressed() {
    switch (level_) {
        case Sources:
            kel_button_source_clicked(ui_select_);
            break;
        case Items:
            kel_button_input_clicked(ui_select_);
            break;
        default: {
            // value() returns null past the end, and openKeyboard ignores indexes outside 0..3, so
            // only indexes 0 to 3 open the keyboard for that field.
            QWidget* entry = panelEntries().value(ui_select_);
            if (entry == okButton_)
                kel_button_ok_clicked();
            else if (entry == cancelButton_)
                kel_button_cancel_clicked();
            else if (entry == deleteButton_)
                kel_button_delete_clicked();
            else
                openKeyboard(ui_select_);
            break;
        }
    }
}

// Back cancels an open panel; from Items it returns the focus to the current source's list
// position while its items stay on screen.
void InputCut::backPressed() {
    if (level_ >= Adding) {
        kel_button_cancel_clicked();
        return;
    }
    level_ = Sources;
    ui_select_ = sourceinfo::get_listseq_by_source_id(source_);
    restyle();
}

// OK on a source: its items.
void InputCut::kel_button_source_clicked(int listSeq) {
    source_ = sourceinfo::get_source_id_by_listseq(listSeq);
    level_ = Items;
    ui_select_ = 0;
    itemPage_ = 0;
    showItems();
}

// OK on an item: add a crop (item 0) or edit the crop.
void InputCut::kel_button_input_clicked(int item) {
    // Item 0 and any negative index add a crop.
    if (item <= 0) {
        kel_button_add_clicked();
        return;
    }
    if (item >= items_.size()) return;
    // editItem_ is where closePanel puts the focus back; editCropId_ is the crop's id, used later
    // to find its current number in the table.
    editItem_ = item;
    editCropId_ = items_[item].cropId;
    openPanel(Editing);
    const SourceItem& crop = items_[item];
    kel_sel_info(crop.x, crop.y, crop.width, crop.height);
}

// editItem_ 0 makes a cancelled or stored add return the focus to the add item.
void InputCut::kel_button_add_clicked() {
    editItem_ = 0;
    editCropId_ = 0;
    openPanel(Adding);
    kel_sel_info(0, 0, 1920, 1080);
}

// Focus starts on X, an old error message is cleared, Delete is shown only when editing, and
// raise() puts the panel above the item slots.
void InputCut::openPanel(Level level) {
    level_ = level;
    ui_select_ = FieldX;
    message_->clear();
    deleteButton_->setVisible(level == Editing);
    panel_->show();
    panel_->raise();
    restyle();
}

// The panel's name line and fields.
void InputCut::kel_sel_info(int x, int y, int width, int height) {
    updateName();
    const int values[4] = {x, y, width, height};
    for (int f = 0; f < 4; ++f) fields_[f]->setText(QString::number(values[f]));
}

void InputCut::updateName() {
    // Editing shows the crop's own id; adding asks the table for the number the new crop will get.
    int number = editCropId_;
    if (level_ == Adding) {
        // The number the new crop will get: the lowest free one, which is
        // not the count + 1 once a crop below the last was deleted.
        number = KelRamPara::pInstance()->KelAddCropID(source_);
        if (number == 0) number = cropCount_[source_];  // none free: nothing will be added
    }
    nameLabel_->setText(Language::pick("名称:", "Name:", "Название:", "Tên:") + " " +
                        sourceinfo::get_source_name_by_sourceid(source_) +
                        QString("-Crop-%1").arg(number));
}

// Clearing g_lineedit keeps a late keyboard answer from landing in a hidden field; showItems
// clamps the focus if the edited item is gone.
void InputCut::closePanel() {
    g_lineedit = nullptr;
    panel_->hide();
    level_ = Items;
    ui_select_ = editItem_;
    showItems();
}

// Out-of-range field indexes do nothing; the current text is handed to the keyboard as its
// starting value.
void InputCut::openKeyboard(int field) {
    if (field < 0 || field >= 4) return;
    g_lineedit = fields_[field];
    message_->clear();
    openNumberKeyboard(fieldTitle(field), fields_[field]->text());
}

// A touched field takes the focus and opens the keyboard, but only while the panel is open.
void InputCut::show_numberkeyboard_ui(QString) {
    auto* field = qobject_cast<My_lineEdit*>(sender());
    if (level_ < Adding || !field) return;
    for (int f = 0; f < 4; ++f) {
        if (fields_[f] != field) continue;
        ui_select_ = f;
        restyle();
        openKeyboard(f);
    }
}

void InputCut::confirmString(QString text) {
    // The keyboard also answers other pages; only a field of ours waits.
    if (!g_lineedit) return;
    // g_lineedit is cleared after one answer, so a later keyboard result meant for another page is
    // not written here.
    g_lineedit->setText(text);
    g_lineedit = nullptr;
}

void InputCut::kel_button_ok_clicked() {
    if (level_ < Adding) return;
    const QString texts[4] = {fields_[0]->text(), fields_[1]->text(), fields_[2]->text(),
                              fields_[3]->text()};
    CROP_PARA rect{};
    // Invalid values keep the panel open with what was typed and show the allowed ranges.
    if (!cropRectFromFields(texts, rect)) {
        message_->setText(Language::pick(
            "未保存：X、Y 0-32767；宽、高 1-32767", "Not stored: X, Y 0-32767; W, H 1-32767",
            "Не сохранено: X, Y 0-32767; W, H 1-32767", "Không lưu: X, Y 0-32767; W, H 1-32767"));
        return;
    }
    KelRamPara* ram = KelRamPara::pInstance();
    ram->KelCropSourceInit();  // crop numbers as the table holds them now
    if (level_ == Editing) {
        // If the edited crop is no longer in the table, nothing is written, but the panel still
        // closes.
        const int number = editedCropNumber();
        if (number > 0) ram->KelSetCropPara(source_, number, rect);
    } else {
        ram->KelAddNewCrop(source_, rect);
    }
    para_changed_over();
}

void InputCut::kel_button_cancel_clicked() { closePanel(); }

void InputCut::kel_button_delete_clicked() {
    if (level_ != Editing) return;
    KelRamPara* ram = KelRamPara::pInstance();
    ram->KelCropSourceInit();
    const int number = editedCropNumber();
    if (number > 0) ram->KelDeleteCrop(source_, number);
    // The focus returns to the item before the deleted one: deleting item 3 leaves it on item 2,
    // and item 0 stays 0.
    editItem_ = editItem_ > 0 ? editItem_ - 1 : 0;
    para_changed_over();
}

// Searches positions 1..crop count for the one whose id equals editCropId_, since the setters take
// a position; returns 0 when the id is not found.
int InputCut::editedCropNumber() const {
    KelRamPara* ram = KelRamPara::pInstance();
    const int crops = ram->KelGetSourceNum(source_, KelRamPara::kCropEntries);
    for (int k = 1; k <= crops; ++k)
        if (ram->KelGetCropID(source_, k) == editCropId_) return k;
    return 0;
}

// After a crop was stored or deleted: the lists follow the table.
void InputCut::para_changed_over() {
    KelRamPara* ram = KelRamPara::pInstance();
    ram->KelCropSourceInit();
    drawn_ = ram->snapshot();
    crop_source_num_update();
    closePanel();
}

// --- refresh on a parameter sync ---

void InputCut::syncUpdate(int code) {
    KelRamPara* ram = KelRamPara::pInstance();
    if (ram->KelLanguageChanged()) language_changed();
    const ParamImage now = ram->snapshot();
    // Code 103 counts as a crop change without comparing; otherwise every crop entry's fields are
    // compared, and the loop stops at the first difference.
    bool cropsChanged = code == 103;
    for (int i = 0; i < KelRamPara::kCropEntries && !cropsChanged; ++i) {
        const M::CropEntry e = M::crop(i);
        for (M::Field f : {e.word0, e.x, e.y, e.width, e.height})
            cropsChanged |= now.differs(drawn_, f);
    }
    bool timingChanged = false;
    // Width, height and refresh of each of the four input timings are compared; a change redraws
    // the source names and online icons.
    for (int s = 0; s < 4; ++s) {
        const M::Timing t = M::inputTiming(s);
        timingChanged |= now.differs(drawn_, t.width) || now.differs(drawn_, t.height) ||
                         now.differs(drawn_, t.refresh);
    }
    // drawn_ is updated before redrawing, so source_name_update and the next sync compare against
    // this snapshot.
    drawn_ = now;
    if (cropsChanged) {
        ram->KelCropSourceInit();
        crop_source_num_update();
    }
    if (timingChanged) source_name_update();
    // An open panel keeps what the user typed; the list behind it follows.
    if (cropsChanged || timingChanged) showItems();
}
