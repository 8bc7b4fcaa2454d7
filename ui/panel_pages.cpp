#include "ui/panel_pages.h"

#include "ui/firmware_usbgrade.h"
#include "ui/input_pages.h"
#include "ui/menu_pages.h"
#include "ui/rcv_recovery.h"

void registerPanelPages() {
    registerMenuPages();
    registerInputPages();
    registerFirmwareUsbGradePage();
    registerRcvRecoveryPage();
}
