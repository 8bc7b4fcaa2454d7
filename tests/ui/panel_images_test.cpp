// The panel's images: every file of the table is in the resource of a
// program that links kel_ui, at its size and in each language; the table
// refuses entries that would draw wrongly; the painter refuses glyph boxes,
// unknown icons and texts that would not fit, and keeps labels in their box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include "core/global.h"
#include "tools/panel_images/image_painter.h"
#include "tools/panel_images/panel_image_table.h"
#include "ui/language.h"

namespace {

using PanelImages::Image;
using PanelImages::Table;

class PanelImagesTest : public ::testing::Test {
protected:
    // The QApplication is a function-local static, so it is built once for the suite and outlives
    // every test. The offscreen platform is set before it is built, so no display is needed. argc
    // and argv are static because QApplication keeps references to them.
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "panel_images_test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
    // Each test gets a freshly loaded table of the product's images. A table that fails to load
    // ends the test with the parser's own message.
    void SetUp() override {
        QString error;
        ASSERT_TRUE(PanelImages::load(KEL_PANEL_IMAGE_TABLE, table, error)) << qPrintable(error);
    }
    // Tests that step through the languages leave g_language at their last value; resetting it to
    // 0 keeps that from reaching the next test.
    void TearDown() override { g_language = 0; }

    const Image& image(const QString& name) const {
        for (const Image& i : table.images)
            if (i.name == name) return i;
        ADD_FAILURE() << "no image " << qPrintable(name);
        return table.images.front();
    }

    // A table of one image (JSON text) with the product's fonts.
    bool parseOne(const QString& imageJson, Table& out, QString& error) const {
        // The fonts come from the loaded table, so glyph and label checks use the product's fonts.
        // The "tool" style's single layer draws "@icon", which the test at 252 shows is replaced
        // by the image's "icon" value. %7 may hold several image objects separated by commas,
        // which the duplicate cases at 267 rely on. All seven values are filled by one arg() call,
        // so a % inside a value is not substituted again.
        const QString json =
            QString(R"({"icon_font": "%1", "text_font": "%2",
                        "label_fonts": {"zh": "%3", "en": "%4", "ru": "%5", "vn": "%6"},
                        "styles": {"tool": {"size": [24, 36], "per_language": true,
                                            "layers": [{"glyph": "@icon", "color": "#FFFFFF"}]}},
                        "images": [%7]})")
                .arg(table.iconFont, table.textFont, table.labelFonts[0], table.labelFonts[1],
                     table.labelFonts[2], table.labelFonts[3], imageJson);
        return PanelImages::parse(json.toUtf8(), out, error);
    }

    Table table;
};

// Every file name of every image must load from the ":/png/" resource at the size the table gives
// that image.
TEST_F(PanelImagesTest, EveryFileOfTheTableLoadsFromTheResourceAtItsSize) {
    int files = 0;
    for (const Image& i : table.images) {
        for (const QString& file : i.fileNames()) {
            const QPixmap picture(":/png/" + file);
            EXPECT_FALSE(picture.isNull()) << qPrintable(file);
            EXPECT_EQ(picture.size(), i.size) << qPrintable(file);
            ++files;
        }
    }
    // Without this count, an empty table or images with no file names would pass the loop without
    // checking anything.
    EXPECT_GT(files, 0);
    // The paths as the pages write them.
    EXPECT_EQ(QPixmap(":/png/option.png").size(), QSize(120, 88));
    EXPECT_EQ(QPixmap(":/png/check_180.png").size(), QSize(80, 80));
}

// The ASSERT ends the test at the first per-language image whose name count is wrong, before its
// files are looked up.
TEST_F(PanelImagesTest, LanguageDependentImagesExistInFourFiles) {
    for (const Image& i : table.images) {
        if (!i.perLanguage) continue;
        ASSERT_EQ(i.fileNames().size(), PanelImages::kLanguages) << qPrintable(i.name);
        for (const QString& file : i.fileNames())
            EXPECT_TRUE(QFile::exists(":/png/" + file)) << qPrintable(file);
    }
    // The English advanced-settings button has a name of its own.
    EXPECT_TRUE(QFile::exists(":/png/AdvanceButton.png"));
    // A per-language image may name one language's file itself, as the "files" key does at 252.
    // Here the English file is en_advance_option.png, so en_AdvanceButton.png is absent while the
    // Vietnamese file keeps the prefixed name.
    EXPECT_TRUE(QFile::exists(":/png/en_advance_option.png"));
    EXPECT_FALSE(QFile::exists(":/png/en_AdvanceButton.png"));
    EXPECT_TRUE(QFile::exists(":/png/vn_AdvanceButton.png"));
}

