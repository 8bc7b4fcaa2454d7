// The simulated board answers a canvas request file with a PNG, and the PC
// client's request waits for it or gives up with a clear error.
#include "hal/sim/canvas_request.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "hal/chips/c331_regs.h"
#include "hal/chips/fpga_screen_regs.h"
#include "hal/sim/canvas_renderer.h"
#include "hal/soc_registers.h"
#include "tests/support/test_root.h"
#include "tools/kelctl/canvas_request.h"

namespace {

namespace r = c331reg;

void set(hal::sim::C331Model& chip, uint32_t code, uint32_t value, int bankOffset = 0) {
    for (uint32_t i = 0; i < r::widthOf(code); ++i)
        chip.setReg(static_cast<int>(r::bankOf(code) + bankOffset),
                    static_cast<int>(r::addressOf(code) + i),
                    static_cast<uint8_t>(value >> (8 * i)));
}

// A 64 × 32 canvas showing test pattern `index` in a 10 × 10 window at (5, 6).
void programPattern(hal::sim::C331Model& chip, int index) {
    set(chip, r::kCanvasWidth, 64);
    set(chip, r::kCanvasHeight, 32);
    set(chip, r::kActHw, 64);
    set(chip, r::kActVw, 32);
    set(chip, r::kActReset, 1);
    set(chip, r::ochEnable(0), 1);
    set(chip, r::kOchWindow, 0);
    set(chip, r::kOchArea, 0);
    for (uint32_t code : {r::kOactHst, r::kOwinHst}) set(chip, code, 5);
    for (uint32_t code : {r::kOactVst, r::kOwinVst}) set(chip, code, 6);
    for (uint32_t code : {r::kOactHw, r::kOactVw, r::kOwinHw, r::kOwinVw}) set(chip, code, 10);
    set(chip, r::kPatternIndex, static_cast<uint32_t>(index));
    set(chip, r::kPatternEnable, 1);
}

// Writes register `reg` of the sending card's FPGA A over its bus, as its
// driver does: the command word while the command pad is released, the data
// byte while it is asserted.
void writeFpgaRegister(hal::sim::SimBoard& board, int reg, uint8_t value) {
    using namespace hal::soc::pads;
    auto window = board.openRegisterWindow();
    ASSERT_TRUE(window->map(hal::soc::kWindowBase, hal::soc::kWindowLength));
    auto spi = board.openSpi(1);
    window->write32(kFpga0Rst, kPadReleased);
    window->write32(kSpiSel0, kPadAsserted);
    window->write32(kFpga0Cmd, kPadReleased);
    uint8_t command[4] = {0x04, 0x00, static_cast<uint8_t>(reg), 0xFF};  // write, mask 0xFF
    spi->transfer(command, nullptr, 4);
    window->write32(kFpga0Cmd, kPadAsserted);
    spi->transfer(&value, nullptr, 1);
}

// The sending card's video link trained, as its bring-up leaves it: the
// scaler's picture reaches the LEDs.
void trainVideoLink(hal::sim::SimBoard& board) { writeFpgaRegister(board, 3, 0xC0); }

TEST(CanvasRequest, BoardAnswersWithThePictureOfItsRegisters) {
    TestRoot root;
    programPattern(root.board().c331(), 1);  // red
    trainVideoLink(root.board());

    const QString out = root.path("/copy.png");
    std::string error;
    ASSERT_EQ(kelctl::requestCanvas(root.board().stateDir(), out.toStdString(), 5000, error),
              kelctl::Status::Ok)
        << error;
    QImage img(out);
    ASSERT_EQ(img.size(), QSize(64, 32));
    EXPECT_EQ(img.pixel(5, 6), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(14, 15), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(15, 15), 0xFF000000u);
    EXPECT_EQ(img.pixel(4, 6), 0xFF000000u);
    // The board's own copy stays, and the request is gone.
    EXPECT_TRUE(QFile::exists(root.path("/sim/canvas.png")));
    EXPECT_FALSE(QFile::exists(root.path("/sim/canvas.request")));
}

// Writes held for a later apply are not on the screen yet: the picture is
// taken once the chip applies them.
TEST(CanvasRequest, PictureWaitsForHeldWritesToBeApplied) {
    TestRoot root;
    auto& chip = root.board().c331();
    programPattern(chip, 1);  // red
    trainVideoLink(root.board());
    set(chip, r::kRtct, 2);  // hold
    std::thread programmer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        set(chip, r::kPatternIndex, 2);  // green
        set(chip, r::kRtct, 1);          // apply
    });
    const QString out = root.path("/held.png");
    std::string error;
    const auto status =
        kelctl::requestCanvas(root.board().stateDir(), out.toStdString(), 5000, error);
    programmer.join();
    ASSERT_EQ(status, kelctl::Status::Ok) << error;
    EXPECT_EQ(QImage(out).pixel(8, 8), 0xFF00FF00u);
}

