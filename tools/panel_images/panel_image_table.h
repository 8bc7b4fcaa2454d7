#pragma once
#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

// The table of the panel's resource images (ui/images/panel_images.json):
// what each picture is drawn from, its size and, for a picture that carries
// text, its label in each language. The build draws the PNG files from it;
// the tests read it to know which files the resource must hold.
namespace PanelImages {

// The panel's languages in the order of g_language (0 Chinese, 1 English,
// 2 Russian, 3 Vietnamese) and their keys in the table.
constexpr int kLanguages = 4;
extern const std::array<const char*, kLanguages> kLanguageKeys;  // "zh", "en", "ru", "vn"
// File-name prefix of each language: "", "en_", "ru_", "vn_".
extern const std::array<const char*, kLanguages> kFilePrefixes;

struct Layer {
    enum Kind { Glyph, Text, Label, Rect, Ellipse, Polygon, Line };
    Kind kind = Glyph;
    QString content;   // Glyph: icon-font ligature name; Text: the text
    QRectF box;        // where Glyph, Text, Label, Rect and Ellipse are drawn
    QPolygonF points;  // Polygon corners; Line end points
    QColor color;
    qreal radius = 0;  // Rect: corner radius
    qreal stroke = 0;  // Rect, Ellipse, Line: pen width (0 fills the shape)
    int px = 0;        // Text, Label: preferred pixel size
    int minPx = 0;     // Text, Label: the smallest size it may shrink to
    bool bold = false;
    bool alignLeft = false;  // Text, Label: left-aligned instead of centred
    bool fit = false;        // Glyph: scale its drawn outline to the box, not its em square
};

struct Image {
    QString name;
    QSize size;
    bool perLanguage = false;
    std::array<QString, kLanguages> labels;  // empty for a plain image
    std::array<QString, kLanguages> files;   // file base names; only [0] for a plain image
    QVector<Layer> layers;

    // The file names ("<base>.png") this image is written to.
    QStringList fileNames() const;
};

struct Table {
    QString iconFont;  // font file of the glyphs
    std::array<QString, kLanguages> labelFonts;
    QString textFont;  // fixed texts ("OK", "HDMI")
    QVector<Image> images;
};

// Reads and checks the table; false with a message naming the entry when it
// is malformed.
bool parse(const QByteArray& json, Table& table, QString& error);
bool load(const QString& path, Table& table, QString& error);

}  // namespace PanelImages
