/*
 * Lets the user pick an input source for each listed display window, and then one of that source's
 * items. Focus has three levels. Windows covers the window row plus the crop and EDID entries,
 * Sources the four source buttons, and Items a paged item list. ui_select_ means something
 * different at each level: a position in listed_ or kCropEntry/kEdidEntry, a list sequence 0 to 3,
 * or an item index. Drawing reads the drawn_ snapshot. assignItem writes through KelRamPara and
 * then re-snapshots. syncUpdate compares fields of a fresh snapshot to decide how much to redraw.
 * Touches set the level and selection, then reuse the key path.
 */
#include "ui/inputchoose.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "core/global.h"
#include "core/kelrampara.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/sourceinfo.h"
#include "ui/text_label.h"
#include "ui/tip.h"

InputChoose* g_inputchoose = nullptr;

namespace M = ImageMap;

namespace {
// One tile colour per window number.
const char* const kWindowSheet[InputChoose::kWindows] = {
    "background-color: #867AE9;font: 9px", "background-color: #005A8D;font: 9px",
    "background-color: #39A9CB;font: 9px", "background-color: #EBA83A;font: 9px"};
const char* const kFrameFocused = "border:2px solid rgb(255,171,84);background:transparent;";
const char* const kFrameResting = "border:2px solid #CCCCCC;background:transparent;";
const char* const kEntryNormal =
    "QPushButton{background-color: rgb(33, 36, 53);border:1px solid rgb(33, 36, 53);"
    "border-radius:5px;}";
const char* const kEntryFocused =
    "QPushButton{background-color: rgb(33, 36, 53);border:1px solid rgb(255,171,84);"
    "border-radius:5px;}";
// The source whose items are listed, while the focus is elsewhere.
const char* const kEntryShown =
    "QPushButton{background-color: rgb(33, 36, 53);border:1px solid #CCCCCC;border-radius:5px;}";
// The #source_frame selector keeps the border on the frame itself; without it, the item's child
// labels would inherit the border too.
const char* const kItemNormal = "#source_frame{border:1px solid #CCCCCC;border-radius:5px;}";
const char* const kItemFocused = "#source_frame{border:1px solid #FFAB54;border-radius:5px;}";
const char* const kItemUsing = "#source_frame{border:1px solid #00D65B;border-radius:5px;}";
const char* const kUsingBadge =
    "background-color: #00D65B;color: rgb(255, 255, 255);font: 7px;border-radius:5px;";
const char* const kTouchSheet = "background:transparent;border:none;";

// A flat, transparent, focusless button laid over a tile or an item, so it catches touches without
// changing how they look.
QPushButton* touchArea(QWidget* parent, const QRect& r) {
    auto* b = new QPushButton(parent);
    b->setGeometry(r);
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(kTouchSheet);
    return b;
}

// An entry of the windows row with a text that may wrap.
QPushButton* rowEntry(QWidget* parent, const QRect& r, QLabel** text) {
    auto* b = new QPushButton(parent);
    b->setGeometry(r);
    // The text is a child label inset by 2 px so it can wrap, which the button's own text does
    // not.
    b->setFocusPolicy(Qt::NoFocus);
    *text = textLabel(b, QRect(2, 2, r.width() - 4, r.height() - 4),
                      "color: rgb(255, 255, 255);font: 8px;background:transparent;border:none;",
                      Qt::AlignCenter);
    (*text)->setWordWrap(true);
    return b;
}
}  // namespace

