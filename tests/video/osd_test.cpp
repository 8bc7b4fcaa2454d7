/*
 * Tests the banner control and its files. Numbered kelApi_OsdSet items are set onto the OSD_PARAM
 * words and raise the set or update request. Unicode text is cut and encoded into lines, and
 * calc_osd places glyphs inside the banner. A menu entry becomes banner words and scroll writes
 * through a recording chip. The menu and alias JSON files are read, refused when bad and written
 * back.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <string>
#include <tuple>
#include <vector>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/log_repeats.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_root.h"
#include "video/json_parse.h"
#include "video/omenu.h"
#include "video/osd_control.h"

namespace {

// Each case uses a fresh control on a 1920 × 1080 screen with the banner at x 200 and y 30, with
// both requests cleared. Derived words: width 100 gives a right margin of 1920 − 200 − 100 = 1620,
// width 1900 gives 0, and height 80 gives a bottom margin of 1080 − 80 − 30 = 970. Colours keep
// their low 24 bits, and a nonzero value for item 0, 18 or 33 sets the flag to 1.
TEST(OsdSet, ItemsSetTheirWordsAndRequests) {
    struct Case {
        int item;
        uint32_t value;
        int (*field)(const OSD_PARAM&);
        int expected;
        bool setRequest, updateRequest;
    } cases[] = {
        {0, 5, [](const OSD_PARAM& p) { return p.PM_OSD_EN; }, 1, true, false},
        {1, 2, [](const OSD_PARAM& p) { return p.PM_OSD_HZOOM_EN; }, 1, true, false},
        {3, 0, [](const OSD_PARAM& p) { return p.PM_OSD_DATA_MODE; }, 0, false, true},
        {4, 13, [](const OSD_PARAM& p) { return p.PM_OSD_SCROLL_MODE; }, 4, true, false},
        {6, 100, [](const OSD_PARAM& p) { return p.PM_OSD_OUTPUT_OFFSET[1]; }, 1620, false, false},
        {6, 1900, [](const OSD_PARAM& p) { return p.PM_OSD_OUTPUT_OFFSET[1]; }, 0, false, false},
        {8, 80, [](const OSD_PARAM& p) { return p.PM_OSD_OUTPUT_OFFSET[3]; }, 1080 - 80 - 30, false,
         false},
        {11, 7, [](const OSD_PARAM& p) { return p.PM_OSD_INPUT_OFFSET[2]; }, 7, false, false},
        {13, 0x1FF, [](const OSD_PARAM& p) { return p.PM_OSD_SCROLL_SPEED; }, 0xFF, true, false},
        {14, 1, [](const OSD_PARAM& p) { return p.PM_OSD_CHAR_64DOT; }, 1, false, true},
        {16, 0x12345678, [](const OSD_PARAM& p) { return int(p.PS_BG_COLOR); }, 0x345678, false,
         false},
        {17, 0xFF0000FF, [](const OSD_PARAM& p) { return int(p.PS_CHAR_COLOR); }, 0x0000FF, false,
         false},
        {18, 9, [](const OSD_PARAM& p) { return p.PS_BG_TRANS; }, 1, false, false},
        {32, 0x80, [](const OSD_PARAM&) { return 0; }, 0, true, false},
        {32, 0x40, [](const OSD_PARAM&) { return 0; }, 0, false, true},
        {33, 3, [](const OSD_PARAM& p) { return p.layer_bottom; }, 1, false, false},
        {35, 6, [](const OSD_PARAM& p) { return p.vertical_space; }, 6, false, false},
    };
    for (const auto& c : cases) {
        OsdControl osd;
        osd.kelApi_OsdSet(19, 1920);
        osd.kelApi_OsdSet(20, 1080);
        osd.kelApi_OsdSet(5, 200);
        osd.kelApi_OsdSet(7, 30);
        osd.set_osd_request = 0;
        osd.update_osd_request = 0;
        // Every known item answers 1. The field and the two requests are read right after the
        // single call.
        EXPECT_EQ(osd.kelApi_OsdSet(c.item, c.value), 1) << c.item;
        EXPECT_EQ(c.field(osd.params()), c.expected) << "item " << c.item;
        EXPECT_EQ(osd.set_osd_request != 0, c.setRequest) << "item " << c.item;
        EXPECT_EQ(osd.update_osd_request != 0, c.updateRequest) << "item " << c.item;
    }
    OsdControl osd;
    // Unknown items, negative ones and gaps such as 23 and 31 answer 0.
    for (int item : {-1, 23, 31, 36, 100}) EXPECT_EQ(osd.kelApi_OsdSet(item, 1), 0) << item;
}

TEST(OsdSet, TextIsCutTo64LinesOf127Characters) {
    OsdControl osd;
    std::vector<std::vector<uint32_t>> lines(70, std::vector<uint32_t>{'A'});
    lines[0] = std::vector<uint32_t>(200, 0x4E2D);  // a CJK character
    lines[1] = {0x1F600, 'b'};                      // outside 16 bits
    std::vector<int> lengths;
    std::vector<const uint32_t*> ptrs;
    for (auto& l : lines) {
        lengths.push_back(int(l.size()));
        ptrs.push_back(l.data());
    }
    // Seventy lines are handed in and 64 are kept. The call still returns 0.
    EXPECT_EQ(osd.kelApi_OsdSetUnicode(70, lengths.data(), ptrs.data()), 0);
    EXPECT_EQ(osd.g_unicode_line(), 64);
    auto first = osd.line(0);
    // The 200-character line is cut to 127 characters and a two-byte zero end mark, at two
    // big-endian bytes each, giving 256 bytes.
    ASSERT_EQ(first.size(), 2u * 128);  // 127 characters and the end mark
    EXPECT_EQ(first[0], 0x4E);          // high byte first
    EXPECT_EQ(first[1], 0x2D);
    EXPECT_EQ(first[254], 0);
    EXPECT_EQ(first[255], 0);
    // A code point above 16 bits is stored as 0xFFFD.
    EXPECT_EQ(osd.line(1), (std::vector<uint8_t>{0xFF, 0xFD, 0x00, 'b', 0, 0}));
    EXPECT_TRUE(osd.line(64).empty());
}

TEST(OsdSet, TextIsLaidOutInTheBanner) {
    struct Case {
        const char* what;
        int dot64, hzoom, vzoom, wordSpace, lineSpace, scroll;
        // Expected: glyph count, then x, y, w, h of the glyphs named.
        size_t count;
        std::vector<std::tuple<int, int, int, int, int>> glyphs;  // index, x, y, w, h
    } cases[] = {
        // Banner 200 x 80 from text start (4, 2): "AB" + CJK, then "C" on line 2.
        {"32-dot",
         0,
         0,
         0,
         0,
         0,
         0,
         4,
         {{0, 4, 2, 16, 32}, {2, 36, 2, 32, 32}, {3, 4, 34, 16, 32}}},
        {"spacing",
         0,
         0,
         0,
         3,
         5,
         0,
         4,
         {{1, 23, 2, 16, 32}, {2, 42, 2, 32, 32}, {3, 4, 39, 16, 32}}},
        // 64-dot, 128 wide cells with zoom: the second line no longer fits in 80.
        {"64-dot zoomed", 1, 1, 0, 0, 0, 0, 2, {{0, 4, 2, 64, 64}, {1, 68, 2, 64, 64}}},
        {"64-dot zoomed, scrolling", 1, 1, 0, 0, 0, 3, 3, {{2, 132, 2, 128, 64}}},
        {"too tall", 1, 0, 1, 0, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        OsdControl osd;
        // Every case uses the same 200 × 80 banner at (100, 10), with the text starting at (4, 2)
        // through items 21 and 22.
        osd.kelApi_OsdSet(19, 1920);
        osd.kelApi_OsdSet(20, 1080);
        osd.kelApi_OsdSet(5, 100);
        osd.kelApi_OsdSet(6, 200);
        osd.kelApi_OsdSet(7, 10);
        osd.kelApi_OsdSet(8, 80);
        osd.kelApi_OsdSet(21, 4);
        osd.kelApi_OsdSet(22, 2);
        osd.kelApi_OsdSet(14, c.dot64);
        osd.kelApi_OsdSet(1, c.hzoom);
        osd.kelApi_OsdSet(2, c.vzoom);
        osd.kelApi_OsdSet(34, c.wordSpace);
        osd.kelApi_OsdSet(35, c.lineSpace);
        osd.kelApi_OsdSet(4, c.scroll);
        const uint32_t l0[] = {'A', 'B', 0x6587}, l1[] = {'C'};
        const uint32_t* lines[] = {l0, l1};
        const int lengths[] = {3, 1};
        osd.kelApi_OsdSetUnicode(2, lengths, lines);
        // Glyphs that do not fit are left out of the result, so the count shows what fits. Zoomed
        // 64-dot text keeps only A and B, at x 4 and 68. With scrolling, the 128-wide CJK glyph at
        // 132 runs past the 200 width and is still kept.
        auto glyphs = osd.calc_osd();
        EXPECT_EQ(glyphs.size(), c.count) << c.what;
        for (const auto& [index, x, y, w, h] : c.glyphs) {
            ASSERT_LT(size_t(index), glyphs.size()) << c.what;
            const OSD_GLYPH& g = glyphs[index];
            EXPECT_EQ(std::make_tuple(g.x, g.y, g.w, g.h), std::make_tuple(x, y, w, h))
                << c.what << " glyph " << index;
        }
    }
}

// Records what reaches the chip.
class RecordingChip : public OsdChip {
public:
    // Reports a 1024 × 512 screen split into two panel columns and one row. The scroll test writes
    // once per column.
    int ledWidth() const override { return 1024; }
    int ledHeight() const override { return 512; }
    int panelColumns() const override { return 2; }
    int panelRows() const override { return 1; }
    // Each write is kept as (register code, value, bank offset), in order.
    void writeRegister(uint32_t code, uint32_t value, int bankOffset) override {
        writes.emplace_back(code, value, bankOffset);
    }
    void load_char() override { ++charLoads; }
    std::vector<std::tuple<uint32_t, uint32_t, int>> writes;
    int charLoads = 0;
};

TEST(OsdMenu, EntryBecomesTheBannerWords) {
    struct Case {
        int fontw, fonth, effect;
        int hzoom, vzoom, dot64, scroll;
    } cases[] = {{32, 32, 0, 0, 0, 0, 0},
                 {64, 64, 1, 0, 0, 1, 3},
                 {128, 128, 2, 1, 1, 1, 4},
                 {64, 32, 3, 0, 0, 0, 1},
                 {32, 32, 4, 0, 0, 0, 2}};
    // Font size picks zoom and dot size: 32 × 32 gives neither, 64 × 64 gives 64-dot, 128 × 128
    // gives 64-dot with both zooms, and 64 × 32 gives plain 32-dot. Effects 0 to 4 give scroll
    // modes 0, 3, 4, 1 and 2.
    for (const auto& c : cases) {
        OsdControl osd;
        osd.kelApi_OsdSet(19, 1024);
        osd.kelApi_OsdSet(20, 512);
        RecordingChip chip;
        OMENU_PARA m;
        m.used = true;
        m.status = "on";
        m.x = 10, m.y = 900, m.w = 4000, m.h = 64;
        m.fontw = c.fontw, m.fonth = c.fonth, m.effect = c.effect, m.speed = 3;
        m.font_color = "FF0000";
        m.back_enable = "on", m.back_color = "00FF80", m.back_layer = "buttom";
        m.texts = "first\nsecond";
        // Colours arrive with their bytes reversed: "00FF80" becomes 0x80FF00. Speed 3 becomes 30,
        // layer "buttom" sets layer_bottom, and the two lines split at the newline.
        set_OSD_para(&m, chip, osd);
        OSD_PARAM p = osd.params();
        EXPECT_EQ(p.PM_OSD_HZOOM_EN, c.hzoom) << c.fontw << "x" << c.fonth;
        EXPECT_EQ(p.PM_OSD_VZOOM_EN, c.vzoom) << c.fontw << "x" << c.fonth;
        EXPECT_EQ(p.PM_OSD_CHAR_64DOT, c.dot64) << c.fontw << "x" << c.fonth;
        EXPECT_EQ(p.PM_OSD_SCROLL_MODE, c.scroll) << "effect " << c.effect;
        EXPECT_EQ(p.PS_CHAR_COLOR, 0x0000FFu);
        EXPECT_EQ(p.PS_BG_COLOR, 0x80FF00u);
        EXPECT_EQ(p.PS_BG_TRANS, 0);
        EXPECT_EQ(p.PM_OSD_SCROLL_SPEED, 30);
        EXPECT_EQ(p.PM_OSD_EN, 1);
        EXPECT_EQ(p.layer_bottom, 1);
        EXPECT_EQ(p.PM_OSD_DATA_MODE, 1);
        // Width and top pulled onto the 1024 x 512 screen.
        EXPECT_EQ(osd.window().HW, 1024 - 10);
        EXPECT_EQ(p.PM_OSD_OUTPUT_OFFSET[2], 512);
        EXPECT_EQ(osd.g_unicode_line(), 2);
        // Characters are loaded onto the chip once per applied entry.
        EXPECT_EQ(chip.charLoads, 1);
    }
    OsdControl osd;
    RecordingChip chip;
    OMENU_PARA off;
    off.used = true;
    off.back_enable = "off";
    // A used entry with its background off gives a transparent background and a disabled banner.
    set_OSD_para(&off, chip, osd);
    EXPECT_EQ(osd.params().PS_BG_TRANS, 1);
    EXPECT_EQ(osd.params().PM_OSD_EN, 0);
    OsdControl untouched;
    OMENU_PARA empty;
    // An entry that is not used leaves the control alone and raises no set request.
    set_OSD_para(&empty, chip, untouched);
    EXPECT_EQ(untouched.set_osd_request, 0);
}

TEST(OsdMenu, ScrollIsProgrammedOnEveryChannelStoppedFirst) {
    OsdControl osd;
    osd.kelApi_OsdSet(19, 1920);
    osd.kelApi_OsdSet(20, 1080);
    osd.kelApi_OsdSet(5, 100);
    osd.kelApi_OsdSet(6, 800);
    osd.kelApi_OsdSet(7, 40);
    osd.kelApi_OsdSet(8, 64);
    osd.kelApi_OsdSet(13, 25);
    osd.kelApi_OsdSet(4, 3);
    RecordingChip chip;
    // Scroll speed 25, width 800, height 64 and mode 3 come from the items set above.
    osd.set_scroll(chip);
    using W = std::tuple<uint32_t, uint32_t, int>;
    std::vector<W> expected;
    // Both columns, at bank offsets 0 and 16, first get mode 0. Only then do both get the running
    // mode 0xA1, each time after the same speed, width and height words.
    for (uint32_t mode : {0x00u, 0xA1u})
        for (int ch = 0; ch < 2; ++ch) {
            expected.push_back(W{0x093D01, 25, 16 * ch});
            expected.push_back(W{0x094002, 800, 16 * ch});
            expected.push_back(W{0x094202, 64, 16 * ch});
            expected.push_back(W{0x093C01, mode, 16 * ch});
        }
    EXPECT_EQ(chip.writes, expected);
}

class OsdFiles : public ::testing::Test {
protected:
    // Each test gets its own TestRoot, so files and the event log start afresh.
    QByteArray eventLog() { return root.readFile(kEventLogPath); }
    TestRoot root;
};

TEST_F(OsdFiles, MenuFileIsRead) {
    // The second entry is wrapped in an "osd2" key and still loads as entry 1. Entry 2 stays
    // unused.
    ASSERT_TRUE(root.writeFile(Omenu::kPath, R"({
      "name": "shop", "osdcount": 2, "oactcount": 1,
      "menu": [
        {"type": 0, "status": "on", "pos": {"x": 1, "y": 2, "w": 300, "h": 40},
         "act": {"effect": 2, "speed": 5, "staytime": 9},
         "backpara": {"enable": "on", "color": "112233", "layer": "top"},
         "fontpara": {"startx": 3, "starty": 4, "fontw": 64, "fonth": 64, "wordspace": 1,
                      "verticalspace": 2, "color": "FFFFFF"},
         "texts": "Hello\nWorld"},
        {"osd2": {"type": 1, "status": "off", "bmppara": {"start": 7, "end": 8}}}
      ]})"));
    OSD_LIST list;
    ASSERT_EQ(get_json_omenu_para(Omenu::kPath, &list), 0);
    EXPECT_EQ(list.name, "shop");
    EXPECT_EQ(list.osdcount, 2);
    EXPECT_EQ(list.entry[0].w, 300);
    EXPECT_EQ(list.entry[0].effect, 2);
    EXPECT_EQ(list.entry[0].fontw, 64);
    EXPECT_EQ(list.entry[0].texts, "Hello\nWorld");
    EXPECT_EQ(list.entry[1].type, 1);
    EXPECT_EQ(list.entry[1].bmp_end, 8);
    EXPECT_FALSE(list.entry[2].used);
    // And written back the same.
    ASSERT_TRUE(save_json_omenu("/data/configs/copy.json", list));
    OSD_LIST again;
    ASSERT_EQ(get_json_omenu_para("/data/configs/copy.json", &again), 0);
    EXPECT_EQ(again.entry[0].texts, "Hello\nWorld");
    EXPECT_EQ(again.entry[1].bmp_end, 8);
}

TEST_F(OsdFiles, BadMenuFilesGiveNoBannerAndAreKept) {
    struct Case {
        const char* what;
        QByteArray content;  // empty: no file
    } cases[] = {
        {"missing", QByteArray()},
        {"syntax", "{\"name\": \"x\", \"menu\": [ {\"type\": 0,"},
        {"wrong type", R"({"osdcount": "many", "menu": []})"},
        {"wrong type in an entry", R"({"menu": [{"pos": {"x": "left"}}]})"},
        {"oversized", "{\"name\": \"" + QByteArray(300 * 1024, 'a') + "\"}"},
        // Under the size cap, but a recursive parser would run out of stack.
        {"nested too deep", QByteArray(110000, '[') + QByteArray(110000, ']')},
        {"nested too deep in an entry",
         "{\"menu\": [{\"texts\": " + QByteArray(65, '[') + QByteArray(65, ']') + "}]}"},
    };
    // The log counts a line said again within its repeat window instead of
    // writing it: each case comes in a window of its own.
    G_timeTicks.hold(1000);
    // Lets the clock run again even when an ASSERT leaves the test early.
    struct ClockRunsAgain {
        ~ClockRunsAgain() { G_timeTicks.run(); }
    } clock;
    for (const auto& c : cases) {
        G_timeTicks.advance(LogRepeats::kWindowTicks);
        // The previous case's file is removed first, so the "missing" case really has no file.
        QFile::remove(root.path(Omenu::kPath));
        if (!c.content.isEmpty()) {
            ASSERT_TRUE(root.writeFile(Omenu::kPath, c.content));
        }
        QByteArray logBefore = eventLog();
        OSD_LIST list;
        // 99 checks that a failed read resets osdcount to 0 rather than leaving it as it was.
        list.osdcount = 99;
        EXPECT_EQ(get_json_omenu_para(Omenu::kPath, &list), -1) << c.what;
        EXPECT_EQ(list.osdcount, 0) << c.what;
        EXPECT_FALSE(list.entry[0].used) << c.what;
        EXPECT_GT(eventLog().size(), logBefore.size()) << c.what << ": no log line";
        // For the missing file both sides are empty, which also shows that no file was created.
        EXPECT_EQ(root.readFile(Omenu::kPath), c.content) << c.what << ": file changed";
    }
}

// A FIFO in place of the menu would hang the scaler thread that reads it.
TEST_F(OsdFiles, SpecialFileInPlaceOfTheMenuIsRefusedWithoutBlocking) {
    ASSERT_TRUE(makeFifo(root.path(Omenu::kPath)));
    int result = 0;
    OSD_LIST list;
    EXPECT_TRUE(finishesWithin(root.path(Omenu::kPath),
                               [&] { result = get_json_omenu_para(Omenu::kPath, &list); }));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(eventLog().contains("not a regular file"));
    QFileInfo left(root.path(Omenu::kPath));
    EXPECT_TRUE(left.exists() && !left.isFile());  // left as it is
}

TEST_F(OsdFiles, AliasFileIsCreatedWithTheDefaults) {
    JsonParse names;
    // The first analysis fails because no file exists, yet it writes one with the defaults.
    EXPECT_FALSE(names.Json_analysis());  // there was none
    ASSERT_TRUE(QFile::exists(root.path(JsonParse::kPath)));
    JsonParse again;
    ASSERT_TRUE(again.Json_analysis());
    struct Case {
        const char* key;
        int index;
        const char* name;
    } cases[] = {{"usermode", 0, "User Mode 1"},
                 {"usermode", 2, "User Mode 3"},
                 {"win", 1, "Window 2"},
                 {"crop", 2, "Crop 3"},
                 {"source", 0, "DVI"}};
    for (const auto& c : cases) {
        ALIAS_PARA a;
        ASSERT_EQ(again.get_json_alias_para(&a, c.key, c.index), 0) << c.key << c.index;
        EXPECT_EQ(a.name, c.name);
        EXPECT_EQ(a.valid, "off");
        EXPECT_EQ(a.did, std::to_string(c.index));
    }
    ALIAS_PARA a;
    // usermode index 3 is out of range and "screens" is not a known key; both answer 1.
    EXPECT_EQ(again.get_json_alias_para(&a, "usermode", 3), 1);
    EXPECT_EQ(again.get_json_alias_para(&a, "screens", 0), 1);
}

TEST_F(OsdFiles, BadAliasFileIsKeptUntilTheUserNamesSomething) {
    // The three bad files are a syntax error, 300 KB of spaces and nesting deeper than the limit.
    for (QByteArray bad :
         {QByteArray("{\"namelist\": {\"win\": [ }"), QByteArray(300 * 1024, ' ') + "{}",
          "{\"namelist\": " + QByteArray(110000, '[') + QByteArray(110000, ']') + "}"}) {
        ASSERT_TRUE(root.writeFile(JsonParse::kPath, bad));
        QByteArray logBefore = eventLog();
        JsonParse names;
        EXPECT_FALSE(names.Json_analysis());
        EXPECT_GT(eventLog().size(), logBefore.size());
        EXPECT_EQ(root.readFile(JsonParse::kPath), bad);
        ALIAS_PARA a;
        // Lookups still answer the defaults while the bad file stays on disk.
        ASSERT_EQ(names.get_json_alias_para(&a, "win", 0), 0);
        EXPECT_EQ(a.name, "Window 1");
        // The user's change replaces the file with a whole, readable one.
        ASSERT_TRUE(names.set_alias("win", 0, "Stage left"));
        JsonParse reread;
        ASSERT_TRUE(reread.Json_analysis());
        ASSERT_EQ(reread.get_json_alias_para(&a, "win", 0), 0);
        EXPECT_EQ(a.name, "Stage left");
        EXPECT_EQ(a.valid, "on");
        ASSERT_EQ(reread.get_json_alias_para(&a, "crop", 1), 0);
        EXPECT_EQ(a.name, "Crop 2");
    }
}

}  // namespace
