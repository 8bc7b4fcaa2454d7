/*
 * Shows one user-mode slot at a time with a preview of what it stores, and lets panel keys or
 * touches call it into the scaler or delete it. The constructor builds every label and button
 * once; lcd_para_init and image_para_init then only fill, show and hide them from preview_, which
 * modePreview(slot_) rebuilds on each slot change, call, delete or Back. handleKey drives two
 * states, Browsing over slots and Choosing over buttons, through kel_button_mode_clicked and
 * kel_button_selinfo. A call is kept in awaitedMode_ until syncUpdate sees the scaler report that
 * mode, and only then is a refused layout reported.
 */
#include "ui/custommode.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "core/global.h"
#include "core/kelrampara.h"
#include "ui/kelcontrol.h"
#include "ui/language.h"
#include "ui/lockwindow.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/scaler_write.h"
#include "ui/text_label.h"
#include "ui/ui_globals.h"
#include "video/c331_manage.h"

// Set by the constructor and cleared by the destructor only while it still points at this page, so
// other code sees either the live page or nullptr.
CustomMode* g_custommode = nullptr;

namespace M = ImageMap;

namespace {
const char* const kButtonFocused =
    "background-color: #212435;color: rgb(255, 255, 255);border:1px solid rgb(255, 171, 84);";
const char* const kButtonNormal =
    "background-color: #212435;color: rgb(255, 255, 255);border:1px solid rgb(255, 255, 255);";
// One colour per preview window, indexed by window number, for the small numbered mark beside each
// window line.
const char* const kMarkSheet[ModePreview::kWindows] = {
    "background-color: #867AE9;color: rgb(255, 255, 255);font: 10px",
    "background-color: #EBA83A;color: rgb(255, 255, 255);font: 10px",
    "background-color: #005A8D;color: rgb(255, 255, 255);font: 10px",
    "background-color: #FF96AD;color: rgb(255, 255, 255);font: 10px"};
const char* const kTextSheet = "color: rgb(255, 255, 255);font: 12px;";
const char* const kUsingSheet =
    "background-color: #00D65B;color: rgb(255, 255, 255);font: 10px;border-radius:5px;";

}  // namespace

