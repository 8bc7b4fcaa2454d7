#pragma once
#include <cstdint>

// Screenshot read by the PC tool through the transfer buffer: the picture of
// the panel as PNG in fileBuf_tarvo from byte 2 on.
namespace Screenshot {
// Draws the panel (PanelPicture, in the GUI thread: a link thread waits for
// it there), saves it as "/123.png" and loads the file into the transfer
// buffer. Without a GUI, or when the file cannot be read, the previous
// buffer and length stay.
void take();
// Bytes of the PNG held in the transfer buffer.
uint32_t length();
}  // namespace Screenshot
