#pragma once

// Registers the factory of every page that is built, so the menus can open
// them. Called once at start-up.
void registerPanelPages();
// The LED screen, network, panel, factory, picture, other and ageing pages.
void registerSettingsPages();
