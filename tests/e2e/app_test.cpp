// The real application on the simulated board, driven over its TCP control
// port like a PC tool would: through the kelctl library and the kelctl tool.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <set>

#include "tests/e2e/running_app.h"

using namespace e2e;

namespace {

TEST_F(RunningApp, AnswersFactoryCanvasWidthAndRegisterReads) {
    std::vector<uint8_t> width;
    ASSERT_EQ(client.readRam(1378, 2, width), kelctl::Status::Ok) << client.error();
    EXPECT_EQ(width, (std::vector<uint8_t>{0x80, 0x07}));  // 1920
    uint8_t value = 0;
    ASSERT_EQ(client.readRegister(200, value), kelctl::Status::Ok) << client.error();
    EXPECT_EQ(value, 1);
}

TEST_F(RunningApp, LargeWriteIsSplitIntoChunksAndReadsBack) {
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 0x5A);
    client.setChunk(256);
    ASSERT_EQ(client.writeRam(0x0010, data), kelctl::Status::Ok) << client.error();
    std::vector<uint8_t> back;
    ASSERT_EQ(client.readRam(0x0010, data.size(), back), kelctl::Status::Ok) << client.error();
    EXPECT_EQ(back, data);
}

TEST_F(RunningApp, ToolReportsResultsAndFailuresByExitCode) {
    std::string out;
    std::string at = "--port " + std::to_string(port) + " ";
    EXPECT_EQ(kelctl(at + "read-reg 200", out), 0) << out;
    EXPECT_NE(out.find("= 0x01"), std::string::npos) << out;

    EXPECT_EQ(kelctl(at + "read-ram 1376 4", out), 0) << out;
    EXPECT_NE(out.find("00000560  00 00 80 07"), std::string::npos) << out;

    // Two bytes at the last image address do not fit: refused.
    EXPECT_EQ(kelctl(at + "write-ram 0x0FFF 0102", out), 8) << out;

    // An unknown command is answered with the header alone.
    EXPECT_EQ(kelctl(at + "raw '00 F1 10 F0 00 00 00 00 00 55'", out), 0) << out;
    EXPECT_NE(out.find("destination 0xF010"), std::string::npos) << out;
    EXPECT_NE(out.find("payload     0 bytes"), std::string::npos) << out;

    EXPECT_EQ(kelctl("--port " + std::to_string(nettest::freePort()) + " read-reg 1", out), 3)
        << out;
    EXPECT_EQ(kelctl(at + "read-reg", out), 2) << out;
}

TEST_F(RunningApp, AppliedChangeIsStoredAndSurvivesARestart) {
    // Picture control word at 2176 := 42, then "apply parameters" (register 11, mask bit 1).
    ASSERT_EQ(client.writeRam(2176, {42, 0}), kelctl::Status::Ok) << client.error();
    ASSERT_EQ(client.writeRegister(11, 0x02, 0x02), kelctl::Status::Ok) << client.error();

    QFile file(dir.path() + "/data/ram_device_info");
    auto storedByte = [&] {
        if (!file.open(QIODevice::ReadOnly)) return -1;
        QByteArray bytes = file.readAll();
        file.close();
        return bytes.size() == 4096 ? static_cast<uint8_t>(bytes[2176 - 766]) : -1;
    };
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (storedByte() != 42 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(storedByte(), 42) << appLog();

    stop();
    ASSERT_TRUE(launch()) << appLog();
    std::vector<uint8_t> back;
    ASSERT_EQ(client.readRam(2176, 2, back), kelctl::Status::Ok) << client.error();
    EXPECT_EQ(back, (std::vector<uint8_t>{42, 0}));
}

TEST_F(RunningApp, InputsAreCheckedAndFollowedWhileRunning) {
    QString sim = dir.path() + "/sim";
    // Start-up check: the blank EDID memories of a new board get the default images.
    ASSERT_TRUE(waitFor([&] {
        QByteArray m = boardFile(sim + "/edid3.bin");
        return m.size() == 256 && m.startsWith(QByteArray::fromHex("00ffffffffffff00"));
    })) << appLog();

    // A PC tool sets a custom EDID timing for input 0: 1280 x 720 at 60.
    ASSERT_EQ(client.writeRam(896, {0x00, 0x05, 0xD0, 0x02, 0x3C, 0x00}), kelctl::Status::Ok)
        << client.error();
    EXPECT_TRUE(waitFor([&] {
        QByteArray m = boardFile(sim + "/edid0.bin");
        return m.size() == 256 && (uint8_t(m[54]) | uint8_t(m[55]) << 8) == 6756;
    })) << "custom timing not in the EDID memory";

    // Someone plugs a 1024 x 768 source into input 2 by editing the inputs file.
    QFile inputs(sim + "/inputs.json");
    ASSERT_TRUE(inputs.open(QIODevice::WriteOnly));
    inputs.write(R"([{"port": 2, "signal": true, "width": 1024, "height": 768, "refresh": 60}])");
    inputs.close();
    EXPECT_TRUE(waitFor([&] { return appLog().find("Hact   :1024") != std::string::npos; }))
        << appLog();
}

// The built-in board chains 4 cards on output port 0. Once the sending card
// is up and has searched, the device values show the counts. Searches pause
// while the PC tool is busy, so ask seldom.
static std::vector<uint8_t> cardCounts(kelctl::Client& client) {
    std::vector<uint8_t> counts;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (client.readRam(0xA000006B, 6, counts) != kelctl::Status::Ok) return {};
        if (counts[0] == 4) break;
        std::this_thread::sleep_for(1500ms);
    }
    return counts;
}

