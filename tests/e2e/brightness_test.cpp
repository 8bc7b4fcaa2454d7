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
