/*
 * Runs the USB-update page as three states over a MenuPage ring. listStick reads the stick's
 * folders and the packages in g_usb_grade_path. stepFolder cycles through the folders, stores the
 * choice in the settings and lists the packages again. The update entry takes two presses, a first
 * to ask and a second that calls confirm, before UsbUpgrade::start. handleKey swallows every key
 * while an upgrade runs and otherwise routes Left, Right, OK and Back by state. The show functions
 * redraw from the state after each change.
 */
#include "ui/firmware_usbgrade.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "core/config_engine.h"
#include "core/global.h"
#include "core/log_msg.h"
#include "ledout/usb_upgrade.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/usb_folder_choice.h"

firmware_usbgrade* g_firmware_usbgrade = nullptr;

namespace {
// With more packages than this, the last line counts the rest.
constexpr int kListLines = 3;
constexpr int kListPixels = 12;
constexpr int kMessagePixels = 11;

// Blue while Left and Right step through the folders, as a selector being edited.
const char* const kChoosingSheet =
    "background-color: rgb(33, 36, 53); border:2px solid rgb(71,119,255);border-radius:10px;"
    "padding:2px 4px;color:rgb(255,255,255)";
// Red while the update waits for its second OK.
const char* const kAskingSheet =
    "background-color: rgb(110, 30, 30); border:2px solid rgb(255,171,84);border-radius:10px;"
    "padding:2px 4px;color:rgb(255,255,255)";
const char* const kListSheet =
    "color: rgb(255, 255, 255); background-color: rgb(33, 36, 53); border-radius:6px;"
    "padding:2px 8px;";
const char* const kMessageSheet = "color: rgb(255, 255, 255);";
const char* const kFailureSheet = "color: rgb(255, 80, 80);";

QString noPackageText() {
    return Language::pick("无可加载的升级文件！", "No loaded file!", "Нет файлов для загрузки!",
                          "Không có tệp để tải!");
}

void setPixelSize(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}
}  // namespace

firmware_usbgrade::firmware_usbgrade(QWidget* parent)
    : MenuPage(PageId::FirmwareUsbGrade, "firmware_usbgrade", parent) {
    g_firmware_usbgrade = this;

    folder_ = makeButton("Button_folder", QRect(10, 34, 300, 26));
    folder_->setIcon(QIcon(Language::plainImage("usb_folder")));
    folder_->setIconSize(QSize(16, 16));
    // The entry numbers are what setEntryEnabled and the ring work with.
    folderEntry_ = addEntry(folder_, menuSheets(), [this] { on_Button_folder_clicked(); });

    list_ = new QLabel(this);
    list_->setObjectName("label_packages");
    list_->setGeometry(10, 64, 300, 56);
    list_->setStyleSheet(kListSheet);
    list_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setPixelSize(list_, kListPixels);

    update_ = makeButton("Button_update", QRect(10, 124, 300, 26));
    updateEntry_ = addEntry(update_, menuSheets(), [this] { on_Button_update_clicked(); });

    messages_ = new QLabel(this);
    messages_->setObjectName("label_messages");
    messages_->setGeometry(10, 154, 300, 56);
    messages_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    messages_->setWordWrap(true);
    setPixelSize(messages_, kMessagePixels);

    // Fills folders_ and packages_, which language_changed reads when it draws the page.
    listStick();
    language_changed();
}

firmware_usbgrade::~firmware_usbgrade() {
    if (g_firmware_usbgrade == this) g_firmware_usbgrade = nullptr;
}

// Back leaves to the link menu.
int firmware_usbgrade::parentPageId() const { return PageId::LinkOption; }

QVector<int> firmware_usbgrade::modeAlsoCloses() const {
    return {PageId::LinkOption, PageId::Option};
}

void firmware_usbgrade::syncUpdate(int code) {
    MenuPage::syncUpdate(code);
    // Any device may have gone: a question asked about the stick is dropped,
    // and the list shows what is still there.
    if (code == 101) forgetStick();
    // After 101 clears the list, the rescan shows what is still on the stick.
    if (code >= 100 && code <= 102) listStick();
    // Every code refreshes the entry and the messages, so the end of an upgrade enables Update
    // again.
    showUpdateEntry();
    showMessages();
}