TEST_F(RunningApp, ReceivingCardsAreCountedAndAnswerThroughThePassThrough) {
    ASSERT_EQ(cardCounts(client), (std::vector<uint8_t>{4, 0, 0, 0, 0, 0})) << appLog();
    // On its way up the sending card measured its picture for the monitor output.
    EXPECT_NE(appLog().find("monitor output 1920 x 1080 at 60 Hz"), std::string::npos) << appLog();

    std::string out;
    std::string at = "--port " + std::to_string(port) + " ";
    // Card 3 of port 0: write its register 9 on page 1, then read its RAM.
    EXPECT_EQ(kelctl(at + "pass-through 0 3 0xA0 '09 ff 01 5a'", out), 0) << out;
    EXPECT_NE(out.find("source      0x0003"), std::string::npos) << out;
    EXPECT_NE(out.find("status      0"), std::string::npos) << out;
    EXPECT_EQ(kelctl(at + "pass-through 0 1 0x60 '00010000 0200 0000 abcd'", out), 0) << out;
    EXPECT_EQ(kelctl(at + "pass-through 0 1 0x61 '00010000 0200 0000'", out), 0) << out;
    EXPECT_NE(out.find("AB CD"), std::string::npos) << out;
    // Every port with cards, merged into one answer.
    EXPECT_EQ(kelctl(at + "pass-through all all 0xA0 '09 ff 01 01'", out), 0) << out;
    EXPECT_NE(out.find("source      0x0FFF"), std::string::npos) << out;

    // No card 4: no answer; the link gives the wait up and serves again.
    EXPECT_EQ(kelctl(at + "--timeout 500 pass-through 0 4 0xA0 '09 ff 01 01'", out), 5) << out;
    uint8_t value = 0;
    ASSERT_EQ(client.readRegister(200, value), kelctl::Status::Ok) << client.error();

    // Longer than a card frame takes: refused at once, not cut.
    std::string payload(2 * 1100, '0');
    EXPECT_EQ(kelctl(at + "pass-through 0 1 0x84 " + payload, out), 8) << out;
}

// A card frame without a port byte: the answer goes back to the tool's own
// address, so the tool takes it as the answer to its request.
TEST_F(RunningApp, CardAnswerWithoutPortByteKeepsTheToolsAddress) {
    ASSERT_EQ(cardCounts(client), (std::vector<uint8_t>{4, 0, 0, 0, 0, 0})) << appLog();
    struct Case {
        uint8_t routing;  // 0: port 0 as sent; 1: the port bits of the destination
        uint16_t card;
    } cases[] = {{0, 0x0003}, {1, 0x0002}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.routing));
        std::vector<uint8_t> body =
            kelctl::makeBody(c.card, kelctl::kPcAddress, 0xA0, {0x09, 0xFF, 0x01, 0x21});
        body[5] = 0x21;
        body[6] = c.routing;
        body[7] = 0;
        kelctl::Answer answer;
        ASSERT_EQ(client.transact(body, answer), kelctl::Status::Ok) << client.error();
        EXPECT_EQ(answer.destination(), kelctl::kPcAddress);
        EXPECT_EQ(answer.source(), c.card);
        EXPECT_EQ(answer.body[7], 1);  // the answering port, 0, plus one
        ASSERT_TRUE(answer.hasStatus());
        EXPECT_EQ(answer.status(), 0);
    }
}