InputChoose::InputChoose(QWidget* parent) : Page(PageId::InputChoose, "InputChoose", parent) {
    g_inputchoose = this;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);

    QPixmap stateOn(Language::plainImage("state_on"));
    // The dot is scaled to 7x7 only when it loaded. The same pixmap goes on every window's mark.
    if (!stateOn.isNull()) stateOn = stateOn.scaled(7, 7);
    windowFrame_ = new QFrame(this);
    // Only the frame's size is set here; image_select moves it over the chosen window's position.
    windowFrame_->resize(51, 46);
    for (int w = 0; w < kWindows; ++w) {
        WindowEntry& e = windows_[w];
        // Tiles are created at x 0; initMenu moves each listed one to its place and hides the
        // others.
        e.label = textLabel(this, QRect(0, 3, 45, 40), kWindowSheet[w], Qt::AlignCenter);
        e.label->setText(QString::number(w + 1));
        e.mark = new QLabel(e.label);
        e.mark->setGeometry(33, 1, 7, 7);
        e.mark->setStyleSheet("background:transparent;");
        e.mark->setPixmap(stateOn);
        e.text = textLabel(this, QRect(0, 47, 51, 12),
                           "color: rgb(255, 255, 255);font: 7px;background:transparent;",
                           Qt::AlignCenter);
        e.touch = touchArea(this, QRect(0, 3, 45, 40));
        e.touch->setObjectName(QString("window_%1").arg(w + 1));
        connect(e.touch, &QPushButton::clicked, this, [this, w] {
            // The touch maps a window number to its current position in listed_. A window that is
            // not listed has no position and is ignored.
            int position = listed_.indexOf(w);
            if (position >= 0) windowTouched(position);
        });
    }
    cropEntry_ = rowEntry(this, QRect(212, 3, 50, 40), &cropEntryText_);
    edidEntry_ = rowEntry(this, QRect(266, 3, 50, 40), &edidEntryText_);
    cropEntry_->setObjectName("Button_inputcut");
    edidEntry_->setObjectName("Button_EDID");
    // Touching the crop entry moves the key focus there first, as if it had been reached with Left
    // and Right, then opens the crop page.
    connect(cropEntry_, &QPushButton::clicked, this, [this] {
        level_ = Windows;
        ui_select_ = kCropEntry;
        restyle();
        kel_button_inputcut_clicked();
    });
    connect(edidEntry_, &QPushButton::clicked, this, [this] {
        level_ = Windows;
        ui_select_ = kEdidEntry;
        restyle();
        kel_button_EDID_clicked();
    });

    title_ = textLabel(this, QRect(8, 62, 230, 18), "color: rgb(255, 255, 255);font: 13px;");
    pageLabel_ = textLabel(this, QRect(250, 62, 64, 18), "color: rgb(204, 204, 204);font: 11px;",
                           Qt::AlignRight | Qt::AlignVCenter);

    for (int seq = 0; seq < 4; ++seq) {
        SourceRow& r = sources_[seq];
        r.button = new QPushButton(this);
        r.button->setObjectName(QString("Button_source_%1").arg(seq));
        // The source buttons are stacked 38 px apart from y 84.
        r.button->setGeometry(6, 84 + 38 * seq, 94, 34);
        r.button->setFocusPolicy(Qt::NoFocus);
        r.icon = textLabel(r.button, QRect(5, 5, 28, 24), "background:transparent;border:none;");
        r.name = textLabel(r.button, QRect(36, 2, 56, 30),
                           "color: rgb(255, 255, 255);font: 12px;background:transparent;"
                           "border:none;");
        connect(r.button, &QPushButton::clicked, this, [this, seq] { sourceTouched(seq); });
    }
    for (int s = 0; s < kItemsPerPage; ++s) {
        ItemSlot& i = slots_[s];
        i.frame = new QFrame(this);
        i.frame->setObjectName("source_frame");
        // Slot rows are 52 px apart. Slot s shows item itemPage_ * kItemsPerPage + s.
        i.frame->setGeometry(106, 84 + 52 * s, 208, 48);
        i.name = textLabel(i.frame, QRect(8, 3, 136, 20), "color: rgb(255, 255, 255);font: 13px;");
        i.timing =
            textLabel(i.frame, QRect(8, 24, 196, 20), "color: rgb(204, 204, 204);font: 11px;");
        i.badge = textLabel(i.frame, QRect(146, 5, 56, 15), kUsingBadge, Qt::AlignCenter);
        i.touch = touchArea(i.frame, QRect(0, 0, 208, 48));
        i.touch->setObjectName(QString("item_%1").arg(s));
        connect(i.touch, &QPushButton::clicked, this, [this, s] { itemTouched(s); });
    }

    setTexts();
    refreshAll();
}