CustomMode::CustomMode(QWidget* parent) : Page(PageId::CustomMode, "CustomMode", parent) {
    g_custommode = this;
    title_ = textLabel(this, QRect(0, 2, 320, 24), "color: rgb(255, 255, 255);font: 16px;",
                       Qt::AlignCenter);
    // The slot selector; init() fills its box with one entry per mode slot, and handleKey puts it
    // in its modify state while the buttons have the focus.
    selector_ =
        new kelcontrol(QRect(19, 0, 100, 22), QRect(0, 0, 20, 22), QRect(118, 0, 20, 22), this);
    selector_->setGeometry(3, 28, 320, 24);
    id_ = textLabel(this, QRect(146, 28, 64, 22), kTextSheet);
    using_ = textLabel(this, QRect(216, 30, 96, 18), kUsingSheet, Qt::AlignCenter);
    name_ = textLabel(this, QRect(8, 56, 304, 18), kTextSheet);
    ledSize_ = textLabel(this, QRect(8, 74, 304, 18), kTextSheet);
    picture_ = textLabel(this, QRect(8, 92, 304, 18), kTextSheet);
    empty_ = textLabel(this, QRect(8, 96, 304, 40), "color: rgb(204, 204, 204);font: 14px;",
                       Qt::AlignCenter);
    empty_->setWordWrap(true);
    for (int w = 0; w < ModePreview::kWindows; ++w) {
        windowMarks_[w] =
            textLabel(this, QRect(8, 114 + 18 * w, 16, 16), kMarkSheet[w], Qt::AlignCenter);
        windowMarks_[w]->setText(QString::number(w + 1));
        windowTexts_[w] = textLabel(this, QRect(30, 114 + 18 * w, 128, 16), kTextSheet);
    }
    osd_ = textLabel(this, QRect(160, 112, 156, 74), "color: rgb(204, 204, 204);font: 10px;",
                     Qt::AlignLeft | Qt::AlignTop);
    message_ = textLabel(this, QRect(8, 184, 304, 24), "color: rgb(255, 120, 84);font: 9px;");
    message_->setWordWrap(true);
    const char* names[3] = {"Button_use", "Button_delete", "Button_more"};
    for (int b = 0; b < 3; ++b) {
        buttons_[b] = new QPushButton(this);
        buttons_[b]->setObjectName(names[b]);
        buttons_[b]->setGeometry(8 + 104 * b, 208, 96, 26);
        // Buttons never take keyboard focus; the focused look is only the style restyle() gives
        // button_ while Choosing.
        buttons_[b]->setFocusPolicy(Qt::NoFocus);
        buttons_[b]->setStyleSheet(kButtonNormal);
    }
    // A touch runs a button as OK on it does.
    connect(buttons_[UseButton], &QPushButton::clicked, this, [this] {
        leaveChoosing();
        on_Button_use_clicked();
    });
    connect(buttons_[DeleteButton], &QPushButton::clicked, this, [this] {
        leaveChoosing();
        on_Button_delete_clicked();
    });
    // Picking from the box moves the slot only while Browsing, so a touch on it cannot change the
    // slot under an open button choice.
    connect(selector_->box(), QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (state_ == Browsing) kel_button_mode_clicked(index);
    });

    // init() must fill the box before menulist_init() selects slot_ in it.
    init();
    // The current mode index counts from 1, with 0 or less read as none: index 5 opens slot 4,
    // index 0 opens slot 0.
    const int current = KelRamPara::pInstance()->KelGetCurrentModeIndex();
    g_mode_select = current > 0 ? current - 1 : 0;
    slot_ = g_mode_select;
    setTexts();
    lcd_para_init();
    image_para_init();
    menulist_init();
}

CustomMode::~CustomMode() {
    if (g_custommode == this) g_custommode = nullptr;
}

// Three buttons only when the preview has an OSD with at least one line; Left/Right wrap over this
// count while Choosing.
int CustomMode::buttonCount() const { return preview_.osd && !preview_.osdLines.isEmpty() ? 3 : 2; }
bool CustomMode::selectorModifying() const { return selector_->modifying(); }
QString CustomMode::idText() const { return id_->text(); }
QString CustomMode::messageText() const { return message_->text(); }

QStringList CustomMode::shownTexts() const {
    QStringList texts;
    for (QLabel* l : findChildren<QLabel*>())
        if (l->isVisibleTo(this) && !l->text().isEmpty()) texts << l->text();
    return texts;
}

// Reads g_mode_select, not slot_; the constructor and kel_button_mode_clicked keep both equal.
int CustomMode::get_mode_status() const {
    return KelRamPara::pInstance()->KelUserModeSaved(g_mode_select) ? 1 : 0;
}

// A page opened with the Mode shortcut returns to Home, otherwise to Main, and only Main is
// redrawn on the way back.
int CustomMode::parentPageId() const { return g_mode_shortcut_key ? PageId::Home : PageId::Main; }

void CustomMode::redrawParent() {
    if (!g_mode_shortcut_key) Pages::redraw(PageId::Main);
}

// The sixteen entries of the selector.
void CustomMode::init() {
    QComboBox* box = selector_->box();
    // The selected index is kept across the refill so a language change does not move the selector
    // back to the first slot.
    const int index = box->currentIndex();
    box->clear();
    for (int i = 1; i <= KelRamPara::kModeCount; ++i)
        box->addItem(Language::pick("用户模式%1", "MODE %1", "Слот %1", "Chế độ %1").arg(i));
    if (index >= 0) box->setCurrentIndex(index);
}

void CustomMode::menulist_init() {
    // Resets to Browsing with Use as the next focused button and the selector in its default
    // state.
    state_ = Browsing;
    button_ = UseButton;
    selector_->set_box_default();
    selector_->set_boxindexsel(slot_);
    id_->setText(QString("ID:%1").arg(slot_ + 1));
    restyle();
}

