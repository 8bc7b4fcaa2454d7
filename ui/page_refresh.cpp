/*
 * Installs one callback in SyncUpdate that receives a page number and a code. The open page under
 * that number gets syncUpdate. The option page is then backed out when the code is
 * UsbCode::StorageReady. The link option, smart mapping and firmware pages also show a notice.
 */
#include "ui/page_refresh.h"

#include "core/global.h"
#include "core/syncupdate.h"
#include "core/usb_codes.h"
#include "ui/page.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/tip.h"

void installPageRefresh() {
    SyncUpdate::pInstance()->setPageRefresher([](int page, int code) {
        if (Pages::Refreshable* shown = Pages::refreshable(page)) shown->syncUpdate(code);
        // A stick ready to be read takes the settings menu back to the main window.
        if (page == PageId::Option && code == UsbCode::StorageReady) {
            if (auto* option = qobject_cast<Page*>(Pages::open(PageId::Option)))
                option->slot_Button_back_clicked();
        }
        // Notice 1 shows on every refresh of this page, whatever the code.
        if (page == PageId::LinkOption) showNotice(1);
        if (page == PageId::SmartMapping || page == PageId::FirmwareUsbGrade) {
            // Any code outside 100 to 102 shows no notice on these two pages.
            if (code >= 100 && code <= 102) showNotice(code - 97);  // 3, 4, 5
        }
    });
}
