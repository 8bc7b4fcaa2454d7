/*
 * Defines the UI-wide globals, each starting at zero or null.
 */
#include "ui/ui_globals.h"

uint8_t g_mode_shortcut_key = 0;
int g_mode_select = 0;
TIP* g_tip = nullptr;
NumberKeyboard* g_numberkeyboard = nullptr;
QRoundProgressBar* g_qround_bar = nullptr;
uint32_t g_back_to_mainwindow_time = 0;
uint32_t g_auto_lock_time = 0;