void CustomMode::setTexts() {
    title_->setText(Language::pick("用户模式", "User mode", "Слот", "Chế độ người dùng"));
    buttons_[UseButton]->setText(Language::pick("调用", "Invoke", "Вызвать", "Dùng"));
    buttons_[DeleteButton]->setText(Language::pick("删除", "Delete", "Удалить", "Xoá bỏ"));
    buttons_[MoreButton]->setText(Language::pick("更多", "More", "Больше", "Nhiều hơn"));
    using_->setText(Language::pick("使用中", "Using", "Использовать", "sử dụng"));
    empty_->setText(Language::pick("未保存用户模式数据", "Usermode does not exist",
                                   "Настройки не сохранены", "Chế độ không được lưu"));
}

void CustomMode::language_changed() {
    init();
    setTexts();
    lcd_para_init();
    image_para_init();
}

// The slot's name, LED size, picture line and the buttons it offers.
void CustomMode::lcd_para_init() {
    // preview_ is rebuilt from the stored slot each time, so a delete or a call shows at once;
    // everything below shows or hides by preview_.saved.
    preview_ = modePreview(slot_);
    const bool saved = preview_.saved;
    for (QLabel* l : {name_, ledSize_, picture_}) l->setVisible(saved);
    empty_->setVisible(!saved);
    using_->setVisible(saved && preview_.current);
    buttons_[UseButton]->setVisible(saved);
    buttons_[DeleteButton]->setVisible(saved);
    buttons_[MoreButton]->setVisible(saved && buttonCount() == 3);
    if (!saved) return;
    name_->setText(preview_.name);
    ledSize_->setText(preview_.ledSize);
    picture_->setText(preview_.picture);
}

// The slot's windows and on-screen menu.
void CustomMode::image_para_init() {
    const bool saved = preview_.saved;
    for (int w = 0; w < ModePreview::kWindows; ++w) {
        windowMarks_[w]->setVisible(saved);
        windowTexts_[w]->setVisible(saved);
        // Texts and styles are set even for an empty slot, whose rows stay hidden; windowOn picks
        // white or grey text.
        windowTexts_[w]->setText(preview_.windows[w]);
        windowTexts_[w]->setStyleSheet(
            preview_.windowOn[w] ? kTextSheet : "color: rgb(130, 130, 130);font: 12px;");
    }
    osd_->setVisible(saved && !preview_.osdLines.isEmpty());
    osd_->setText(preview_.osdLines.join('\n'));
}

// Only the focused button while Choosing gets the orange border; while Browsing all three look
// alike.
void CustomMode::restyle() {
    for (int b = 0; b < 3; ++b)
        buttons_[b]->setStyleSheet(state_ == Choosing && b == button_ ? kButtonFocused
                                                                      : kButtonNormal);
}

// Browsing moved to `slot`.
void CustomMode::kel_button_mode_clicked(int slot) {
    slot_ = slot;
    // g_mode_select follows the slot so get_mode_status and other readers of the global see the
    // browsed slot.
    g_mode_select = slot;
    selector_->set_boxindexsel(slot);
    id_->setText(QString("ID:%1").arg(slot + 1));
    // A message about an earlier call belongs to its slot and is dropped on moving.
    message_->clear();
    lcd_para_init();
    image_para_init();
}

// action 0: leave the buttons and run `button`; 1: move the focus to it.
void CustomMode::kel_button_selinfo(int action, int button) {
    // Moving the focus only restyles; running a button first returns to Browsing so the handler
    // runs with the page back in Browsing.
    if (action == 1) {
        button_ = button;
        restyle();
        return;
    }
    leaveChoosing();
    if (button == UseButton)
        on_Button_use_clicked();
    else if (button == DeleteButton)
        on_Button_delete_clicked();
}

void CustomMode::leaveChoosing() {
    state_ = Browsing;
    selector_->set_box_default();
    restyle();
}

