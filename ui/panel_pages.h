#pragma once

// Registers the factory of every page that is built, so the menus can open
// them. Called once at start-up.
void registerPanelPages();
