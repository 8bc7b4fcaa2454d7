/*
 * Renders table-described panel images layer by layer into transparent ARGB pictures. init must
 * run first: it registers the icon font and confirms that the text and label families resolve to
 * themselves. paint then walks the layers in order. Shapes are drawn directly. Glyph layers go
 * through drawGlyph, which shapes a ligature name into exactly one icon glyph. Text and label
 * layers go through drawText, which tries font sizes from large to small and one- or two-line
 * breaks, keeping the best placement whose ink stays inside the box. Any refusal comes back as a
 * message prefixed with the image's file name.
 */
#include "tools/panel_images/image_painter.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <climits>

using PanelImages::Layer;

namespace {

// No fallback to another font: a character the font lacks must show up here
// as an error, not later as a box or a foreign glyph.
QFont exactFont(const QString& family, int pixelSize, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    return font;
}

bool installed(const QString& family, QString& error) {
    // QFontInfo reports the family actually resolved. A substituted family differs by name, which
    // is how a missing font is detected.
    const QString found = QFontInfo(exactFont(family, 12)).family();
    if (found.compare(family, Qt::CaseInsensitive) == 0) return true;
    error = "font \"" + family + "\" is not installed (scripts/setup.sh installs it); got \"" +
            found + "\"";
    return false;
}

bool drawable(const QFont& font, const QString& text, QString& error) {
    const QFontMetricsF metrics(font);
    for (const uint c : text.toUcs4()) {
        // Whitespace is skipped because it needs no glyph to draw.
        if (QChar::isSpace(c) || metrics.inFontUcs4(c)) continue;
        error = QString("\"%1\" has U+%2, which font \"%3\" cannot draw")
                    .arg(text)
                    .arg(c, 4, 16, QChar('0'))
                    .arg(font.family());
        return false;
    }
    return true;
}

// The one or two lines a text may be set in: the whole text, then each break
// at a space, the most even first.
QVector<QStringList> lineChoices(const QString& text, const QFontMetricsF& metrics) {
    QVector<QStringList> choices{{text}};
    QVector<QPair<qreal, QStringList>> splits;
    // The search starts from the first space and requires i > 0, so a leading space is never a
    // split point. Example: "Save all" yields ["Save all"], then ["Save", "all"].
    for (int i = text.indexOf(' '); i > 0; i = text.indexOf(' ', i + 1)) {
        const QStringList lines{text.left(i).trimmed(), text.mid(i + 1).trimmed()};
        const qreal widest =
            qMax(metrics.horizontalAdvance(lines[0]), metrics.horizontalAdvance(lines[1]));
        splits.append({widest, lines});
    }
    // Splits are ordered by their wider line, so the most balanced two-line choice is tried before
    // lopsided ones.
    std::sort(splits.begin(), splits.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& s : splits) choices << s.second;
    return choices;
}

struct PlacedLine {
    QString text;
    QPointF origin;  // left end of the baseline
};

// Places `lines` in `box` (centred block, whole-pixel baselines); false when
// any ink leaves the box.
bool place(const QStringList& lines, const QFontMetricsF& metrics, const Layer& layer,
           QVector<PlacedLine>& placed) {
    // Line height is ascent plus descent, with no leading, and the block is centred vertically in
    // the box.
    const qreal lineHeight = metrics.ascent() + metrics.descent();
    const qreal top = layer.box.top() + (layer.box.height() - lineHeight * lines.size()) / 2;
    placed.clear();
    for (int i = 0; i < lines.size(); ++i) {
        // Baselines are rounded to whole pixels so glyphs land on the pixel grid.
        const qreal baseline = qRound(top + metrics.ascent() + i * lineHeight);
        const qreal width = metrics.horizontalAdvance(lines[i]);
        const qreal x = layer.alignLeft
                            ? layer.box.left()
                            : qRound(layer.box.left() + (layer.box.width() - width) / 2);
        // The tight ink rectangle, not the advance, decides fit, so overhanging glyphs are caught.
        const QRectF ink = metrics.tightBoundingRect(lines[i]).translated(x, baseline);
        if (!layer.box.contains(ink)) return false;
        placed.append({lines[i], QPointF(x, baseline)});
    }
    return true;
}

}  // namespace

bool ImagePainter::init(const PanelImages::Table& table, QString& error) {
    // A negative id means the icon font file could not be registered. Its first reported family
    // becomes the icon family.
    const int id = QFontDatabase::addApplicationFont(table.iconFont);
    if (id < 0) {
        error = "cannot load the icon font " + table.iconFont +
                " (scripts/setup.sh installs fonts-material-design-icons-iconfont)";
        return false;
    }
    iconFamily_ = QFontDatabase::applicationFontFamilies(id).value(0);
    textFamily_ = table.textFont;
    labelFamilies_ = table.labelFonts;
    // The text family and every label family must resolve exactly, and the first failure stops
    // init.
    if (!installed(textFamily_, error)) return false;
    for (const QString& family : labelFamilies_) {
        if (!installed(family, error)) return false;
    }
    return true;
}

