// Brightness and on/off times posted by the PC tool through the command
// mailbox: the mailbox written with the parameter-RAM commands, then
// register 2 bit 2, as the tool does. What the LED screen shows is read
// from the simulated board's canvas picture.
#include <QImage>
#include <fstream>

#include "tests/e2e/running_app.h"

namespace e2e {
namespace {

constexpr uint16_t kSendingCard = 0xF000;
constexpr uint32_t kMailbox = 0x05000000;

std::vector<uint8_t> mailboxCommand(uint8_t code, uint8_t store, std::vector<uint8_t> payload) {
    std::vector<uint8_t> c = {0xAA, code, store, 0, 0, 0, static_cast<uint8_t>(payload.size()), 0};
    for (uint8_t b : payload) c.push_back(b);
    return c;
}

class LedServicesApp : public RunningApp {
protected:
    enum class Screen { Unreadable, Black, Picture };

    // Starts on a board with a picture on input 1 and waits for the LED output.
    void startWithPicture() {
        ASSERT_NO_FATAL_FAILURE(relaunchWithASourceOnPort1());
        waitForOutput();
    }
    void waitForOutput() {
        ASSERT_TRUE(waitFor([&] {
            return appLog().find("sending card 0 output running") != std::string::npos;
        })) << appLog();
        client.setDestination(kSendingCard);
    }
    void post(const std::vector<uint8_t>& command) {
        ASSERT_EQ(client.writeRam(kMailbox, command), kelctl::Status::Ok) << client.error();
        ASSERT_EQ(client.writeRegister(2, 0x04, 0x04), kelctl::Status::Ok) << client.error();
    }
    uint8_t reg(uint8_t r) {
        uint8_t v = 0;
        EXPECT_EQ(client.readRegister(r, v), kelctl::Status::Ok) << client.error();
        return v;
    }
    void setClock(const std::string& text) {
        std::ofstream(dir.path().toStdString() + "/sim/clock") << text << "\n";
    }
    // The processor's own image, over the control port.
    void writeImage(uint32_t address, std::vector<uint8_t> bytes, bool apply = true) {
        client.setDestination(kelctl::kLocalAddress);
        ASSERT_EQ(client.writeRam(address, bytes), kelctl::Status::Ok) << client.error();
        if (apply) {
            ASSERT_EQ(client.writeRegister(11, 0x02, 0x02), kelctl::Status::Ok) << client.error();
        }
        client.setDestination(kSendingCard);
    }
    int imageWord(uint32_t address) {
        client.setDestination(kelctl::kLocalAddress);
        std::vector<uint8_t> w;
        EXPECT_EQ(client.readRam(address, 2, w), kelctl::Status::Ok) << client.error();
        client.setDestination(kSendingCard);
        return w.size() == 2 ? w[0] | w[1] << 8 : -1;
    }
    size_t runningCount() {
        const std::string log = appLog();
        size_t n = 0;
        for (size_t at = log.find(kRunning); at != std::string::npos;
             at = log.find(kRunning, at + 1))
            ++n;
        return n;
    }
    // The brightest green of the LED screen, on a grid of its pixels.
    int brightestGreen() {
        const QImage img = canvas();
        int brightest = 0;
        for (int y = 0; y < img.height(); y += 53)
            for (int x = 0; x < img.width(); x += 61)
                brightest = std::max(brightest, qGreen(img.pixel(x, y)));
        return brightest;
    }
    // A new canvas height restarts the sending card. Until it runs again and
    // for 3 s after, the brightest green the LED screen showed.
    int brightestGreenAcrossACanvasChange(uint16_t height) {
        const size_t before = runningCount();
        writeImage(1380, {static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)});
        int brightest = 0;
        auto sample = [&] { brightest = std::max(brightest, brightestGreen()); };
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (runningCount() == before && std::chrono::steady_clock::now() < limit) sample();
        EXPECT_GT(runningCount(), before) << "the sending card did not restart\n" << appLog();
        const auto after = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < after) sample();
        return brightest;
    }
    static constexpr const char* kRunning = "sending card 0 output running";
    // The green of the input's picture on the LED canvas (0 when unreadable).
    int green() {
        QImage img = canvas();
        return img.width() > 1700 && img.height() > 300 ? qGreen(img.pixel(1700, 300)) : 0;
    }
    QImage canvas() {
        const std::string out = dir.path().toStdString() + "/canvas-copy.png";
        std::string said;
        QImage img;
        if (kelctl("canvas --sim " + dir.path().toStdString() + "/sim --out " + out, said) != 0 ||
            !img.load(QString::fromStdString(out)))
            return QImage();
        return img;
    }
    Screen screen() {
        QImage img = canvas();
        if (img.width() <= 1700 || img.height() <= 300) return Screen::Unreadable;
        for (int y = 0; y < img.height(); y += 37)
            for (int x = 0; x < img.width(); x += 41)
                if (img.pixel(x, y) != 0xFF000000u) return Screen::Picture;
        return Screen::Black;
    }
    // Polls the canvas (not the control port: a PC command holds the
    // manager's idle duties back for a moment).
    bool becomes(Screen wanted, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (screen() != wanted) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(200ms);
        }
        return true;
    }
};

