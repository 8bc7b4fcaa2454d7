/*
 * Reads the JSON table of panel images into a Table and checks every entry, reporting the first
 * problem as a message that names where it is. load reads the file and passes the bytes to parse.
 * parse checks the root keys and fonts, then calls parseImage for each entry of "images".
 * parseImage merges in the entry's optional style and calls parseLayer for each layer. Each
 * checker throws TableError through fail and only parse catches it, so the caller's table is
 * assigned only when the whole table passes.
 */
#include "tools/panel_images/panel_image_table.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace PanelImages {

// Both arrays are indexed by the same language number. Index 0 has no prefix, so image "x" gets
// the zh file "x" and the en file "en_x".
const std::array<const char*, kLanguages> kLanguageKeys = {"zh", "en", "ru", "vn"};
const std::array<const char*, kLanguages> kFilePrefixes = {"", "en_", "ru_", "vn_"};

QStringList Image::fileNames() const {
    QStringList names;
    // A plain image yields only files[0], for example "power.png"; a per-language image yields all
    // four names.
    for (int i = 0; i < (perLanguage ? kLanguages : 1); ++i) names << files[i] + ".png";
    return names;
}

namespace {

// Thrown inside the parser only; parse() turns it into its error text.
struct TableError {
    QString message;
};

// Throwing lets a check deep inside a layer stop the whole parse. The message reads "where: what",
// for example 'image "ok" box: box must be 4 numbers'.
[[noreturn]] void fail(const QString& where, const QString& what) {
    throw TableError{where + ": " + what};
}

// Any key outside the list is refused, so a misspelt key fails instead of being silently ignored.
void allowKeys(const QJsonObject& object, const QStringList& allowed, const QString& where) {
    for (const QString& key : object.keys()) {
        if (!allowed.contains(key)) fail(where, "unknown key \"" + key + "\"");
    }
}

QString requireString(const QJsonValue& value, const QString& where, const QString& what) {
    // A missing value, a non-text value and an empty text all fail alike.
    if (!value.isString() || value.toString().isEmpty()) fail(where, what + " must be a text");
    return value.toString();
}

QVector<qreal> numbers(const QJsonValue& value, int count, const QString& where,
                       const QString& what) {
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != count)
        fail(where, what + QString(" must be %1 numbers").arg(count));
    QVector<qreal> out;
    for (const QJsonValue& v : array) {
        if (!v.isDouble()) fail(where, what + " must hold numbers only");
        out << v.toDouble();
    }
    return out;
}

QRectF rectOf(const QJsonValue& value, const QString& where, const QString& what) {
    const QVector<qreal> n = numbers(value, 4, where, what);
    // Only width and height must be positive here. x and y are bounded later, when parseLayer
    // checks that the box lies inside the image.
    if (n[2] <= 0 || n[3] <= 0) fail(where, what + " needs a positive width and height");
    return QRectF(n[0], n[1], n[2], n[3]);
}

QSize sizeOf(const QJsonValue& value, const QString& where) {
    const QVector<qreal> n = numbers(value, 2, where, "size");
    const QSize size(static_cast<int>(n[0]), static_cast<int>(n[1]));
    // Casting to int and comparing back refuses fractions: [64.5, 32] truncates to width 64, which
    // differs from 64.5, so it fails.
    if (size.width() <= 0 || size.height() <= 0 || size.width() != n[0] || size.height() != n[1])
        fail(where, "size must be two positive whole numbers");
    return size;
}

int pixelSize(const QJsonValue& value, const QString& where, const QString& what) {
    // The same whole-number test for one value: 12 passes, while 12.5, 0 and negatives fail.
    if (!value.isDouble() || value.toInt() <= 0 || value.toInt() != value.toDouble())
        fail(where, what + " must be a positive whole number");
    return value.toInt();
}

// The order must match Layer::Kind, because parseLayer casts the index of the key it finds to
// Kind.
const QStringList kLayerKinds = {"glyph", "text", "label", "rect", "ellipse", "polygon", "line"};

