/*
 * Drives the source thread end to end on the simulated board. Each test prepares simulated inputs,
 * EDID memories or I2C chip models, then starts a tarvosource through SourceFixture. It then polls
 * until the thread reaches kRunning and its per-device HDMI_INFO reports, chip counters and
 * ServiceArea bits settle. The thread works on its own schedule, so every check on its output sits
 * behind waitFor, waitRunning or waitPasses instead of being read at once. The source and
 * interlaced helpers only build the InputConfig values handed to setInputs.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/config_engine.h"
#include "tests/video/video_fixture.h"
#include "video/edid.h"

namespace {

using hal::sim::InputConfig;

// Width, height and refresh default to 0, so source(port, false) stands for an unplugged input
// that carries no timing at all.
InputConfig source(int port, bool signal, int w = 0, int h = 0, int r = 0) {
    InputConfig in;
    in.port = port;
    in.signal = signal;
    in.width = w;
    in.height = h;
    in.refresh = r;
    return in;
}

// Takes its argument by value and returns the changed copy, so it can wrap a source() call inline,
// as in the interlaced step of the plug test.
InputConfig interlaced(InputConfig in) {
    in.interlaced = true;
    return in;
}

TEST(SourceThread, ReachesRunningAndReportsEveryReceiver) {
    SourceFixture f;
    f.chips().setInputs({source(0, true, 1920, 1080, 60), source(2, true, 1280, 720, 60),
                         source(3, true, 3840, 2160, 60)});
    f.start();
    ASSERT_TRUE(f.waitRunning());

    // Expected figures per device. pfreq is Htotal × Vtotal × 60 Hz in MHz, e.g. 2200 × 1125 × 60
    // = 148.5 MHz, 1650 × 750 × 60 = 74.25 MHz and 4400 × 2250 × 60 = 594 MHz. Device 1 has no
    // configured input, so it reports nosignal with all timing zero.
    struct Case {
        int device;
        int nosignal, hact, htotal, vact, vtotal, lane;
        float pfreq;
    } cases[] = {
        {0, 0, 1920, 2200, 1080, 1125, 0, 148.5f},
        {1, 1, 0, 0, 0, 0, 0, 0.0f},
        {2, 0, 1280, 1650, 720, 750, 0, 74.25f},
        {3, 0, 3840, 4400, 2160, 2250, 8, 594.0f},  // dual pixel: doubled back
    };
    for (const auto& c : cases) {
        // Waits per device for a valid report with the expected signal state and width, since the
        // thread fills the reports one after another. The other fields are read only once this
        // holds.
        ASSERT_TRUE(f.waitFor([&] {
            HDMI_INFO r = f.report(c.device);
            return r.valid && r.nosignal == c.nosignal && r.Hact == c.hact;
        })) << "device "
            << c.device;
        HDMI_INFO r = f.report(c.device);
        EXPECT_EQ(r.Htotal, c.htotal) << c.device;
        EXPECT_EQ(r.Vact, c.vact) << c.device;
        EXPECT_EQ(r.Vtotal, c.vtotal) << c.device;
        EXPECT_EQ(r.lane, c.lane) << c.device;
        // The 0.01 tolerance absorbs float rounding of the MHz value.
        EXPECT_NEAR(r.pfreq, c.pfreq, 0.01) << c.device;
    }
    // All three bits of the 0x1C mask must be set with every receiver answering; other bits of the
    // presence word are masked out.
    EXPECT_EQ(ServiceArea::get(ServiceArea::kChipPresence) & 0x1C, 0x1C);
    EXPECT_TRUE(f.chips().ite6805().vbyOneOn());
    // Slots 0 to 2 are the it6602 receivers, and each must have reached state 2.
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(f.source->receiver_state(slot), 2);
}

TEST(SourceThread, ReceiversAreHeldInResetBeforeTheyAreUsed) {
    SourceFixture f;
    f.start();
    // State 1 lasts more than 100 ms and state 3 more than 500 ms.
    auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(f.waitRunning());
    // 600 ms is the sum of the two minimum durations above, so a shorter start-up means a reset
    // phase was cut short.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(600));
}

// The four slots cover each start-up case: a wrong first byte, a checksum byte XORed with 0x55, an
// untouched blank memory, and a valid image with its own timing that must be kept.
TEST(SourceThread, StartUpCheckRepairsOnlyBrokenEdidMemories) {
    SourceFixture f;
    Edid::Image firstByteWrong = Edid::defaultImage(0);
    firstByteWrong[0] = 0x01;
    Edid::Image badChecksum = Edid::defaultImage(1);
    badChecksum[127] ^= 0x55;
    Edid::Image foreignButValid = Edid::defaultImage(3);
    // If setCustomTiming failed, slot 3 would not hold a valid foreign image and its not-rewritten
    // case would prove nothing.
    ASSERT_TRUE(Edid::setCustomTiming(foreignButValid, 1280, 1024, 60, 3));
    // Slot 2 keeps the blank part of a new board.
    f.chips().eeprom(0).setContents(firstByteWrong);
    f.chips().eeprom(1).setContents(badChecksum);
    f.chips().eeprom(3).setContents(foreignButValid);

    f.start("Once");
    ASSERT_TRUE(f.waitRunning());

    struct Case {
        int slot;
        bool rewritten;
        Edid::Image expected;
    } cases[] = {{0, true, Edid::defaultImage(0)},
                 {1, true, Edid::defaultImage(1)},
                 {2, true, Edid::defaultImage(2)},
                 {3, false, foreignButValid}};
    for (const auto& c : cases) {
        EXPECT_EQ(f.chips().eeprom(c.slot).contents(), c.expected) << "slot " << c.slot;
        // pageWrites tells a real rewrite apart from a memory that merely already held the
        // expected bytes.
        EXPECT_EQ(f.chips().eeprom(c.slot).pageWrites() > 0, c.rewritten) << "slot " << c.slot;
    }
    // There is one bit per slot in 0x0F. All four are set, including slot 3, which was left as it
    // was.
    EXPECT_EQ(ServiceArea::get(ServiceArea::kEdidStatus) & 0x0F, 0x0F);
    // Written protected again once done.
    EXPECT_EQ(f.chips().expander().value(), 0x01);
    // Checked once: the setting now says never.
    EXPECT_EQ(g_check_edid, "Never");
    // The new setting is checked in the stored configuration as well as in g_check_edid.
    EXPECT_EQ(ConfigEngine::pInstance()->read_config_variant(ConfigItem::EDIDCheck).toString(),
              "Never");
}

TEST(SourceThread, NeverLeavesTheEdidMemoriesUnread) {
    SourceFixture f;
    f.start("Never");
    ASSERT_TRUE(f.waitRunning());
    // Five running passes give the thread every chance to touch the memories. Zero reads and zero
    // page writes are required for each slot.
    ASSERT_TRUE(f.waitPasses(5));
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(f.chips().eeprom(slot).readCount(), 0) << slot;
        EXPECT_EQ(f.chips().eeprom(slot).pageWrites(), 0) << slot;
    }
}

// A memory that takes no writes cannot be repaired: its slot is given up
// after one restart and the thread runs on.
class ReadOnlyEeprom : public hal::sim::I2cChipModel {
public:
    // Only one-byte writes, which set the read address, succeed. Any longer write, such as a
    // repair's page write, fails, so the image can never change.
    bool write(const uint8_t* data, size_t length) override {
        if (length == 1) address_ = data[0];
        return length == 1;
    }
    bool read(uint8_t* data, size_t length) override {
        // Every byte reads as 0xFF, so the memory never holds a valid image and the check keeps
        // finding it broken.
        for (size_t i = 0; i < length; ++i) data[i] = 0xFF;
        return true;
    }

private:
    uint8_t address_ = 0;
};

TEST(SourceThread, UnrepairableEdidMemoriesAreGivenUpAndTheThreadRuns) {
    SourceFixture f;
    // 0xA0 >> 1 turns the 8-bit bus address into the 7-bit one attachI2cModel takes; this replaces
    // slot 0's memory.
    f.fx.root.board().attachI2cModel(0, 0xA0 >> 1, std::make_shared<ReadOnlyEeprom>());
    f.start("Once");
    // A 15 s limit instead of the default 8 s leaves room for the failed repair and the restart
    // before the slot is given up.
    ASSERT_TRUE(
        f.waitFor([&] { return f.source->thread_state() == tarvosource::kRunning; }, 15000));
    // The low four EDID status bits all stay clear once the slot is given up.
    EXPECT_EQ(ServiceArea::get(ServiceArea::kEdidStatus) & 0x0F, 0);
    // Slot 0's receiver still reports a picture, so giving up the memory does not stop its video.
    EXPECT_TRUE(f.waitFor([&] { return f.report(0).valid && !f.report(0).nosignal; }));
}

TEST(SourceThread, MissingReceiverIsRetriedAndTheOthersKeepWorking) {
    SourceFixture f;
    // A nullptr model removes the chip at that address, so the receivers at 0x90 and 0x94 stop
    // answering. Only input 3 carries a source.
    f.fx.root.board().attachI2cModel(0, 0x90 >> 1, nullptr);
    f.fx.root.board().attachI2cModel(0, 0x94 >> 1, nullptr);
    f.chips().setInputs({source(3, true, 1920, 1080, 60)});
    f.start("Never");
    ASSERT_TRUE(f.waitRunning());
    ASSERT_TRUE(f.waitFor([&] { return f.report(3).valid && !f.report(3).nosignal; }));
    // Three more passes run after slot 3 works. The missing receiver must stay in state 0, with at
    // least three failed identifications.
    ASSERT_TRUE(f.waitPasses(3));
    EXPECT_EQ(f.source->receiver_state(0), 0);
    EXPECT_GE(f.source->it6602.failedIdentifications(0), 3);
    EXPECT_EQ(ServiceArea::get(ServiceArea::kChipPresence) & 0x1C, 0);
    HDMI_INFO r = f.report(0);
    // The missing receiver still gets a valid report, marked nosignal with zero width.
    EXPECT_TRUE(r.valid && r.nosignal && r.Hact == 0);
}

TEST(SourceThread, ReceiverThatStopsAnsweringReportsNoSignalAndIsLookedForAgain) {
    SourceFixture f;
    f.start("Never");
    ASSERT_TRUE(f.waitRunning());
    ASSERT_TRUE(f.waitFor([&] { return f.report(0).valid && !f.report(0).nosignal; }));
    // The count is taken before the chip is removed, so the wait below needs at least one new
    // failed identification.
    int failures = f.source->it6602.failedIdentifications(0);
    f.fx.root.board().attachI2cModel(0, 0x90 >> 1, nullptr);
    EXPECT_TRUE(f.waitFor([&] {
        return f.report(0).nosignal && f.report(0).Hact == 0 &&
               f.source->it6602.failedIdentifications(0) > failures;
    }));
    EXPECT_EQ(f.source->receiver_state(0), 0);
}

TEST(SourceThread, OnlySlotsInTheSourceMaskAreServed) {
    SourceFixture f;
    // Bits 1, 2, 3, 5 enable slots 0, 1, 2, 3: here slots 1 and 3.
    f.chips().setInputs({source(1, true, 1280, 720, 60), source(2, true, 1280, 720, 60),
                         source(3, true, 1280, 720, 60)});
    f.start("Never", 0x04 | 0x20);
    ASSERT_TRUE(f.waitRunning());
    ASSERT_TRUE(f.waitFor([&] { return !f.report(1).nosignal && !f.report(3).nosignal; }));
    // Once slots 1 and 3 show a picture, three more passes confirm slots 0 and 2 stay untouched:
    // no valid report and no receiver reset.
    ASSERT_TRUE(f.waitPasses(3));
    for (int slot : {0, 2}) {
        EXPECT_FALSE(f.report(slot).valid) << slot;
        EXPECT_EQ(f.chips().it6602(slot).resets(), 0) << slot;
    }
}

TEST(SourceThread, PlugUnplugAndRetimingReachTheReports) {
    SourceFixture f;
    f.start("Never");
    ASSERT_TRUE(f.waitRunning());
    struct Step {
        const char* what;
        InputConfig change;
        int device, nosignal, hact, vact;
    } steps[] = {
        {"built-in source on input 0", source(0, true, 1920, 1080, 60), 0, 0, 1920, 1080},
        {"unplug input 0", source(0, false), 0, 1, 0, 0},
        {"plug 720p into input 1", source(1, true, 1280, 720, 50), 1, 0, 1280, 720},
        {"retime input 1", source(1, true, 1024, 768, 60), 1, 0, 1024, 768},
        {"impossible timing on input 1", source(1, true, 0, 768, 60), 1, 1, 0, 0},
        {"interlaced source on input 2", interlaced(source(2, true, 1920, 1080, 60)), 2, 0, 1920,
         1080},
        {"plug 4K into input 3", source(3, true, 3840, 2160, 30), 3, 0, 3840, 2160},
        {"unplug input 3", source(3, false), 3, 1, 0, 0},
    };
    // Steps run in order and each builds on the state the previous one left. Width 0 counts as no
    // signal. The ip comparison makes each change's interlaced flag show in the report.
    for (const auto& s : steps) {
        f.chips().setInputs({s.change});
        EXPECT_TRUE(f.waitFor([&] {
            HDMI_INFO r = f.report(s.device);
            return r.valid && r.nosignal == s.nosignal && r.Hact == s.hact && r.Vact == s.vact &&
                   r.ip == (s.change.interlaced ? 1 : 0);
        })) << s.what;
    }
}

TEST(SourceThread, EditingInputsJsonPlugsASource) {
    SourceFixture f;
    f.start("Never");
    ASSERT_TRUE(f.waitRunning());
    // Writing the JSON file under /sim changes the simulated inputs just as setInputs does: port 2
    // gets a 720p source and port 0 loses its signal.
    ASSERT_TRUE(f.fx.root.writeFile(
        "/sim/inputs.json",
        R"({"inputs": [{"port": 2, "signal": true, "width": 1280, "height": 720, "refresh": 60},
                       {"port": 0, "signal": false}]})"));
    EXPECT_TRUE(f.waitFor([&] {
        HDMI_INFO r = f.report(2);
        return !r.nosignal && r.Hact == 1280 && f.report(0).nosignal;
    }));
}

TEST(SourceThread, CustomEdidTimingGoesToTheSlotMemoryAndTheSourceReadsItAgain) {
    SourceFixture f;
    f.start("Never");
    ASSERT_TRUE(f.waitRunning());
    // Two passes let the thread settle before any timing changes.
    ASSERT_TRUE(f.waitPasses(2));
    // The factory timing of slots 0..3 is 1920x1080@60: those are asked for
    // as the scaler manager does; a new timing in the image is seen by itself.
    struct Case {
        int slot, w, h, r;
        bool request;
        // Expected EDID pixel clock in 10 kHz units, little-endian in bytes 54 and 55. For slot 1
        // the integer arithmetic gives 50 × 782 × 1440 / 10000 = 5630.
        uint16_t clock;
    } cases[] = {{0, 1920, 1080, 60, true, 14252},
                 {3, 1920, 1080, 60, true, 17409},
                 {1, 1280, 720, 50, false, 50 * 782 * 1440 / 10000}};
    for (const auto& c : cases) {
        // Slot 3 is served by the ite6805, which has no reset counter here, so it is checked by
        // hot-plug drops instead.
        int resetsBefore = c.slot < 3 ? f.chips().it6602(c.slot).resets() : 0;
        int dropsBefore = f.chips().ite6805().hotPlugDrops();
        const ImageMap::Timing timing = ImageMap::edidTiming(c.slot);
        f.image().set(timing.width, c.w);
        f.image().set(timing.height, c.h);
        f.image().set(timing.refresh, c.r);
        // Slots 0 and 3 keep their factory 1920x1080@60, so writing those values changes nothing
        // visible and an explicit request is needed. Slot 1's new 1280x720@50 is picked up without
        // one.
        if (c.request) f.source->request_edid_update(c.slot);
        ASSERT_TRUE(f.waitFor([&] {
            auto m = f.chips().eeprom(c.slot).contents();
            // Waiting for both the clock and a valid base block keeps a memory caught mid-rewrite
            // from passing.
            return (m[54] | m[55] << 8) == c.clock && Edid::baseBlockValid(m.data());
        })) << "slot "
            << c.slot;
        auto m = f.chips().eeprom(c.slot).contents();
        // Bytes 72 and 73 start the second 18-byte descriptor (54 + 18) and must carry the same
        // clock.
        EXPECT_EQ(m[72] | m[73] << 8, c.clock);
        // Horizontal active pixels take their low 8 bits from byte 56 and their upper 4 bits from
        // the high nibble of byte 58, per the EDID detailed timing layout.
        EXPECT_EQ(m[56] | (m[58] >> 4) << 8, c.w);
        EXPECT_TRUE(Edid::baseBlockValid(m.data()));
        // The source is made to read it again: receiver re-initialised, or
        // its hot-plug line dropped and raised.
        if (c.slot < 3) {
            EXPECT_TRUE(
                f.waitFor([&] { return f.chips().it6602(c.slot).resets() > resetsBefore; }));
        } else {
            EXPECT_TRUE(f.waitFor([&] {
                return f.chips().ite6805().hotPlugDrops() > dropsBefore &&
                       f.chips().ite6805().hotPlug();
            }));
        }
        // After each write, every bit of 0x2E on the expander must be clear again.
        EXPECT_EQ(f.chips().expander().value() & 0x2E, 0) << "memory left writable";
    }
}

TEST(SourceThread, RecheckPutsTheSelectedWindowsSourceOnTheExpander) {
    SourceFixture f;
    f.start("Never");
    ASSERT_TRUE(f.waitRunning());
    struct Case {
        int source;
        bool flagged;
        uint8_t selection;
    } cases[] = {{0, true, 0x40}, {1, true, 0x20}, {2, true, 0x10},
                 {3, true, 0x04}, {4, true, 0x00}, {2, false, 0x00}};
    for (const auto& c : cases) {
        int win = 1;
        // Window 1 is selected and given the case's source. Bit 0x8000 of its sound field decides
        // whether anything is put on the expander, as the unflagged source 2 case with selection 0
        // shows.
        f.image().set(ImageMap::kSelectedWindow, win);
        f.image().set(ImageMap::window(win).source, c.source);
        f.image().set(ImageMap::window(win).sound, c.flagged ? 0x8000 : 0);
        // The thread clears recheck_sources once it has acted on the flag, so waiting for 0 means
        // the selection has been applied.
        f.source->recheck_sources = 1;
        ASSERT_TRUE(f.waitFor([&] { return f.source->recheck_sources == 0; }));
        EXPECT_EQ(f.source->expander_selection(), c.selection) << c.source;
        // The expander keeps bit 0x01 set beside the selection bits, the same value seen after the
        // EDID memories were protected.
        EXPECT_EQ(f.chips().expander().value(), 0x01 | c.selection) << c.source;
    }
}

TEST(SourceThread, SdiTransmitterComesUpOrWaitsForItsChip) {
    // Runs the same scenario with the SDI transmitter chip at 0x98 present and removed, each on a
    // fresh fixture.
    for (bool present : {true, false}) {
        SourceFixture f;
        if (!present) f.fx.root.board().attachI2cModel(0, 0x98 >> 1, nullptr);
        f.start("Never");
        ASSERT_TRUE(f.waitRunning());
        ASSERT_TRUE(f.waitPasses(60));
        // After 60 passes the transmitter reaches state 3 when its chip answers and stays in state
        // 1 when it does not. Presence bit 0x02 follows the chip.
        EXPECT_EQ(f.source->sdi_state(), present ? 3 : 1);
        EXPECT_EQ((ServiceArea::get(ServiceArea::kChipPresence) & 0x02) != 0, present);
        if (present) {
            EXPECT_EQ(f.chips().it66121().reg(0, 0x70), 16);  // option of input 7
        }
    }
}

}  // namespace
