/*
 * Handles one change code in a fixed order: the page on screen is refreshed, a requested user mode
 * is stored, code 2 also reconciles every mode file, and the parameter image is persisted last so
 * that it includes what the earlier steps set.
 */
#include "core/syncupdate.h"

#include "core/global.h"
#include "core/kelrampara.h"

SyncUpdate* SyncUpdate::p_SyncUpdate = nullptr;

SyncUpdate* SyncUpdate::pInstance() {
    if (!p_SyncUpdate) p_SyncUpdate = new SyncUpdate();
    return p_SyncUpdate;
}

void SyncUpdate::para_sync(int code) {
    refreshPage(code);
    storeRequestedMode();
    if (code == 2) reconcileModes();
    KelRamPara::pInstance()->persistIfChanged();
}

void SyncUpdate::refreshPage(int code) {
    int page = g_page_focus;
    // These pages get only the language refresh and never reach the registered refresher.
    if (page == 15 || page == 21 || page > 26) {
        KelRamPara::pInstance()->KelLanguageChanged();
        return;
    }
    if (page == 24 || page == 26) {
        if (code == 100) debugPrint("\n yes ,got the usb in");
        if (code == 101) debugPrint("\n yes ,got the usb out");
    }
    if (refresher_) refresher_(page, code);
}

void SyncUpdate::storeRequestedMode() {
    KelRamPara* k = KelRamPara::pInstance();
    const uint32_t r = k->get(ImageMap::kModeSaveRequest);
    const uint32_t s = k->persistedValue(ImageMap::kModeSaveRequest);
    // Nothing to do when no request is pending or it equals the persisted value; mode numbers
    // start at 1, so r selects record r - 1.
    if (r == s || r == 0) return;
    if (r > KelRamPara::kModeCount) {
        // Not a mode number: drop the request instead of writing past the modes.
        k->set(ImageMap::kModeSaveRequest, 0);
        return;
    }
    int index = static_cast<int>(r) - 1;
    // Only the mode number changes: nothing on screen, and the next apply
    // must not take this for a mode chosen by a tool.
    k->setCurrentMode(r);
    k->writeModeFile(index, true);
    k->set(ImageMap::kModeSaveRequest, 0);
    debugPrint("\n user mode save change ,%#x \n", k->modeRecord(index)[0]);
}

void SyncUpdate::reconcileModes() {
    KelRamPara* k = KelRamPara::pInstance();
    for (int i = 0; i < KelRamPara::kModeCount; ++i) {
        const KelRamPara::ModeRecord m = k->modeRecord(i);
        bool anyFF = m[0] == 0xFF || m[1] == 0xFF;
        bool anyAA = m[0] == 0xAA || m[1] == 0xAA;
        // A record is kept only when neither of its first two bytes is 0xFF and at least one is
        // 0xAA; any other loses its file and the save request is cleared.
        if (!anyFF && anyAA) {
            k->rewriteModeFile(i);
        } else {
            k->deleteModeFile(i);
            k->set(ImageMap::kModeSaveRequest, 0);
        }
    }
}