InputChoose::~InputChoose() {
    if (g_inputchoose == this) g_inputchoose = nullptr;
}

int InputChoose::itemPageCount() const {
    // Rounds up: for example, 5 items at 2 per page give (5 + 1) / 2 = 3 pages. No items give 0
    // pages.
    return (items_.size() + kItemsPerPage - 1) / kItemsPerPage;
}

QString InputChoose::windowText(int window) const {
    return window >= 0 && window < kWindows ? windows_[window].text->text() : QString();
}

QStringList InputChoose::shownItems() const {
    QStringList shown;
    for (const ItemSlot& s : slots_) {
        // isVisibleTo(this) checks the slot's own hidden state relative to the page, so it answers
        // even while the page itself is not shown.
        if (!s.frame->isVisibleTo(this)) continue;
        QString line = s.name->text() + "|" + s.timing->text();
        if (s.badge->isVisibleTo(this)) line += "|" + s.badge->text();
        shown << line;
    }
    return shown;
}

int InputChoose::parentPageId() const {
    // The parent is the layout page while that page is open, and the main page otherwise.
    return Pages::open(PageId::ImageLayout) ? PageId::ImageLayout : PageId::Main;
}

void InputChoose::redrawParent() { Pages::redraw(parentPageId()); }

// --- building ---

void InputChoose::initMenu() {
    listed_.clear();
    for (int w = 0; w < kWindows; ++w)
        if (w == 0 || drawn_.get(M::window(w).enable) == 1) listed_.push_back(w);
    for (int w = 0; w < kWindows; ++w) {
        WindowEntry& e = windows_[w];
        int p = listed_.indexOf(w);
        bool shown = p >= 0;
        e.label->setVisible(shown);
        e.text->setVisible(shown);
        e.touch->setVisible(shown);
        if (!shown) continue;
        // Places come from the listed order at 50 px steps, so an unlisted window leaves no gap.
        // For example, listed {0, 2} puts window 2 at x 60.
        e.label->move(10 + 50 * p, 3);
        e.touch->move(10 + 50 * p, 3);
        e.text->move(7 + 50 * p, 47);
        input_source_changed(w);
    }
    if (!listed_.contains(window_)) {
        // The chosen window is gone: start again from window 1.
        window_ = 0;
        level_ = Windows;
        ui_select_ = 0;
    } else if (level_ == Windows && ui_select_ < kCropEntry) {
        ui_select_ = listed_.indexOf(window_);
    }
    image_select();
}

void InputChoose::image_select() {
    // The frame sits at 7 + 50 * position, 3 px left of the tile at 10 + 50 * position. This
    // relies on window_ being listed, which initMenu ensures.
    windowFrame_->move(7 + 50 * listed_.indexOf(window_), 0);
    restyle();
}

void InputChoose::input_source_changed(int window) {
    windows_[window].text->setText(windowSourceText(drawn_, window));
}

void InputChoose::crop_source_num_update() {
    KelRamPara* ram = KelRamPara::pInstance();
    for (int s = 0; s < 4; ++s)
        cropCount_[s] = ram->KelGetSourceNum(s, KelRamPara::kCropEntries) + 1;
}

// The source list follows the window's current source.
void InputChoose::source_current_check() {
    int isCrop = 0;
    int entry = 0;
    // The isCrop and entry outputs are not used here. A source the list does not contain falls
    // back to the first listed source.
    int source = KelRamPara::KelGetImageSource(drawn_, window_, isCrop, entry);
    if (sourceinfo::get_listseq_by_source_id(source) < 0)
        source = sourceinfo::get_source_id_by_listseq(0);
    source_ = source;
    itemPage_ = 0;
    initSource();
}

void InputChoose::source_check_update() {
    for (int seq = 0; seq < 4; ++seq)
        sourceinfo::set_source_pixmap(
            sources_[seq].icon, sourceinfo::get_source_id_by_listseq(seq),
            sourceinfo::source_online(drawn_, sourceinfo::get_source_id_by_listseq(seq)));
}

