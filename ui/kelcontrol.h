#pragma once
#include <QRect>
#include <QWidget>

class QComboBox;
class QLabel;

// A selector: a combo box between a "<" and a ">" label. Orange while the
// user browses its entries, blue while a choice made with it is being acted
// on. The panel keys move it; it never takes the keyboard focus itself.
class kelcontrol : public QWidget {
    Q_OBJECT
public:
    // `box`, `left`, `right`: the combo box and the two arrows inside this
    // widget, whose own geometry the caller sets.
    kelcontrol(const QRect& box, const QRect& left, const QRect& right, QWidget* parent);

    QComboBox* box() const { return box_; }
    void set_box_default();
    void set_box_modify();
    void set_boxindexsel(int index);
    int index() const;
    bool modifying() const { return modifying_; }

private:
    QComboBox* box_;
    QLabel* left_;
    QLabel* right_;
    bool modifying_ = false;
};