// For each name, g_language is set to each language in turn and Language::image is loaded. Each
// picture is compared with every earlier one, so the four pictures of a name must all differ: six
// comparisons per name.
TEST_F(PanelImagesTest, EachLanguageFindsItsOwnLabelledPicture) {
    for (const char* name : {"machinestate", "inputchoose", "custommode", "option", "output_set"}) {
        QVector<QImage> pictures;
        for (int language = 0; language < PanelImages::kLanguages; ++language) {
            g_language = static_cast<uint8_t>(language);
            const QImage picture(Language::image(name));
            EXPECT_FALSE(picture.isNull()) << name << " in language " << language;
            for (const QImage& other : pictures)
                EXPECT_NE(picture, other) << name << " looks the same in two languages";
            pictures << picture;
        }
    }
    // An icon-only tool button is the same picture in every language.
    EXPECT_EQ(QImage(":/png/save.png"), QImage(":/png/vn_save.png"));
}

// The size 24x36 comes from the style. The zh file is the bare name plus ".png", the English file
// is replaced by "en_other", and ru and vn take a language prefix. A layer with no box fills the
// whole image.
TEST_F(PanelImagesTest, TheTableReadsStylesAndFileNames) {
    Table one;
    QString error;
    ASSERT_TRUE(parseOne(R"({"name": "b", "style": "tool", "icon": "save",
                             "files": {"en": "en_other"}})",
                         one, error))
        << qPrintable(error);
    const Image& b = one.images.front();
    EXPECT_EQ(b.size, QSize(24, 36));
    EXPECT_EQ(b.fileNames(), QStringList({"b.png", "en_other.png", "ru_b.png", "vn_b.png"}));
    ASSERT_EQ(b.layers.size(), 1);
    EXPECT_EQ(b.layers[0].content, "save");
    EXPECT_EQ(b.layers[0].box, QRectF(0, 0, 24, 36));
}

// Each case is an image the parser must refuse, with a fragment its message must contain. The rect
// [8, 8, 10, 4] reaches x = 18, past a width of 16. The line ends at x = 17. In the "made twice"
// case, image a's Russian file is named "b", which gives b.png, the same file image b makes. An
// image without a per-language style has one file, so a per-language file name is refused.
TEST_F(PanelImagesTest, TheTableRefusesEntriesThatWouldDrawWrongly) {
    const struct {
        const char* image;
        const char* says;
    } cases[] = {
        {R"({"name": "a", "size": [16, 16], "layers": [{"glyph": "lock", "colour": "#FFF"}]})",
         "unknown key \"colour\""},
        {R"({"name": "a", "size": [16, 16], "layers": [{"rect": [8, 8, 10, 4], "color": "#FFF"}]})",
         "outside the image"},
        {R"({"name": "a", "size": [16, 16], "layers": [{"line": [0, 0, 17, 3], "stroke": 1,
             "color": "#FFF"}]})",
         "outside the image"},
        {R"({"name": "a", "size": [16, 16], "layers": [{"label": [0, 0, 16, 16], "px": 9,
             "color": "#FFF"}]})",
         "no labels"},
        {R"({"name": "a", "size": [16, 16], "labels": {"zh": "x", "en": "x", "ru": "x"},
             "layers": [{"glyph": "lock", "color": "#FFF"}]})",
         "label \"vn\""},
        {R"({"name": "a", "style": "tool"})", "\"icon\""},
        {R"({"name": "a", "size": [16, 16], "layers": [{"glyph": "lock", "color": "blu"}]})",
         "not a colour"},
        {R"({"name": "a", "style": "tool", "icon": "save"},
            {"name": "a", "style": "tool", "icon": "lock"})",
         "listed twice"},
        {R"({"name": "a", "style": "tool", "icon": "save", "files": {"ru": "b"}},
            {"name": "b", "size": [16, 16], "layers": [{"glyph": "lock", "color": "#FFF"}]})",
         "made twice"},
        {R"({"name": "a", "size": [16, 16], "files": {"en": "b"},
             "layers": [{"glyph": "lock", "color": "#FFF"}]})",
         "one file name"},
    };
    // A new Table for each case, so nothing filled in by an earlier case carries over.
    for (const auto& c : cases) {
        Table one;
        QString error;
        EXPECT_FALSE(parseOne(c.image, one, error)) << c.image;
        // Only a substring of the message is checked, so the wording around it may change.
        EXPECT_TRUE(error.contains(c.says)) << qPrintable(error) << " should say " << c.says;
    }
}