// One layer; "@icon" and "@text" stand for the entry's "icon" and "text".
Layer parseLayer(const QJsonObject& object, const QJsonObject& entry, const QSize& size,
                 const QString& where) {
    allowKeys(object,
              kLayerKinds + QStringList{"box", "color", "radius", "stroke", "px", "min_px", "bold",
                                        "align", "fit"},
              where);
    QString kindKey;
    // Exactly one kind key is allowed. A second kind key or no kind key at all fails with the same
    // message.
    for (const QString& k : kLayerKinds) {
        if (object.contains(k)) {
            if (!kindKey.isEmpty()) fail(where, "a layer is one of " + kLayerKinds.join(", "));
            kindKey = k;
        }
    }
    if (kindKey.isEmpty()) fail(where, "a layer is one of " + kLayerKinds.join(", "));
    Layer layer;
    layer.kind = static_cast<Layer::Kind>(kLayerKinds.indexOf(kindKey));
    const QString at = where + " " + kindKey;
    // The full image rectangle is both the default box of Glyph and Text and the bound that every
    // layer must stay within.
    const QRectF whole(QPointF(0, 0), QSizeF(size));

    const QJsonValue value = object.value(kindKey);
    switch (layer.kind) {
        case Layer::Glyph:
        case Layer::Text: {
            layer.content = requireString(value, at, kindKey);
            // The text after '@' names a field of the image entry, so "@icon" takes the entry's
            // "icon". That field must be a non-empty text.
            if (layer.content.startsWith('@')) {
                const QString field = layer.content.mid(1);
                layer.content =
                    requireString(entry.value(field), at, "the entry's \"" + field + "\"");
            }
            layer.box = object.contains("box") ? rectOf(object.value("box"), at, "box") : whole;
            break;
        }
        case Layer::Label:
        case Layer::Rect:
        case Layer::Ellipse:
            layer.box = rectOf(value, at, kindKey);
            break;
        case Layer::Polygon: {
            const QJsonArray corners = value.toArray();
            // A non-array value turns into an empty array, so it fails here too.
            if (corners.size() < 3) fail(at, "a polygon needs three corners or more");
            for (const QJsonValue& c : corners) {
                const QVector<qreal> n = numbers(c, 2, at, "a corner");
                layer.points << QPointF(n[0], n[1]);
            }
            break;
        }
        case Layer::Line: {
            const QVector<qreal> n = numbers(value, 4, at, "line");
            layer.points << QPointF(n[0], n[1]) << QPointF(n[2], n[3]);
            break;
        }
    }

    // Every layer needs a colour. QColor must accept the text, for example "#ff0000" or a named
    // colour.
    layer.color = QColor(requireString(object.value("color"), at, "color"));
    if (!layer.color.isValid())
        fail(at, "color \"" + object.value("color").toString() + "\" is not a colour");
    // Both default to 0. A stroke of 0 means a filled shape, which is why a line is refused
    // without a positive stroke.
    layer.radius = object.value("radius").toDouble(0);
    layer.stroke = object.value("stroke").toDouble(0);
    if (layer.kind == Layer::Line && layer.stroke <= 0) fail(at, "a line needs a stroke width");
    layer.bold = object.value("bold").toBool(false);
    layer.fit = object.value("fit").toBool(false);
    // A missing align means centred, and any value other than the two names fails.
    const QString align = object.value("align").toString("center");
    if (align != "center" && align != "left") fail(at, "align is \"center\" or \"left\"");
    layer.alignLeft = align == "left";
    // px is required only for Text and Label. min_px defaults to px, which leaves no room to
    // shrink.
    if (layer.kind == Layer::Text || layer.kind == Layer::Label) {
        layer.px = pixelSize(object.value("px"), at, "px");
        layer.minPx =
            object.contains("min_px") ? pixelSize(object.value("min_px"), at, "min_px") : layer.px;
        if (layer.minPx > layer.px) fail(at, "min_px is larger than px");
    }

    // Point shapes check each point and the others check their box. In a 32x32 image the box
    // [0,0,32,32] passes, while [4,4,32,32] fails.
    bool inside = layer.points.isEmpty() ? whole.contains(layer.box) : true;
    for (const QPointF& p : layer.points) inside = inside && whole.contains(p);
    if (!inside) fail(at, "reaches outside the image");
    return layer;
}

