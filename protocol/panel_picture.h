#pragma once
#include <QImage>

// The touch panel as the user sees it, drawn by the application itself
// rather than read back from a screen, so that it is the same on every
// platform (the framebuffer, a desktop, the offscreen one): every visible
// top-level window of the application, lowest first, at its place, on a
// black 320 × 240 picture whose corner is the top-left corner of all those
// windows together (the main window's). Windows stack as the framebuffer
// stacks them: the one shown or raised last is on top.
namespace PanelPicture {
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// GUI thread only. Without a GUI application: a black picture.
QImage render();
}  // namespace PanelPicture
