/*
 * Field that emits send_show with its text on every press, then presses normally.
 */
#include "ui/my_lineedit.h"

My_lineEdit::My_lineEdit(QWidget* parent) : QLineEdit(parent) {}

void My_lineEdit::mousePressEvent(QMouseEvent* event) {
    emit send_show(text());
    QLineEdit::mousePressEvent(event);
}
