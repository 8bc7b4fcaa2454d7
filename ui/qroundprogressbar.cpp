/*
 * Draws a circular progress indicator and manages the one process-wide ring that long jobs report
 * to. Each setter clamps and stores its value and calls update() only when something changed.
 * paintEvent then draws the base, the value arc or wedge, and the centred percentage, in that
 * order. create_qround_bar replaces any existing ring and publishes the new one in g_qround_bar.
 * QRoundBarSync::para_sync feeds percentages to that ring and closes it at 100 or more, clearing
 * the global first.
 */
#include "ui/qroundprogressbar.h"

#include <QDialog>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/ui_globals.h"

namespace {
// drawText also uses the base colour to fill the donut hole, so the hole matches the disc.
const QColor kBaseColor(33, 36, 53);
const QColor kDataColor(71, 119, 255);
const QColor kOutlineColor(255, 171, 84);
const QColor kTextColor(255, 255, 255);
constexpr double kDonutInner = 0.72;  // hole of the donut, as a share of the diameter
}  // namespace

QRoundProgressBar::QRoundProgressBar(QWidget* parent, BarStyle style)
    : QWidget(parent), style_(style) {}

// Bounds may come in either order, so setRange(100, 0) gives min 0 and max 100. The value is
// clamped into the new range before the no-change test, so a moved value still repaints: value 80
// with setRange(0, 50) becomes 50.
void QRoundProgressBar::setRange(double a, double b) {
    double lo = std::min(a, b);
    double hi = std::max(a, b);
    double clamped = std::clamp(value_, lo, hi);
    if (lo == min_ && hi == max_ && clamped == value_) return;
    min_ = lo;
    max_ = hi;
    value_ = clamped;
    update();
}

// This goes through setRange, so a minimum above the maximum swaps the bounds. With max 100,
// setMinimum(150) gives the range 100..150 and clamps the value to 100.
void QRoundProgressBar::setMinimum(double minimum) { setRange(minimum, max_); }

void QRoundProgressBar::setMaximum(double maximum) { setRange(min_, maximum); }

// The second test catches input that clamps to the current value. With max 100 and value 100,
// setValue(130) causes no repaint.
void QRoundProgressBar::setValue(double value) {
    if (value == value_) return;
    double clamped = std::clamp(value, min_, max_);
    if (clamped == value_) return;
    value_ = clamped;
    update();
}

void QRoundProgressBar::setStartAngle(double degrees) {
    if (degrees == startAngle_) return;
    startAngle_ = degrees;
    update();
}

void QRoundProgressBar::setOutlinePenWidth(double width) {
    if (width == outlinePenWidth_) return;
    outlinePenWidth_ = width;
    update();
}

void QRoundProgressBar::setDataPenWidth(double width) {
    if (width == dataPenWidth_) return;
    dataPenWidth_ = width;
    update();
}

void QRoundProgressBar::setDecimals(int count) {
    if (count < 0 || count == decimals_) return;
    decimals_ = count;
    update();
}

void QRoundProgressBar::setBarStyle(BarStyle style) {
    if (style == style_) return;
    style_ = style;
    update();
}

// This is the filled share of the range, from 0 to 1. Range 0..100 with value 25 gives 0.25, and
// min equal to max gives 0.
double QRoundProgressBar::fraction() const {
    return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0;
}

// Paints in a square of the smaller side, inset by half the wider pen plus one pixel. With both
// pens at 1, the margin is 1.5, so a 100 x 100 widget paints in a 97 x 97 square. drawText must
// run last, because it paints the donut hole over the wedge.
void QRoundProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double side = std::min(width(), height());
    double margin = std::max(outlinePenWidth_, dataPenWidth_) / 2 + 1;
    QRectF rect(margin, margin, side - 2 * margin, side - 2 * margin);
    drawBase(p, rect);
    drawValue(p, rect);
    drawText(p, rect);
}

