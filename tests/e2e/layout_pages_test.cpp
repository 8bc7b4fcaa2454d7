// The layout pages of the running application, driven by panel keys only:
// a test pattern switched on and off on the LED canvas, and a stored user
// mode called, its layout seen on the canvas.
#include <set>

#include "tests/e2e/running_app.h"

namespace e2e {
namespace {

constexpr uint32_t kModePart = 0x380;
constexpr uint32_t kModePartLength = 3200;
constexpr uint32_t kWindow0 = 0x8E0;  // enable, ..., source +8, x +10, y +12, w +14, h +16

class LayoutPages : public RunningApp {
protected:
    void keys(const char* names) { keys(std::string(names)); }
    void keys(const std::string& names) {
        std::string said;
        ASSERT_EQ(kelctl("key --sim " + sim() + " " + names, said), 0) << said;
    }
    std::string sim() { return dir.path().toStdString() + "/sim"; }
    QImage canvas() {
        std::string said;
        QImage img;
        const std::string out = dir.path().toStdString() + "/canvas-copy.png";
        if (kelctl("canvas --sim " + sim() + " --out " + out, said) != 0 ||
            !img.load(QString::fromStdString(out)))
            return {};
        return img;
    }
    // Home -> main window -> settings -> test pattern. Each page is let
    // settle before the keys meant for it: a loaded machine may still be
    // opening it.
    void openTestPatternPage() {
        for (const char* step :
             {"ok", "right right right ok", "right right right right right ok"}) {
            keys(step);
            panelSettled(client);
        }
    }
    int word(uint32_t address) {
        std::vector<uint8_t> w;
        return client.readRam(address, 2, w) == kelctl::Status::Ok && w.size() == 2
                   ? w[0] | w[1] << 8
                   : -1;
    }
};

TEST_F(LayoutPages, TestPatternGoesOnTheCanvasAndBackTakesItOff) {
    ASSERT_EQ(panelOnceUp(client).size(), QSize(320, 240)) << appLog();
    auto centre = [&] {
        const QImage img = canvas();
        return img.isNull() ? 0u : img.pixel(img.width() / 2, img.height() / 2);
    };
    // Home -> main window -> settings -> test pattern; OK on the second one,
    // "Green".
    openTestPatternPage();
    keys("right ok");
    EXPECT_TRUE(waitFor([&] { return word(0x360) == 2; })) << appLog();
    EXPECT_TRUE(waitFor([&] { return centre() == 0xFF00FF00u; })) << "no pattern on the canvas";
    keys("back");
    EXPECT_TRUE(waitFor([&] { return (word(0x360) & 0xFF) == 0; }));
    EXPECT_TRUE(waitFor([&] { return centre() != 0xFF00FF00u; })) << "the pattern stayed";
}

// What a canvas shows: one colour all over, white lines on black (upright
// or level), or upright bars of several colours.
struct Shown {
    enum Kind { Colour, UprightLines, LevelLines, UprightBars, Other } kind = Other;
    QRgb colour = 0;
    bool operator==(const Shown& o) const {
        return kind == o.kind && (kind != Colour || colour == o.colour);
    }
};

Shown shownOn(const QImage& img) {
    if (img.isNull()) return {};
    const int w = img.width(), h = img.height();
    auto line = [&](bool across, int at) {
        std::vector<QRgb> v;
        for (int i = 0; i < (across ? w : h); ++i)
            v.push_back(across ? img.pixel(i, at) : img.pixel(at, i));
        return v;
    };
    auto colours = [](const std::vector<QRgb>& v) { return std::set<QRgb>(v.begin(), v.end()); };
    const std::vector<QRgb> row = line(true, h / 2), column = line(false, w / 2);
    const bool rowsAlike = line(true, h / 4) == row && line(true, 3 * h / 4) == row;
    const bool columnsAlike = line(false, w / 4) == column && line(false, 3 * w / 4) == column;
    const std::set<QRgb> whiteAndBlack = {0xFFFFFFFF, 0xFF000000};
    if (colours(row).size() == 1 && colours(column).size() == 1 && rowsAlike && columnsAlike)
        return {Shown::Colour, row.front()};
    if (rowsAlike && colours(row) == whiteAndBlack) return {Shown::UprightLines};
    if (columnsAlike && colours(column) == whiteAndBlack) return {Shown::LevelLines};
    if (rowsAlike && colours(row).size() >= 6) return {Shown::UprightBars};
    return {};
}

// Each pattern, put on with the page's OK key, is what its caption says.
TEST_F(LayoutPages, EveryPatternShowsWhatThePageNamesIt) {
    ASSERT_EQ(panelOnceUp(client).size(), QSize(320, 240)) << appLog();
    const struct {
        const char* caption;
        Shown shown;
    } patterns[] = {
        {"Red", {Shown::Colour, 0xFFFF0000}},     {"Green", {Shown::Colour, 0xFF00FF00}},
        {"Blue", {Shown::Colour, 0xFF0000FF}},    {"White", {Shown::Colour, 0xFFFFFFFF}},
        {"Vertical line", {Shown::UprightLines}}, {"Horizontal line", {Shown::LevelLines}},
        {"Black", {Shown::Colour, 0xFF000000}},   {"Colour bar", {Shown::UprightBars}},
    };
    openTestPatternPage();
    int number = 0;
    for (const auto& p : patterns) {
        SCOPED_TRACE(p.caption);
        keys(number++ == 0 ? "ok" : "right ok");
        ASSERT_TRUE(waitFor([&] { return word(0x360) == number; })) << appLog();
        Shown shown;
        EXPECT_TRUE(waitFor([&] {
            shown = shownOn(canvas());
            return shown == p.shown;
        })) << "shown: kind "
            << shown.kind << " colour " << std::hex << shown.colour;
    }
}

TEST_F(LayoutPages, CalledUserModeLaysTheCanvasOut) {
    ASSERT_EQ(panelOnceUp(client).size(), QSize(320, 240)) << appLog();
    // User mode 1: what the device holds now, with window 1 showing DVI
    // (1080p60 on the built-in board) in the top left quarter only.
    std::vector<uint8_t> part;
    for (uint32_t at = 0; at < kModePartLength; at += 200) {
        std::vector<uint8_t> piece;
        ASSERT_EQ(client.readRam(kModePart + at, 200, piece), kelctl::Status::Ok) << client.error();
        part.insert(part.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(part.size(), kModePartLength);
    auto put = [&](uint32_t address, uint16_t value) {
        part[address - kModePart] = value & 0xFF;
        part[address - kModePart + 1] = value >> 8;
    };
    put(kWindow0, 1);
    put(kWindow0 + 8, 0);
    put(kWindow0 + 10, 0);
    put(kWindow0 + 12, 0);
    put(kWindow0 + 14, 960);
    put(kWindow0 + 16, 540);
    std::vector<uint8_t> record = {0xAA, 0xAA};
    record.insert(record.end(), part.begin(), part.end());
    for (size_t at = 0; at < record.size(); at += 200) {
        const std::vector<uint8_t> piece(record.begin() + at,
                                         record.begin() + std::min(record.size(), at + 200));
        ASSERT_EQ(client.writeRam(0x1000 + static_cast<uint32_t>(at), piece), kelctl::Status::Ok)
            << client.error();
    }

    auto laidOut = [&] {
        const QImage img = canvas();
        return !img.isNull() && img.width() >= 1920 && img.height() >= 1080 &&
               img.pixel(480, 270) != 0xFF000000u && img.pixel(1400, 800) == 0xFF000000u;
    };
    ASSERT_FALSE(laidOut());
    // Mode on the home screen opens the user modes on slot 1; OK, OK calls it.
    for (const char* step : {"mode", "ok", "ok"}) {
        keys(step);
        panelSettled(client);
    }
    EXPECT_TRUE(waitFor([&] { return word(0x362) == 1; })) << appLog();
    EXPECT_TRUE(waitFor([&] { return word(kWindow0 + 14) == 960; }));
    EXPECT_TRUE(waitFor(laidOut)) << "the canvas does not show the mode's layout";
}

}  // namespace
}  // namespace e2e
