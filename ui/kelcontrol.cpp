/*
 * Builds a selector from a combo box that never takes focus and two centred arrow labels. It
 * switches all three between two border styles: orange while browsing and blue while modifying,
 * with modifying_ recording which style is on. The constructor finishes in the browsing style.
 */
#include "ui/kelcontrol.h"

#include <QComboBox>
#include <QLabel>

namespace {
const char* const kBoxBrowsing =
    "QComboBox{color:rgb(255,255,255);background-color:rgb(0, 0, 0);\nborder:1px solid "
    "rgb(255,171,84);\n}\n"
    "QComboBox:drop-down{\nborder-style:none\n}";
const char* const kArrowBrowsing =
    "color: rgb(255, 255, 255);border:1px solid rgb(255,171,84);background-color:rgb(0, 0, 0)";
const char* const kBoxModifying =
    "QComboBox{color:rgb(255,255,255);background-color:rgb(0, 0, 0);\nborder:1px solid "
    "rgb(71,119,255);\n}\n"
    "QComboBox:drop-down{\nborder-style:none\n}";
const char* const kArrowModifying =
    "color: rgb(255, 255, 255);border:1px solid rgb(71,119,255);background-color:rgb(0, 0, 0)";

QLabel* arrow(const QString& text, const QRect& r, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(parent->font());  // a styled child does not take it from its parent
    l->setGeometry(r);
    l->setAlignment(Qt::AlignCenter);
    return l;
}
}  // namespace

kelcontrol::kelcontrol(const QRect& box, const QRect& left, const QRect& right, QWidget* parent)
    : QWidget(parent) {
    // The 9-point font is set on the widget before the labels are made, so arrow() can copy it to
    // each of them.
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
    box_ = new QComboBox(this);
    box_->setObjectName("kelcontrol");
    box_->setFont(f);
    box_->setGeometry(box);
    box_->setFocusPolicy(Qt::NoFocus);
    left_ = arrow("<", left, this);
    right_ = arrow(">", right, this);
    set_box_default();
}

void kelcontrol::set_box_default() {
    modifying_ = false;
    box_->setStyleSheet(kBoxBrowsing);
    left_->setStyleSheet(kArrowBrowsing);
    right_->setStyleSheet(kArrowBrowsing);
}

void kelcontrol::set_box_modify() {
    modifying_ = true;
    box_->setStyleSheet(kBoxModifying);
    left_->setStyleSheet(kArrowModifying);
    right_->setStyleSheet(kArrowModifying);
}

// An index outside the entries, such as -1 or any index in an empty box, leaves the current
// selection as it is.
void kelcontrol::set_boxindexsel(int index) {
    if (index >= 0 && index < box_->count()) box_->setCurrentIndex(index);
}

int kelcontrol::index() const { return box_->currentIndex(); }