Image parseImage(const QJsonObject& entry, const QJsonObject& styles) {
    // The name is read before the key check so that every later message can name the image.
    const QString name = requireString(entry.value("name"), "an image", "name");
    const QString where = "image \"" + name + "\"";
    allowKeys(
        entry,
        {"name", "style", "size", "icon", "text", "labels", "per_language", "files", "layers"},
        where);

    QJsonObject style;
    if (entry.contains("style")) {
        const QString styleName = requireString(entry.value("style"), where, "style");
        if (!styles.contains(styleName)) fail(where, "no style \"" + styleName + "\"");
        style = styles.value(styleName).toObject();
        allowKeys(style, {"size", "per_language", "layers"}, "style \"" + styleName + "\"");
    }

    Image image;
    image.name = name;
    // A size in the entry overrides the style's size. Having neither fails.
    const QJsonValue size = entry.contains("size") ? entry.value("size") : style.value("size");
    if (size.isUndefined()) fail(where, "has no size");
    image.size = sizeOf(size, where);

    // All four labels are required, and giving labels makes the image per-language.
    if (entry.contains("labels")) {
        const QJsonObject labels = entry.value("labels").toObject();
        allowKeys(labels, {"zh", "en", "ru", "vn"}, where + " labels");
        for (int i = 0; i < kLanguages; ++i)
            image.labels[i] = requireString(labels.value(kLanguageKeys[i]), where,
                                            QString("label \"%1\"").arg(kLanguageKeys[i]));
        image.perLanguage = true;
    }
    // An image is per-language if it has labels or if the entry or its style sets per_language.
    image.perLanguage = image.perLanguage || entry.value("per_language").toBool(false) ||
                        style.value("per_language").toBool(false);

    const QJsonObject files = entry.value("files").toObject();
    allowKeys(files, {"zh", "en", "ru", "vn"}, where + " files");
    // Explicit file names are only allowed on per-language images. Any language left out defaults
    // to its prefix plus the image name.
    if (!files.isEmpty() && !image.perLanguage) fail(where, "a plain image has one file name");
    for (int i = 0; i < kLanguages; ++i) {
        image.files[i] = files.contains(kLanguageKeys[i])
                             ? requireString(files.value(kLanguageKeys[i]), where, "file name")
                             : kFilePrefixes[i] + name;
    }

    // The style's layers come first and the entry's own layers are appended after them. An image
    // with no layers from either source fails.
    QJsonArray layers = style.value("layers").toArray();
    for (const QJsonValue& v : entry.value("layers").toArray()) layers.append(v);
    if (layers.isEmpty()) fail(where, "draws nothing");
    for (const QJsonValue& v : layers) {
        const Layer layer = parseLayer(v.toObject(), entry, image.size, where);
        // Checking labels[0] alone is enough, since providing labels requires all four to be
        // non-empty.
        if (layer.kind == Layer::Label && image.labels[0].isEmpty())
            fail(where, "draws a label but has no labels");
        image.layers << layer;
    }
    return image;
}

}  // namespace

bool parse(const QByteArray& json, Table& table, QString& error) {
    QJsonParseError jsonError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &jsonError);
    // Broken JSON and valid JSON whose top level is not an object are both refused here, with the
    // parser's message and offset.
    if (!doc.isObject()) {
        error = "the table is not a JSON object: " + jsonError.errorString() +
                QString(" at offset %1").arg(jsonError.offset);
        return false;
    }
    const QJsonObject root = doc.object();
    try {
        allowKeys(root, {"about", "icon_font", "label_fonts", "text_font", "styles", "images"},
                  "the table");
        // The result is built in a local copy, so the caller's table stays untouched when any
        // check fails.
        Table out;
        out.iconFont = requireString(root.value("icon_font"), "the table", "icon_font");
        out.textFont = requireString(root.value("text_font"), "the table", "text_font");
        const QJsonObject labelFonts = root.value("label_fonts").toObject();
        for (int i = 0; i < kLanguages; ++i)
            out.labelFonts[i] =
                requireString(labelFonts.value(kLanguageKeys[i]), "label_fonts", kLanguageKeys[i]);
        // A missing "styles" gives an empty object, so any entry that names a style then fails.
        const QJsonObject styles = root.value("styles").toObject();
        QSet<QString> names;
        QSet<QString> fileNames;
        for (const QJsonValue& v : root.value("images").toArray()) {
            const Image image = parseImage(v.toObject(), styles);
            // Image names and output file names must each be unique across the table. For example,
            // per-language image "a" writes en_a.png, which collides with a plain image named
            // "en_a".
            if (names.contains(image.name)) fail("image \"" + image.name + "\"", "listed twice");
            names.insert(image.name);
            for (const QString& file : image.fileNames()) {
                if (fileNames.contains(file))
                    fail("image \"" + image.name + "\"", "file " + file + " is made twice");
                fileNames.insert(file);
            }
            out.images << image;
        }
        // A missing or empty "images" array fails.
        if (out.images.isEmpty()) fail("the table", "lists no images");
        table = out;
        return true;
    } catch (const TableError& e) {
        error = e.message;
        return false;
    }
}

// Errors from opening the file and from parsing are both prefixed with the path, so the message
// locates the file as well as the entry.
bool load(const QString& path, Table& table, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": " + file.errorString();
        return false;
    }
    if (!parse(file.readAll(), table, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace PanelImages
