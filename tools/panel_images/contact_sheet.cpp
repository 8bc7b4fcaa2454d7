/*
 * Builds one RGB page that holds every picture, each enlarged by a whole-number factor and
 * captioned with its name. This takes two passes. The first flows cells left to right into rows no
 * wider than a fixed sheet width, only to learn positions and the total height. The second paints
 * each cell's background, the picture and the caption at the positions found.
 */
#include "tools/panel_images/contact_sheet.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {
const QColor kPanelBackground(16, 16, 28);
const QColor kButton(33, 36, 53);
constexpr int kSheetWidth = 1400;
constexpr int kGap = 12;
constexpr int kCaption = 14;
}  // namespace

QImage contactSheet(const QVector<QPair<QString, QImage>>& pictures, int scale) {
    QFont captionFont("DejaVu Sans");
    captionFont.setPixelSize(10);
    const QFontMetrics captionMetrics(captionFont);

    // Lay the cells out in rows first to know the sheet's height.
    struct Cell {
        QRect frame;
        int index;
    };
    QVector<Cell> cells;
    int x = kGap, y = kGap, rowHeight = 0;
    for (int i = 0; i < pictures.size(); ++i) {
        // Cell width is the larger of the scaled picture and its caption, so a long name widens
        // the cell beyond its picture.
        const QSize size = pictures[i].second.size() * scale;
        const int width = qMax(size.width(), captionMetrics.horizontalAdvance(pictures[i].first));
        // A row wraps when the cell would cross the right margin. The x > kGap test keeps a cell
        // wider than the sheet alone on its row instead of looping, though it is then clipped.
        // Example: at scale 2, three 500-pixel pictures give cell widths of 1000, so each gets its
        // own row.
        if (x + width > kSheetWidth - kGap && x > kGap) {
            x = kGap;
            // Each row advances by its tallest picture plus the caption strip and a gap.
            y += rowHeight + kCaption + kGap;
            rowHeight = 0;
        }
        cells.append({QRect(QPoint(x, y), QSize(width, size.height())), i});
        x += width + kGap;
        rowHeight = qMax(rowHeight, size.height());
    }
    // The height is the last row's top plus its height, caption and bottom gap, so the final row
    // needs no extra pass.
    QImage sheet(kSheetWidth, y + rowHeight + kCaption + kGap, QImage::Format_RGB32);
    sheet.fill(kPanelBackground);

    QPainter painter(&sheet);
    painter.setFont(captionFont);
    for (const Cell& cell : cells) {
        const QImage& picture = pictures[cell.index].second;
        // The painted area uses the picture's scaled size, not the cell width, so a cell widened
        // by its caption leaves background to the picture's right.
        const QRect area(cell.frame.topLeft(), picture.size() * scale);
        painter.fillRect(area, kButton);
        painter.drawImage(
            area, picture.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        painter.setPen(Qt::white);
        painter.drawText(
            QRect(cell.frame.left(), cell.frame.bottom() + 2, cell.frame.width(), kCaption),
            Qt::AlignLeft | Qt::AlignTop, pictures[cell.index].first);
    }
    return sheet;
}
