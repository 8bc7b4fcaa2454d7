#pragma once

// Registers the layout, user-mode, EDID and test-pattern pages with the page
// registry, so the entries that lead to them open them.
void registerLayoutPages();