TEST_F(LedServicesApp, BrightnessCommandDimsTheScreenAndSurvivesARestart) {
    ASSERT_NO_FATAL_FAILURE(startWithPicture());
    ASSERT_TRUE(becomes(Screen::Picture, 30s)) << appLog();
    EXPECT_EQ(reg(6), 0xFF);
    const int full = green();
    ASSERT_GT(full, 128);
    // Hand mode, 8-bit level 0x40, stored.
    ASSERT_NO_FATAL_FAILURE(post(mailboxCommand(3, 0xAA, {16, 0x40})));
    EXPECT_EQ(reg(6), 0x40);
    const int dimmed = green();
    EXPECT_NEAR(dimmed, full * 0x40 / 0xFF, 3) << full;

    stop();
    ASSERT_TRUE(launch()) << appLog();
    ASSERT_NO_FATAL_FAILURE(waitForOutput());
    ASSERT_TRUE(waitFor([&] { return reg(6) == 0x40; })) << appLog();
    EXPECT_NEAR(green(), dimmed, 3);
}

// The brightness percent of the picture controls (as the panel sets it)
// reaches the sending card as an 8-bit level.
TEST_F(LedServicesApp, BrightnessPercentReachesTheSendingCard) {
    ASSERT_NO_FATAL_FAILURE(waitForOutput());
    client.setDestination(kelctl::kLocalAddress);
    ASSERT_EQ(client.writeRam(2176, {40, 0}), kelctl::Status::Ok) << client.error();
    ASSERT_EQ(client.writeRegister(11, 0x02, 0x02), kelctl::Status::Ok) << client.error();
    client.setDestination(kSendingCard);
    EXPECT_TRUE(waitFor([&] { return reg(6) == 102; })) << appLog();  // 40 % of 255
}

// Every percent the PC sets comes back as itself, also once the sending
// card has settled on its level (no drift of one percent down).
TEST_F(LedServicesApp, BrightnessPercentComesBackAsSet) {
    ASSERT_NO_FATAL_FAILURE(waitForOutput());
    for (int percent : {50, 73, 99}) {
        SCOPED_TRACE(percent);
        writeImage(2176, {static_cast<uint8_t>(percent), 0});
        const int level = (percent * 255 + 50) / 100;
        ASSERT_TRUE(waitFor([&] { return reg(6) == level; })) << appLog();
        std::this_thread::sleep_for(2s);  // the idle duties pass without PC traffic
        EXPECT_EQ(imageWord(2176), percent);
        EXPECT_EQ(reg(6), level);
    }
}

// A user mode saved by the PC changes nothing on screen, and what is applied
// after it stays.
TEST_F(LedServicesApp, SavedUserModeKeepsTheNextChange) {
    ASSERT_NO_FATAL_FAILURE(waitForOutput());
    writeImage(2176, {80, 0});
    ASSERT_TRUE(waitFor([&] { return reg(6) == 204; })) << appLog();
    writeImage(0x364, {3, 0});  // save as user mode 3
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dir.path() + "/data/modes/custom_mode3"); }))
        << appLog();
    ASSERT_TRUE(waitFor([&] { return imageWord(866) == 3; }));
    writeImage(2176, {40, 0});
    ASSERT_TRUE(waitFor([&] { return reg(6) == 102; })) << appLog();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(imageWord(2176), 40);
    EXPECT_EQ(reg(6), 102);
}

// A level posted through the mailbox shows as a percent; the percent set
// before it, set again, is applied again.
TEST_F(LedServicesApp, PercentSetAgainAfterAMailboxLevelIsApplied) {
    ASSERT_NO_FATAL_FAILURE(waitForOutput());
    writeImage(2176, {80, 0});
    ASSERT_TRUE(waitFor([&] { return reg(6) == 204; })) << appLog();
    ASSERT_NO_FATAL_FAILURE(post(mailboxCommand(3, 0x00, {16, 0x40})));
    EXPECT_EQ(reg(6), 0x40);
    ASSERT_TRUE(waitFor([&] { return imageWord(2176) == 25; })) << appLog();
    writeImage(2176, {80, 0});
    EXPECT_TRUE(waitFor([&] { return reg(6) == 204; })) << appLog();
}

