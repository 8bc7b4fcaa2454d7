/*
 * Builds the 320x240 main screen by hand and drives it from the panel keys and the parameter sync.
 * The constructor creates every widget, wires the clicks to the slots, hooks the tick duties and
 * the update listener, and only then calls menulist_init and language_changed, which need all the
 * buttons to exist. Two FocusRing objects carry the key focus: mainRing_ over the six main-screen
 * buttons and toolsRing_ over the four tool buttons. keyReleaseEvent sends each key to the open
 * mode window, the tools pop-up or the main ring, in that order, and l_call_state, l_save_state,
 * modeIndex_ and tipPending_ link the tool buttons, the ModeWindow and syncUpdate.
 */
#include "ui/mainwindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "core/global.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/net_identity.h"
#include "core/param_image.h"
#include "core/timed_duties.h"
#include "core/update_indication.h"
#include "ledout/fpga_manage.h"
#include "ui/ageing_log.h"
#include "ui/factoryage.h"
#include "ui/firmwareupdate.h"
#include "ui/language.h"
#include "ui/lockwindow.h"
#include "ui/mode_window.h"
#include "ui/numberkeyboard.h"
#include "ui/page.h"
#include "ui/page_ids.h"
#include "ui/panel_idle.h"
#include "ui/panel_keys.h"
#include "ui/scaler_write.h"
#include "ui/tip.h"
#include "ui/ui_globals.h"