void InputChoose::initSource() {
    for (int seq = 0; seq < 4; ++seq)
        sources_[seq].name->setText(sourceinfo::get_source_name_by_listseq(seq));
    source_check_update();

    items_ = sourceItems(source_);
    // At Items level the selection is clamped to the last item and the page follows it. The page
    // is then clamped to the last page the list has.
    if (level_ == Items && ui_select_ >= items_.size()) ui_select_ = items_.size() - 1;
    if (level_ == Items) itemPage_ = ui_select_ / kItemsPerPage;
    if (itemPage_ >= itemPageCount()) itemPage_ = itemPageCount() - 1;

    const int used = usedItem(drawn_, window_, source_, items_);
    for (int s = 0; s < kItemsPerPage; ++s) {
        ItemSlot& slot = slots_[s];
        int i = itemPage_ * kItemsPerPage + s;
        if (i >= items_.size()) {
            slot.frame->hide();
            continue;
        }
        slot.name->setText(items_[i].name);
        slot.timing->setText(items_[i].timing);
        slot.badge->setText(usingText());
        // Every slot gets the badge text, but the badge is shown only on the slot holding the item
        // usedItem reports.
        slot.badge->setVisible(i == used);
        slot.frame->show();
    }
    // Page numbers are shown from 1, for example "2/3".
    pageLabel_->setText(QString("%1/%2").arg(itemPage_ + 1).arg(itemPageCount()));
    restyle();
}

// Puts the focused, resting and "in use" sheets where the level says.
void InputChoose::restyle() {
    const bool onWindow = level_ == Windows && ui_select_ < kCropEntry;
    // The window frame is orange only while a window, not an entry, is focused at Windows level.
    // Otherwise it is grey, yet still marks the chosen window.
    windowFrame_->setStyleSheet(onWindow ? kFrameFocused : kFrameResting);
    cropEntry_->setStyleSheet(level_ == Windows && ui_select_ == kCropEntry ? kEntryFocused
                                                                            : kEntryNormal);
    edidEntry_->setStyleSheet(level_ == Windows && ui_select_ == kEdidEntry ? kEntryFocused
                                                                            : kEntryNormal);
    const int shownSeq = sourceinfo::get_listseq_by_source_id(source_);
    for (int seq = 0; seq < 4; ++seq) {
        const char* sheet = kEntryNormal;
        // The listed source's button is orange at Sources level and grey at the others, so the
        // list's source stays marked.
        if (seq == shownSeq) sheet = level_ == Sources ? kEntryFocused : kEntryShown;
        sources_[seq].button->setStyleSheet(sheet);
    }
    const int used = usedItem(drawn_, window_, source_, items_);
    for (int s = 0; s < kItemsPerPage; ++s) {
        int i = itemPage_ * kItemsPerPage + s;
        const char* sheet = kItemNormal;
        if (level_ == Items && i == ui_select_)
            sheet = kItemFocused;
        else if (i == used)
            sheet = kItemUsing;
        slots_[s].frame->setStyleSheet(sheet);
    }
}

void InputChoose::language_changed() {
    setTexts();
    refreshAll();
}

void InputChoose::setTexts() {
    title_->setText(
        Language::pick("信号源切换", "Source switch", "Выбор источника", "Chuyển nguồn"));
    cropEntryText_->setText(
        Language::pick("输入截取", "Input intercept", "Обрезка входа", "Cắt tín hiệu vào"));
    edidEntryText_->setText(
        Language::pick("EDID设置", "EDID Settings", "Настройки EDID", "Cài đặt EDID"));
}

// Everything from the image again: a page above may have changed crops.
void InputChoose::refreshAll() {
    KelRamPara* ram = KelRamPara::pInstance();
    ram->KelCropSourceInit();
    drawn_ = ram->snapshot();
    crop_source_num_update();
    initMenu();
    // At Windows level the source list follows the window's source again. At deeper levels the
    // current source and selection stay, and only the list is redrawn, so the user keeps their
    // place.
    if (level_ == Windows)
        source_current_check();
    else
        initSource();
}

