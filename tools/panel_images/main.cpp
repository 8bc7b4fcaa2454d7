// Draws the panel's resource images from their table at build time.
//
//   kel_panel_images [--table FILE] [--out DIR] [--sheet PNG [--scale N]]
//
// --out writes every file of the table as PNG into DIR together with
// DIR/panel_images.qrc (prefix "/png") for rcc; --sheet draws all of them on
// one page to look over. Runs without a display (Qt's offscreen platform).
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

#include "tools/panel_images/contact_sheet.h"
#include "tools/panel_images/image_painter.h"
#include "tools/panel_images/panel_image_table.h"

namespace {

// Every failure prints one prefixed line to stderr and exits with 1.
int failWith(const QString& message) {
    std::fprintf(stderr, "kel_panel_images: %s\n", qPrintable(message));
    return 1;
}

bool writePng(const QString& path, const QImage& image, QString& error) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any previous file intact.
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit()) return true;
    error = path + ": " + file.errorString();
    return false;
}

bool writeQrc(const QString& path, const QStringList& files, QString& error) {
    // The resource prefix "/png" sets the path under which the images are listed for rcc.
    QByteArray text = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/png\">\n";
    for (const QString& file : files) text += "    <file>" + file.toUtf8() + "</file>\n";
    text += "</qresource>\n</RCC>\n";
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit())
        return true;
    error = path + ": " + out.errorString();
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set only when the environment chooses none, so a caller can still
    // pick another platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // The table path defaults to a value fixed at build time, which --table overrides.
    QString tablePath = KEL_PANEL_IMAGE_TABLE;
    QString outDir, sheetPath;
    int scale = 2;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // An option given as the last argument has no value, so it falls through to the usage
        // message.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--table" && hasValue) {
            tablePath = args[++i];
        } else if (args[i] == "--out" && hasValue) {
            outDir = args[++i];
        } else if (args[i] == "--sheet" && hasValue) {
            sheetPath = args[++i];
        } else if (args[i] == "--scale" && hasValue) {
            bool ok = false;
            scale = args[++i].toInt(&ok);
            // A non-numeric scale or one outside 1 to 8 ends the run before anything is drawn.
            if (!ok || scale < 1 || scale > 8) return failWith("--scale takes 1 to 8");
        } else {
            return failWith(
                "usage: kel_panel_images [--table FILE] [--out DIR] "
                "[--sheet PNG [--scale N]]");
        }
    }
    if (outDir.isEmpty() && sheetPath.isEmpty())
        return failWith("nothing to do: give --out or --sheet");

    QString error;
    PanelImages::Table table;
    ImagePainter painter;
    // The table is loaded first because init reads its font names. A failure in either step
    // reports its message.
    if (!PanelImages::load(tablePath, table, error) || !painter.init(table, error))
        return failWith(error);
    // mkpath creates missing parent folders and succeeds when the folder already exists.
    if (!outDir.isEmpty() && !QDir().mkpath(outDir)) return failWith("cannot create " + outDir);

    QStringList files;
    QVector<QPair<QString, QImage>> drawn;
    for (const PanelImages::Image& image : table.images) {
        // fileNames gives one name per language drawn; each index is passed to paint as the
        // language.
        const QStringList names = image.fileNames();
        for (int language = 0; language < names.size(); ++language) {
            QImage picture;
            // The first image that cannot be drawn stops the run, and files written before it stay
            // on disk.
            if (!painter.paint(image, language, picture, error)) return failWith(error);
            if (!outDir.isEmpty() && !writePng(outDir + "/" + names[language], picture, error))
                return failWith(error);
            files << names[language];
            // Every picture is kept in memory for the contact sheet, even when only --out was
            // given.
            drawn.append({names[language], picture});
        }
    }
    // Written last: the resource compiler runs when this file is newer.
    if (!outDir.isEmpty() && !writeQrc(outDir + "/panel_images.qrc", files, error))
        return failWith(error);
    // The sheet is composed only when --sheet names a path.
    if (!sheetPath.isEmpty() && !writePng(sheetPath, contactSheet(drawn, scale), error))
        return failWith(error);
    return 0;
}