namespace {
namespace M = ImageMap;

// The first sheet styles an unfocused button and the second a focused one, which gets the orange
// border; the last two sheets are left empty for the main-screen buttons.
const FocusRing::Sheets kBig{
    "background-color: rgb(33, 36, 53);border:2px;border-radius:10px;padding:2px 4px",
    "background-color: rgb(33, 36, 53);border:2px solid rgb(255,171,84);border-radius:10px;"
    "padding:2px 4px;",
    {},
    {}};
// Same pair as kBig with 1px borders, for the lock and tools buttons and the four tool buttons.
const FocusRing::Sheets kSmall{
    "background-color: rgb(33, 36, 53);border:1px;border-radius:1px;padding:1px 1px",
    "background-color: rgb(33, 36, 53);border:1px solid rgb(255,171,84);border-radius:1px;"
    "padding:1px 1px",
    {},
    {}};

// Every big button gets the same 128x96 box with an 8px smaller icon; only the position changes.
QPushButton* bigButton(QWidget* parent, const char* name, int x, int y) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(x, y, 128, 96);
    b->setIconSize(QSize(120, 88));
    // NoFocus keeps Qt's own keyboard focus off the button, so only the FocusRing styling shows
    // which button the panel keys act on.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QPushButton* smallButton(QWidget* parent, const char* name, QRect geometry, QSize icon) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setIconSize(icon);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// perLanguage picks the language-specific picture through Language::image; otherwise
// Language::plainImage serves the one picture used for every language.
QIcon image(const char* name, bool perLanguage) {
    return QIcon(QPixmap(perLanguage ? Language::image(name) : Language::plainImage(name)));
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainWindow");
    setWindowTitle("kelR27N");
    setFixedSize(320, 240);
    auto* central = new QWidget(this);
    central->setObjectName("centralwidget");
    central->setAttribute(Qt::WA_StyledBackground);
    central->setStyleSheet("#centralwidget{background-color: rgb(16, 16, 28);}");
    setCentralWidget(central);

    ipIcon_ = new QLabel(central);
    ipIcon_->setGeometry(10, 6, 16, 16);
    ipIcon_->setPixmap(QPixmap(Language::plainImage("ip")));
    label_IP_ = new QLabel(central);
    label_IP_->setObjectName("label_IP");
    label_IP_->setGeometry(30, 4, 150, 20);
    label_IP_->setStyleSheet("color: rgb(255, 255, 255);font: 12px;");

    Button_lock_ = smallButton(central, "Button_lock", QRect(252, 2, 28, 24), QSize(16, 16));
    Button_lock_->setIcon(image("unlock", false));
    tools_ = smallButton(central, "tools", QRect(286, 2, 28, 24), QSize(16, 16));
    tools_->setIcon(image("tools", false));

    machinestate_ = bigButton(central, "machinestate", 10, 32);
    inputchoose_ = bigButton(central, "inputchoose", 148, 32);
    custommode_ = bigButton(central, "custommode", 10, 136);
    option_ = bigButton(central, "option", 148, 136);

    // The pop-up sits under the tools button at the right edge; button i is at y = 2 + 40*i inside
    // it, so the four 38px buttons fill 2..160 of its 182px height.
    toolsPopup_ = new QWidget(central);
    toolsPopup_->setObjectName("widget_tools");
    toolsPopup_->setGeometry(288, 56, 30, 182);
    for (int i = 0; i < 4; ++i) {
        toolButton_[i] = smallButton(toolsPopup_, qPrintable(QString("toolButton%1").arg(i + 1)),
                                     QRect(1, 2 + 40 * i, 28, 38), QSize(24, 36));
    }
    toolsPopup_->hide();

    connect(machinestate_, &QPushButton::clicked, this, &MainWindow::on_machinestate_clicked);
    connect(inputchoose_, &QPushButton::clicked, this, &MainWindow::on_inputchoose_clicked);
    connect(custommode_, &QPushButton::clicked, this, &MainWindow::on_custommode_clicked);
    connect(option_, &QPushButton::clicked, this, &MainWindow::on_option_clicked);
    connect(Button_lock_, &QPushButton::clicked, this, &MainWindow::on_Button_lock_clicked);
    connect(tools_, &QPushButton::clicked, this, &MainWindow::on_tools_clicked);
    connect(toolButton_[0], &QPushButton::clicked, this, &MainWindow::on_toolButton1_clicked);
    connect(toolButton_[1], &QPushButton::clicked, this, &MainWindow::on_toolButton2_clicked);
    connect(toolButton_[2], &QPushButton::clicked, this, &MainWindow::on_toolButton3_clicked);
    connect(toolButton_[3], &QPushButton::clicked, this, &MainWindow::on_toolButton4_clicked);

    // The mode window is created before pointer_, so the pointer is the later sibling and stacks
    // above it; the tool handlers also call raise() on it.
    mode_init();
    pointer_ = new QLabel(central);
    pointer_->setPixmap(QPixmap(Language::plainImage("pointer")));
    pointer_->setScaledContents(true);
    pointer_->hide();

    g_numberkeyboard = new NumberKeyboard(this);
    g_numberkeyboard->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    g_tip = new TIP(this);
    // The tip and ageing callbacks are cleared again in the destructor, so a later tick never
    // reaches a destroyed window.
    TimedDuties::setTipTimeout([] {
        if (g_tip) g_tip->tip_outtime_deal();
    });
    TimedDuties::setAgeing([this] { getagelog(); });
    TimedDuties::setUpdatePage([this] { updateStep(); });
    // Called in the thread that changed the state: the window opens in ours.
    UpdateIndication::setListener([this](bool updating) {
        // Queued invocation makes update_start or update_over run in this object's thread,
        // whatever thread reported the change.
        QMetaObject::invokeMethod(
            this, [this, updating] { updating ? update_start() : update_over(); },
            Qt::QueuedConnection);
    });

    Pages::setOpen(PageId::Main, this);
    PanelIdle::install();
    menulist_init();
    language_changed();
    // Checked last, so an update that is already running when the window is built still opens its
    // window over a fully built screen.
    if (g_update_flag) update_start();
}

// Unhooks the callbacks and the global pointers in the reverse of the order the constructor set
// them, before the child widgets are destroyed.
MainWindow::~MainWindow() {
    UpdateIndication::setListener(nullptr);
    TimedDuties::setUpdatePage(nullptr);
    TimedDuties::setAgeing(nullptr);
    TimedDuties::setTipTimeout(nullptr);
    g_tip = nullptr;
    g_numberkeyboard = nullptr;
    Pages::closed(PageId::Main, this);
}

// Ring order fixes the indexes used elsewhere: 0-3 are the four big buttons, 4 the lock and 5 the
// tools button, which is why closing the pop-up with Back sets index 5.
void MainWindow::menulist_init() {
    mainRing_.clear();
    for (QPushButton* b : {machinestate_, inputchoose_, custommode_, option_})
        mainRing_.add(b, kBig);
    mainRing_.add(Button_lock_, kSmall);
    mainRing_.add(tools_, kSmall);
    mainRing_.setIndex(0);
    toolsRing_.clear();
    for (QPushButton* b : toolButton_) toolsRing_.add(b, kSmall);
    toolsRing_.unfocus();
}

// Reports the index in whichever ring is active: the tools ring while the pop-up is visible, the
// main ring otherwise.
int MainWindow::focusIndex() const { return toolsShown() ? toolsRing_.index() : mainRing_.index(); }

bool MainWindow::toolsShown() const { return !toolsPopup_->isHidden(); }

// --- refresh ---

void MainWindow::syncUpdate(int) {
    // A language change redraws everything through language_changed, which also runs para_init and
    // ip_changed, so the else branch is only needed when the language stayed the same.
    KelRamPara* k = KelRamPara::pInstance();
    if (k->KelLanguageChanged()) {
        language_changed();
    } else {
        int w = audioWindow();
        // para_init reruns only when the screen state, the sound of the selected window or the
        // panel lock differs from its persisted copy; the IP label is refreshed on every sync.
        bool same = k->get(M::kScreenState) == k->persistedValue(M::kScreenState) &&
                    k->get(M::window(w).sound) == k->persistedValue(M::window(w).sound) &&
                    k->get(M::kPanelLock) == k->persistedValue(M::kPanelLock);
        if (!same) para_init();
        ip_changed();
    }
    // A notice set by kel_button_mode_clicked is shown once, on the first sync after the save or
    // call, and the flag is cleared first.
    if (tipPending_) {
        tipPending_ = false;
        showNotice(1);
    }
}

void MainWindow::language_changed() {
    machinestate_->setIcon(image("machinestate", true));
    inputchoose_->setIcon(image("inputchoose", true));
    custommode_->setIcon(image("custommode", true));
    option_->setIcon(image("option", true));
    setToolImage(toolButton_[2], l_call_state ? "call" : "uncall");
    setToolImage(toolButton_[3], l_save_state ? "save" : "unsave");
    // An open mode window is rebuilt in its current call or save state so its texts follow the new
    // language; a hidden one is rebuilt when it next opens.
    if (modeWindow_ && !modeWindow_->isHidden())
        modeWindow_->rebuild(l_call_state ? ModeWindow::State::Call : ModeWindow::State::Save,
                             modeIndex_);
    para_init();
    ip_changed();
}

void MainWindow::para_init() {
    const KelRamPara* k = KelRamPara::pInstance();
    setToolImage(toolButton_[0], k->get(M::kScreenState) == 1 ? "closeled" : "uncloseled");
    // The 0x8000 bit of the selected window's sound value is what this screen reads as sound on,
    // both here and in on_toolButton2_clicked.
    bool soundOn = k->get(M::window(audioWindow()).sound) & 0x8000;
    setToolImage(toolButton_[1], soundOn ? "unslience" : "slience");
    // l_lock_state follows the stored value: only 1 counts as locked, any other value as unlocked.
    l_lock_state = k->get(M::kPanelLock) == 1;
    Button_lock_->setIcon(image(l_lock_state ? "lock" : "unlock", false));
}

void MainWindow::ip_changed() { label_IP_->setText(NetIdentity::ip()); }

void MainWindow::setToolImage(QPushButton* button, const char* name) {
    button->setIcon(image(name, true));
}

// A stored window number of kWindowCount or more falls back to window 0.
int MainWindow::audioWindow() const {
    int n = static_cast<int>(KelRamPara::pInstance()->get(M::kSelectedWindow));
    return n < M::kWindowCount ? n : 0;
}

// --- the four pages ---

bool MainWindow::openPage(int id) {
    // While the panel is locked none of the four pages opens, and false tells the caller nothing
    // was shown.
    if (l_lock_state) return false;
    mode_window_close();
    return showPage(id, this);
}

void MainWindow::on_machinestate_clicked() { openPage(PageId::MachineState); }
void MainWindow::on_inputchoose_clicked() { openPage(PageId::InputChoose); }
void MainWindow::on_custommode_clicked() { openPage(PageId::CustomMode); }
void MainWindow::on_option_clicked() { openPage(PageId::Option); }

void MainWindow::on_Button_lock_clicked() {
    l_lock_state = !l_lock_state;
    Button_lock_->setIcon(image(l_lock_state ? "lock" : "unlock", false));
    KelRamPara* k = KelRamPara::pInstance();
    // The stored value is flipped as (old + 1) & 1: 0 becomes 1, 1 becomes 0, and any other value
    // ends as 0 or 1 depending on its low bit.
    k->set(M::kPanelLock, (k->get(M::kPanelLock) + 1) & 1);
}

// --- tools pop-up ---

void MainWindow::on_tools_clicked() {
    // Opening moves the focus from the main ring to the first tool and restarts the mode search at
    // index 0.
    if (toolsPopup_->isHidden()) {
        mainRing_.unfocus();
        toolsPopup_->show();
        toolsRing_.setIndex(0);
        modeIndex_ = 0;
        return;
    }
    // Closing also ends any call or save in progress and resets both icons, then restyle repaints
    // the main ring with its kept index.
    mode_window_close();
    l_call_state = l_save_state = false;
    setToolImage(toolButton_[2], "uncall");
    setToolImage(toolButton_[3], "unsave");
    toolsRing_.unfocus();
    toolsPopup_->hide();
    mainRing_.restyle();
}

void MainWindow::on_toolButton1_clicked() {
    KelRamPara* k = KelRamPara::pInstance();
    // The new value is the flipped low bit of the current one, e.g. 1 gives 0 and 0 gives 1; the
    // icon changes at once, and the value is written through the ParamImage that writeForScaler
    // hands over.
    uint32_t black = (k->get(M::kScreenState) + 1) & 1;
    setToolImage(toolButton_[0], black ? "closeled" : "uncloseled");
    writeForScaler([black](ParamImage& image) { image.set(M::kScreenState, black); });
}

void MainWindow::on_toolButton2_clicked() {
    // The window checks run on the image given to the callback: a window number out of range or a
    // disabled window falls back to window 0, and that choice is written back as kSelectedWindow.
    writeForScaler([this](ParamImage& image) {
        int n = static_cast<int>(image.get(M::kSelectedWindow));
        if (n >= M::kWindowCount || image.get(M::window(n).enable) == 0) {
            n = 0;
            image.set(M::kSelectedWindow, 0);
        }
        // Sound is toggled on its 0x8000 bit: a value with the bit set is written as 0x0000, any
        // other as 0x80FF, e.g. 0x80FF becomes 0x0000 and the icon shows "slience".
        bool on = !(image.get(M::window(n).sound) & 0x8000);
        image.set(M::window(n).sound, on ? 0x80FF : 0x0000);
        setToolImage(toolButton_[1], on ? "unslience" : "slience");
    });
}

void MainWindow::on_toolButton3_clicked() {
    // A second press while calling does nothing; starting a call ends a save in progress.
    if (l_call_state) return;
    l_call_state = true;
    if (l_save_state) {
        l_save_state = false;
        setToolImage(toolButton_[3], "unsave");
    }
    toolsRing_.unfocus();
    // The starting slot comes from KelUserModeIndex with argument 2; any result of kSlots or more
    // falls back to slot 0.
    int found = KelRamPara::pInstance()->KelUserModeIndex(modeIndex_, 2);
    modeIndex_ = found < ModeWindow::kSlots ? found : 0;
    setToolImage(toolButton_[2], "call");
    showModeWindow();
    // The pointer is placed at x 281, just left of the pop-up, at the height of the third tool
    // button (pop-up y 56 plus 82), the call button.
    pointer_->setGeometry(281, 148, 9, 12);
    pointer_->show();
    pointer_->raise();
}

void MainWindow::on_toolButton4_clicked() {
    if (l_save_state) return;
    l_save_state = true;
    if (l_call_state) {
        l_call_state = false;
        setToolImage(toolButton_[2], "uncall");
    }
    toolsRing_.unfocus();
    int found = KelRamPara::pInstance()->KelUserModeIndex(modeIndex_, 2);
    modeIndex_ = found < ModeWindow::kSlots ? found : 0;
    setToolImage(toolButton_[3], "save");
    showModeWindow();
    // At y 188 the pointer sits beside the fourth tool button (pop-up y 56 plus 122), the save
    // button.
    pointer_->setGeometry(281, 188, 9, 12);
    pointer_->show();
    pointer_->raise();
}

// --- user-mode window ---

void MainWindow::mode_init() {
    modeWindow_ = new ModeWindow(centralWidget());
    modeWindow_->hide();
    connect(modeWindow_, &ModeWindow::slotClicked, this, &MainWindow::kel_button_mode_clicked);
}

void MainWindow::showModeWindow() {
    modeWindow_->rebuild(l_call_state ? ModeWindow::State::Call : ModeWindow::State::Save,
                         modeIndex_);
    modeWindow_->show();
    modeWindow_->raise();
}

// Guarded because openPage and showHome can call this when the window or pointer does not exist
// yet.
void MainWindow::mode_window_close() {
    if (modeWindow_) modeWindow_->hide();
    if (pointer_) pointer_->hide();
}

// Cancels call or save mode without acting on a slot, and gives the focus style back to the tools
// ring.
void MainWindow::on_deletewidgetmode_clicked() {
    l_save_state = l_call_state = false;
    setToolImage(toolButton_[2], "uncall");
    setToolImage(toolButton_[3], "unsave");
    mode_window_close();
    toolsRing_.restyle();
}

void MainWindow::on_usermodesel_clicked(char direction) {
    if (l_save_state) {
        // In save mode every slot can be chosen, so the index simply wraps: stepping back adds
        // kSlots - 1, which takes index 0 to the last slot instead of going negative.
        modeIndex_ = (modeIndex_ + (direction ? 1 : ModeWindow::kSlots - 1)) % ModeWindow::kSlots;
    } else if (l_call_state) {
        // In call mode KelUserModeIndex chooses the next slot, with 1 for right and 0 for left; a
        // result of kSlots or more falls back to 0.
        int found = KelRamPara::pInstance()->KelUserModeIndex(modeIndex_, direction ? 1 : 0);
        modeIndex_ = found < ModeWindow::kSlots ? found : 0;
    }
    showModeWindow();
}

void MainWindow::kel_button_mode_clicked(int slot) {
    if (slot < 0 || slot >= ModeWindow::kSlots) return;
    // The previously selected slot gets its normal sheet back before g_mode_select moves to the
    // new slot.
    modeWindow_->restoreSheet(g_mode_select);
    g_mode_select = slot;
    KelRamPara* k = KelRamPara::pInstance();
    if (l_save_state) {
        // The request is stored as slot + 1, so slot 0 is sent as 1; it is written only when it
        // differs from the stored value.
        if (k->get(M::kModeSaveRequest) != static_cast<uint32_t>(slot + 1)) {
            writeForScaler([slot](ParamImage& image) { image.set(M::kModeSaveRequest, slot + 1); });
        }
        l_save_state = false;
        // l_save_state is cleared first so on_toolButton4_clicked passes its early return and
        // redraws the save view with the new index.
        on_toolButton4_clicked();
        tipPending_ = true;
    } else if (l_call_state) {
        // Only a saved slot can be called; pressing an empty slot changes neither the state nor
        // the notice.
        if (k->KelUserModeSaved(slot)) {
            // takeMode runs inside the callback together with clearing kModeSaveRequest to 0, so
            // both happen in the same scaler write.
            writeForScaler([k, slot](ParamImage& image) {
                k->takeMode(slot);
                image.set(M::kModeSaveRequest, 0);
            });
            l_call_state = false;
            modeIndex_ = slot;
            on_toolButton3_clicked();
            tipPending_ = true;
        }
    }
    // The slot is marked as touched even when a call on an empty slot did nothing else.
    modeWindow_->markTouched(slot);
}

int MainWindow::mode_file_write(int slot, int flag) {
    (void)flag;  // the menu copy follows the OSD setting either way
    // A slot outside 0..kSlots-1 returns 0 without touching the file.
    if (slot < 0 || slot >= ModeWindow::kSlots) return 0;
    return KelRamPara::pInstance()->writeModeFile(slot, true) ? 1 : 0;
}

// --- tick duties ---

void MainWindow::getagelog() {
    fpga_manage* fpga = fpga_manage::p_fpga_manage;
    // No sample is taken without an fpga_manage instance, while pc_cmd_valid is set, or when
    // get_fpga_status reports false.
    if (!fpga || pc_cmd_valid || !fpga->get_fpga_status()) return;
    uint8_t regs[3];
    const int read[3] = {40, 42, 43};
    for (int i = 0; i < 3; ++i) {
        fpga->read_from_register(read[i], 0);
        // Each register is read into MCU_REG_func by read_from_register and then copied out,
        // truncated to 8 bits.
        regs[i] = fpga->MCU_REG_func[0][read[i]];
    }
    AgeingLog::addSample(regs[0], regs[1], regs[2], QDateTime::currentDateTime());
    debugPrint("\n ageing sample\n");
    // The factory ageing page, when it exists, redraws its log with the new sample.
    if (g_factoryage) g_factoryage->update_agelog();
}

void MainWindow::update_start() { firmware_update_start(this); }
void MainWindow::update_over() { firmware_update_over(); }

void MainWindow::updateStep() {
    if (FirmwareUpdate* window = firmwareUpdateWindow()) window->update_time_deal();
}

void MainWindow::showHome() {
    mode_window_close();
    // The home window gets no parent; g_lockwindow and g_page_focus are set so the rest of the
    // panel treats it as the current page.
    auto* home = new LockWindow();
    g_lockwindow = home;
    g_page_focus = PageId::Home;
    home->show();
}

// --- keys ---

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Presses are only logged; every action happens on release.
    PanelKey::logPress(event->key(), "MainWindow");
    event->accept();
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // Auto-repeated releases are ignored, so holding a key acts once.
    if (event->isAutoRepeat()) return;
    int key = event->key();
    // The Mode key opens the custom-mode page from any state of this screen, with
    // g_mode_shortcut_key set before the page opens.
    if (key == PanelKey::Mode) {
        g_mode_shortcut_key = 1;
        on_custommode_clicked();
        return;
    }
    // While a call or save is in progress the keys drive the mode window; Ok acts on the slot at
    // modeIndex_.
    if (toolsShown() && (l_call_state || l_save_state)) {
        switch (key) {
            case PanelKey::Left:
                on_usermodesel_clicked(0);
                break;
            case PanelKey::Right:
                on_usermodesel_clicked(1);
                break;
            case PanelKey::Ok:
                kel_button_mode_clicked(modeIndex_);
                break;
            case PanelKey::Back:
                on_deletewidgetmode_clicked();
                break;
            default:
                break;
        }
        return;
    }
    if (toolsShown()) {
        switch (key) {
            case PanelKey::Left:
                toolsRing_.previous();
                break;
            case PanelKey::Right:
                toolsRing_.next();
                break;
            case PanelKey::Ok:
                toolButton_[toolsRing_.index()]->click();
                break;
            case PanelKey::Back:
                // Unlike on_tools_clicked this leaves the call and save flags alone, which are
                // already false in this branch.
                toolsRing_.unfocus();
                toolsPopup_->hide();
                setToolImage(toolButton_[2], "uncall");
                setToolImage(toolButton_[3], "unsave");
                mainRing_.setIndex(5);
                break;
            default:
                break;
        }
        return;
    }
    switch (key) {
        case PanelKey::Left:
            mainRing_.previous();
            break;
        case PanelKey::Right:
            mainRing_.next();
            break;
        case PanelKey::Ok:
            // Every entry of mainRing_ is a QPushButton, so the cast holds.
            static_cast<QPushButton*>(mainRing_.current())->click();
            break;
        case PanelKey::Back:
            showHome();
            break;
        default:
            break;
    }
}