// --- keys ---

bool InputChoose::handleKey(int key) {
    switch (key) {
        case PanelKey::Left:
        case PanelKey::Right: {
            int step = key == PanelKey::Right ? 1 : -1;
            if (level_ == Windows) moveWindowFocus(step);
            if (level_ == Sources) moveSourceFocus(step);
            if (level_ == Items) moveItemFocus(step);
            return true;
        }
        case PanelKey::Ok:
            okPressed();
            return true;
        case PanelKey::Back:
            // Back at Windows level returns false, leaving the key to the caller.
            if (level_ == Windows) return false;  // leave the page
            backPressed();
            return true;
        default:
            return false;
    }
}

// Listed windows 0 .. n-1, then the two entries 4 and 5, in a ring.
void InputChoose::moveWindowFocus(int step) {
    const int last = listed_.size() - 1;
    int next;
    if (step > 0) {
        if (ui_select_ == kEdidEntry)
            next = 0;
        else if (ui_select_ == kCropEntry)
            next = kEdidEntry;
        else
            next = ui_select_ >= last ? kCropEntry : ui_select_ + 1;
    } else {
        if (ui_select_ == 0)
            next = kEdidEntry;
        else if (ui_select_ == kEdidEntry)
            next = kCropEntry;
        else if (ui_select_ == kCropEntry)
            next = last;
        else
            next = ui_select_ - 1;
    }
    ui_select_ = next;
    // Only window positions change the chosen window and the source list; the two entries just
    // restyle.
    if (next < kCropEntry)
        selectListedWindow(next);
    else
        restyle();
}

void InputChoose::selectListedWindow(int position) {
    window_ = listed_[position];
    image_select();
    source_current_check();
}

void InputChoose::moveSourceFocus(int step) {
    // Adding 4 keeps backward steps non-negative: Left from 0 gives 3.
    ui_select_ = (ui_select_ + step + 4) % 4;
    showSource(ui_select_);
}

void InputChoose::showSource(int listSeq) {
    source_ = sourceinfo::get_source_id_by_listseq(listSeq);
    itemPage_ = 0;
    initSource();
}

void InputChoose::moveItemFocus(int step) {
    const int n = items_.size();
    if (step > 0)
        ui_select_ = ui_select_ + 1 >= n ? 0 : ui_select_ + 1;
    else
        ui_select_ = ui_select_ == 0 ? n - 1 : ui_select_ - 1;
    // The page always follows the selection, so moving past a page's last item turns the page.
    itemPage_ = ui_select_ / kItemsPerPage;
    initSource();
}

void InputChoose::okPressed() {
    switch (level_) {
        case Windows:
            if (ui_select_ == kCropEntry) {
                kel_button_inputcut_clicked();
            } else if (ui_select_ == kEdidEntry) {
                kel_button_EDID_clicked();
            } else {
                // Entering Sources resets the list to the window's current source and focuses that
                // source's list position.
                level_ = Sources;
                source_current_check();
                ui_select_ = sourceinfo::get_listseq_by_source_id(source_);
                restyle();
            }
            break;
        case Sources: {
            // The crop in use, when it is of this source and on the first page.
            int used = usedItem(drawn_, window_, source_, items_);
            level_ = Items;
            // The list restarts on page 0, so the item in use is focused only when it lies on that
            // page. Otherwise focus starts at item 0.
            ui_select_ = used > 0 && used < kItemsPerPage ? used : 0;
            itemPage_ = 0;
            initSource();
            break;
        }
        case Items:
            assignItem(ui_select_);
            break;
    }
}

void InputChoose::backPressed() {
    if (level_ == Items) {
        level_ = Sources;
        ui_select_ = sourceinfo::get_listseq_by_source_id(source_);
    } else {
        level_ = Windows;
        ui_select_ = listed_.indexOf(window_);
        source_current_check();
    }
    restyle();
}

