#pragma once

// Registers the five navigation pages (settings, output, advanced, link and
// picture menus) with the page registry, so their entries open them.
void registerMenuPages();
