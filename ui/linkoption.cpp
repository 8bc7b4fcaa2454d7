/*
 * Builds the communication menu: three stacked buttons for the serial port, network and USB update
 * pages. kEntries gives each button its object name and the four language texts, and handlers
 * holds the matching slot at the same index, so entry i, button i and slot i always go together.
 * Each slot only opens its child page through openChild. The constructor publishes the page in
 * g_linkoption.
 */
#include "ui/linkoption.h"

#include <QPushButton>

#include "ui/language.h"
#include "ui/page_ids.h"

LinkOption* g_linkoption = nullptr;

namespace {
// Order matters: index i here must match handlers[i] and buttons_[i] in the constructor.
const MenuPage::TextEntry kEntries[3] = {
    {"Button_linkcom", "串口连接", "Serial port", "COM-порт", "Cài đặt cổng\n nối tiếp"},
    {"Button_linkwlan", "网口设置", "Net connect", "Сетевое по\nдключение", "Cài đặt\ncổng mạng"},
    {"Button_firmware_usbgrade", "USB升级", "USB UPDATE", "Обновление\nчерез USB",
     "Sử dụng ổ USB\nđể cập nhập"},
};
}  // namespace

LinkOption::LinkOption(QWidget* parent) : MenuPage(PageId::LinkOption, "LinkOption", parent) {
    g_linkoption = this;
    using Slot = void (LinkOption::*)();
    // Member pointers let one loop wire all three buttons; the lambda calls the slot on this page.
    const Slot handlers[3] = {&LinkOption::on_Button_linkcom_clicked,
                              &LinkOption::on_Button_linkwlan_clicked,
                              &LinkOption::on_Button_firmware_usbgrade_clicked};
    // One above the other: the two-line texts need the width.
    for (int i = 0; i < 3; ++i) {
        // Buttons are 58 px apart: button 2 starts at y = 38 + 116 = 154.
        buttons_[i] = makeButton(kEntries[i].name, QRect(30, 38 + 58 * i, 260, 52));
        Slot slot = handlers[i];
        addEntry(buttons_[i], menuSheets(), [this, slot] { (this->*slot)(); });
    }
    language_changed();
}

LinkOption::~LinkOption() {
    // Clears the global only if it still points here, so a newer instance stays published.
    if (g_linkoption == this) g_linkoption = nullptr;
}

void LinkOption::language_changed() {
    setTitle(Language::pick("通讯设置", "Communication", "Подключение", "Cài đặt giao tiếp"));
    // textOf picks the current language's text from each entry.
    for (int i = 0; i < 3; ++i) buttons_[i]->setText(textOf(kEntries[i]));
}

// Back leaves the settings menu's texts as they are.
int LinkOption::parentPageId() const { return PageId::Option; }

QVector<int> LinkOption::modeAlsoCloses() const { return {PageId::Option}; }

void LinkOption::on_Button_linkcom_clicked() { openChild(PageId::LinkCom); }

void LinkOption::on_Button_linkwlan_clicked() { openChild(PageId::LinkWlan); }

void LinkOption::on_Button_firmware_usbgrade_clicked() { openChild(PageId::FirmwareUsbGrade); }
