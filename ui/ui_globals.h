#pragma once
#include <cstdint>

class TIP;
class NumberKeyboard;
class QRoundProgressBar;
class QWidget;

// State of the panel shared between its pages; all of it belongs to the GUI
// thread.
extern uint8_t g_mode_shortcut_key;  // 1: the user-mode page was opened by Mode
extern int g_mode_select;            // user-mode slot touched last
extern TIP* g_tip;                   // the notice dialog, made by the main window
extern NumberKeyboard* g_numberkeyboard;
extern QRoundProgressBar* g_qround_bar;
// Ticks of 10 ms without a key or touch before the panel returns to the home
// screen, and before it locks; 0: never.
extern uint32_t g_back_to_mainwindow_time;
extern uint32_t g_auto_lock_time;