// The picture is the LED screen's: what the sending card blanks or dims
// shows so, and the scaler's picture comes back when it lets it through.
// Before its video link is trained it carries no picture at all.
TEST(CanvasRequest, PictureShowsWhatTheSendingCardLetsThrough) {
    TestRoot root;
    programPattern(root.board().c331(), 1);  // red
    struct Step {
        const char* name;
        int reg;
        uint8_t value;
        QRgb expected;
    } steps[] = {
        {"video link not trained", 3, 0x40, 0xFF000000u},
        {"video link trained", 3, 0xC0, 0xFFFF0000u},
        {"screen black on", fpga_screen::kControl, fpga_screen::kBlackBit, 0xFF000000u},
        {"screen black off", fpga_screen::kControl, 0, 0xFFFF0000u},
        {"half brightness", fpga_screen::kBrightness, 0x80, 0xFF800000u},
        {"screen black on while dimmed", fpga_screen::kControl, fpga_screen::kBlackBit,
         0xFF000000u},
        {"screen black off, still dimmed", fpga_screen::kControl, 0, 0xFF800000u},
        {"full brightness", fpga_screen::kBrightness, 0xFF, 0xFFFF0000u},
    };
    const QString out = root.path("/copy.png");
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        writeFpgaRegister(root.board(), s.reg, s.value);
        std::string error;
        ASSERT_EQ(kelctl::requestCanvas(root.board().stateDir(), out.toStdString(), 5000, error),
                  kelctl::Status::Ok)
            << error;
        QImage img(out);
        EXPECT_EQ(img.pixel(8, 8), s.expected);
        EXPECT_EQ(img.pixel(0, 0), 0xFF000000u);  // outside the window
    }
}

TEST(CanvasRequest, ClientFailsClearlyWithoutABoard) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::string folder;
        kelctl::Status status;
        const char* says;
    } cases[] = {
        {"no board watches the folder", dir.path().toStdString(), kelctl::Status::TimedOut,
         "no answer from a simulated board"},
        {"no such folder", dir.path().toStdString() + "/missing", kelctl::Status::Usage,
         "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(
            kelctl::requestCanvas(c.folder, dir.path().toStdString() + "/out.png", 200, error),
            c.status);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // A withdrawn request does not linger for a board started later.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(c.folder) + "/canvas.request"));
        EXPECT_FALSE(QFile::exists(dir.path() + "/out.png"));
    }
}

TEST(CanvasRequest, BoardThatCannotWriteSaysWhy) {
    QTemporaryDir dir;
    hal::sim::CanvasRequestWatcher watcher(dir.path().toStdString(),
                                           [](const std::string&, std::string& error) {
                                               error = "disk full";
                                               return false;
                                           });
    std::string error;
    EXPECT_EQ(kelctl::requestCanvas(dir.path().toStdString(), dir.path().toStdString() + "/o.png",
                                    5000, error),
              kelctl::Status::Refused);
    EXPECT_NE(error.find("disk full"), std::string::npos) << error;
}

}  // namespace
