#pragma once
// The map of the parameter image: 4096 bytes, protocol addresses 0x0000 to
// 0x0FFF, every multi-byte field little-endian. Code reads and writes the image
// by these names (KelRamPara::get/set, ParamImage::get/set), never by a bare
// offset; the control protocol alone addresses raw bytes.

namespace ImageMap {

// One field: where it starts and how many bytes it has (1, 2 or 4).
struct Field {
    int offset;
    int width;
};

constexpr int kSize = 4096;

// Regions. The run-time part lives in memory only; the persistent part is
// stored in "/data/ram_device_info"; the mode part is what a user mode holds.
constexpr int kPersistStart = 768;
constexpr int kPersistLength = kSize - kPersistStart;  // 3328
constexpr int kModePartStart = 896;
constexpr int kModePartLength = kSize - kModePartStart;  // 3200

// --- run-time part ---

// Detected timing of input source s (0-5), written by the input side.
struct Timing {
    Field width, height, refresh;
};
constexpr Timing inputTiming(int source) {
    const int at = 0x100 + 6 * source;
    return {{at, 2}, {at + 2, 2}, {at + 4, 2}};
}

// --- persistent part: device settings ---

constexpr Field kLanguage{768, 1};             // user-interface language 0-3
constexpr Field kPersistedSetting770{770, 2};  // carried and stored only
constexpr Field kPanelLock{772, 2};            // 1: panel keys locked
constexpr Field kWifiOff{774, 1};              // 1: WiFi access point switched off
// Test pattern (0 none, 1-8), a spare byte and the current user mode: the
// four bytes are cleared at every start.
constexpr Field kRunStateWord{864, 4};
constexpr Field kTestPattern{864, 1};
constexpr Field kCurrentMode{866, 2};          // user mode in effect, 1-16; 0 none
constexpr Field kModeSaveRequest{868, 2};      // a mode number 1-16 asks para_sync to store it
constexpr Field kModeSaveRequestHigh{869, 1};  // cleared at every start

// --- mode part (also stored in every user mode) ---

// Custom EDID timing offered on input port p (0-5).
constexpr int kEdidPorts = 6;
constexpr Timing edidTiming(int port) {
    const int at = 896 + 6 * port;
    return {{at, 2}, {at + 2, 2}, {at + 4, 2}};
}

// The LED screen (canvas) and how it is split over the two outputs.
constexpr Field kSpliceMode{1376, 2};  // cleared at every start
constexpr Field kLedWidth{1378, 2};
constexpr Field kLedHeight{1380, 2};
// Results of the output panel set-up, written by the scaler.
constexpr Field kCanvasOriginX{1382, 2};  // canvas origin inside the channel grid
constexpr Field kCanvasOriginY{1384, 2};
constexpr Field kOutputLinks{1386, 2};
constexpr Field kOutputChannels{1388, 2};
constexpr Field kChannelWidth{1390, 2};
constexpr Field kChannelHeight{1392, 2};
constexpr Field kLaneMode{1394, 2};
constexpr int kPanelResultCount = 7;  // kCanvasOriginX .. kLaneMode, one word each

// Screen rectangles 0 and 1; rectangle 0's size is output 1's size.
struct Rect {
    Field x, y, width, height;
};
constexpr Rect screenRect(int n) {
    const int at = 1408 + 8 * n;
    return {{at, 2}, {at + 2, 2}, {at + 4, 2}, {at + 6, 2}};
}

// Input crop table: 40 entries of word 0 and a rectangle.
constexpr int kCropEntries = 40;
constexpr int kCropTableStart = 1472;
constexpr int kCropEntrySize = 10;
struct CropEntry {
    Field word0;  // bits 0-7 source, 8-14 crop number - 1, 15 in use
    Field x, y, width, height;
};
constexpr CropEntry crop(int index) {
    const int at = kCropTableStart + kCropEntrySize * index;
    return {{at, 2}, {at + 2, 2}, {at + 4, 2}, {at + 6, 2}, {at + 8, 2}};
}
constexpr unsigned kCropInUse = 0x8000;

// Window options shared by all windows.
constexpr Field kSelectedWindow{2112, 2};  // 0-5; also the window whose sound plays
constexpr Field kDotByDot{2114, 2};        // 1: dot-by-dot on
constexpr Field kScreenState{2116, 2};     // 0 normal, 1 black, 2 frozen; cleared at every start
constexpr Field kSwitchEffect{2118, 2};    // copied into bits 2-3 of every window's flags
constexpr Field kOsdEnable{2124, 2};       // 1: the custom on-screen menu is in use

// Picture controls.
constexpr Field kBrightness{2176, 2};
constexpr Field kContrast{2178, 2};
constexpr Field kSharpness{2180, 2};
constexpr Field kSaturation{2182, 2};
constexpr Field kColourTempType{2184, 2};  // 0 custom, 1 warm, 2 nature, 3 cool
constexpr Field kColourTempRed{2186, 2};
constexpr Field kColourTempGreen{2188, 2};
constexpr Field kColourTempBlue{2190, 2};

constexpr int kWindowCount = 6;
constexpr Field priority(int window) { return {2208 + 2 * window, 2}; }
// Carried and stored only (factory values 1..15).
constexpr Field orderedList(int i) { return {2210 + 2 * i, 2}; }
constexpr int kOrderedListLength = 15;
constexpr Field kPersistedSetting2270{2270, 2};

// Window record w (0-5), 26 bytes.
constexpr int kWindowTableStart = 2272;
constexpr int kWindowRecordSize = 26;
struct WindowRecord {
    Field enable;     // non-zero: shown
    Field attribute;  // mirror / rotate 0-3
    Field source;     // bit 15 clear: input source; set: low byte is a crop entry
    Field x, y, width, height;
    Field flags;     // bit 8: dot-by-dot / test pattern on; bits 2-3 switch effect
    Field flagsLow;  // byte 18: bit 0 black, bit 1 frozen, bit 2 fade switching
    Field dotByDot;  // byte 19: bit 0 dot-by-dot on
    Field sound;     // bit 15 on, low byte level
    Field dbdMode;   // dot-by-dot mode selection, also the test pattern number
};
constexpr WindowRecord window(int w) {
    const int at = kWindowTableStart + kWindowRecordSize * w;
    return {{at, 2},      {at + 4, 2},  {at + 8, 2},  {at + 10, 2}, {at + 12, 2}, {at + 14, 2},
            {at + 16, 2}, {at + 18, 2}, {at + 18, 1}, {at + 19, 1}, {at + 20, 2}, {at + 22, 2}};
}
constexpr unsigned kSourceIsCrop = 0x8000;
constexpr unsigned kFlagPatternOn = 0x0100;

// Fade-in and fade-out times of window w; the low bytes start at 60.
constexpr int kFadePairs = 16;
struct Fade {
    Field in, out;
};
constexpr Fade fade(int w) { return {{2816 + 4 * w, 2}, {2818 + 4 * w, 2}}; }

}  // namespace ImageMap
