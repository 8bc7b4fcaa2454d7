#pragma once
// Output-channel arrangements and the allocation of output channels to
// windows: spans, overlay channels for covered areas, layers, margins and the
// per-window parameter words derived from them.
#include "video/c331_types.h"
#include "video/input_ports.h"

namespace c331alloc {

// Channel grid of an arrangement: its channels' canvas cells.
struct Arrangement {
    int count = 0;           // channels of the arrangement
    int cols = 0, rows = 0;  // grid size
    int col[kC331Channels] = {};
    int row[kC331Channels] = {};
    bool testH = true, testV = true;  // which positions decide the channel
};
bool arrangement(int arrang, Arrangement& out);
const char* arrangementName(int arrang);
// Decodes one stored coordinate byte: bit 7 → n × U, bits 6..5 → n × V.
int32_t decodeCoord(uint8_t byte, int32_t U, int32_t V);
// Channel rectangle (x, y, w, h) of channel `ch` in pixels; false if none.
bool channelRect(const c331_layout& L, int ch, ST_RECT& out);

int32_t kelApi_OchGetWinOffset1(const c331_layout& L, const ST_WIN_INFO& r, int k,
                                std::vector<std::string>* messages = nullptr);
int32_t kelApi_CropGetOffset(const c331_param& p, int port, const ST_RECT& crop, int k,
                             std::vector<std::string>* messages = nullptr);

// Presets for window counts 1..10 from the canvas and the arrangement.
int kelApi_MultiWinInit(const c331_layout& L, int count, ST_RECT out[10]);

void kelApi_MultiWinChAlloc(c331_layout& L);
void kelApi_MultiWinChOverlay(c331_layout& L, c331_param& p);
// Layers from priorities (layer = 5 − priority) and the overlay layers of
// output channels that share a canvas position.
void c331_SetWinPriority1(c331_layout& L, c331_param& p);
void update_overlay_info(const c331_layout& L, c331_param& p);

// Crop rectangle of crop-table entry `index` of the parameter image; false
// when none is available.
using CropLookup = bool (*)(int index, ST_RECT& out, void* context);
// Derives the PM_ words of every window; returns the output-channel enable
// mask (bit c = channel c shows a window).
uint32_t kelApi_MultiWinChInit(c331_layout& L, c331_param& p, CropLookup crop = nullptr,
                               void* context = nullptr);

}  // namespace c331alloc