void QRoundProgressBar::drawBase(QPainter& p, const QRectF& rect) {
    p.setPen(QPen(kOutlineColor, outlinePenWidth_));
    p.setBrush(style_ == StyleLine ? Qt::NoBrush : QBrush(kBaseColor));
    p.drawEllipse(rect);
}

void QRoundProgressBar::drawValue(QPainter& p, const QRectF& rect) {
    // A full range gives a span of 360, and an empty fraction draws nothing.
    double span = fraction() * 360.0;
    if (span <= 0) return;
    // Clockwise from the start angle (Qt counts degrees anticlockwise).
    if (style_ == StyleLine) {
        double inset = dataPenWidth_ / 2;
        p.setPen(QPen(kDataColor, dataPenWidth_, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // Qt arcs take sixteenths of a degree, so a start of 90 with a span of 90 becomes 1440 and
        // -1440.
        p.drawArc(rect.adjusted(inset, inset, -inset, -inset), int(startAngle_ * 16),
                  int(-span * 16));
        return;
    }
    // Pie and donut styles draw a filled wedge from the centre. For the donut, the hole painted
    // later turns the wedge into a ring segment.
    QPainterPath path;
    path.moveTo(rect.center());
    path.arcTo(rect, startAngle_, -span);
    path.closeSubpath();
    p.setPen(QPen(kDataColor, dataPenWidth_));
    p.setBrush(kDataColor);
    p.drawPath(path);
}

void QRoundProgressBar::drawText(QPainter& p, const QRectF& rect) {
    if (style_ == StyleDonut) {
        // The hole's diameter is 72% of the square, so 97 px gives about 69.8 px, sharing the
        // centre.
        double inner = rect.width() * kDonutInner;
        QRectF hole(0, 0, inner, inner);
        hole.moveCenter(rect.center());
        p.setPen(Qt::NoPen);
        p.setBrush(kBaseColor);
        p.drawEllipse(hole);
    }
    QFont font = p.font();
    // The font is a fifth of the square's height and at least 8 px, so 97 px gives 19.
    font.setPixelSize(std::max(8, int(rect.height() / 5)));
    p.setFont(font);
    p.setPen(kTextColor);
    // The value is printed with decimals_ places and a percent sign, whatever the range. With 0
    // decimals, 42.6 shows as "43%".
    p.drawText(rect, Qt::AlignCenter, QString("%1%").arg(value_, 0, 'f', decimals_));
}

void create_qround_bar(QDialog* parent) {
    // One ring at a time: a second job start replaces the first ring.
    if (QRoundProgressBar* old = g_qround_bar) {
        // The global is cleared before close(), so para_sync cannot reach the outgoing ring.
        g_qround_bar = nullptr;
        old->close();
    }
    auto* bar = new QRoundProgressBar(parent, QRoundProgressBar::StyleDonut);
    // Closing deletes the widget, so whoever closes it drops g_qround_bar first.
    bar->setAttribute(Qt::WA_DeleteOnClose);
    bar->setGeometry(120, 70, 100, 100);
    bar->setValue(0);
    // A page closed while its job runs takes the ring with it; a later
    // progress report must not reach the deleted ring.
    QObject::connect(bar, &QObject::destroyed, [bar] {
        // The handler clears the global only if it still names this ring, so a newer ring stays
        // published.
        if (g_qround_bar == bar) g_qround_bar = nullptr;
    });
    g_qround_bar = bar;
    bar->show();
}

// This only forgets the pointer, and the widget lives on until its parent goes.
void del_qround_bar() { g_qround_bar = nullptr; }

QRoundBarSync* QRoundBarSync::instance() {
    static QRoundBarSync sync;
    return &sync;
}

void QRoundBarSync::para_sync(int percent) {
    if (!g_qround_bar) return;
    // A value of 100, which the pages send when a start fails, ends the ring the same way
    // create_qround_bar does.
    if (percent > 99) {
        QRoundProgressBar* bar = g_qround_bar;
        g_qround_bar = nullptr;
        bar->close();
        return;
    }
    g_qround_bar->setValue(percent);
}
