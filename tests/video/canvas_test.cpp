// What the scaler manager programs, rendered from the simulated chip's
// registers alone, shows each window where the layout puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "hal/sim/canvas_renderer.h"
#include "tests/video/scaler_fixture.h"

namespace {

using hal::sim::CanvasInputs;
using hal::sim::inputColour;
using hal::sim::kBarColours;
using CanvasTest = ScalerTest;

constexpr QRgb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

struct Corner {
    int x, y;
    QRgb colour;
};

TEST_F(CanvasTest, ProgrammedWindowsAppearWhereTheLayoutPutsThem) {
    struct Case {
        const char* name;
        int32_t ledW, ledH;
        std::vector<ST_RECT> windows;
        std::vector<int> sources;
        std::vector<Corner> probes;
    } cases[] = {
        {"a window over a full-screen window, one channel each",
         3840,
         2160,
         {{0, 0, 3840, 2160}, {1920, 1080, 1280, 720}},
         {0, 1},
         {{0, 0, kWhite},
          {100, 1000, inputColour(2)},
          {1920, 1080, kWhite},  // window 1's own corner marker is on top
          {1919, 1080, inputColour(2)},
          {3199, 1799, kBarColours[7]},
          {3200, 1799, kBarColours[6]},  // window 0's bars again
          {2500, 1300, inputColour(1)}}},
        {"two windows side by side, one across the channel seam",
         7680,
         2160,
         {{200, 100, 2000, 1000}, {3000, 1200, 2400, 900}},
         {0, 1},
         {{199, 100, kBlack},
          {200, 100, kWhite},
          {2199, 1099, kBarColours[7]},
          {2200, 1099, kBlack},
          {3000, 1200, kWhite},
          {5399, 2099, kBarColours[7]},
          {5400, 2099, kBlack},
          {5399, 2100, kBlack},
          {4500, 1500, inputColour(1)},
          {3839, 1500, inputColour(1)},
          {3840, 1500, inputColour(1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->resetState();
        m->write_initial_setting(m->c331_fd, 1);
        signal(2, 1920, 1080);  // source 0, "DVI"
        signal(1, 1280, 720);   // source 1, "EXT"
        layout(c.ledW, c.ledH, c.windows, c.sources);
        m->L.win[0].priority = 1;
        m->L.win[1].priority = 0;  // on top
        m->kelApi_MultiWinChInit();
        m->set_output(m->c331_fd);

        CanvasInputs inputs;
        inputs[2] = {true, 1920, 1080, 60, false, "DVI"};
        inputs[1] = {true, 1280, 720, 60, false, "EXT"};
        const QImage img = hal::sim::renderCanvas(chip().snapshot(), inputs);
        ASSERT_EQ(img.size(), QSize(c.ledW, c.ledH));
        for (const Corner& p : c.probes)
            EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
}

// A crop set through the manager: the window shows the right half of its
// source, so its top-left corner has no marker and its bottom-left starts at
// the fifth bar.
TEST_F(CanvasTest, CropThroughTheManagerShowsThePartTaken) {
    signal(2, 1920, 1080);
    layout(1920, 1080, {{0, 0, 1920, 1080}}, {0});
    m->P.PM_INPUT_OFFSET_EN[0] = 1;
    const int32_t offsets[4] = {960, 0, 0, 0};
    for (int k = 0; k < 4; ++k) m->P.PM_INPUT_OFFSET[0][k] = offsets[k];
    m->win_changed[0] = 1;
    m->set_output(m->c331_fd);
    CanvasInputs inputs;
    inputs[2] = {true, 1920, 1080, 60, false, "DVI"};
    const QImage img = hal::sim::renderCanvas(chip().snapshot(), inputs);
    EXPECT_EQ(img.pixel(0, 100), inputColour(2));
    EXPECT_EQ(img.pixel(0, 1079), kBarColours[4]);
    EXPECT_EQ(img.pixel(1919, 1079), kBarColours[7]);
}

// Picture settings the manager writes are what the canvas shows: a test
// pattern, the brightness, a window switched to its background, a freeze.
TEST_F(CanvasTest, PictureSettingsThroughTheManager) {
    const QRgb base = inputColour(2);
    auto brighter = [&](int d) {
        auto c = [&](int v) { return std::clamp(v + d, 0, 255); };
        return qRgb(c(qRed(base)), c(qGreen(base)), c(qBlue(base)));
    };
    struct Case {
        const char* name;
        std::function<void(c331_manage&)> apply;
        QRgb centre;
    } cases[] = {
        {"as laid out", [](c331_manage&) {}, base},
        {"test pattern 2 (red)", [](c331_manage& m) { m.c331_SetPattern(2); }, 0xFFFF0000},
        {"brightness 100", [](c331_manage& m) { m.c331_SetBrightness(100); }, brighter(128)},
        {"window output black", [](c331_manage& m) { m.c331_SetWinOutput(m.c331_fd, 0, 1); },
         kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->resetState();
        m->write_initial_setting(m->c331_fd, 1);
        signal(2, 1920, 1080);
        layout(1920, 1080, {{0, 0, 1920, 1080}}, {0});
        m->set_output(m->c331_fd);
        // The chip keeps what earlier cases set: back to neutral first.
        m->c331_SetPattern(0);
        m->c331_SetBrightness(50);
        c.apply(*m);
        CanvasInputs inputs;
        inputs[2] = {true, 1920, 1080, 60, false, "DVI"};
        EXPECT_EQ(hal::sim::renderCanvas(chip().snapshot(), inputs).pixel(400, 500), c.centre);
    }
}

TEST_F(CanvasTest, FrozenWindowStopsItsFrameCounter) {
    signal(2, 1920, 1080);
    layout(1920, 1080, {{0, 0, 1920, 1080}}, {0});
    m->set_output(m->c331_fd);
    CanvasInputs inputs;
    inputs[2] = {true, 1920, 1080, 60, false, "DVI"};
    auto later = [&](int64_t ms) {
        auto s = chip().snapshot();
        s.nowMs += ms;
        return hal::sim::renderCanvas(s, inputs);
    };
    EXPECT_NE(later(0), later(20000));
    m->c331_SetWinOutput(m->c331_fd, 0, 2);  // freeze
    EXPECT_EQ(later(0), later(20000));
    m->c331_SetWinOutput(m->c331_fd, 0, 0);  // live again
    EXPECT_NE(later(0), later(20000));
}

}  // namespace
