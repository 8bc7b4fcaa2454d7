#pragma once
#include <Qt>

// The five front-panel keys as the platform delivers them (Qt key values).
// Every page acts on key release; a press is only logged.
namespace PanelKey {
constexpr int Left = Qt::Key_F4;        // previous item; decrease in value editors
constexpr int Right = Qt::Key_F5;       // next item; increase in value editors
constexpr int Ok = Qt::Key_F6;          // activate the focused item
constexpr int Back = Qt::Key_PowerOff;  // leave the page or its open sub-state
constexpr int Mode = Qt::Key_Stop;      // shortcut to the user-mode page

// Logs a key press on `page` (presses do nothing else).
void logPress(int key, const char* page);
// "OK", "Left", ... for the log; nullptr for any other key.
const char* name(int key);
// A key name as typed on the simulated board's knob ("left", "ok", ...) or a
// key code ("0x01000035"); 0 when it is neither.
int fromText(const char* text);
}  // namespace PanelKey