// The tool starts an update of the sending card: its logic reloads from the
// flash, the device values say "updating" meanwhile, and the card comes back.
TEST_F(RunningApp, UpdateStartReloadsTheSendingCardAndItComesBack) {
    ASSERT_EQ(cardCounts(client), (std::vector<uint8_t>{4, 0, 0, 0, 0, 0})) << appLog();
    std::vector<uint8_t> start = kelctl::makeBody(0xF200, kelctl::kPcAddress, 0x84, {});
    start[7] = 1;  // unit 1
    kelctl::Answer answer;
    ASSERT_EQ(client.transact(start, answer), kelctl::Status::Ok) << client.error();
    ASSERT_TRUE(answer.hasStatus());
    EXPECT_EQ(answer.status(), 0);

    bool sawUpdating = false;
    std::vector<uint8_t> updating;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(client.readRam(0xA000003F, 2, updating), kelctl::Status::Ok) << client.error();
        if (updating == std::vector<uint8_t>{1, 1}) sawUpdating = true;
        if (sawUpdating && updating == std::vector<uint8_t>{0, 0}) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(sawUpdating) << appLog();
    EXPECT_EQ(updating, (std::vector<uint8_t>{0, 0})) << appLog();
    EXPECT_NE(appLog().find("sending card 0 reloaded, version 32"), std::string::npos) << appLog();

    std::string out;
    EXPECT_EQ(
        kelctl("--port " + std::to_string(port) + " pass-through 0 3 0xA0 '09 ff 01 5a'", out), 0)
        << out;
}

// A write cut short (the box killed, a power cut) leaves its temporary file
// beside the file it was to replace. The next start removes those of the
// data folder, and nothing that is not one.
TEST_F(RunningApp, TemporaryFilesOfWritesCutShortAreRemovedAtStart) {
    stop();
    const QString root = dir.path();
    QTemporaryDir outside;
    auto put = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("half") == 4;
    };
    const QStringList ours = {
        "/data/ram_device_info.Ab3dE9.tmp", "/data/configs/tcpip.ini.x1Y2z3.tmp",
        "/data/modes/custom_mode4.QWERTY.tmp", "/data/rcvrecovery/QZFX.a0b1c2.tmp"};
    const QStringList others = {"/data/configs/notes.tmp", "/data/configs/alias.json.tmp",
                                "/data/modes/x.toolong7.tmp", "/data/rcvrecovery/screen.pkg"};
    for (const QString& f : ours + others) ASSERT_TRUE(put(root + f)) << f.toStdString();
    // Links are never followed, and a link is none of ours.
    ASSERT_TRUE(put(outside.path() + "/victim.Ab3dE9.tmp"));
    ASSERT_TRUE(put(outside.path() + "/target"));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/data/linked"));
    ASSERT_TRUE(QFile::link(outside.path() + "/target", root + "/data/link.Zz9Yy8.tmp"));
    ASSERT_TRUE(QDir().mkpath(root + "/data/folder.Ab3dE9.tmp"));

    ASSERT_TRUE(launch()) << appLog();
    for (const QString& f : ours) EXPECT_FALSE(QFile::exists(root + f)) << f.toStdString();
    for (const QString& f : others) EXPECT_TRUE(QFile::exists(root + f)) << f.toStdString();
    EXPECT_TRUE(QFile::exists(outside.path() + "/victim.Ab3dE9.tmp"));
    EXPECT_TRUE(QFile::exists(outside.path() + "/target"));
    EXPECT_TRUE(QFileInfo(root + "/data/link.Zz9Yy8.tmp").isSymLink());
    EXPECT_TRUE(QFileInfo(root + "/data/folder.Ab3dE9.tmp").isDir());
}

