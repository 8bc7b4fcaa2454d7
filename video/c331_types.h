#pragma once
// The scaler manager's parameter words and window structures: plain data
// that geometry, allocation and output set-up compute on.
#include <cstdint>
#include <string>
#include <vector>

constexpr int kC331Windows = 6;
constexpr int kC331Channels = 8;
constexpr int kC331Ports = 6;

// A window rectangle (IWIN, OWIN).
struct _ImageWindowDef_st {
    int32_t HST = 0;
    int32_t HW = 0;
    int32_t VST = 0;
    int32_t VW = 0;
};

// A window's part inside one panel column (horizontal fields) and one panel
// row (vertical fields).
struct _ImageWindowDef2_St {
    int32_t HST = 0;
    int32_t HW = 0;
    int32_t VST = 0;
    int32_t VW = 0;
    uint8_t firstH = 0;
    uint8_t lastH = 0;
    uint8_t firstV = 0;
    uint8_t lastV = 0;
};

// Scaling of one window: modes 0 none, 1 shrink, 2 zoom; ratios 16.16.
struct _ScalingSt {
    int32_t hmode = 0;
    int32_t vmode = 0;
    uint32_t hshrink = 0;
    uint32_t vshrink = 0;
    uint32_t hzoom = 0;
    uint32_t vzoom = 0;
};

struct ST_RECT {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

struct ST_MWIN {
    int32_t count = 0;
    ST_RECT* rect = nullptr;
};

struct ST_WIN_INFO {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t w = 0;
    uint16_t h = 0;
    uint8_t rotate = 0;
    uint8_t output = 0;
    uint8_t winEn = 0;
    uint8_t source = 0;
    uint8_t cropIndex = 0;
    uint8_t priority = 0;
    uint8_t ochLst[kC331Channels];
    uint8_t ochPosLst[kC331Channels];
    uint8_t totalh = 0;
    uint8_t totalv = 0;
    ST_WIN_INFO() {
        for (int i = 0; i < kC331Channels; ++i) ochLst[i] = ochPosLst[i] = 255;
    }
};

struct PortActive {
    int32_t hst = 0;
    int32_t hw = 0;
    int32_t vst = 0;
    int32_t vw = 0;
};

// Dot-by-dot codes of PM_WIN_DBD_MODE.
enum DbdMode : int32_t {
    DBD_DISABLE = 0,
    DBD_SINGLE_INPUT = 1,
    DBD_CMOS_IN12 = 20,
    DBD_CMOS_IN12V = 21,
    DBD_CMOS_IN34 = 22,
    DBD_CMOS_IN34V = 23,
    DBD_CMOS_IN123 = 30,
    DBD_CMOS_IN1234 = 40,
    DBD_CMOS_IN1234Q = 41,
    DBD_VBO_IN12 = 50,
    DBD_VBO_IN12V = 51,
};

// The PS_ (system), PM_ (per window) and PI_ (per input port) words.
struct c331_param {
    // Output channel (panel) and whole output.
    int32_t PS_ACTHW = 1920;
    int32_t PS_ACTVW = 2160;
    int32_t PS_PANEL_HW = 0;
    int32_t PS_PANEL_VW = 0;
    int32_t PS_PANEL_HSHAPE = 0;
    int32_t PS_PANEL_VSHAPE = 0;
    int32_t PS_HTOTAL = 2200;
    int32_t PS_VTOTAL = 2250;
    int32_t PS_HSW = 0;
    int32_t PS_HBP = 88;
    int32_t PS_HBP2 = 88;
    int32_t PS_VSW = 10;
    int32_t PS_VBP = 72;
    int32_t PS_ACTHST = 0;
    int32_t PS_ACTVST = 0;
    int32_t PS_OAOIHST = 0;
    int32_t PS_OAOIHED = 0;
    int32_t PS_OAOIVST = 0;
    int32_t PS_OAOIVED = 0;
    int32_t PS_VBOTX_MODE = 0;
    int32_t PS_VBOTX_LAYOUT = 0;
    // Channel count word used by the vertical filter loader.
    int32_t PS_CHCNT = 4;

    // Per window.
    int32_t PM_WIN_SHAPE[kC331Windows][2] = {};
    int32_t PM_WIN_OFFSET[kC331Windows][4] = {};
    int32_t PM_INPUT[kC331Windows] = {6, 6, 6, 6, 6, 6};
    int32_t PM_INPUT_OFFSET_EN[kC331Windows] = {};
    int32_t PM_INPUT_OFFSET[kC331Windows][4] = {};
    int32_t PM_WIN_DBD_MODE[kC331Windows] = {};
    int32_t PM_WIN_DBD_CLIP[kC331Windows] = {};
    int32_t PM_WIN_FADE_EN[kC331Windows] = {};
    int32_t PM_WIN_FADE_IN[kC331Windows] = {};
    int32_t PM_WIN_FADE_OUT[kC331Windows] = {};
    int32_t PM_OVERLAY_PRI[kC331Windows] = {};
    // Main input channel of each window (−1 none) and its input-channel list.
    int32_t PM_MAIN_ICH[kC331Windows] = {-1, -1, -1, -1, -1, -1};
    int32_t PM_ICH_LIST[kC331Windows][kC331Channels + 1] = {};

    // Per output channel.
    int32_t PM_WIN_NUM[kC331Channels] = {6, 6, 6, 6, 6, 6, 6, 6};
    int32_t PM_AREA_NUM[kC331Channels] = {8, 8, 8, 8, 8, 8, 8, 8};
    int32_t PM_OVERLAY[kC331Channels] = {1, 2, 3, 4, 5, 6, 7, 8};

    // Per input port.
    PortActive PI_ACT[kC331Ports] = {};
    int32_t PI_MEAS_HW[kC331Ports] = {};
    int32_t PI_MEAS_VW[kC331Ports] = {};
    int32_t PI_DOUBLE_WIDTH[kC331Ports] = {};
    int32_t PI_INTERLACE[kC331Ports] = {};
    int32_t PI_LANE[kC331Ports] = {4, 4, 4, 4, 4, 4};
    int32_t PI_UPDATE[kC331Ports] = {};
};

// Output-channel allocation state: the layout and what it was given.
struct c331_layout {
    int32_t arrang = 5;
    int32_t U = 1920;
    int32_t V = 1080;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    int32_t canvasW = 1920;
    int32_t canvasH = 1080;
    int32_t winCount = 1;
    ST_WIN_INFO win[kC331Windows];
    // The slot of `win` that shows image window w, or -1 when w is not shown.
    // The layout packs the shown windows together: once a window before w is
    // off, the two numbers differ.
    int8_t slotOfWindow[kC331Windows] = {0, 1, 2, 3, 4, 5};
    int8_t ochOwner[kC331Channels] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t overlayFlag[kC331Channels] = {};
    int32_t allocError = 0;
    // Diagnostic lines of the last allocation (also printed), for tests and
    // the parameter print.
    std::vector<std::string> messages;
};
