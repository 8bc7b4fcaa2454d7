#pragma once
#include <QImage>
#include <QString>

#include "tools/panel_images/panel_image_table.h"

class QPainter;

// Draws the table's images. It refuses, with a message, what would not read
// on the panel: a glyph name the icon font has no ligature for, a character a
// label font cannot draw (a box on the screen), a text that does not fit its
// box even at its smallest size, or a font that is not installed.
class ImagePainter {
public:
    // Loads the icon font and checks the text fonts (needs a QGuiApplication).
    bool init(const PanelImages::Table& table, QString& error);
    // `language` (0-3) picks the label; it is ignored by a plain image.
    bool paint(const PanelImages::Image& image, int language, QImage& out, QString& error) const;

private:
    bool drawGlyph(QPainter& painter, const PanelImages::Layer& layer, QString& error) const;
    bool drawText(QPainter& painter, const PanelImages::Layer& layer, const QString& text,
                  const QString& family, QString& error) const;

    QString iconFamily_;
    QString textFamily_;
    std::array<QString, PanelImages::kLanguages> labelFamilies_;
};