TEST_F(RunningApp, DeadSendingCardLeavesTheRestServing) {
    // An FPGA that never answers and a flash that stays busy.
    ASSERT_NO_FATAL_FAILURE(
        relaunchOnBoard(R"({"fpga": {"silent": true}, "flash": {"busyForever": true}})"));

    std::string out;
    std::string at = "--port " + std::to_string(port) + " ";
    // Refused at once: nothing could carry it.
    EXPECT_EQ(kelctl(at + "--timeout 2000 pass-through 0 0 0xA0 '09 ff 01 01'", out), 8) << out;
    EXPECT_NE(out.find("status      1"), std::string::npos) << out;
    std::vector<uint8_t> width;
    ASSERT_EQ(client.readRam(1378, 2, width), kelctl::Status::Ok) << client.error();
    EXPECT_EQ(width, (std::vector<uint8_t>{0x80, 0x07}));
    std::vector<uint8_t> up;
    ASSERT_EQ(client.readRam(0xA0000000, 1, up), kelctl::Status::Ok) << client.error();
    EXPECT_EQ(up, std::vector<uint8_t>{0});  // the sending card is not reported up
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (appLog().find("busy time-out") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(appLog().find("busy time-out"), std::string::npos) << appLog();
}

}  // namespace

namespace {

// A window moved over TCP, then the canvas fetched with the tool from the
// simulated board's folder; the window's pixels show where it was put.
TEST_F(RunningApp, CanvasPictureFollowsAWindowMove) {
    const uint16_t x = 100, y = 50, w = 640, h = 360;
    // Window 0 shows source 0 ("DVI", 1080p60 on the built-in board) at the new place.
    const std::vector<uint8_t> record = {0,      0,        x & 0xFF, x >> 8,   y & 0xFF,
                                         y >> 8, w & 0xFF, w >> 8,   h & 0xFF, h >> 8};
    ASSERT_EQ(client.writeRam(2272, {1, 0}), kelctl::Status::Ok) << client.error();
    ASSERT_EQ(client.writeRam(2272 + 8, record), kelctl::Status::Ok) << client.error();
    ASSERT_EQ(client.writeRegister(11, 2, 2), kelctl::Status::Ok) << client.error();

    const std::string sim = dir.path().toStdString() + "/sim";
    const std::string out = dir.path().toStdString() + "/canvas-copy.png";
    QImage img;
    bool moved = false;
    // The scaler manager applies the move on its own thread: poll a while.
    auto deadline = std::chrono::steady_clock::now() + 3s;
    do {
        std::string said;
        ASSERT_EQ(kelctl("canvas --sim " + sim + " --out " + out, said), 0) << said;
        ASSERT_TRUE(img.load(QString::fromStdString(out))) << said;
        moved = img.width() > x + w && img.height() > y + h &&
                img.pixel(x - 1, y + h / 2) == 0xFF000000u &&
                img.pixel(x + w / 2, y + h / 2) != 0xFF000000u;
        if (!moved) std::this_thread::sleep_for(100ms);
    } while (!moved && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(moved) << "canvas " << img.width() << "x" << img.height();
}

// Without a board watching the folder the tool gives up in time, with a reason.
TEST(CanvasTool, ReportsABoardThatDoesNotAnswer) {
    QTemporaryDir dir;
    std::string command = std::string(KELCTL_PATH) + " --timeout 300 canvas --sim " +
                          dir.path().toStdString() + " --out " + dir.path().toStdString() +
                          "/x.png 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[512];
    std::string said;
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) said.append(buffer, n);
    int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5) << said;
    EXPECT_NE(said.find("no answer from a simulated board"), std::string::npos) << said;
}

// Without a board on the folder the key tool says why, and it explains itself.
TEST(KeyTool, ReportsAMissingBoardAndHelps) {
    QTemporaryDir dir;
    auto run = [](const std::string& args, std::string& said) {
        FILE* p = ::popen((std::string(KELCTL_PATH) + " " + args + " 2>&1").c_str(), "r");
        said.clear();
        if (!p) return -1;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) said.append(buffer, n);
        const int status = ::pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string said;
    EXPECT_EQ(run("key --sim " + dir.path().toStdString() + " ok", said), 3);
    EXPECT_NE(said.find("/knob is missing"), std::string::npos) << said;
    EXPECT_EQ(run("key --help", said), 0);
    EXPECT_NE(said.find("left, right"), std::string::npos) << said;
    EXPECT_EQ(run("key ok", said), 2);  // no --sim
}

// The simulated scaler's register file as the board dumps it after each apply.
class ScalerDump {
public:
    explicit ScalerDump(const QString& root) : path_(root + "/sim/c331_regs.bin") {}
    bool read() {
        bytes_ = boardFile(path_);
        return bytes_.size() == 256 * 128;
    }
    // Little-endian register of output channel `och` (bank 0x0D + 16 × och).
    uint32_t och(int och, int address, int width) const {
        uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(bytes_[(0x0D + 16 * och) * 128 + address + i]);
        return v;
    }

private:
    QString path_;
    QByteArray bytes_;
};

