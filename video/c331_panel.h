#pragma once
// Output panel set-up: how the LED canvas is split over the output channels,
// the channel size (the OCH unit U × V) and the channel output timing.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "video/c331_types.h"

struct c331_panel {
    int32_t ledW = 0, ledH = 0;
    int32_t W1 = 0, H1 = 0, W2 = 0, H2 = 0;
    int32_t xOffset = 0, yOffset = 0;
    int32_t splice = 0;
    int32_t arrang = 0;
    int32_t laneMode = 0;
    uint8_t och_HCnt = 0, och_VCnt = 0;
    int32_t U = 0, V = 0;
    int32_t HTT = 0, HSW = 0, HFP = 0, VTT = 0, VSW = 0, VFP = 0;
    uint8_t use1och = 0;
    std::vector<std::string> messages;
};

namespace c331panel {

const char* spliceName(int splice);
// The (HTT, VTT) list, in stored order.
const std::vector<std::pair<int32_t, int32_t>>& timingList();

// Fills the panel words from the LED size, the first output's size and the
// splice mode (steps of kelApi_PnlInit2 before the layout reload).
void kelApi_PnlInitOch3(c331_panel& pnl);
void fillSplice(c331_panel& pnl, int32_t ledW, int32_t ledH, int32_t out1W, int32_t out1H,
                int32_t splice);
int kelApi_PnlInitOch_diff(c331_panel& pnl, int32_t& htt, int32_t& vtt, int32_t hblank,
                           int32_t vblank);
// The PS_ words that follow from the panel words.
void deriveSystemWords(const c331_panel& pnl, c331_param& p);
// The panel results stored into the parameter image (ImageMap::kCanvasOriginX
// to kLaneMode): x offset, y offset, links, channels, U, V, lane mode.
struct WriteBack {
    uint16_t xOffset, yOffset, links, channels, U, V, laneMode;
};
WriteBack kelApi_WriteRam(const c331_panel& pnl);

}  // namespace c331panel