void firmware_usbgrade::language_changed() {
    setTitle(Language::pick("USB升级", "USB UPDATE", "Обновление через USB",
                            "Sử dụng ổ USB để cập nhập"));
    showFolder();
    showPackages();
    showUpdateEntry();
    showMessages();
}

QString firmware_usbgrade::folderText() const { return folder_->text(); }
QString firmware_usbgrade::listText() const { return list_->text(); }
QString firmware_usbgrade::updateText() const { return update_->text(); }
QString firmware_usbgrade::messageText() const { return messages_->text(); }

// --- keys ---

bool firmware_usbgrade::handleKey(int key) {
    // The upgrade owns the box until it ends: no leaving, no second start.
    if (UsbUpgrade::running()) {
        debugPrint("\n USB update running: key %#x ignored\n", key);
        // Consumed, so even Back cannot leave the page.
        return true;
    }
    switch (state_) {
        case State::ChoosingFolder:
            if (key == PanelKey::Left || key == PanelKey::Right) {
                stepFolder(key == PanelKey::Right ? 1 : -1);
                return true;
            }
            // Any other key ends the choice.
            setState(State::Browsing);
            // OK and Back only end the choice; other keys return false so the usual handling goes
            // on.
            return key == PanelKey::Ok || key == PanelKey::Back;
        case State::Confirming:
            if (key == PanelKey::Ok) {
                confirm();
                return true;
            }
            // Back cancels; Left, Right and Mode cancel and go on as usual.
            setState(State::Browsing);
            // Back is consumed; other keys cancel and return false.
            return key == PanelKey::Back;
        case State::Browsing:
            break;
    }
    return false;
}

// OK on the folder entry starts the choice; a touch on it while choosing
// steps to the next folder (a touch has no Left and Right).
void firmware_usbgrade::on_Button_folder_clicked() {
    if (UsbUpgrade::running()) return;
    // Steps forward only, since a touch has no Left or Right.
    if (state_ == State::ChoosingFolder)
        stepFolder(1);
    else
        setState(State::ChoosingFolder);
}

void firmware_usbgrade::on_Button_update_clicked() {
    // Without packages the press does nothing; the entry is also disabled then.
    if (UsbUpgrade::running() || packages_.isEmpty()) return;
    if (state_ == State::Confirming)
        confirm();
    else
        setState(State::Confirming);
}

void firmware_usbgrade::confirm() {
    // Back to Browsing first, so the entry drops its question even when nothing starts.
    setState(State::Browsing);
    if (packages_.isEmpty()) return;
    // A refused start is only logged.
    if (!UsbUpgrade::start()) debugPrint("\n USB update already running\n");
    showUpdateEntry();
    showMessages();
}

void firmware_usbgrade::setState(State state) {
    state_ = state;
    showFolder();
    showUpdateEntry();
}

// --- the stick ---

void firmware_usbgrade::listStick() {
    folders_ = UsbFolderChoice::choices(g_usb_grade_path);
    // The top folder is index 0; otherwise it is the path's place in the list, and 0 when the path
    // is not in it.
    folderIndex_ = UsbFolderChoice::isTop(g_usb_grade_path)
                       ? 0
                       : static_cast<int>(folders_.indexOf(g_usb_grade_path));
    if (folderIndex_ < 0) folderIndex_ = 0;
    packages_ = UsbUpgrade::packagesIn(UsbUpgrade::folderOf(g_usb_grade_path));
    showFolder();
    showPackages();
    showUpdateEntry();
}

void firmware_usbgrade::forgetStick() {
    packages_.clear();
    // setState runs only on a real change of state; the packages are redrawn either way.
    if (state_ != State::Browsing) setState(State::Browsing);
    showPackages();
    showUpdateEntry();
}