// The scaler shows its fixed background colour until the LED output is live;
// once the sending card is up the picture shows through, with no change from
// a PC tool. The factory layout shows "EXT" full screen: give it a source.
TEST_F(RunningApp, PictureShowsOnceTheLedOutputIsUp) {
    ASSERT_NO_FATAL_FAILURE(relaunchWithASourceOnPort1());

    const std::string sim = dir.path().toStdString() + "/sim";
    const std::string out = dir.path().toStdString() + "/canvas-copy.png";
    QRgb pixel = 0;
    bool green = false;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!green && std::chrono::steady_clock::now() < deadline) {
        std::string said;
        ASSERT_EQ(kelctl("canvas --sim " + sim + " --out " + out, said), 0) << said;
        QImage img;
        ASSERT_TRUE(img.load(QString::fromStdString(out))) << said;
        // Right of the label, below the frame counter: the input's own colour.
        pixel = img.width() > 1700 && img.height() > 300 ? img.pixel(1700, 300) : 0;
        green = qGreen(pixel) > 2 * qRed(pixel) && qGreen(pixel) > 2 * qBlue(pixel);
        if (!green) std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(green) << std::hex << pixel << "\n" << appLog();
}

// The screen black word written over TCP reaches the LEDs: once the picture
// shows, the sending card blanks the screen and the canvas picture goes all
// black; clearing the word brings the picture back.
TEST_F(RunningApp, ScreenBlackOverTcpBlanksTheLedScreen) {
    ASSERT_NO_FATAL_FAILURE(relaunchWithASourceOnPort1());

    const std::string sim = dir.path().toStdString() + "/sim";
    const std::string out = dir.path().toStdString() + "/canvas-copy.png";
    enum class Screen { Unreadable, Black, Picture, Other };
    auto screen = [&] {
        std::string said;
        QImage img;
        if (kelctl("canvas --sim " + sim + " --out " + out, said) != 0 ||
            !img.load(QString::fromStdString(out)) || img.width() <= 1700 || img.height() <= 300)
            return Screen::Unreadable;
        bool black = true;
        for (int y = 0; y < img.height() && black; y += 37)
            for (int x = 0; x < img.width() && black; x += 41)
                black = img.pixel(x, y) == 0xFF000000u;
        if (black) return Screen::Black;
        const QRgb pixel = img.pixel(1700, 300);  // the input's own colour (green)
        return qGreen(pixel) > 2 * qRed(pixel) && qGreen(pixel) > 2 * qBlue(pixel) ? Screen::Picture
                                                                                   : Screen::Other;
    };
    auto becomes = [&](Screen wanted, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (screen() != wanted) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(200ms);
        }
        return true;
    };
    ASSERT_TRUE(becomes(Screen::Picture, 30s)) << appLog();  // the LED output is up
    for (uint8_t black : {1, 0}) {
        SCOPED_TRACE(black ? "screen black" : "screen shown");
        ASSERT_EQ(client.writeRam(0x844, {black, 0}), kelctl::Status::Ok) << client.error();
        ASSERT_EQ(client.writeRegister(11, 0x02, 0x02), kelctl::Status::Ok) << client.error();
        EXPECT_TRUE(becomes(black ? Screen::Black : Screen::Picture, 10s));
        std::vector<uint8_t> word;
        ASSERT_EQ(client.readRam(0x844, 2, word), kelctl::Status::Ok) << client.error();
        EXPECT_EQ(word, (std::vector<uint8_t>{black, 0}));
    }
}

// The PC tool's screenshot of the panel on Qt's offscreen platform: the
// panel's size, with the start-up window's texts on its background.
TEST_F(RunningApp, ScreenshotShowsThePanel) {
    panelOnceUp(client);
    std::vector<uint8_t> header;
    ASSERT_EQ(client.readRam(0x800000, 16, header), kelctl::Status::Ok) << client.error();
    const uint32_t length =
        header[12] | header[13] << 8 | header[14] << 16 | static_cast<uint32_t>(header[15]) << 24;
    ASSERT_GT(length, 0u) << appLog();
    std::vector<uint8_t> file;
    ASSERT_EQ(client.readRam(0x800080, length + 2, file), kelctl::Status::Ok) << client.error();
    EXPECT_EQ(file[0], 0xAA);
    EXPECT_EQ(file[1], 0xAA);
    const QImage shot = QImage::fromData(file.data() + 2, static_cast<int>(length), "PNG");
    ASSERT_EQ(shot.size(), QSize(320, 240));
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 2u) << "a panel of " << colours.size() << " colours";
}

