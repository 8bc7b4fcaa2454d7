#pragma once
#include <QImage>
#include <QPair>
#include <QString>
#include <QVector>

// All pictures on one page for a person to look over: each enlarged
// `scale` times (whole pixels, so nothing is smoothed away) on the panel's
// button colour, its file name below, rows on the panel's background.
QImage contactSheet(const QVector<QPair<QString, QImage>>& pictures, int scale);
