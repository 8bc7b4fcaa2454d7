// The scaler manager's passes against the simulated board: start-up, the
// reaction to parameter-image changes, service requests and the inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/osd_font.h"
#include "core/global.h"
#include "core/kelrampara.h"
#include "hal/chips/c331_regs.h"
#include "hal/sim/video_chips.h"
#include "tests/core/image_fixture.h"
#include "video/c331_manage.h"
#include "video/input_ports.h"
#include "video/osd_control.h"
#include "video/service_area.h"
#include "video/tarvosource.h"

namespace {

namespace r = c331reg;
namespace M = ImageMap;
using R = KelRamPara;

class ManagerTest : public ::testing::Test {
protected:
    // Each test starts from a cleared service area, empty receiver reports and a manager that has
    // just run start-up on a single full-canvas window. The manager is a singleton, so every field
    // set here carries over from earlier tests unless it is reset.
    void SetUp() override {
        for (int i = 0; i < ServiceArea::kSize; ++i) ServiceArea::set(i, 0);
        for (int d = 0; d < kHdmiReportCount; ++d) tarvosource::pInstance()->reports().put(d, {});
        g_force_bkcolor = 0;
        g_fpga_c331_start = 0;
        // resetState alone does not reset start_state; it is set to 0 separately so that the next
        // steps run identification again.
        m = c331_manage::pInstance();
        m->resetState();
        m->start_state = 0;
        // One window over the whole 1920 × 1080 canvas showing source 0.
        for (int w = 0; w < R::kWindowCount; ++w) setWindow(w, 0, 0, 0, 0, 0);
        setWindow(0, 1, 0, 0, 1920, 1080);
        image().set(M::priority(0), 0);
        // settle also persists the image, so a test's first apply sees only its own changes.
        settle();
    }
    // Clears the report of device 0, which the source tests fill.
    void TearDown() override { tarvosource::pInstance()->reports().put(0, {}); }

    KelRamPara& image() { return fx.image(); }
    hal::sim::C331Model& chip() { return fx.root.board().c331(); }
    // Writes all six fields of one window record. Disabling a window with zeros leaves no stale
    // geometry for the layout checks.
    void setWindow(int w, int enable, int x, int y, int width, int height, int source = 0) {
        const M::WindowRecord b = M::window(w);
        image().set(b.enable, static_cast<uint32_t>(enable));
        image().set(b.source, static_cast<uint32_t>(source));
        image().set(b.x, static_cast<uint32_t>(x));
        image().set(b.y, static_cast<uint32_t>(y));
        image().set(b.width, static_cast<uint32_t>(width));
        image().set(b.height, static_cast<uint32_t>(height));
    }
    // Runs the start-up on the current image and takes it as applied.
    void settle() {
        m->start_state = 0;
        // With a valid chip id, five identification reads reach state 4, the fifth step enters
        // kStartUp and the sixth reaches kRunning. Six steps are therefore exactly enough.
        for (int i = 0; i < 6; ++i) m->startStep();
        ASSERT_EQ(m->start_state.load(), c331_manage::kRunning);
        acceptImage();
    }
    // What the parameter sync does once the change is persisted.
    void acceptImage() { image().persistIfChanged(); }
    void apply() {
        // Request 1 is the apply request, and persisting afterwards gives the next pass a clean
        // baseline.
        m->c331managerdeal(1);
        acceptImage();
    }
    // A receiver report as the source thread publishes it for device `dev`.
    void report(int dev, int w, int h, bool signal) {
        HDMI_INFO info;
        info.valid = 1;
        // nosignal is the inverse of signal, and valid is always set so the manager takes the
        // report.
        info.nosignal = signal ? 0 : 1;
        info.Hact = w;
        info.Vact = h;
        tarvosource::pInstance()->reports().put(dev, info);
    }
    // Writes into the per-output-channel window banks since the last clear.
    int windowBankWrites() {
        // Any bank whose low nibble is 0x0D counts, whatever the output channel in its high
        // nibble.
        int n = 0;
        for (const auto& wr : fx.root.board().c331().log())
            if ((wr.bank & 0x0F) == 0x0D) ++n;
        return n;
    }