// A new canvas restarts the sending card: it comes back dimmed, black or
// scheduled off as it was, never flashing the picture at full brightness.
TEST_F(LedServicesApp, CanvasChangeKeepsDimmedBlackAndScheduledOff) {
    ASSERT_NO_FATAL_FAILURE(startWithPicture());
    ASSERT_TRUE(becomes(Screen::Picture, 30s)) << appLog();
    const int full = green();
    ASSERT_GT(full, 128);
    writeImage(2176, {40, 0});
    ASSERT_TRUE(waitFor([&] { return reg(6) == 102; })) << appLog();
    const int dimmed = brightestGreen();
    EXPECT_LE(brightestGreenAcrossACanvasChange(1000), dimmed) << full;
    EXPECT_EQ(reg(6), 102);

    writeImage(0x844, {1, 0});  // screen black
    ASSERT_TRUE(becomes(Screen::Black, 10s)) << appLog();
    EXPECT_EQ(brightestGreenAcrossACanvasChange(1080), 0);
    EXPECT_EQ(imageWord(0x844), 1);
    writeImage(0x844, {0, 0});
    ASSERT_TRUE(becomes(Screen::Picture, 10s)) << appLog();

    setClock("2024-05-07 09:30:05");
    ASSERT_NO_FATAL_FAILURE(post(mailboxCommand(2, 0x00, {1, 0x09, 0x31, 0x09, 0x30})));
    ASSERT_TRUE(becomes(Screen::Black, 15s)) << appLog();
    EXPECT_EQ(brightestGreenAcrossACanvasChange(1000), 0);
}

// A PC tool reading the box every 0.25 s across the off time: the screen
// still goes off.
TEST_F(LedServicesApp, ScheduleFiresWhileAToolTalks) {
    ASSERT_NO_FATAL_FAILURE(startWithPicture());
    ASSERT_TRUE(becomes(Screen::Picture, 30s)) << appLog();
    setClock("2024-05-07 09:29:58");
    ASSERT_NO_FATAL_FAILURE(post(mailboxCommand(2, 0x00, {1, 0x09, 0x31, 0x09, 0x30})));
    for (int i = 0; i < 16; ++i) {
        reg(0);
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_TRUE(reg(0) & 0x04) << appLog();
    EXPECT_EQ(screen(), Screen::Black);
}

TEST_F(LedServicesApp, ScheduleBlanksAndShowsTheScreenAtTheClocksTimes) {
    ASSERT_NO_FATAL_FAILURE(startWithPicture());
    ASSERT_TRUE(becomes(Screen::Picture, 30s)) << appLog();
    setClock("2024-05-07 09:29:57");
    // One entry: on at 09:31, off at 09:30; stored.
    ASSERT_NO_FATAL_FAILURE(post(mailboxCommand(2, 0xAA, {1, 0x09, 0x31, 0x09, 0x30})));
    ASSERT_TRUE(becomes(Screen::Black, 15s)) << appLog();
    setClock("2024-05-07 09:30:57");
    ASSERT_TRUE(becomes(Screen::Picture, 15s)) << appLog();
}

TEST_F(LedServicesApp, DateCommandGoesToTheBoardsShellOnly) {
    ASSERT_NO_FATAL_FAILURE(waitForOutput());
    ASSERT_NO_FATAL_FAILURE(
        post(mailboxCommand(1, 0x00, {0x24, 0x20, 0x05, 0x07, 0x09, 0x30, 0x00})));
    // A date with a stray byte runs nothing.
    ASSERT_NO_FATAL_FAILURE(
        post(mailboxCommand(1, 0x00, {0x24, 0x20, 0x05, 0x07, 0x09, 0x3B, 0x00})));
    const QByteArray shell = boardFile(dir.path() + "/sim/shell.log");
    EXPECT_TRUE(shell.contains("date \"2024-5-7 9:30:0\";hwclock -wu\n")) << shell.toStdString();
    EXPECT_EQ(shell.count("date "), 1) << shell.toStdString();
    EXPECT_NE(appLog().find("mailbox command refused"), std::string::npos) << appLog();
}

}  // namespace
}  // namespace e2e
