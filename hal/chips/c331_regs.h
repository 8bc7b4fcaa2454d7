#pragma once
// Register map of the C331 scaler: the one place where register codes live.
// The driver, the managers and the simulated chip all read these names, so a
// canvas renderer can decode every window property from the register file
// alone.
//
// A register code is bank << 16 | byte address << 8 | width in bytes.
// Per-channel banks are addressed with a bank offset of 16 × channel.
#include <cstdint>

namespace c331reg {

constexpr uint32_t code(uint32_t bank, uint32_t address, uint32_t width) {
    return (bank & 0xFF) << 16 | (address & 0x7F) << 8 | (width & 0xFF);
}
constexpr uint32_t bankOf(uint32_t c) { return (c >> 16) & 0xFF; }
constexpr uint32_t addressOf(uint32_t c) { return (c >> 8) & 0x7F; }
constexpr uint32_t widthOf(uint32_t c) { return c & 0xFF; }

constexpr int kChannels = 8;        // output channels OCH 0..7 and input channels ICH 0..7
constexpr int kChannelStride = 16;  // bank offset between consecutive channels
constexpr int kBankSelectAddress = 0;
constexpr int kBankSize = 0x80;

// --- identity ---
constexpr uint32_t kChipId = code(0xB2, 0x08, 1);
constexpr uint8_t kChipIdValue = 0x24;

// --- bank 0: global control ---
// Register update hold: 2 = hold (writes are latched), 1 = apply the latched writes.
constexpr uint32_t kRtct = code(0x00, 0x02, 1);
// Whole-output freeze during re-programming: 1 frozen, 0 live.
constexpr uint32_t kOutputFreeze = code(0x00, 0x03, 1);
// Output active enable (reset_act): 1 running, 0 channels held in reset.
constexpr uint32_t kActReset = code(0x00, 0x04, 1);
// Output channel c enable, bit 0: code(0, kOchEnableBase + c, 1).
constexpr uint32_t kOchEnableBase = 0x08;
constexpr uint32_t ochEnable(int c) { return code(0x00, kOchEnableBase + c, 1); }
// Source code of input channel i: 2 × port for parallel ports 0..3,
// 4 × (port − 2) (+1 four-lane, +2 eight-lane on the second channel) for V-by-One.
constexpr uint32_t kIchSelBase = 0x10;
constexpr uint32_t ichSel(int i) { return code(0x00, kIchSelBase + i, 1); }
// Output timing control (POSY/POCLK/POVS/POFLD of both outputs).
constexpr uint32_t kOutputTimingCtrl = code(0x00, 0x55, 2);
// Colour matrix enable: bit 5 of 0/0x59 .. 0/0x60.
constexpr uint32_t kMatrixEnableFirst = 0x59;
constexpr uint32_t kMatrixEnableLast = 0x60;
constexpr uint8_t kMatrixEnableBit = 0x20;
// Filter table loader: table number, then load command.
constexpr uint32_t kLutTable = code(0x00, 0x79, 1);
constexpr uint32_t kLutLoad = code(0x00, 0x7A, 1);

// --- bank 3: output timing ---
constexpr uint32_t kHswHalf1 = code(0x03, 0x44, 1);  // HSW / 2 − 1, output 1
constexpr uint32_t kVsw1 = code(0x03, 0x45, 1);      // VSW − 1, output 1
constexpr uint32_t kHswHalf2 = code(0x03, 0x4C, 1);
constexpr uint32_t kVsw2 = code(0x03, 0x4D, 1);
// Channel active size (the OCH unit U × V) and totals.
constexpr uint32_t kActHw = code(0x03, 0x10, 2);
constexpr uint32_t kActVw = code(0x03, 0x12, 2);
constexpr uint32_t kHTotal = code(0x03, 0x14, 2);
constexpr uint32_t kVTotal = code(0x03, 0x16, 2);
constexpr uint32_t kHbp = code(0x03, 0x18, 2);
constexpr uint32_t kVbp = code(0x03, 0x1A, 2);
constexpr uint32_t kOaoiHst = code(0x03, 0x1C, 2);
constexpr uint32_t kOaoiHed = code(0x03, 0x1E, 2);
constexpr uint32_t kOaoiVst = code(0x03, 0x20, 2);
constexpr uint32_t kOaoiVed = code(0x03, 0x22, 2);
// Whole output size and channel grid.
constexpr uint32_t kPanelHw = code(0x03, 0x38, 4);
constexpr uint32_t kPanelVw = code(0x03, 0x3C, 4);
constexpr uint32_t kPanelHShape = code(0x03, 0x28, 1);
constexpr uint32_t kPanelVShape = code(0x03, 0x29, 1);
constexpr uint32_t kVboTxMode = code(0x03, 0x2A, 1);
constexpr uint32_t kVboTxLayout = code(0x03, 0x2B, 1);
// Output-channel arrangement number (0..18) and canvas origin in the grid.
constexpr uint32_t kArrangement = code(0x03, 0x2C, 1);
constexpr uint32_t kCanvasXOffset = code(0x03, 0x2E, 2);
constexpr uint32_t kCanvasYOffset = code(0x03, 0x30, 2);
constexpr uint32_t kCanvasWidth = code(0x03, 0x32, 2);
constexpr uint32_t kCanvasHeight = code(0x03, 0x34, 2);

// --- bank 4: serial flash interface ---
constexpr uint32_t kSflMode = code(0x04, 0x47, 1);
constexpr uint32_t kSflCtl = code(0x04, 0x48, 1);
constexpr uint32_t kSflCtl2 = code(0x04, 0x60, 1);
constexpr uint32_t kSflProgCmd = code(0x04, 0x49, 1);
constexpr uint32_t kSflReadCmd = code(0x04, 0x4A, 1);
constexpr uint32_t kSflEraseCmd = code(0x04, 0x4B, 1);
constexpr uint32_t kSflWrenCmd = code(0x04, 0x4C, 1);
constexpr uint32_t kSflRdsrCmd = code(0x04, 0x4D, 1);
constexpr uint32_t kSflAddress = code(0x04, 0x4E, 4);
constexpr uint32_t kSflData = code(0x04, 0x52, 1);
constexpr uint32_t kSflDtCtl = code(0x04, 0x53, 1);  // B4_SFLDTCTL
constexpr uint32_t kSflStat = code(0x04, 0x54, 1);   // B4_SFLSTAT
constexpr uint32_t kSflRdsr = code(0x04, 0x55, 1);   // B4_SFLRDSR
constexpr uint32_t kSflEnable = code(0x04, 0x5F, 1);
constexpr uint8_t kSflModeReset = 0x80;
constexpr uint8_t kSflModeReadWrite = 0x31;
constexpr uint8_t kSflModeErase = 0x01;
constexpr uint8_t kSflCtlStartErase = 4;
constexpr uint8_t kSflCtlStartCommand = 5;
constexpr uint8_t kSflCmdPageProgram4 = 0x12;
constexpr uint8_t kSflCmdFastRead4 = 0x0C;
constexpr uint8_t kSflCmdErase4K = 0x20;
constexpr uint8_t kSflCmdErase32K = 0x52;
constexpr uint8_t kSflCmdErase64K = 0xD8;
constexpr uint8_t kSflCmdWrdi = 0x04;
constexpr uint8_t kSflCmdWren = 0x06;
constexpr uint8_t kSflCmdRdsr = 0x05;
constexpr uint8_t kDtCtlReadBusy = 0x80;
constexpr uint8_t kDtCtlWEmpty = 0x20;
constexpr uint8_t kStatEBusy = 0x08;
constexpr uint8_t kStatWBusy = 0x02;
constexpr uint8_t kRdsrWip = 0x01;
constexpr uint8_t kRdsrWel = 0x02;

// --- bank 5: pin functions for the serial flash ---
constexpr uint32_t kPinFunc42 = code(0x05, 0x42, 3);
constexpr uint32_t kPinFunc3C = code(0x05, 0x3C, 2);
constexpr uint32_t kPinFunc3E = code(0x05, 0x3E, 2);
constexpr uint32_t kPinFunc45 = code(0x05, 0x45, 2);

// --- input channel banks (bank offset 16 × ICH) ---
// Input background (shown instead of the picture): enable and colour (RGB 5-6-5).
constexpr uint32_t kIchBkgEnable = code(0x08, 0x47, 1);
constexpr uint32_t kIchBkgColor = code(0x08, 0x48, 2);
// Freeze of the channel's input: 2 frozen, 1 live.
constexpr uint32_t kIchFreeze = code(0x10, 0x09, 1);
// Input window (IWIN) taken from the source picture.
constexpr uint32_t kIchIwinHst = code(0x10, 0x20, 2);
constexpr uint32_t kIchIwinHw = code(0x10, 0x22, 2);
constexpr uint32_t kIchIwinVst = code(0x10, 0x24, 2);
constexpr uint32_t kIchIwinVw = code(0x10, 0x26, 2);
// Window the input channel works for (6 = none).
constexpr uint32_t kIchWindow = code(0x10, 0x28, 1);
// Part of the window's combined input picture this channel supplies (a
// stitched window takes its picture from several ports; a single-port window
// has one part from the origin).
constexpr uint32_t kIchPartHst = code(0x10, 0x2A, 2);
constexpr uint32_t kIchPartHw = code(0x10, 0x2C, 2);
constexpr uint32_t kIchPartVst = code(0x10, 0x2E, 2);
constexpr uint32_t kIchPartVw = code(0x10, 0x30, 2);

// --- output channel banks (bank offset 16 × OCH) ---
// Picture controls.
constexpr uint32_t kBrightnessR = code(0x0C, 0x3A, 2);
constexpr uint32_t kBrightnessG = code(0x0C, 0x3C, 2);
constexpr uint32_t kBrightnessB = code(0x0C, 0x3E, 2);
constexpr uint32_t kContrastEnable = code(0x0C, 0x21, 1);
constexpr uint32_t kContrastR = code(0x0C, 0x28, 2);
constexpr uint32_t kContrastG = code(0x0C, 0x2A, 2);
constexpr uint32_t kContrastB = code(0x0C, 0x2C, 2);
constexpr uint32_t kSaturationEnable = code(0x0C, 0x14, 1);
constexpr uint32_t kSaturationR = code(0x0C, 0x1B, 2);
constexpr uint32_t kSaturationG = code(0x0C, 0x1D, 2);
constexpr uint32_t kSaturationB = code(0x0C, 0x1F, 2);
// Colour matrix: nine coefficients in row order, 8192 = 1.0.
constexpr uint32_t matrixCoef(int k) { return code(0x0C, 0x5A + 2 * k, 2); }
// Sharpness level (0..10) and the filter set it chose.
constexpr uint32_t kSharpness = code(0x0C, 0x70, 1);
// Four-tap vertical filter coefficients: 24 one-byte registers.
constexpr uint32_t kVLut4First = 0x68;
constexpr uint32_t vLut4(int k) { return code(0x11, kVLut4First + k, 1); }
constexpr uint32_t vLut4Pair(int k) { return code(0x21, kVLut4First + k, 1); }
constexpr int kVLut4Count = 24;

// Window piece produced by the output channel (bank 0x0D + 16 × OCH).
constexpr uint32_t kOchWindow = code(0x0D, 0x10, 1);  // PM_WIN_NUM: 6 = none
constexpr uint32_t kOchArea = code(0x0D, 0x11, 1);    // PM_AREA_NUM: piece index, 8 = none
constexpr uint32_t kOchLayer = code(0x0D, 0x12, 1);   // PM_OVERLAY: higher is on top
constexpr uint32_t kOchIch = code(0x0D, 0x13, 1);     // main input channel feeding it
// Canvas position (pixels, before the canvas origin) of the channel's area.
constexpr uint32_t kOchPosX = code(0x0D, 0x14, 2);
constexpr uint32_t kOchPosY = code(0x0D, 0x16, 2);
// The piece inside the channel (OACT): start and size in the channel's area.
constexpr uint32_t kOactHst = code(0x0D, 0x18, 2);
constexpr uint32_t kOactHw = code(0x0D, 0x1A, 2);
constexpr uint32_t kOactVst = code(0x0D, 0x1C, 2);
constexpr uint32_t kOactVw = code(0x0D, 0x1E, 2);
// Piece flags: bit 0 first H, 1 last H, 2 first V, 3 last V; column and row
// of the piece inside the window's span.
constexpr uint32_t kOactFlags = code(0x0D, 0x20, 1);
constexpr uint32_t kOchPieceCol = code(0x0D, 0x21, 1);
constexpr uint32_t kOchPieceRow = code(0x0D, 0x22, 1);
// The whole window (OWIN) in its span, relative to the span's first channel.
constexpr uint32_t kOwinHst = code(0x0D, 0x24, 2);
constexpr uint32_t kOwinHw = code(0x0D, 0x26, 2);
constexpr uint32_t kOwinVst = code(0x0D, 0x28, 2);
constexpr uint32_t kOwinVw = code(0x0D, 0x2A, 2);
// The source part shown (IWIN) in source pixels.
constexpr uint32_t kOchIwinHst = code(0x0D, 0x2C, 2);
constexpr uint32_t kOchIwinHw = code(0x0D, 0x2E, 2);
constexpr uint32_t kOchIwinVst = code(0x0D, 0x30, 2);
constexpr uint32_t kOchIwinVw = code(0x0D, 0x32, 2);
// Scaling: mode 0 none, 1 shrink, 2 zoom; 16.16 ratio (shrink out/in, zoom in/out).
constexpr uint32_t kHMode = code(0x0D, 0x34, 1);
constexpr uint32_t kVMode = code(0x0D, 0x35, 1);
constexpr uint32_t kHRatio = code(0x0D, 0x36, 4);
constexpr uint32_t kVRatio = code(0x0D, 0x3A, 4);
// Test pattern: enable (1 on) and index 0..19 of the generator patterns.
constexpr uint32_t kPatternEnable = code(0x0D, 0x40, 1);
constexpr uint32_t kPatternIndex = code(0x0D, 0x41, 1);
// The generator's programs, by their index, drawn over the whole window.
namespace pattern {
constexpr uint8_t kWhite = 0;
constexpr uint8_t kRed = 1;
constexpr uint8_t kGreen = 2;
constexpr uint8_t kBlue = 3;
constexpr uint8_t kBlack = 4;
constexpr uint8_t kColourBars = 5;      // eight upright bars, white to dark grey
constexpr uint8_t kGreyRampAcross = 6;  // black at the left to white at the right
constexpr uint8_t kGreyRampDown = 7;    // black at the top to white at the bottom
constexpr uint8_t kGrid = 8;
constexpr uint8_t kCheckerboard = 9;
constexpr uint8_t kGrey = 10;
constexpr uint8_t kCyan = 11;
constexpr uint8_t kMagenta = 12;
constexpr uint8_t kYellow = 13;
constexpr uint8_t kVerticalLines = 14;    // white upright lines on black
constexpr uint8_t kHorizontalLines = 15;  // white level lines on black
constexpr uint8_t kBorderAndCross = 16;
constexpr uint8_t kRedRamp = 17;
constexpr uint8_t kGreenRamp = 18;
constexpr uint8_t kBlueRamp = 19;
constexpr int kCount = 20;
}  // namespace pattern
// Layer mixing coefficient (0..255, 255 opaque) for fades.
constexpr uint32_t kLayerCoef = code(0x0D, 0x42, 1);
// Window background on (1: the background colour replaces the picture).
constexpr uint32_t kOchBkgEnable = code(0x0D, 0x43, 1);
// Output channel dot-by-dot (1: no scaling, pixel for pixel).
constexpr uint32_t kOchDbd = code(0x0D, 0x44, 1);

// --- input measurement ---
// Writing kMeasureLatchOn freezes every port's measurement for reading; 0 lets it run.
constexpr uint32_t kMeasureLatch = code(0x00, 0x29, 1);
constexpr uint8_t kMeasureLatchOn = 0x80;
// Per scaler port p (bank offset p): totals and the frame period are stored
// minus one; the period counts cycles of the 27 MHz reference clock. Without
// a signal every measurement reads all ones.
constexpr uint32_t kMeasureRefClock = 27000000;
constexpr uint32_t kMeasHTotal = code(0xA0, 0x00, 2);
constexpr uint32_t kMeasHAct = code(0xA0, 0x02, 2);
constexpr uint32_t kMeasVTotal = code(0xA0, 0x04, 2);
constexpr uint32_t kMeasVAct = code(0xA0, 0x06, 2);
constexpr uint32_t kMeasPeriod = code(0xA0, 0x08, 3);
constexpr uint32_t kMeasPolarity = code(0xA0, 0x0B, 1);  // bit 0 H, bit 1 V positive
constexpr int kMeasPorts = 6;

// --- on-screen banner (bank 9 + 16 × OCH for the per-channel copies) ---
constexpr uint32_t kOsdEnable = code(0x09, 0x30, 1);  // 1 shown
constexpr uint32_t kOsdHst = code(0x09, 0x31, 2);     // banner rectangle on the canvas
constexpr uint32_t kOsdVst = code(0x09, 0x33, 2);
constexpr uint32_t kOsdHw = code(0x09, 0x35, 2);
constexpr uint32_t kOsdVw = code(0x09, 0x37, 2);
constexpr uint32_t kOsdFlags = code(0x09, 0x39, 1);        // bit 0 H zoom, 1 V zoom, 2 chars,
                                                           // 3 64-dot, 4 transparent, 5 bottom
constexpr uint32_t kOsdBgColor = code(0x09, 0x44, 3);      // BBGGRR
constexpr uint32_t kOsdCharColor = code(0x09, 0x47, 3);    // BBGGRR
constexpr uint32_t kOsdCharStart = code(0x09, 0x4A, 4);    // HST | VST << 16
constexpr uint32_t kOsdFontAddress = code(0x09, 0x4E, 4);  // font in the chip's memory
constexpr uint32_t kOsdScrollMode = code(0x09, 0x3C, 1);
constexpr uint32_t kOsdScrollSpeed = code(0x09, 0x3D, 1);
constexpr uint32_t kOsdScrollWidth = code(0x09, 0x40, 2);
constexpr uint32_t kOsdScrollHeight = code(0x09, 0x42, 2);

constexpr int kNoWindow = 6;
constexpr int kNoArea = 8;

}  // namespace c331reg