void firmware_usbgrade::stepFolder(int step) {
    if (folders_.isEmpty()) return;
    const int n = folders_.size();
    // The double modulo keeps negative steps in range: n = 4, index 0, step -1 gives (-1 % 4 + 4)
    // % 4 = 3.
    folderIndex_ = ((folderIndex_ + step) % n + n) % n;
    const QString choice = folders_[folderIndex_];
    // Set before storing, so this session uses the folder even if the store fails.
    g_usb_grade_path = choice;
    // Kept in the settings so that the next start looks in the same folder.
    if (!ConfigEngine::pInstance()->write_config_variant(ConfigItem::usbupgradedir, choice))
        writeLogMsg(2, "USB update: the folder \"" + choice + "\" could not be stored");
    packages_ = UsbUpgrade::packagesIn(UsbUpgrade::folderOf(choice));
    showFolder();
    showPackages();
    showUpdateEntry();
}

// --- drawing ---

void firmware_usbgrade::showFolder() {
    // With no folder list, the stored path is shown.
    QString name = folders_.isEmpty() ? UsbFolderChoice::display(g_usb_grade_path)
                                      : UsbFolderChoice::display(folders_[folderIndex_]);
    // The arrows mark that Left and Right are choosing.
    if (state_ == State::ChoosingFolder) name = "<  " + name + "  >";
    folder_->setText(Language::pick("文件夹：", "Folder: ", "Папка: ", "Thư mục: ") + name);
}

void firmware_usbgrade::showPackages() {
    if (packages_.isEmpty()) {
        list_->setText(noPackageText());
        return;
    }
    QFontMetrics metrics(list_->font());
    const int width = list_->width() - 20;
    const bool more = packages_.size() > kListLines;
    // 5 packages: 2 names plus "and 3 more"; 3 packages: all three names.
    const int shown = more ? kListLines - 1 : static_cast<int>(packages_.size());
    QStringList lines;
    for (int i = 0; i < shown; ++i)
        lines << metrics.elidedText(QFileInfo(packages_[i]).fileName(), Qt::ElideMiddle, width);
    if (more) {
        const int rest = static_cast<int>(packages_.size()) - shown;
        lines << Language::pick("还有 %1 个文件", "and %1 more", "и ещё %1", "và %1 tệp nữa")
                     .arg(rest);
    }
    list_->setText(lines.join('\n'));
}

void firmware_usbgrade::showUpdateEntry() {
    const bool running = UsbUpgrade::running();
    // Enabled only when no upgrade runs and packages exist.
    setEntryEnabled(updateEntry_, !running && !packages_.isEmpty());
    if (running)
        update_->setText(Language::pick("升级中…", "Updating…", "Обновление…", "Đang cập nhật…"));
    else if (state_ == State::Confirming)
        update_->setText(Language::pick("按OK确认升级，返回取消",
                                        "OK: start the update, Back: cancel",
                                        "OK — начать, Назад — отмена", "OK: bắt đầu, Back: hủy"));
    else
        update_->setText(Language::pick("开始升级", "Update", "Обновить", "Cập nhật"));
    // The ring's sheets first, then the state's own over them.
    ring_.restyle();
    // The state's sheet must come after ring_.restyle, or the ring's sheet would cover it.
    if (state_ == State::ChoosingFolder) folder_->setStyleSheet(kChoosingSheet);
    if (state_ == State::Confirming) update_->setStyleSheet(kAskingSheet);
}

// The newest messages that fit, red once something failed.
void firmware_usbgrade::showMessages() {
    const UsbUpgrade::Progress progress = UsbUpgrade::progress();
    QStringList lines;
    for (const QString& message : progress.messages) lines << message.simplified();
    QFontMetrics metrics(messages_->font());
    // A tall area, so only the width limits the wrapping measured below.
    const QRect area(0, 0, messages_->width(), 10000);
    // Drops the oldest lines while the wrapped text is taller than the label, but always keeps the
    // newest line even if it is too tall.
    while (lines.size() > 1 &&
           metrics.boundingRect(area, Qt::TextWordWrap, lines.join('\n')).height() >
               messages_->height())
        lines.removeFirst();
    messages_->setText(lines.join('\n'));
    messages_->setStyleSheet(progress.failed ? kFailureSheet : kMessageSheet);
}

void registerFirmwareUsbGradePage() {
    // The registry builds the page on demand from this factory function.
    Pages::registerFactory(PageId::FirmwareUsbGrade, [](QWidget* parent) -> QWidget* {
        return new firmware_usbgrade(parent);
    });
}
