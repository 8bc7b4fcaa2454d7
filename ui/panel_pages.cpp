#include "ui/panel_pages.h"

#include "ui/input_pages.h"

void registerPanelPages() { registerInputPages(); }
