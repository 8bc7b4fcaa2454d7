#include "ui/panel_pages.h"

void registerPanelPages() {}
