#include "hal/sim/canvas_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "hal/chips/c331_regs.h"

namespace {

namespace r = c331reg;
using hal::sim::C331Model;
using hal::sim::CanvasInputs;
using hal::sim::inputColour;
using hal::sim::kBarColours;
using hal::sim::renderCanvas;

constexpr QRgb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// A chip programmed register by register, the way the driver lays out a
// window piece: a 400 × 200 canvas of two 200 × 200 output channels.
struct Chip {
    C331Model model{""};
    CanvasInputs inputs;

    Chip() {
        set(r::kCanvasWidth, 400);
        set(r::kCanvasHeight, 200);
        set(r::kActHw, 200);
        set(r::kActVw, 200);
        set(r::kActReset, 1);
        for (int c = 0; c < 8; ++c) set(r::kOchWindow, r::kNoWindow, 16 * c);
        // Scaler port 2 ("DVI") and 0 carry small pictures.
        inputs[2] = {true, 160, 80, 60, false, "DVI"};
        inputs[0] = {true, 64, 64, 50, false, "HDMI1(1.4)"};
    }
    void set(uint32_t code, uint32_t value, int bankOffset = 0) {
        for (uint32_t i = 0; i < r::widthOf(code); ++i)
            model.setReg(static_cast<int>(r::bankOf(code) + bankOffset),
                         static_cast<int>(r::addressOf(code) + i),
                         static_cast<uint8_t>(value >> (8 * i)));
    }
    // Output channel `och` at canvas cell `cellX` shows window `win` at
    // (x, y, w, h) inside the cell, from input channel `ich` fed by `port`,
    // taking the source part `iwin` (x, y, w, h).
    void window(int och, int cellX, int win, int x, int y, int w, int h, int ich, int port,
                std::array<int, 4> iwin, int layer = 1) {
        const int o = 16 * och, i = 16 * ich;
        set(r::ochEnable(och), 1);
        set(r::kOchWindow, win, o);
        set(r::kOchArea, 0, o);
        set(r::kOchLayer, layer, o);
        set(r::kOchIch, ich, o);
        set(r::kOchPosX, cellX, o);
        set(r::kOchPosY, 0, o);
        set(r::kOactHst, x, o);
        set(r::kOactHw, w, o);
        set(r::kOactVst, y, o);
        set(r::kOactVw, h, o);
        set(r::kOwinHst, x, o);
        set(r::kOwinHw, w, o);
        set(r::kOwinVst, y, o);
        set(r::kOwinVw, h, o);
        set(r::kOchIwinHst, iwin[0], o);
        set(r::kOchIwinHw, iwin[2], o);
        set(r::kOchIwinVst, iwin[1], o);
        set(r::kOchIwinVw, iwin[3], o);
        set(r::ichSel(ich), 2 * port);
        set(r::kIchWindow, win, i);
        set(r::kIchPartHw, iwin[0] + iwin[2], i);
        set(r::kIchPartVw, iwin[1] + iwin[3], i);
    }
    QImage render() const { return renderCanvas(model.snapshot(), inputs); }
};

struct Probe {
    int x, y;
    QRgb colour;
};
void expectPixels(const QImage& img, const std::vector<Probe>& probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
}

TEST(CanvasRenderer, CanvasSizeAndReset) {
    Chip chip;
    chip.window(0, 0, 0, 0, 0, 200, 200, 0, 2, {0, 0, 160, 80});
    QImage img = chip.render();
    EXPECT_EQ(img.size(), QSize(400, 200));
    EXPECT_EQ(img.pixel(100, 100), inputColour(2));
    // Channels held in reset show nothing at all.
    chip.set(r::kActReset, 0);
    img = chip.render();
    EXPECT_EQ(img.pixel(100, 100), kBlack);
}

// Each window covers exactly its rectangle, whatever the scaling, with the
// source's top-left marker in its top-left corner and the source's last bar
// in its bottom-right corner.
TEST(CanvasRenderer, ScaledWindowCoversExactlyItsRectangle) {
    struct Case {
        const char* name;
        int x, y, w, h;
        int originX = 0, originY = 0;  // canvas origin inside the channel grid
    } cases[] = {
        {"shrink", 20, 30, 100, 50},
        {"one to one", 10, 5, 160, 80},
        {"zoom", 3, 7, 190, 180},
        {"zoom one axis, shrink the other", 50, 60, 197, 40},
        {"canvas origin moved into the grid", 60, 40, 100, 50, 30, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chip chip;
        chip.window(0, 0, 0, c.x, c.y, c.w, c.h, 0, 2, {0, 0, 160, 80});
        chip.set(r::kCanvasXOffset, c.originX);
        chip.set(r::kCanvasYOffset, c.originY);
        const QImage img = chip.render();
        const int x = c.x - c.originX, y = c.y - c.originY;
        const int right = x + c.w - 1, bottom = y + c.h - 1;
        expectPixels(img, {
                              {x, y, kWhite},                   // marker
                              {x - 1, y, kBlack},               // left of the window
                              {x, y - 1, kBlack},               // above
                              {right, bottom, kBarColours[7]},  // last bar
                              {x, bottom, kBarColours[0]},      // first bar
                              {right + 1, bottom, kBlack},      // right of it
                              {right, bottom + 1, kBlack},      // below
                              {x + c.w / 4, y + c.h / 2, inputColour(2)},
                          });
    }
}

// A cut input window shows the part it names: the right half of the source
// has no corner marker and starts at the fifth bar. (Line 10 of the window
// is below the frame counter strip and inside the marker's lines.)
TEST(CanvasRenderer, CroppedWindowShowsThePartItTakes) {
    struct Case {
        const char* name;
        std::array<int, 4> iwin;
        QRgb topLeft, bottomLeft, bottomRight;
    } cases[] = {
        {"whole", {0, 0, 160, 80}, kWhite, kBarColours[0], kBarColours[7]},
        {"right half", {80, 0, 80, 80}, inputColour(2), kBarColours[4], kBarColours[7]},
        {"left half", {0, 0, 80, 80}, kWhite, kBarColours[0], kBarColours[3]},
        {"top half", {0, 0, 160, 40}, kWhite, inputColour(2), inputColour(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chip chip;
        chip.window(0, 0, 0, 0, 0, 200, 100, 0, 2, c.iwin);
        expectPixels(chip.render(), {{0, 10, c.topLeft},
                                     {0, 99, c.bottomLeft},
                                     {199, 99, c.bottomRight},
                                     {0, 100, kBlack}});
    }
}

// Pieces on the second channel are placed by the channel's canvas position;
// where two windows overlap the higher layer is on top.
TEST(CanvasRenderer, OverlappingWindowsObeyLayers) {
    struct Case {
        int layer0, layer1;
        QRgb overlap;
    } cases[] = {{1, 2, inputColour(0)}, {2, 1, inputColour(2)}, {9, 14, inputColour(0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer0);
        Chip chip;
        // Window 0 fills channel 0; window 1 lies on the same cell, taken by
        // channel 5 (an overlay channel), plus its own piece on the second cell.
        chip.window(0, 0, 0, 0, 0, 200, 200, 0, 2, {0, 0, 160, 80}, c.layer0);
        chip.window(5, 0, 1, 100, 50, 100, 100, 1, 0, {0, 0, 64, 64}, c.layer1);
        chip.window(1, 200, 2, 0, 0, 100, 100, 2, 0, {0, 0, 64, 64});
        expectPixels(chip.render(), {{150, 120, c.overlap},
                                     {50, 120, inputColour(2)},
                                     {250, 60, inputColour(0)},
                                     {250, 150, kBlack}});
    }
}

// Background colour where the input channel has nothing to show or the
// window is switched to its background; a disabled channel shows nothing.
TEST(CanvasRenderer, BackgroundWhereNothingShows) {
    const QRgb red = 0xFFFF0000;
    struct Case {
        const char* name;
        std::function<void(Chip&)> change;
        QRgb inside;
    } cases[] = {
        {"live", [](Chip&) {}, inputColour(2)},
        {"no signal", [](Chip& c) { c.inputs[2].signal = false; }, red},
        {"window background on", [](Chip& c) { c.set(r::kOchBkgEnable, 1, 0); }, red},
        {"input background forced", [](Chip& c) { c.set(r::kIchBkgEnable, 1, 16 * 3); }, red},
        {"source from a port without a receiver", [](Chip& c) { c.set(r::ichSel(3), 6); }, red},
        {"channel disabled", [](Chip& c) { c.set(r::ochEnable(0), 0); }, kBlack},
        {"no window", [](Chip& c) { c.set(r::kOchWindow, r::kNoWindow, 0); }, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chip chip;
        chip.window(0, 0, 0, 20, 20, 100, 100, 3, 2, {0, 0, 160, 80});
        chip.set(r::kIchBkgColor, 0xF800, 16 * 3);  // red in 5-6-5
        c.change(chip);
        expectPixels(chip.render(), {{70, 70, c.inside}, {150, 150, kBlack}});
    }
}

TEST(CanvasRenderer, TestPatternReplacesThePicture) {
    struct Case {
        int index;
        std::vector<Probe> probes;  // window at (0, 0) 200 × 100
    } cases[] = {
        {r::pattern::kRed, {{10, 10, 0xFFFF0000}, {199, 99, 0xFFFF0000}, {10, 100, kBlack}}},
        {r::pattern::kColourBars,
         {{0, 50, kBarColours[0]}, {199, 50, kBarColours[7]}, {100, 0, kBarColours[4]}}},
        {r::pattern::kCheckerboard, {{0, 0, kBlack}, {32, 0, kWhite}, {32, 32, kBlack}}},
        {r::pattern::kVerticalLines,
         {{0, 50, kWhite}, {1, 99, kWhite}, {2, 50, kBlack}, {33, 0, kWhite}, {34, 0, kBlack}}},
        {r::pattern::kHorizontalLines,
         {{50, 0, kWhite}, {199, 1, kWhite}, {50, 2, kBlack}, {0, 33, kWhite}, {0, 34, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Chip chip;
        chip.window(0, 0, 0, 0, 0, 200, 100, 0, 2, {0, 0, 160, 80});
        chip.set(r::kPatternIndex, c.index, 0);
        chip.set(r::kPatternEnable, 1, 0);
        expectPixels(chip.render(), c.probes);
    }
}

TEST(CanvasRenderer, BrightnessAndContrastChangeThePicture) {
    const QRgb base = inputColour(2);
    auto shifted = [&](int d) {
        auto c = [&](int v) { return std::clamp(v + d, 0, 255); };
        return qRgb(c(qRed(base)), c(qGreen(base)), c(qBlue(base)));
    };
    struct Case {
        const char* name;
        uint32_t brightness;
        int contrast;  // −1: contrast off
        QRgb expected;
    } cases[] = {
        {"neutral", 0, -1, base},
        {"brightest", 1024, -1, shifted(128)},
        {"darkest", 0xC00, -1, shifted(-128)},
        {"contrast 50 is neutral", 0, 511, base},
        {"contrast 0 is flat grey", 0, 0, qRgb(128, 128, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chip chip;
        chip.window(0, 0, 0, 0, 0, 200, 100, 0, 2, {0, 0, 160, 80});
        for (uint32_t code : {r::kBrightnessR, r::kBrightnessG, r::kBrightnessB})
            chip.set(code, c.brightness, 0);
        if (c.contrast >= 0) {
            chip.set(r::kContrastEnable, 1, 0);
            for (uint32_t code : {r::kContrastR, r::kContrastG, r::kContrastB})
                chip.set(code, static_cast<uint32_t>(c.contrast), 0);
        }
        EXPECT_EQ(chip.render().pixel(50, 50), c.expected);
    }
}

// The sending card between the scaler and the LEDs: its screen black bit
// hides everything, whatever the brightness; its brightness scales every
// colour, full brightness leaves the picture as it is.
TEST(CanvasRenderer, SendingCardBlanksAndDimsThePicture) {
    const QRgb colour = qRgb(200, 100, 50);
    struct Case {
        const char* name;
        bool black;
        int brightness;
        QRgb expected;
    } cases[] = {
        {"shown at full brightness", false, 255, colour},
        {"screen black", true, 255, kBlack},
        {"screen black while dimmed", true, 128, kBlack},
        {"half brightness", false, 128, qRgb(100, 50, 25)},
        {"lowest step", false, 15, qRgb(12, 6, 3)},
        {"brightness 0", false, 0, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(4, 2, QImage::Format_RGB32);
        picture.fill(colour);
        picture.setPixel(3, 1, kWhite);
        hal::sim::applyScreenOutput(picture, {c.black, c.brightness});
        EXPECT_EQ(picture.pixel(0, 0), c.expected);
        EXPECT_EQ(picture.pixel(2, 1), c.expected);
        const QRgb white = picture.pixel(3, 1);
        EXPECT_EQ(white, c.black ? kBlack : qRgb(c.brightness, c.brightness, c.brightness));
    }
}

// A frozen input channel keeps the frame it showed when the freeze was set;
// a live one moves on.
TEST(CanvasRenderer, FreezeKeepsTheFrameOfItsMoment) {
    Chip chip;
    chip.window(0, 0, 0, 0, 0, 200, 100, 0, 2, {0, 0, 160, 80});
    C331Model::Snapshot s = chip.model.snapshot();
    auto at = [&](int64_t nowMs, int64_t frozenAtMs) {
        s.nowMs = nowMs;
        s.frozenAtMs[0] = frozenAtMs;
        return renderCanvas(s, chip.inputs);
    };
    EXPECT_NE(at(1000, -1), at(5000, -1));
    EXPECT_EQ(at(1000, 700), at(5000, 700));
    EXPECT_EQ(at(700, -1), at(5000, 700));
}

TEST(CanvasRenderer, ChipNotesTheMomentOfAFreeze) {
    C331Model chip("");
    auto write = [&](uint8_t address, uint8_t value) {
        uint8_t tx[2] = {static_cast<uint8_t>(0x80 | address), value}, rx[2];
        chip.transfer(tx, rx, 2);
    };
    const uint8_t bank3 = static_cast<uint8_t>(r::bankOf(r::kIchFreeze) + 16 * 3);
    write(0, bank3);
    write(static_cast<uint8_t>(r::addressOf(r::kIchFreeze)), 2);
    auto s = chip.snapshot();
    EXPECT_GE(s.frozenAtMs[3], 0);
    EXPECT_LE(s.frozenAtMs[3], s.nowMs);
    EXPECT_EQ(s.frozenAtMs[2], -1);
    write(static_cast<uint8_t>(r::addressOf(r::kIchFreeze)), 1);
    EXPECT_EQ(chip.snapshot().frozenAtMs[3], -1);
}

}  // namespace
