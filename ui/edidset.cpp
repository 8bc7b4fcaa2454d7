/*
 * Lists the EDID timing stored for each of the four inputs and edits one in an overlay panel, with
 * three focus levels: Sources (the rows), Panel (W, H, refresh, Cancel, Save) and Refresh
 * (Left/Right toggle 30 and 60). OK on a row loads the live table into the panel. Width and height
 * are typed on the shared number keyboard, which answers through confirmString into whichever
 * field g_lineedit names. Save checks the values with edidTimingFromFields, writes them with
 * KelSetEDIDPara and closes the panel. Rows are drawn from drawn_, a snapshot that syncUpdate
 * compares and replaces on each parameter sync.
 */
#include "ui/edidset.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "core/kelrampara.h"
#include "ui/edid_fields.h"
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

// Points at the live page from construction until its own destruction.
EDIDset* g_edidset = nullptr;

namespace M = ImageMap;

namespace {
const char* const kRowNormal =
    "QPushButton{background-color: rgb(33, 36, 53);border:1px solid rgb(33, 36, 53);"
    "border-radius:5px;}";
const char* const kRowFocused =
    "QPushButton{background-color: rgb(33, 36, 53);border:1px solid rgb(255,171,84);"
    "border-radius:5px;}";
const char* const kPanelSheet =
    "#edid_panel{background-color: rgb(16, 16, 28);border-top:1px solid #CCCCCC;}";
const char* const kButtonNormal =
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid #CCCCCC;"
    "border-radius:5px;font: 12px;";
const char* const kButtonFocused =
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid "
    "rgb(255,171,84);border-radius:5px;font: 12px;";
// The refresh entry while Left and Right choose its value.
const char* const kButtonChoosing =
    "background-color: rgb(33, 36, 53);color: rgb(255, 255, 255);border:1px solid "
    "rgb(71,119,255);border-radius:5px;font: 12px;";
const char* const kSaveNormal =
    "background-color: rgb(71, 119, 255);color: rgb(255, 255, 255);border:1px solid rgb(71, "
    "119, 255);border-radius:5px;font: 12px;";
const char* const kSaveFocused =
    "background-color: rgb(71, 119, 255);color: rgb(255, 255, 255);border:1px solid "
    "rgb(255,171,84);border-radius:5px;font: 12px;";

// Buttons never take keyboard focus; the page draws its own focus with style sheets in restyle().
QPushButton* button(QWidget* parent, const QRect& r, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(r);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QString widthTitle() { return Language::pick("宽", "W", "Ширина", "Rộng"); }
QString heightTitle() { return Language::pick("高", "H", "Высота", "Cao"); }
// Unlike widthTitle and heightTitle, only Chinese gets its own word and every other language shows
// W or H; any entry other than EntryW gets the height title.
QString keyboardTitle(int entry) {
    const bool chinese = Language::current() == Language::Chinese;
    if (entry == EDIDset::EntryW) return chinese ? QString::fromUtf8("宽") : "W";
    return chinese ? QString::fromUtf8("高") : "H";
}
}  // namespace

EDIDset::EDIDset(QWidget* parent) : Page(PageId::EdidSet, "EDIDset", parent) {
    g_edidset = this;
    title_ = textLabel(this, QRect(0, 4, 320, 24), "color: rgb(255, 255, 255);font: 16px;",
                       Qt::AlignCenter);
    for (int seq = 0; seq < 4; ++seq) {
        SourceRow& r = rows_[seq];
        // Rows sit 48 px apart from y 34, and each button carries its icon, name and timing labels
        // as children, so a touch anywhere on the row clicks it.
        r.button = button(this, QRect(8, 34 + 48 * seq, 304, 44),
                          QString("Button_source_%1").arg(seq).toUtf8().constData());
        r.icon = textLabel(r.button, QRect(8, 10, 24, 24), "background:transparent;border:none;");
        r.name = textLabel(r.button, QRect(40, 0, 90, 44),
                           "color: rgb(255, 255, 255);font: 13px;background:transparent;"
                           "border:none;");
        r.timing = textLabel(r.button, QRect(132, 0, 164, 44),
                             "color: rgb(204, 204, 204);font: 12px;background:transparent;"
                             "border:none;",
                             Qt::AlignRight | Qt::AlignVCenter);
        // A touch opens a source only while the list has the focus, and also moves the key cursor
        // to the touched row.
        connect(r.button, &QPushButton::clicked, this, [this, seq] {
            if (level_ != Sources) return;
            ui_select_ = seq;
            kel_button_source_clicked(seq);
        });
    }

    // The panel covers the rows below the title and stays hidden until a source is opened; raise()
    // on showing keeps it above the row buttons.
    panel_ = new QFrame(this);
    panel_->setObjectName("edid_panel");
    panel_->setGeometry(0, 30, 320, 210);
    panel_->setStyleSheet(kPanelSheet);
    caption_ = textLabel(panel_, QRect(10, 6, 300, 22), "color: rgb(255, 255, 255);font: 13px;");
    captionW_ = textLabel(panel_, QRect(10, 36, 70, 28), "color: rgb(255, 255, 255);font: 13px;");
    lineEdit_W = new My_lineEdit(panel_);
    lineEdit_W->setObjectName("lineEdit_W");
    lineEdit_W->setGeometry(84, 36, 96, 28);
    captionH_ = textLabel(panel_, QRect(10, 70, 70, 28), "color: rgb(255, 255, 255);font: 13px;");
    lineEdit_H = new My_lineEdit(panel_);
    lineEdit_H->setObjectName("lineEdit_H");
    lineEdit_H->setGeometry(84, 70, 96, 28);
    for (My_lineEdit* field : {lineEdit_W, lineEdit_H}) {
        field->setReadOnly(true);  // typed on the number keyboard only
        field->setFocusPolicy(Qt::NoFocus);
        // A touch on a field emits send_show, which leads to the same keyboard path as OK on it.
        connect(field, &My_lineEdit::send_show, this, &EDIDset::show_numberkeyboard_ui);
    }
    captionRefresh_ =
        textLabel(panel_, QRect(10, 104, 110, 28), "color: rgb(255, 255, 255);font: 13px;");
    refresh_ = button(panel_, QRect(124, 104, 56, 28), "Button_freq");
    connect(refresh_, &QPushButton::clicked, this, &EDIDset::on_Button_freq_clicked);
    message_ = textLabel(panel_, QRect(10, 136, 300, 30), "color: rgb(255, 120, 84);font: 10px;");
    message_->setWordWrap(true);
    cancel_ = button(panel_, QRect(40, 170, 100, 30), "Button_cancel");
    save_ = button(panel_, QRect(180, 170, 100, 30), "Button_ok");
    connect(cancel_, &QPushButton::clicked, this, &EDIDset::kel_button_cancel_clicked);
    connect(save_, &QPushButton::clicked, this, &EDIDset::kel_button_ok_clicked);
    panel_->hide();

    // Connected only if the keyboard exists when this page is built; a keyboard created later
    // would not reach confirmString.
    if (g_numberkeyboard)
        connect(g_numberkeyboard, &NumberKeyboard::sendKeyBoardUIDataToLineEdit, this,
                &EDIDset::confirmString);

    // drawn_ holds what the rows show; syncUpdate compares against it to decide whether to redraw
    // them.
    drawn_ = KelRamPara::pInstance()->snapshot();
    setTexts();
    source_init();
}

EDIDset::~EDIDset() {
    if (g_edidset == this) g_edidset = nullptr;
}

// Returns "name|timing" for a list position, or an empty string outside 0..3.
QString EDIDset::sourceLine(int listSeq) const {
    if (listSeq < 0 || listSeq >= 4) return {};
    return rows_[listSeq].name->text() + "|" + rows_[listSeq].timing->text();
}

QString EDIDset::fieldText(int entry) const {
    switch (entry) {
        case EntryW:
            return lineEdit_W->text();
        case EntryH:
            return lineEdit_H->text();
        case EntryRefresh:
            return refresh_->text();
        default:
            return {};
    }
}

QString EDIDset::captionText() const { return caption_->text(); }
QString EDIDset::messageText() const { return message_->text(); }
bool EDIDset::panelOpen() const { return panel_->isVisibleTo(this); }

int EDIDset::parentPageId() const { return PageId::InputChoose; }

void EDIDset::redrawParent() { Pages::redraw(PageId::InputChoose); }

QVector<int> EDIDset::modeAlsoCloses() const { return {PageId::InputChoose}; }

// --- drawing ---

void EDIDset::setTexts() {
    title_->setText(Language::pick("设置EDID", "EDID Settings", "Настройка EDID", "Cài đặt EDID"));
    captionW_->setText(widthTitle());
    captionH_->setText(heightTitle());
    captionRefresh_->setText(Language::pick("刷新率", "Refresh rate", "Частота", "Tần số quét"));
    cancel_->setText(Language::pick("取消", "Cancle", "Отмена", "Hủy bỏ"));
    save_->setText(Language::pick("SAVE", "SAVE", "Сохранить", "Lưu"));
    // The caption names source_, so setTexts must run after source_ changes, as
    // kel_button_source_clicked does.
    caption_->setText(
        Language::pick("EDID信源:", "EDID source:", "Источник EDID:", "Tín hiệu EDID:") +
        sourceinfo::get_source_name_by_sourceid(source_));
}

void EDIDset::language_changed() {
    setTexts();
    source_init();
}

// Each row shows the table as held in drawn_, not a fresh read, so saved or synced values appear
// only once drawn_ is replaced.
void EDIDset::source_init() {
    for (int seq = 0; seq < 4; ++seq) {
        const int id = sourceinfo::get_source_id_by_listseq(seq);
        const M::Timing t = M::edidTiming(id);
        SourceRow& r = rows_[seq];
        r.name->setText(sourceinfo::get_source_name_by_sourceid(id));
        sourceinfo::set_source_pixmap(r.icon, id, sourceinfo::source_online(drawn_, id));
        r.timing->setText(QString("%1x%2@%3Hz")
                              .arg(drawn_.get(t.width))
                              .arg(drawn_.get(t.height))
                              .arg(drawn_.get(t.refresh)));
    }
    restyle();
}

// In Sources the row under the cursor is outlined. At the other levels the row of the open source
// stays outlined while ui_select_ indexes the panel entries. The refresh button gets the blue
// choosing border whenever level_ is Refresh.
void EDIDset::restyle() {
    const int shownSeq = sourceinfo::get_listseq_by_source_id(source_);
    for (int seq = 0; seq < 4; ++seq)
        rows_[seq].button->setStyleSheet(level_ == Sources && seq == ui_select_ ? kRowFocused
                                         : level_ != Sources && seq == shownSeq ? kRowFocused
                                                                                : kRowNormal);
    for (int e = 0; e < EntryCount; ++e) {
        const bool focused = level_ != Sources && e == ui_select_;
        QWidget* w = entryWidget(e);
        if (e == EntrySave)
            w->setStyleSheet(focused ? kSaveFocused : kSaveNormal);
        else if (e == EntryW || e == EntryH)
            w->setStyleSheet(focused ? FieldSheets::kFocused : FieldSheets::kNormal);
        else if (e == EntryRefresh && level_ == Refresh)
            w->setStyleSheet(kButtonChoosing);
        else
            w->setStyleSheet(focused ? kButtonFocused : kButtonNormal);
    }
}

QWidget* EDIDset::entryWidget(int entry) const {
    // Indexes follow the Entry order W, H, refresh, Cancel, Save; ui_select_ and the wrap in
    // handleKey rely on that order.
    QWidget* const entries[EntryCount] = {lineEdit_W, lineEdit_H, refresh_, cancel_, save_};
    return entry >= 0 && entry < EntryCount ? entries[entry] : nullptr;
}

// --- keys ---

bool EDIDset::handleKey(int key) {
    switch (key) {
        case PanelKey::Left:
        case PanelKey::Right: {
            // Left/Right wrap over the four rows in Sources and over the panel entries in Panel;
            // in Refresh they only flip the button between 30 and 60, and nothing is stored until
            // Save.
            const int step = key == PanelKey::Right ? 1 : -1;
            if (level_ == Sources) {
                ui_select_ = (ui_select_ + step + 4) % 4;
            } else if (level_ == Panel) {
                ui_select_ = (ui_select_ + step + EntryCount) % EntryCount;
            } else {
                refresh60_ = !refresh60_;
                refresh_->setText(refresh60_ ? "60" : "30");
            }
            restyle();
            return true;
        }
        case PanelKey::Ok:
            okPressed();
            return true;
        case PanelKey::Back:
            // Back steps out one level: Refresh returns to Panel, and Panel closes as Cancel does.
            // In Sources the key stays unhandled.
            if (level_ == Refresh) {
                level_ = Panel;
                restyle();
                return true;
            }
            if (level_ == Panel) {
                kel_button_cancel_clicked();
                return true;
            }
            return false;  // leave the page
        default:
            return false;
    }
}

void EDIDset::okPressed() {
    switch (level_) {
        case Sources:
            kel_button_source_clicked(ui_select_);
            break;
        case Refresh:
            level_ = Panel;
            restyle();
            break;
        default:
            // Any entry past Cancel, that is Save, stores the panel.
            switch (ui_select_) {
                case EntryW:
                case EntryH:
                    openKeyboard(ui_select_);
                    break;
                case EntryRefresh:
                    on_Button_freq_clicked();
                    break;
                case EntryCancel:
                    kel_button_cancel_clicked();
                    break;
                default:
                    kel_button_ok_clicked();
                    break;
            }
            break;
    }
}

// OK on a source: its panel with what the table holds for it.
void EDIDset::kel_button_source_clicked(int listSeq) {
    // Fields are filled from a fresh snapshot, not drawn_. Any refresh other than 30 counts as 60
    // for the toggle: a stored 50 shows as 50 until the refresh button is entered, which turns it
    // into 60.
    source_ = sourceinfo::get_source_id_by_listseq(listSeq);
    const M::Timing t = M::edidTiming(source_);
    const ParamImage now = KelRamPara::pInstance()->snapshot();
    lineEdit_W->setText(QString::number(now.get(t.width)));
    lineEdit_H->setText(QString::number(now.get(t.height)));
    refresh_->setText(QString::number(now.get(t.refresh)));
    refresh60_ = now.get(t.refresh) != 30;
    message_->clear();
    level_ = Panel;
    ui_select_ = EntryW;
    setTexts();
    panel_->show();
    panel_->raise();
    restyle();
}

// Ignored without an open panel. Entering Refresh snaps the button text to 30 or 60, so from then
// on Save checks one of those two, whatever the table held.
void EDIDset::on_Button_freq_clicked() {
    if (level_ == Sources) return;
    level_ = Refresh;
    ui_select_ = EntryRefresh;
    // The choice is 30 or 60, whatever the table held.
    refresh_->setText(refresh60_ ? "60" : "30");
    restyle();
}

void EDIDset::openKeyboard(int entry) {
    // g_lineedit is set before the keyboard opens so confirmString knows which field the answer is
    // for.
    g_lineedit = entry == EntryW ? lineEdit_W : lineEdit_H;
    message_->clear();
    openNumberKeyboard(keyboardTitle(entry), g_lineedit->text());
}

// A touch on a field moves the panel focus to it, leaving Refresh if that was active, and opens
// the keyboard; the text carried by the signal is not used.
void EDIDset::show_numberkeyboard_ui(QString) {
    auto* field = qobject_cast<My_lineEdit*>(sender());
    if (level_ == Sources || !field) return;
    level_ = Panel;
    ui_select_ = field == lineEdit_W ? EntryW : EntryH;
    restyle();
    openKeyboard(ui_select_);
}

void EDIDset::confirmString(QString text) {
    // The keyboard also answers other pages; only a field of ours waits.
    if (!g_lineedit) return;
    // The target is cleared after one answer, so a later answer with no field opened is dropped.
    g_lineedit->setText(text);
    g_lineedit = nullptr;
}

void EDIDset::kel_button_ok_clicked() {
    if (level_ == Sources) return;
    EdidTiming timing;
    QString problem;
    // A refused timing leaves the panel open with the reason shown and nothing written.
    if (!edidTimingFromFields(lineEdit_W->text(), lineEdit_H->text(), refresh_->text(), source_,
                              timing, problem)) {
        message_->setText(problem);
        return;
    }
    KelRamPara* ram = KelRamPara::pInstance();
    // Width and height fit the casts since the check keeps them in 1..4095.
    ram->KelSetEDIDPara(source_, static_cast<uint16_t>(timing.width),
                        static_cast<uint16_t>(timing.height),
                        static_cast<uint16_t>(timing.refresh));
    refresh60_ = timing.refresh == 60;
    // drawn_ is replaced right after the write so the list that closePanel redraws shows the new
    // timing.
    drawn_ = ram->snapshot();
    closePanel();
}

void EDIDset::kel_button_cancel_clicked() { closePanel(); }

void EDIDset::closePanel() {
    // Clearing g_lineedit drops any keyboard answer still pending for the hidden fields; the
    // cursor returns to the row of the edited source.
    g_lineedit = nullptr;
    panel_->hide();
    level_ = Sources;
    ui_select_ = sourceinfo::get_listseq_by_source_id(source_);
    source_init();
}

// --- refresh on a parameter sync ---

void EDIDset::syncUpdate(int code) {
    // A language change first redraws the texts; then the EDID and input timings of sources 0..3
    // are compared with drawn_. drawn_ is replaced every time, and the rows are redrawn only if a
    // width, height or refresh moved.
    KelRamPara* ram = KelRamPara::pInstance();
    if (ram->KelLanguageChanged()) language_changed();
    (void)code;
    const ParamImage now = ram->snapshot();
    bool changed = false;
    for (int s = 0; s < 4; ++s) {
        for (const M::Timing& t : {M::edidTiming(s), M::inputTiming(s)})
            changed |= now.differs(drawn_, t.width) || now.differs(drawn_, t.height) ||
                       now.differs(drawn_, t.refresh);
    }
    drawn_ = now;
    // An open panel keeps what the user typed; the list behind it follows.
    if (changed) source_init();
}
