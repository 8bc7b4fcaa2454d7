#pragma once
#include <QLabel>
#include <QRect>

// A text label of a page, placed, styled and aligned. Touches pass through
// it to what lies below: a label never acts on one.
inline QLabel* textLabel(QWidget* parent, const QRect& r, const char* sheet,
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* l = new QLabel(parent);
    l->setGeometry(r);
    l->setStyleSheet(sheet);
    l->setAlignment(align);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
