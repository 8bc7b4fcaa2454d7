#pragma once

// Hooks the panel into the parameter sync: the page whose number is in
// g_page_focus is refreshed, and the notices that go with a refresh are
// shown.
void installPageRefresh();