bool CustomMode::handleKey(int key) {
    switch (key) {
        case PanelKey::Left:
        case PanelKey::Right: {
            // Both levels wrap: with sixteen slots Left on slot 0 gives (0 - 1 + 16) % 16 = 15,
            // and with two buttons Right on Delete gives (1 + 1 + 2) % 2 = 0, Use.
            const int step = key == PanelKey::Right ? 1 : -1;
            if (state_ == Browsing) {
                kel_button_mode_clicked((slot_ + step + KelRamPara::kModeCount) %
                                        KelRamPara::kModeCount);
            } else {
                const int n = buttonCount();
                kel_button_selinfo(1, (button_ + step + n) % n);
            }
            return true;
        }
        case PanelKey::Ok:
            // OK on an empty slot does nothing; on a stored one it opens the buttons with Use
            // focused.
            if (state_ == Choosing) {
                kel_button_selinfo(0, button_);
            } else if (get_mode_status()) {
                state_ = Choosing;
                button_ = UseButton;
                selector_->set_box_modify();
                restyle();
            }
            return true;
        case PanelKey::Back:
            // Leaving the buttons with Back redraws the preview from the stored slot.
            if (state_ == Choosing) {
                leaveChoosing();
                lcd_para_init();
                image_para_init();
            } else {
                back();
            }
            return true;
        case PanelKey::Mode:
            return true;  // already here
        default:
            return false;
    }
}

void CustomMode::back() {
    // slot_Button_back_clicked handles the normal return. The shortcut path clears the flag before
    // closing, so parentPageId and redrawParent treat later openings as reached from Main.
    if (!g_mode_shortcut_key) {
        slot_Button_back_clicked();
        return;
    }
    // Reached with Mode: back to a new home screen.
    g_mode_shortcut_key = 0;
    close();
    auto* home = new LockWindow();
    g_lockwindow = home;
    g_page_focus = PageId::Home;
    home->show();
}

// The lambda copies slot, so the write applies the slot shown at the press even if slot_ changes
// before it runs; an empty slot does nothing.
void CustomMode::on_Button_use_clicked() {
    KelRamPara* ram = KelRamPara::pInstance();
    const int slot = slot_;
    if (!ram->KelUserModeSaved(slot)) return;
    message_->clear();
    writeForScaler([ram, slot](ParamImage&) { ram->takeMode(slot); });
    // Mode numbers count from 1: calling slot 2 waits for the applied current mode to read 3.
    awaitedMode_ = slot + 1;
    lcd_para_init();
}

void CustomMode::on_Button_delete_clicked() {
    KelRamPara* ram = KelRamPara::pInstance();
    if (!ram->KelUserModeSaved(slot_)) return;
    // After deleting, the rebuilt preview shows the slot as empty and hides Use and Delete.
    ram->deleteModeFile(slot_);
    message_->clear();
    lcd_para_init();
    image_para_init();
}

// While a call is awaited, each sync checks whether the applied current mode equals awaitedMode_.
// On a match it clears awaitedMode_ so the check runs once, and sets the warning only if a scaler
// object exists and reports its layout refused.
void CustomMode::syncUpdate(int code) {
    Page::syncUpdate(code);
    if (awaitedMode_ == 0) return;
    KelRamPara* ram = KelRamPara::pInstance();
    if (ram->appliedValue(M::kCurrentMode) != static_cast<uint32_t>(awaitedMode_)) return;
    awaitedMode_ = 0;
    const c331_manage* scaler = c331_manage::p_c331_manage;
    if (scaler && scaler->layout_refused)
        message_->setText(Language::pick(
            "此模式的画面布局无法在当前屏上显示，已显示默认布局",
            "This mode's windows do not fit the screen: the default layout shows",
            "Окна этого слота не помещаются на экран: показана раскладка по умолчанию",
            "Cửa sổ của chế độ này không vừa màn hình: đang hiện bố cục mặc định"));
}