bool ImagePainter::paint(const PanelImages::Image& image, int language, QImage& out,
                         QString& error) const {
    QImage picture(image.size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // A plain image always uses index 0 for its label, font and file name, whatever language is
    // asked for.
    const int lang = image.perLanguage ? language : 0;
    for (const Layer& layer : image.layers) {
        // Fill is the default for every layer. A stroke width switches to an outline with round
        // caps and no fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer.color);
        // Half the pen width is inset so a stroked rectangle or ellipse stays inside its box.
        const qreal inset = layer.stroke / 2;  // keeps a frame inside its box
        if (layer.stroke > 0) {
            painter.setPen(QPen(layer.color, layer.stroke, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
        }
        const QRectF shape = layer.box.adjusted(inset, inset, -inset, -inset);
        bool ok = true;
        switch (layer.kind) {
            case Layer::Glyph:
                ok = drawGlyph(painter, layer, error);
                break;
            case Layer::Text:
                ok = drawText(painter, layer, layer.content, textFamily_, error);
                break;
            case Layer::Label:
                ok = drawText(painter, layer, image.labels[lang], labelFamilies_[lang], error);
                break;
            case Layer::Rect:
                painter.drawRoundedRect(shape, layer.radius, layer.radius);
                break;
            case Layer::Ellipse:
                painter.drawEllipse(shape);
                break;
            case Layer::Polygon:
                // Polygon and Line use the layer's points directly. The inset shape is used only
                // by rectangles and ellipses.
                painter.drawPolygon(layer.points);
                break;
            case Layer::Line:
                // A line layer reads its first two points.
                painter.drawLine(layer.points[0], layer.points[1]);
                break;
        }
        if (!ok) {
            // The file name for this language prefixes the message, so the failing output file is
            // named.
            error = image.files[lang] + ": " + error;
            return false;
        }
    }
    painter.end();
    out = picture;
    return true;
}

bool ImagePainter::drawGlyph(QPainter& painter, const Layer& layer, QString& error) const {
    // The em square of the icon font is the icon's design grid.
    const int em = static_cast<int>(qMin(layer.box.width(), layer.box.height()));
    const QFont font = exactFont(iconFamily_, em);

    QTextLayout shaped(layer.content, font);
    shaped.beginLayout();
    shaped.createLine();
    shaped.endLayout();
    int glyphs = 0;
    // A ligature name such as an icon word shapes to one glyph when the font knows it. Several
    // glyphs mean the letters were set individually.
    for (const QGlyphRun& run : shaped.glyphRuns()) glyphs += run.glyphIndexes().size();
    QPainterPath path;
    // An empty path means the single glyph has no outline, which is also refused.
    path.addText(0, 0, font, layer.content);
    if (glyphs != 1 || path.isEmpty()) {
        error = "the icon font has no glyph \"" + layer.content + "\"";
        return false;
    }

    const QFontMetricsF metrics(font);
    // With fit, the outline's own bounds are scaled to fill the box and centred on it, ignoring
    // the em square.
    if (layer.fit) {
        const QRectF drawn = path.boundingRect();
        const qreal scale =
            qMin(layer.box.width() / drawn.width(), layer.box.height() / drawn.height());
        QTransform t;
        t.translate(layer.box.center().x(), layer.box.center().y());
        t.scale(scale, scale);
        t.translate(-drawn.center().x(), -drawn.center().y());
        path = t.map(path);
    } else {
        const qreal emHeight = metrics.ascent() + metrics.descent();
        // Without fit, the em square is centred in the box and the baseline is placed at its top
        // plus the ascent.
        path.translate(layer.box.left() + (layer.box.width() - em) / 2,
                       layer.box.top() + (layer.box.height() - emHeight) / 2 + metrics.ascent());
    }
    // fillPath uses the layer colour regardless of the pen or brush set in paint.
    painter.fillPath(path, layer.color);
    return true;
}

bool ImagePainter::drawText(QPainter& painter, const Layer& layer, const QString& text,
                            const QString& family, QString& error) const {
    // Characters are checked once at the layer's largest size. A character the font lacks fails
    // before any layout.
    if (!drawable(exactFont(family, layer.px, layer.bold), text, error)) return false;
    // The largest size that fits; two lines count as two pixels smaller, so a
    // label shrinks a little before it breaks.
    constexpr int kBreakCost = 2;
    int bestScore = INT_MIN;
    QFont bestFont;
    QVector<PlacedLine> best;
    // Sizes run from px down to minPx inclusive, each trying the whole text and then each split.
    for (int px = layer.px; px >= layer.minPx; --px) {
        const QFont font = exactFont(family, px, layer.bold);
        const QFontMetricsF metrics(font);
        for (const QStringList& lines : lineChoices(text, metrics)) {
            // Example with px 16: two lines at 16 score 14, so a single line at 15 (score 15)
            // beats it, and a single line at 14 only ties and is skipped.
            const int score = px - (lines.size() - 1) * kBreakCost;
            QVector<PlacedLine> placed;
            // Candidates that cannot beat the current score are skipped before placement is
            // computed.
            if (score <= bestScore || !place(lines, metrics, layer, placed)) continue;
            bestScore = score;
            bestFont = font;
            best = placed;
        }
    }
    // An empty result means no size or split kept the ink inside the box.
    if (!best.isEmpty()) {
        painter.setFont(bestFont);
        painter.setPen(layer.color);
        for (const PlacedLine& line : best) painter.drawText(line.origin, line.text);
        return true;
    }
    error = QString("\"%1\" does not fit %2 x %3 even at %4 px")
                .arg(text)
                .arg(layer.box.width())
                .arg(layer.box.height())
                .arg(layer.minPx);
    return false;
}
