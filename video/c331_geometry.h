#pragma once
// Window geometry and scaling: input window (IWIN), output window (OWIN), the
// split over output panels (OACT) and the scaling ratios with their filter
// table numbers. Pure computations on the parameter words.
#include "video/c331_types.h"

namespace c331geo {

// Input size of a dot-by-dot code from the measured port sizes; false for a
// code that is not a dot-by-dot code.
bool dbdInputSize(const c331_param& p, int window, int32_t& width, int32_t& height);

// IWIN of window w. `clamp` applies the crop rules of a window being applied.
_ImageWindowDef_st calc_iwin(const c331_param& p, int w, bool clamp = true);
// OWIN of window w without the dot-by-dot reconciliation.
_ImageWindowDef_st calc_owin(const c331_param& p, int w);
// OWIN with the reconciliation; may lower `iwin` for dot-by-dot windows.
_ImageWindowDef_st calc_owin2(const c331_param& p, int w, _ImageWindowDef_st& iwin);

// Splits OWIN over the window's panels: out[i] holds column i and row i.
void calc_oact(const c331_param& p, const _ImageWindowDef_st& owin,
               _ImageWindowDef2_St out[kC331Channels], int w);
void calc_scaling(const _ImageWindowDef_st& iwin, const _ImageWindowDef_st& owin, _ScalingSt& s);

// Filter table numbers.
int shrinkTable(uint32_t ratio);
int vshrink4Row(uint32_t ratio);
extern const uint8_t kVLut4[10][24];
extern const uint8_t kVZoomLut4[24];

// Stitched windows: the part of the combined input picture that each
// stitched port supplies (index = port in stitch order), clipped to IWIN.
// HST/HW and VST/VW place the part; the flags mark the outer parts. Returns
// the number of parts (0 for a window that is not stitched).
int calc_oact_stitching(const c331_param& p, int w, const _ImageWindowDef_st& iwin,
                        _ImageWindowDef2_St parts[4], int ports[4]);
// All stitched ports of the window deliver a picture.
bool check_stitching_win(const c331_param& p, int w);

// Dot-by-dot selection 0..9 → code; other selections give DBD_SINGLE_INPUT.
int32_t dbdCodeOfSelection(int selection, bool* outOfRange = nullptr);

}  // namespace c331geo
