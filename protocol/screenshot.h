#pragma once
#include <cstdint>

// Screenshot read by the PC tool through the transfer buffer: the picture of
// the panel as PNG in fileBuf_tarvo from byte 2 on.
namespace Screenshot {
// Draws the panel (PanelPicture, in the GUI thread: a link thread waits for
// it there) and puts it as PNG into the transfer buffer, in memory: a tool
// polling the panel writes nothing to the flash. Without a GUI, or when the
// picture does not fit the buffer, the previous buffer and length stay.
void take();
// Bytes of the PNG held in the transfer buffer.
uint32_t length();
// Pictures drawn since start (diagnostics).
uint32_t taken();
}  // namespace Screenshot
