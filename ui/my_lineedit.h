#pragma once
#include <QLineEdit>

// A value field that asks for the number pad when touched: a press emits
// send_show with the current text, then acts as a normal press.
class My_lineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit My_lineEdit(QWidget* parent = nullptr);

signals:
    void send_show(QString text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
