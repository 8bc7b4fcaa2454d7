#pragma once
#include <QObject>
#include <QWidget>

class QDialog;

// A circular progress indicator: the part of a ring between the start angle
// and the value, with the value as text in the middle. Long operations
// (smart mapping, receiving-card recovery) show one through g_qround_bar.
class QRoundProgressBar : public QWidget {
    Q_OBJECT
public:
    enum BarStyle { StyleDonut, StylePie, StyleLine };

    explicit QRoundProgressBar(QWidget* parent = nullptr, BarStyle style = StyleDonut);

    double minimum() const { return min_; }
    double maximum() const { return max_; }
    double value() const { return value_; }
    double startAngle() const { return startAngle_; }
    int decimals() const { return decimals_; }
    BarStyle barStyle() const { return style_; }

    // The smaller bound becomes the minimum; the value is clamped into the range.
    void setRange(double a, double b);
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setValue(double value);
    void setValue(int value) { setValue(static_cast<double>(value)); }
    void setStartAngle(double degrees);
    void setOutlinePenWidth(double width);
    void setDataPenWidth(double width);
    // Negative counts are ignored.
    void setDecimals(int count);
    void setBarStyle(BarStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBase(QPainter& p, const QRectF& rect);
    void drawValue(QPainter& p, const QRectF& rect);
    void drawText(QPainter& p, const QRectF& rect);
    double fraction() const;

    double min_ = 0;
    double max_ = 100;
    double value_ = 0;
    double startAngle_ = 90;
    double outlinePenWidth_ = 1;
    double dataPenWidth_ = 1;
    BarStyle style_;
    int decimals_ = 0;
};

// The process-wide progress ring (g_qround_bar) of the page that runs a long
// job. create_qround_bar shows a new one on `parent` at (120, 70), 100 x 100,
// value 0; del_qround_bar forgets it. The pointer is also cleared when the
// ring goes with its page.
void create_qround_bar(QDialog* parent);
void del_qround_bar();

// Where the jobs' progress signals end: a percentage above 99 closes the
// ring, any other shows it.
class QRoundBarSync : public QObject {
    Q_OBJECT
public:
    static QRoundBarSync* instance();

public slots:
    void para_sync(int percent);
};