    ImageFixture fx;
    c331_manage* m = nullptr;
};

TEST_F(ManagerTest, IdentificationNeedsFiveGoodReadsAndStartUpReleasesTheSendingCard) {
    m->resetState();
    m->start_state = 0;
    g_fpga_c331_start = 0;
    // A wrong chip id: ten steps never leave state 0 and the sending card stays held.
    chip().setReg(r::bankOf(r::kChipId), r::addressOf(r::kChipId), 0x23);
    for (int i = 0; i < 10; ++i) m->startStep();
    EXPECT_EQ(m->start_state.load(), 0);
    EXPECT_EQ(g_fpga_c331_start.load(), 0);

    chip().setReg(r::bankOf(r::kChipId), r::addressOf(r::kChipId), r::kChipIdValue);
    // Four good reads leave the counter at 4. The sending-card flag is raised only on the step
    // that reaches kRunning, one step after kStartUp.
    for (int i = 0; i < 4; ++i) m->startStep();
    EXPECT_EQ(m->start_state.load(), 4);
    m->startStep();
    EXPECT_EQ(m->start_state.load(), c331_manage::kStartUp);
    EXPECT_EQ(g_fpga_c331_start.load(), 0);
    m->startStep();
    EXPECT_EQ(m->start_state.load(), c331_manage::kRunning);
    EXPECT_EQ(g_fpga_c331_start.load(), 1);
    // The window of the image reached the chip.
    EXPECT_EQ(chip().value(r::kOchWindow), 0u);
    EXPECT_EQ(chip().value(r::kOwinHw), 1920u);
}

// Picture-only fields are written straight to the chip with no relayout and no window bank writes.
// Window fields cost exactly one relayout per pass, even when two windows change together. Worked
// numbers: contrast 70 becomes 70 × 1023 / 100 = 716 in integer arithmetic, and saturation 40
// becomes 409.
TEST_F(ManagerTest, EachChangeGetsItsOwnReaction) {
    struct Case {
        const char* what;
        std::vector<std::pair<M::Field, uint16_t>> fields;
        uint32_t relayouts;
        bool windowBanksTouched;
        // Picture registers of output channel 0 and what they must hold after.
        std::vector<std::pair<uint32_t, uint32_t>> chipHolds;
    } cases[] = {
        {"contrast only", {{M::kContrast, 70}}, 0, false, {{r::kContrastR, 70 * 1023 / 100}}},
        {"sharpness and saturation",
         {{M::kSharpness, 3}, {M::kSaturation, 40}},
         0,
         false,
         {{r::kSharpness, 3}, {r::kSaturationR, 40 * 1023 / 100}}},
        {"registers of two windows",
         {{M::window(0).x, 16},
          {M::window(0).width, 1800},
          {M::window(0).height, 1000},
          {M::window(1).x, 8}},
         1,
         true,
         {}},
        {"second window switched on",
         {{M::window(1).enable, 1},
          {M::window(1).width, 640},
          {M::window(1).height, 360},
          {M::priority(1), 1}},
         1,
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calling SetUp again restores the single full-canvas window and re-settles, so each case
        // is measured against the same starting layout.
        SetUp();
        chip().clearLog();
        // relayouts is a running counter, so only the difference over this one pass is compared.
        const uint32_t before = m->relayouts.load();
        for (auto [field, value] : c.fields) image().set(field, value);
        apply();
        EXPECT_EQ(m->relayouts.load() - before, c.relayouts);
        EXPECT_EQ(windowBankWrites() > 0, c.windowBanksTouched);
        for (auto [reg, value] : c.chipHolds) EXPECT_EQ(chip().value(reg), value) << reg;
    }
}

// An apply (1) and a full re-initialisation (2) both bring the image's window to the chip.
TEST_F(ManagerTest, MovedWindowLandsInTheChip) {
    struct Case {
        int request;
        uint16_t x, y, w, h;
    } cases[] = {{1, 100, 50, 800, 600}, {2, 300, 20, 640, 360}, {1, 0, 0, 1920, 1080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        setWindow(0, 1, c.x, c.y, c.w, c.h);
        // Request 2 re-runs the whole initialisation, yet the state must end in kRunning within
        // this single call.
        m->c331managerdeal(c.request);
        acceptImage();
        EXPECT_EQ(m->start_state.load(), c331_manage::kRunning);
        // The channel-window register must select window 0 before the window registers that follow
        // are read.
        EXPECT_EQ(chip().value(r::kOchWindow), 0u);
        EXPECT_EQ(chip().value(r::kOwinHst), c.x);
        EXPECT_EQ(chip().value(r::kOwinVst), c.y);
        EXPECT_EQ(chip().value(r::kOwinHw), c.w);
        EXPECT_EQ(chip().value(r::kOwinVw), c.h);
    }
}

// The layout packs the shown windows together; a change of image window w
// must reach the slot that shows w, not slot w.
TEST_F(ManagerTest, ChangesOfAWindowLandOnTheSlotThatShowsIt) {
    struct Case {
        const char* what;
        std::vector<int> shown;
        int changed;
    } cases[] = {
        {"windows 0 and 2 shown", {0, 2}, 2},
        {"windows 0, 2 and 3 shown", {0, 2, 3}, 2},
        {"windows 0, 1 and 4 shown", {0, 1, 4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int w = 0; w < R::kWindowCount; ++w) setWindow(w, 0, 0, 0, 0, 0);
        for (size_t k = 0; k < c.shown.size(); ++k) {
            const int w = c.shown[k];
            // The shown windows sit side by side, 400 wide, and their priority is their order in
            // the list. Window 4 shown third therefore gets priority 2 and no slot 4.
            setWindow(w, 1, 400 * static_cast<int>(k), 0, 400, 300, 0);
            image().set(M::priority(w), static_cast<uint32_t>(k));
        }
        // The first apply builds the packed layout. The second pass carries only the source and
        // black-flag change of one window.
        apply();
        image().set(M::window(c.changed).source, 1);
        image().set(M::window(c.changed).flags, 1);  // black
        apply();
        for (int w : c.shown) {
            // slotOf maps an image window to its layout slot and answers -1 for a window that is
            // not shown.
            const int slot = m->slotOf(w);
            ASSERT_GE(slot, 0) << w;
            const bool changed = w == c.changed;
            EXPECT_EQ(m->L.win[slot].source, changed ? 1 : 0) << "window " << w;
            // Bit 0 of a slot's output word carries the window's black flag.
            EXPECT_EQ(m->L.win[slot].output & 1, changed ? 1 : 0) << "window " << w;
            // What the chip's input channel of that window takes in.
            const int ich = m->P.PM_MAIN_ICH[slot];
            ASSERT_GE(ich, 0) << w;
            // The input select register holds twice the source's scaler port: source 0 (port 2)
            // reads 4, and source 1 (port 1) reads 2.
            EXPECT_EQ(chip().value(r::ichSel(ich)),
                      2u * static_cast<uint32_t>(kelApi_inputCvtC331(changed ? 1 : 0)))
                << "window " << w;
        }
        for (int w = 0; w < R::kWindowCount; ++w) {
            if (std::count(c.shown.begin(), c.shown.end(), w) == 0) {
                EXPECT_EQ(m->slotOf(w), -1) << "window " << w << " is off";
            }
        }
    }
}

// Start-up lays the saved windows out on the saved canvas, not on the
// default one: a layout wider than 1920 survives a restart.
TEST_F(ManagerTest, StartUpKeepsALayoutWiderThanTheDefaultCanvas) {
    // Canvas and screen 0 are widened to 3840 before start-up. Window 0 spans 2000 to 3800, which
    // fits only on the wide canvas.
    image().set(M::kLedWidth, 3840);
    image().set(M::kLedHeight, 1080);
    image().set(M::screenRect(0).width, 3840);
    image().set(M::screenRect(0).height, 1080);
    setWindow(0, 1, 2000, 0, 1800, 1080, 1);
    settle();
    ASSERT_EQ(m->L.winCount, 1);
    EXPECT_EQ(m->slotOf(0), 0);
    // Layout coordinates carry xOffset, which is subtracted to compare them with image
    // coordinates.
    EXPECT_EQ(m->L.win[0].x - m->L.xOffset, 2000);
    EXPECT_EQ(m->L.win[0].w, 1800);
    EXPECT_EQ(m->L.win[0].source, 1);
}

// The scaler compares the image with what it last applied, not with what
// was last persisted: a change persisted before the scaler's pass (the
// sync runs on any thread's notice) is still applied.
TEST_F(ManagerTest, ChangePersistedBeforeThePassIsStillApplied) {
    image().set(M::kContrast, 70);
    // After persisting, the persisted copy already equals the image. The pass can only find the
    // change by comparing against appliedValue, the value it last applied.
    image().persistIfChanged();
    m->c331managerdeal(1);
    EXPECT_EQ(chip().value(r::kContrastR), 70u * 1023 / 100);
    EXPECT_EQ(image().appliedValue(M::kContrast), 70u);
}

// Records that pass the checks load as given: two windows stay two records at 960. A lone window
// 1, a window from 1000 wider than the 1920 canvas, and a rotate attribute of 4 each yield one
// 1920-wide record. Duplicate priorities 2 and 2 come back as 2 and 0, and priority 7 becomes 1,
// with the widths kept.
TEST_F(ManagerTest, LayoutChecksFallBackToTheDefaultLayout) {
    struct Win {
        int enable, x, y, w, h, priority, source;
    };
    struct Case {
        const char* what;
        std::vector<Win> windows;
        int count;                    // window records after loading
        std::vector<int> priorities;  // of the records
        std::vector<int> widths;      // of the records
    } cases[] = {
        {"two windows",
         {{1, 0, 0, 960, 1080, 0, 0}, {1, 960, 0, 960, 1080, 1, 1}},
         2,
         {0, 1},
         {960, 960}},
        {"window 0 off, window 1 on",
         {{0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 960, 540, 0, 1}},
         1,
         {0},
         {1920}},
        {"duplicate priorities",
         {{1, 0, 0, 960, 1080, 2, 0}, {1, 960, 0, 960, 1080, 2, 1}},
         2,
         {2, 0},
         {960, 960}},
        {"priority out of range", {{1, 0, 0, 960, 1080, 7, 0}}, 1, {1}, {960}},
        {"wider than the canvas", {{1, 1000, 0, 960, 1080, 0, 0}}, 1, {0}, {1920}},
        {"rotate out of range", {{1, 0, 0, 960, 1080, 0, 0}}, 1, {0}, {1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int w = 0; w < R::kWindowCount; ++w) setWindow(w, 0, 0, 0, 0, 0);
        for (size_t w = 0; w < c.windows.size(); ++w) {
            const Win& v = c.windows[w];
            setWindow(static_cast<int>(w), v.enable, v.x, v.y, v.w, v.h, v.source);
            image().set(M::priority(static_cast<int>(w)), static_cast<uint32_t>(v.priority));
        }
        // Only the rotate case sets window 0's attribute, to 4; every other case sets it back to
        // 0.
        image().set(M::window(0).attribute, std::string(c.what) == "rotate out of range" ? 4 : 0);
        // takeImage and kelApi_initEnvC331 load the image and build the layout directly, without a
        // pass or a start-up.
        m->takeImage();
        m->kelApi_initEnvC331();
        ASSERT_EQ(m->L.winCount, c.count);
        for (int w = 0; w < c.count; ++w) {
            EXPECT_EQ(m->L.win[w].priority, c.priorities[w]) << w;
            EXPECT_EQ(m->L.win[w].w, c.widths[w]) << w;
        }
    }
}

// What the panel reports after a pass: a layout the chip cannot take (the
// default one shows instead) and a test pattern it cannot show.
TEST_F(ManagerTest, PassSaysWhenItRefusesTheLayoutOrThePattern) {
    // The steps run in order and each builds on the chip state the previous one left.
    settle();
    struct Step {
        const char* what;
        int window1;  // 0 off, 1 beside window 0, 2 past the canvas
        int pattern;
        bool layoutRefused;
        bool patternRefused;
    } steps[] = {
        {"one window, pattern 3", 0, 3, false, false},
        {"pattern off", 0, 0, false, false},
        {"a second window", 1, 0, false, false},
        {"pattern 2 with two windows", 1, 2, false, true},
        {"pattern off with two windows", 1, 0, false, false},
        {"second window past the canvas", 2, 0, true, false},
        {"back inside", 1, 0, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // When a second window is wanted, window 0 keeps the left half. Otherwise it covers the
        // whole canvas.
        setWindow(0, 1, 0, 0, s.window1 ? 960 : 1920, 1080);
        if (s.window1 == 0) setWindow(1, 0, 0, 0, 0, 0, 1);
        if (s.window1 == 1) setWindow(1, 1, 960, 0, 960, 1080, 1);
        // Starting at 1200 with width 960, window 1 ends at 2160, past the 1920 canvas, so the
        // pass reports a refused layout.
        if (s.window1 == 2) setWindow(1, 1, 1200, 0, 960, 1080, 1);
        image().set(M::priority(1), 1);
        image().set(M::kTestPattern, static_cast<uint32_t>(s.pattern));
        apply();
        // Both flags must drop again on the next accepted pass, as in the "back inside" and
        // "pattern off" steps.
        EXPECT_EQ(m->layout_refused.load(), s.layoutRefused);
        EXPECT_EQ(m->pattern_refused.load(), s.patternRefused);
    }
}

// Service byte 98 runs only its lowest set bit. 0x41 runs bit 0, 0x48 runs bit 3 and 0xC0 runs bit
// 6, which drops start_state to 0. The byte reads 0 afterwards in every case.
TEST_F(ManagerTest, ServiceByteRunsOnlyItsLowestBitAndIsCleared) {
    struct Case {
        uint8_t value;
        int bit;
        int stateAfter;
    } cases[] = {
        {0x41, 0, c331_manage::kRunning},
        {0x48, 3, c331_manage::kRunning},
        {0xC0, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        m->start_state = c331_manage::kRunning;
        // -1 means no bit has run, so a pass that ignores the byte fails the check.
        m->last_service_bit = -1;
        ServiceArea::set(98, c.value);
        m->c331managerdeal(1);
        EXPECT_EQ(m->last_service_bit.load(), c.bit);
        EXPECT_EQ(m->start_state.load(), c.stateAfter);
        EXPECT_EQ(ServiceArea::get(98), 0);
    }
}

TEST_F(ManagerTest, SourceTimingChangeReprogramsTheWindowsOfThatPort) {
    auto& video = fx.root.board().video();
    struct Step {
        int width, height;
    } steps[] = {{1920, 1080}, {1280, 720}, {1920, 1080}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.width);
        hal::sim::InputConfig in;
        in.port = 0;
        in.signal = true;
        in.width = s.width;
        in.height = s.height;
        in.refresh = 60;
        // The simulated input and the published report both change; the pass with request 0
        // carries no image change.
        video.setInputs({in});
        report(0, s.width, s.height, true);
        m->c331managerdeal(0);
        // Source 0 arrives on scaler port 2; the window scales its picture.
        EXPECT_EQ(m->P.PI_ACT[2].hw, s.width);
        EXPECT_EQ(chip().value(r::kOchIwinHw), static_cast<uint32_t>(s.width));
        EXPECT_EQ(chip().value(r::kOchIwinVw), static_cast<uint32_t>(s.height));
        chip().clearLog();
        m->c331managerdeal(0);  // nothing moved: nothing re-programmed
        EXPECT_EQ(windowBankWrites(), 0);
    }
}

TEST_F(ManagerTest, UnpluggedSourceShowsTheBackgroundUntilItReturns) {
    auto& video = fx.root.board().video();
    hal::sim::InputConfig in;
    in.port = 0;
    in.width = 1920;
    in.height = 1080;
    in.refresh = 60;
    for (bool plugged : {true, false, true, false}) {
        SCOPED_TRACE(plugged);
        in.signal = plugged;
        video.setInputs({in});
        report(0, 1920, 1080, plugged);
        // Each plug change gets two passes before the background register is read.
        m->c331managerdeal(0);
        m->c331managerdeal(0);
        // The background shows only while there is no signal, and it goes away when the source
        // returns.
        EXPECT_EQ(chip().value(r::kOchBkgEnable), plugged ? 0u : 1u);
    }
}

TEST_F(ManagerTest, BannerRequestProgramsTheBannerRegisters) {
    OsdControl* osd = OsdControl::pInstance();
    struct Case {
        int x, width, y, height;
        uint32_t background, characters;
        bool transparent, on;
    } cases[] = {
        {100, 800, 50, 200, 0x0000FF, 0xFFFFFF, false, true},
        {0, 1920, 900, 180, 0x102030, 0x00FF00, true, true},
        {0, 1920, 900, 180, 0x102030, 0x00FF00, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Items 5 to 8 are the banner's x, width, y and height, 16 and 17 its background and
        // character colours, and 18 transparency.
        osd->kelApi_OsdSet(5, c.x);
        osd->kelApi_OsdSet(6, c.width);
        osd->kelApi_OsdSet(7, c.y);
        osd->kelApi_OsdSet(8, c.height);
        osd->kelApi_OsdSet(16, c.background);
        osd->kelApi_OsdSet(17, c.characters);
        osd->kelApi_OsdSet(18, c.transparent);
        osd->kelApi_OsdSet(0, c.on);  // raises the rebuild request
        // The pass takes the rebuild request and clears it, as the next check shows.
        m->c331managerdeal(0);
        EXPECT_EQ(osd->set_osd_request.load(), 0);
        EXPECT_EQ(chip().value(r::kOsdHst), static_cast<uint32_t>(c.x));
        EXPECT_EQ(chip().value(r::kOsdHw), static_cast<uint32_t>(c.width));
        EXPECT_EQ(chip().value(r::kOsdVst), static_cast<uint32_t>(c.y));
        EXPECT_EQ(chip().value(r::kOsdVw), static_cast<uint32_t>(c.height));
        EXPECT_EQ(chip().value(r::kOsdBgColor), c.background);
        EXPECT_EQ(chip().value(r::kOsdCharColor), c.characters);
        // Transparency is bit 4 of the OSD flags register.
        EXPECT_EQ((chip().value(r::kOsdFlags) >> 4) & 1, c.transparent ? 1u : 0u);
        EXPECT_EQ(chip().value(r::kOsdEnable), c.on ? 1u : 0u);
    }
    // The banner is switched off again because the OsdControl singleton outlives this test.
    osd->kelApi_OsdSet(0, 0);
    m->c331managerdeal(0);
}

// A new source for the window the pages have selected makes the source
// thread look at its ports again; another window's does not.
TEST_F(ManagerTest, SourceOfTheSelectedWindowAsksForARecheck) {
    // Windows 0 and 1 sit side by side showing sources 0 and 1, with window 1 at priority 1.
    setWindow(1, 1, 960, 0, 960, 1080, 1);
    setWindow(0, 1, 0, 0, 960, 1080, 0);
    image().set(M::priority(1), 1);
    apply();
    struct Case {
        int selected, window, source;
        bool recheck;
    } cases[] = {{0, 0, 2, true}, {1, 0, 1, false}, {1, 1, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // The flag is cleared before each case so that only this pass can raise it.
        tarvosource::pInstance()->recheck_sources = 0;
        image().set(M::kSelectedWindow, static_cast<uint32_t>(c.selected));
        image().set(M::window(c.window).source, static_cast<uint32_t>(c.source));
        apply();
        EXPECT_EQ(tarvosource::pInstance()->recheck_sources.load(), c.recheck ? 1 : 0);
        EXPECT_EQ(m->L.win[c.window].source, c.source);
    }
}

// The menu file, read when asked, becomes the banner on the chip; a broken
// file leaves the banner as it was.
TEST_F(ManagerTest, MenuFileBecomesTheBanner) {
    struct Case {
        const char* file;
        uint32_t hst, hw, enable, background;
    } cases[] = {
        {R"({"menu": [{"type": 0, "status": "on", "pos": {"x": 40, "y": 8, "w": 600, "h": 64},
             "backpara": {"enable": "on", "color": "FF0000"}, "texts": "Open"}]})",
         40, 600, 1, 0x0000FF},
        {R"({"menu": [{"type": 0, "status": "on", "pos": )", 40, 600, 1, 0x0000FF},
        {R"({"menu": [{"type": 0, "status": "off", "pos": {"x": 0, "y": 0, "w": 300, "h": 64},
             "backpara": {"enable": "on", "color": "00FF00"}, "texts": "Closed"}]})",
         0, 300, 0, 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(fx.root.writeFile("/data/configs/omenu.json", c.file));
        // g_osd_update asks the pass to read the menu file. The pass clears it whether the file
        // parses or not.
        g_osd_update = 1;
        m->c331managerdeal(0);
        EXPECT_EQ(g_osd_update.load(), 0);
        EXPECT_EQ(chip().value(r::kOsdHst), c.hst);
        EXPECT_EQ(chip().value(r::kOsdHw), c.hw);
        EXPECT_EQ(chip().value(r::kOsdEnable), c.enable);
        EXPECT_EQ(chip().value(r::kOsdBgColor), c.background);
    }
}

// The fonts come from the scaler's serial flash; without them the banner
// gets no font address.
TEST_F(ManagerTest, FontAddressFollowsTheFontsInTheSerialFlash) {
    OsdControl* osd = OsdControl::pInstance();
    // 32-dot ASCII, 32-dot CJK and 64-dot ASCII fonts at their places.
    const std::vector<uint8_t> fonts[3] = {OsdFont::build(1, 0x20, 16, std::vector<uint8_t>(0x1000)),
                                           OsdFont::build(0, 0x20, 32, std::vector<uint8_t>(0x2000)),
                                           OsdFont::build(1, 0x40, 8, std::vector<uint8_t>(0x4000))};
    struct Case {
        bool fonts;
        int dot64;
        uint32_t address;
    } cases[] = {{false, 0, 0}, {true, 0, 0x7F000000}, {true, 1, 0x7F000000 + 0x1000 + 0x2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        if (c.fonts) {
            // Each font goes to its fixed flash place, and write_flash answers 0 on success.
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(m->write_flash(m->c331_fd, OsdFont::kPlaces[k].address,
                                         static_cast<uint32_t>(fonts[k].size()), fonts[k].data()),
                          0);
        }
        osd->kelApi_OsdSet(14, c.dot64);
        // The fonts are read back from flash before the address is programmed, so update_font
        // alone would not see newly written fonts.
        m->read_c331_font(m->c331_fd);
        m->update_font(m->c331_fd);
        // The 64-dot font's address lies 0x1000 + 0x2000 past the base at which the 32-dot font is
        // placed.
        EXPECT_EQ(chip().value(r::kOsdFontAddress), c.address);
    }
    // Item 14 is reset because the OsdControl singleton outlives the test.
    osd->kelApi_OsdSet(14, 0);
}

}  // namespace
