#include "ui/panel_pages.h"

#include "ui/firmware_usbgrade.h"
#include "ui/input_pages.h"
#include "ui/machinestate.h"
#include "ui/menu_pages.h"
#include "ui/rcv_recovery.h"
#include "ui/smartmapping.h"

void registerPanelPages() {
    registerMenuPages();
    registerInputPages();
    registerFirmwareUsbGradePage();
    registerSmartMappingPage();
    registerRcvRecoveryPage();
    registerMachineStatePage();
}