class PanelImagePainterTest : public PanelImagesTest {
protected:
    // The painter is initialised from the loaded table, so it draws with the product's fonts; a
    // failure ends the test.
    void SetUp() override {
        PanelImagesTest::SetUp();
        QString error;
        ASSERT_TRUE(painter.init(table, error)) << qPrintable(error);
    }
    // Draws a one-image table; false with the painter's message.
    bool draw(const QString& imageJson, int language, QImage& out, QString& error) {
        Table one;
        if (!parseOne(imageJson, one, error)) {
            ADD_FAILURE() << qPrintable(error);
            return false;
        }
        // The language is an index in the order of "label_fonts": 0 zh, 1 en, 2 ru, 3 vn.
        return painter.paint(one.images.front(), language, out, error);
    }
    ImagePainter painter;
};

// In the last case, "Configuration" may shrink from 11 px down to 9 px, and even at 9 px it is
// still wider than the 30-px image, so it is refused.
TEST_F(PanelImagePainterTest, RefusesWhatWouldNotReadOnThePanel) {
    const struct {
        const char* image;
        int language;
        const char* says;
    } cases[] = {
        // A name the font has no ligature for, even one that starts with a real
        // icon name, would draw that icon followed by letters.
        {R"({"name": "a", "size": [16, 16], "layers": [{"glyph": "lock_closed", "color": "#FFF"}]})",
         0, "no glyph \"lock_closed\""},
        // Chinese text in the English label: the Latin font has no such glyph (a box).
        {R"({"name": "a", "size": [55, 60], "labels": {"zh": "设置", "en": "设置", "ru": "x", "vn": "x"},
             "layers": [{"label": [0, 30, 55, 30], "px": 11, "color": "#FFF"}]})",
         1, "cannot draw"},
        {R"({"name": "a", "size": [30, 16], "layers": [{"text": "Configuration", "px": 11,
             "min_px": 9, "color": "#FFF"}]})",
         0, "does not fit"},
    };
    for (const auto& c : cases) {
        QImage picture;
        QString error;
        EXPECT_FALSE(draw(c.image, c.language, picture, error)) << c.image;
        EXPECT_TRUE(error.contains(c.says)) << qPrintable(error) << " should say " << c.says;
    }
}

// Ink (any pixel not transparent) outside `box`.
int inkOutside(const QImage& picture, const QRect& box) {
    // Every pixel is read, so the cost grows with the image area. A null QRect contains no point,
    // so it counts all the ink.
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (!box.contains(x, y) && qAlpha(picture.pixel(x, y)) != 0) ++count;
    return count;
}

// The same text goes into all four label slots, so whichever language is drawn uses it. The label
// box [1, 33, 53, 26] in a 55x60 image is the box at 371. The painter may go from 11 px down to 8
// px.
TEST_F(PanelImagePainterTest, LabelsShrinkOrBreakToStayInTheirBox) {
    const struct {
        const char* text;
        int language;
    } cases[] = {
        {"Настройки", 2},   // one long word: shrinks
        {"Nâng cao", 3},    // two words: may break
        {"Ống Ấn Ệ Ỗ", 3},  // stacked marks above capitals
        {"Trạng thái", 3},  // a mark below the line
        {"高级设置", 0},
    };
    // QRect(1, 33, 53, 26) covers x from 1 to 53 and y from 33 to 58, the same area as the label
    // layer.
    const QRect box(1, 33, 53, 26);
    for (const auto& c : cases) {
        const QString labels =
            QString(R"({"zh": "%1", "en": "%1", "ru": "%1", "vn": "%1"})").arg(c.text);
        QImage picture;
        QString error;
        ASSERT_TRUE(draw(QString(R"({"name": "a", "size": [55, 60], "labels": %1,
                                     "layers": [{"label": [1, 33, 53, 26], "px": 11, "min_px": 8,
                                                 "color": "#FFFFFF"}]})")
                             .arg(labels),
                         c.language, picture, error))
            << c.text << ": " << qPrintable(error);
        // No ink outside the box, including the Vietnamese marks above capitals and below the
        // line.
        EXPECT_EQ(inkOutside(picture, box), 0) << c.text;
        // With a null QRect this counts every inked pixel, so zero means the label drew nothing at
        // all.
        EXPECT_GT(inkOutside(picture, QRect()), 0) << c.text << " drew nothing";
    }
}

}  // namespace
