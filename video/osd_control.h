#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// What the banner needs from the scaler: the LED panel it is drawn on and the
// chip's registers. The scaler manager implements it; the drawing path
// (fonts, characters, bitmaps) sits behind load_char().
class OsdChip {
public:
    virtual ~OsdChip() = default;
    virtual int ledWidth() const = 0;
    virtual int ledHeight() const = 0;
    virtual int panelColumns() const = 0;  // PS_PANEL_HSHAPE
    virtual int panelRows() const = 0;     // PS_PANEL_VSHAPE
    // One register write: 24-bit register code (bank, address, width), value,
    // bank offset of the output channel.
    virtual void writeRegister(uint32_t code, uint32_t value, int bankOffset) = 0;
    // Generates the characters of the current text in the chip's memory.
    virtual void load_char() {}
};

// The banner's parameter words.
struct OSD_PARAM {
    int PM_OSD_EN = 0;
    int PM_OSD_HZOOM_EN = 0;
    int PM_OSD_VZOOM_EN = 0;
    int PM_OSD_DATA_MODE = 1;  // 1 characters, 0 bitmap
    int PM_OSD_UPDATE_BUTTON = 0;
    int PM_OSD_SCROLL_MODE = 0;
    int PM_OSD_OUTPUT_OFFSET[4] = {0, 0, 0, 0};  // left, right, top, bottom
    int PM_OSD_INPUT_OFFSET[4] = {0, 0, 0, 0};
    int PM_OSD_SCROLL_SPEED = 0;
    int PM_OSD_CHAR_64DOT = 0;
    int PS_BG_HACT = 1920;
    int PS_BG_VACT = 1080;
    uint32_t PS_BG_COLOR = 0;  // BBGGRR
    int PS_BG_TRANS = 0;
    int PS_CHAR_HST = 0;
    int PS_CHAR_VST = 0;
    uint32_t PS_CHAR_COLOR = 0xFFFFFF;  // BBGGRR
    int PS_BMP_HACT = 0;
    int PS_BMP_VACT = 0;
    int layer_bottom = 0;
    int word_space = 0;
    int vertical_space = 0;
};

// The banner's own size inside the background area.
struct OSD_WIN {
    int HW = 0;
    int VW = 0;
};

// Where one character of the text sits inside the banner (pixels from its
// top-left corner) and how large it is drawn.
struct OSD_GLYPH {
    int line = 0, index = 0;
    uint16_t code = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool ascii = false;  // drawn from the half-width font
};

// The banner state of the scaler manager: parameter words, the text buffer
// and the two requests its loop services (rebuild the banner, reload the
// characters).
class OsdControl {
public:
    static constexpr int kMaxLines = 64;
    static constexpr int kMaxLineChars = 127;

    static OsdControl* pInstance();

    // 1 done, 0 for an item number that does not exist.
    int kelApi_OsdSet(int item, uint32_t value);
    // Copies up to 64 lines of up to 127 characters; 0.
    int kelApi_OsdSetUnicode(int count, const int* lengths, const uint32_t* const* lines);

    OSD_PARAM params() const;
    OSD_WIN window() const;
    int g_unicode_line() const;
    // Line `n` as stored for the chip: 16-bit characters high byte first,
    // ended by a 0 character.
    std::vector<uint8_t> line(int n) const;

    std::atomic<uint8_t> set_osd_request{0};
    std::atomic<uint8_t> update_osd_request{0};

    // Places the text: lines from the text start, characters of the 32- or
    // 64-dot font (ASCII half as wide), doubled where zoom is on, spaced by
    // the word and line spacing. Characters that do not fit whole in the
    // banner are left out; with scrolling on, lines run on past its width.
    std::vector<OSD_GLYPH> calc_osd() const;

    // Programs the scroll of every output channel (two passes: stopped, then
    // the mode).
    void set_scroll(OsdChip& chip) const;

private:
    mutable std::mutex mutex_;
    OSD_PARAM p_;
    std::array<std::array<uint8_t, 2 * (kMaxLineChars + 1)>, kMaxLines> text_{};
    int lines_ = 0;
};