void InputChoose::assignItem(int item) {
    if (item < 0 || item >= items_.size()) return;
    KelRamPara* ram = KelRamPara::pInstance();
    ram->KelSetImageSource(item, source_, window_);
    // This page drew its own change; a sync must not take it for another's.
    drawn_ = ram->snapshot();
    // Only this window's text and the item list are redrawn, and the badge moves to the new item.
    input_source_changed(window_);
    initSource();
    showNotice(1);
}

void InputChoose::kel_button_inputcut_clicked() { openChild(PageId::InputCut); }

void InputChoose::kel_button_EDID_clicked() { openChild(PageId::EdidSet); }

// --- touch: the same as moving the focus there and pressing OK ---

void InputChoose::windowTouched(int position) {
    // A touched window becomes the chosen one, and okPressed takes the focus on to its sources.
    level_ = Windows;
    ui_select_ = position;
    selectListedWindow(position);
    okPressed();
}

// A source touched picks from the items of the window chosen last.
void InputChoose::sourceTouched(int listSeq) {
    // The level is set to Sources before okPressed, so the call moves into that source's items.
    level_ = Sources;
    ui_select_ = listSeq;
    showSource(listSeq);
    okPressed();
}

void InputChoose::itemTouched(int slot) {
    // Item touches count only at Items level, and only on slots that hold an item.
    if (level_ != Items) return;
    int item = itemPage_ * kItemsPerPage + slot;
    if (item >= items_.size()) return;
    ui_select_ = item;
    restyle();
    assignItem(item);
}

// --- refresh on a parameter sync ---

void InputChoose::syncUpdate(int code) {
    KelRamPara* ram = KelRamPara::pInstance();
    if (ram->KelLanguageChanged()) language_changed();
    const ParamImage now = ram->snapshot();
    bool enableChanged = false;
    // Any window's enable change, or a change of the chosen window's source, resets to window 1 at
    // Windows level, because listed_ and the source list may no longer match.
    for (int w = 0; w < kWindows; ++w) enableChanged |= now.differs(drawn_, M::window(w).enable);
    if (enableChanged || now.differs(drawn_, M::window(window_).source)) {
        // The row or the chosen window's source changed under the user.
        drawn_ = now;
        window_ = 0;
        level_ = Windows;
        ui_select_ = 0;
        initMenu();
        source_current_check();
        return;
    }
    // Code 103 counts as a crop change even when no crop field differs. The loop stops as soon as
    // one change is found.
    bool cropsChanged = code == 103;
    for (int i = 0; i < KelRamPara::kCropEntries && !cropsChanged; ++i) {
        const M::CropEntry e = M::crop(i);
        for (M::Field f : {e.word0, e.x, e.y, e.width, e.height})
            cropsChanged |= now.differs(drawn_, f);
    }
    bool timingChanged = false;
    bool shownTimingChanged = false;
    for (int s = 0; s < 4; ++s) {
        const M::Timing t = M::inputTiming(s);
        bool changed = now.differs(drawn_, t.width) || now.differs(drawn_, t.height) ||
                       now.differs(drawn_, t.refresh);
        timingChanged |= changed;
        // Only a timing change where s equals source_ redraws the items. Other timing changes
        // refresh just the source icons.
        if (s == source_) shownTimingChanged = changed;
    }
    QVector<int> sourceChanged;
    for (int w = 0; w < kWindows; ++w)
        if (now.differs(drawn_, M::window(w).source)) sourceChanged.push_back(w);
    // All comparisons are done before drawn_ is replaced; the redraws below read the new snapshot.
    drawn_ = now;

    // A crop change redraws every listed window's text and the item list, which covers the cases
    // below, so it returns early.
    if (cropsChanged) {
        ram->KelCropSourceInit();
        crop_source_num_update();
        for (int w : listed_) input_source_changed(w);
        initSource();
        return;
    }
    for (int w : sourceChanged)
        if (listed_.contains(w)) input_source_changed(w);
    if (shownTimingChanged)
        initSource();
    else if (timingChanged)
        source_check_update();
}
