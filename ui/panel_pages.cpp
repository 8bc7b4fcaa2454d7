/*
 * Registers the factory of each built page by calling each feature's registration function in
 * turn. Registering a page number again replaces its earlier factory, so a later call wins.
 */
#include "ui/panel_pages.h"

#include "ui/factory.h"
#include "ui/factoryage.h"
#include "ui/firmware_usbgrade.h"
#include "ui/input_pages.h"
#include "ui/layout_pages.h"
#include "ui/lcdshow.h"
#include "ui/ledset.h"
#include "ui/linkcom.h"
#include "ui/linkwlan.h"
#include "ui/machinestate.h"
#include "ui/menu_pages.h"
#include "ui/netset.h"
#include "ui/othersetup.h"
#include "ui/quality.h"
#include "ui/rcv_recovery.h"
#include "ui/smartmapping.h"
#include "ui/temperature.h"

void registerPanelPages() {
    registerMenuPages();
    registerInputPages();
    registerLayoutPages();
    registerFirmwareUsbGradePage();
    registerSmartMappingPage();
    registerRcvRecoveryPage();
    registerMachineStatePage();
    // The settings pages are registered last, through the function below.
    registerSettingsPages();
}

void registerSettingsPages() {
    registerLedSetPage();
    registerNetSetPage();
    registerLinkWlanPage();
    registerLinkComPage();
    registerLcdShowPage();
    registerFactoryPage();
    registerQualityPage();
    registerTemperaturePage();
    registerOtherSetupPage();
    registerFactoryAgePage();
}