// Panel keys from the PC: the application's board reads its key pipe.
TEST_F(RunningApp, KeyToolReachesTheRunningBoard) {
    std::string said;
    EXPECT_EQ(
        kelctl("key --sim " + dir.path().toStdString() + "/sim left right ok back mode", said), 0)
        << said;
    EXPECT_EQ(kelctl("key --sim " + dir.path().toStdString() + "/sim left sideways", said), 2);
    EXPECT_NE(said.find("unknown key \"sideways\""), std::string::npos) << said;
}

TEST_F(RunningApp, WindowMovedOverTcpReachesTheScalerAndFollowsItsSource) {
    ScalerDump dump(dir.path());
    ASSERT_TRUE(waitFor([&] { return dump.read(); })) << "no register dump\n" << appLog();

    // Window 0 on, at (200, 100), 640 x 360, showing source 0; then apply.
    struct Move {
        uint16_t x, y, w, h;
    } moves[] = {{200, 100, 640, 360}, {0, 540, 1920, 540}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.x);
        auto le = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
        std::vector<uint8_t> rect;
        for (uint16_t v : {m.x, m.y, m.w, m.h})
            for (uint8_t b : le(v)) rect.push_back(b);
        ASSERT_EQ(client.writeRam(2272, {1, 0}), kelctl::Status::Ok) << client.error();
        ASSERT_EQ(client.writeRam(2272 + 8, {0, 0}), kelctl::Status::Ok) << client.error();
        ASSERT_EQ(client.writeRam(2272 + 10, rect), kelctl::Status::Ok) << client.error();
        ASSERT_EQ(client.writeRegister(11, 0x02, 0x02), kelctl::Status::Ok) << client.error();
        EXPECT_TRUE(waitFor([&] {
            return dump.read() && dump.och(0, 0x10, 1) == 0 && dump.och(0, 0x24, 2) == m.x &&
                   dump.och(0, 0x28, 2) == m.y && dump.och(0, 0x26, 2) == m.w &&
                   dump.och(0, 0x2A, 2) == m.h;
        })) << appLog();
    }
    // The source of input 0 is unplugged, then comes back: the window shows
    // the background meanwhile.
    for (bool plugged : {false, true}) {
        SCOPED_TRACE(plugged);
        QFile inputs(dir.path() + "/sim/inputs.json");
        ASSERT_TRUE(inputs.open(QIODevice::WriteOnly));
        inputs.write(plugged ? R"([{"port": 0, "signal": true, "width": 1280, "height": 720,
                                    "refresh": 60}])"
                             : R"([{"port": 0, "signal": false}])");
        inputs.close();
        EXPECT_TRUE(waitFor([&] {
            return dump.read() && dump.och(0, 0x43, 1) == (plugged ? 0u : 1u) &&
                   (!plugged || dump.och(0, 0x2E, 2) == 1280);
        })) << appLog();
    }
}

}  // namespace

