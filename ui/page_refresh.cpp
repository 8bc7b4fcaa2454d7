#include "ui/page_refresh.h"

#include "core/global.h"
#include "core/syncupdate.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/tip.h"

void installPageRefresh() {
    SyncUpdate::pInstance()->setPageRefresher([](int page, int code) {
        if (Pages::Refreshable* shown = Pages::refreshable(page)) shown->syncUpdate(code);
        if (page == PageId::LinkOption) showNotice(1);
        if (page == PageId::SmartMapping || page == PageId::FirmwareUsbGrade) {
            if (code >= 100 && code <= 102) showNotice(code - 97);  // 3, 4, 5
        }
    });
}