// The front panel of the running application, driven by its keys only: a
// change over TCP shows on the home screen, OK unlocks it, the tools pop-up
// blanks the LED screen, the panel lock reaches the image, and a page opens
// and closes again.
TEST_F(RunningApp, PanelKeysDriveTheRunningApplication) {
    ASSERT_NO_FATAL_FAILURE(relaunchWithASourceOnPort1());
    const std::string sim = dir.path().toStdString() + "/sim";
    auto keys = [&](const std::string& names) {
        std::string said;
        ASSERT_EQ(kelctl("key --sim " + sim + " " + names, said), 0) << said;
    };
    auto word = [&](uint32_t address) {
        std::vector<uint8_t> w;
        return client.readRam(address, 2, w) == kelctl::Status::Ok && w.size() == 2
                   ? w[0] | w[1] << 8
                   : -1;
    };
    auto ledBlack = [&] {
        std::string said;
        QImage img;
        const std::string out = dir.path().toStdString() + "/canvas-copy.png";
        if (kelctl("canvas --sim " + sim + " --out " + out, said) != 0 ||
            !img.load(QString::fromStdString(out)))
            return false;
        for (int y = 0; y < img.height(); y += 37)
            for (int x = 0; x < img.width(); x += 41)
                if (img.pixel(x, y) != 0xFF000000u) return false;
        return true;
    };

    // A window's source changed over TCP: the home screen follows.
    QImage home = panelOnceUp(client);
    ASSERT_EQ(home.size(), QSize(320, 240)) << appLog();
    ASSERT_EQ(client.writeRam(2272 + 8, {2, 0}), kelctl::Status::Ok) << client.error();
    ASSERT_EQ(client.writeRegister(11, 2, 2), kelctl::Status::Ok) << client.error();
    EXPECT_TRUE(waitFor([&] { return panelShot(client) != home; })) << "home screen unchanged";

    // OK unlocks the home screen; the main window shows.
    home = panelShot(client);
    keys("ok");
    ASSERT_TRUE(waitFor([&] { return panelShot(client) != home; })) << appLog();

    // Tools pop-up, screen black: the image word and the LED screen follow.
    // (The LED screen carries the picture once the sending card is up.)
    for (int i = 0; i < 60 && appLog().find("sending card 0 output running") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(waitFor([&] { return !ledBlack(); })) << appLog();
    keys("left ok ok");
    EXPECT_TRUE(waitFor([&] { return word(0x844) == 1; }));
    EXPECT_TRUE(waitFor(ledBlack)) << "the LED screen is not blanked";
    keys("ok");
    EXPECT_TRUE(waitFor([&] { return word(0x844) == 0; }));
    EXPECT_TRUE(waitFor([&] { return !ledBlack(); }));

    // Out of the pop-up onto the lock, and back.
    keys("back left ok");
    EXPECT_TRUE(waitFor([&] { return word(0x304) == 1; }));
    keys("ok");
    EXPECT_TRUE(waitFor([&] { return word(0x304) == 0; }));

    // The settings menu opens over the main window and Back closes it.
    keys("left");
    QImage main;
    ASSERT_TRUE(waitFor([&] {
        main = panelShot(client);
        std::this_thread::sleep_for(200ms);
        return !main.isNull() && panelShot(client) == main;  // settled on `option`
    }));
    keys("ok");
    EXPECT_TRUE(waitFor([&] { return panelShot(client) != main; })) << "no page opened";
    keys("back");
    EXPECT_TRUE(waitFor([&] { return panelShot(client) == main; })) << "the page stayed";
}

// A stick plugged in with the tool while the settings menu is shown: the
// application hears the kernel's events (its console says the stick is
// mounted) and the menu goes back to the main window. Pulled, the stick's
// files are kept aside for the next plug.
TEST_F(RunningApp, StickPluggedWithTheToolReachesTheApplication) {
    const std::string sim = dir.path().toStdString() + "/sim";
    auto tool = [&](const std::string& args) {
        std::string said;
        EXPECT_EQ(kelctl(args, said), 0) << said;
    };
    QImage home = panelOnceUp(client);
    ASSERT_EQ(home.size(), QSize(320, 240)) << appLog();
    tool("key --sim " + sim + " ok");
    ASSERT_TRUE(waitFor([&] { return panelShot(client) != home; })) << appLog();
    tool("key --sim " + sim + " right right right");
    QImage main;
    ASSERT_TRUE(waitFor([&] {
        QImage before = panelShot(client);
        std::this_thread::sleep_for(100ms);
        main = panelShot(client);
        return !main.isNull() && main == before;
    }));
    tool("key --sim " + sim + " ok");
    ASSERT_TRUE(waitFor([&] { return panelShot(client) != main; })) << "the menu did not open";

    ASSERT_TRUE(QDir().mkpath(dir.path() + "/mnt/usb1"));
    QFile file(dir.path() + "/mnt/usb1/upgrade.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("package");
    file.close();
    tool("usb --sim " + sim + " plug");
    EXPECT_TRUE(waitFor([&] { return appLog().find("usb have mound ok") != std::string::npos; }))
        << appLog();
    EXPECT_TRUE(waitFor([&] { return panelShot(client) == main; })) << "the menu stayed";

    tool("usb --sim " + sim + " pull");
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(dir.path() + "/proc/scsi/usb-storage"); }));
    EXPECT_EQ(boardFile(dir.path() + "/sim/usb-stick/upgrade.bin"), "package");
    EXPECT_FALSE(QFile::exists(dir.path() + "/mnt/usb1/upgrade.bin"));
}
