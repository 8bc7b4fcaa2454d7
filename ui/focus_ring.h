#pragma once
#include <QString>
#include <QVector>

class QWidget;

// The ordered focusable items of a page and the one that has the orange
// frame. Left and Right walk the ring; each item keeps its own normal and
// focused sheets (and grey ones while it is disabled).
class FocusRing {
public:
    struct Sheets {
        QString normal;
        QString focused;
        QString disabled;  // empty: the item is never disabled
        QString disabledFocused;
    };

    int add(QWidget* item, const Sheets& sheets);
    void clear();

    int size() const { return items_.size(); }
    int index() const { return index_; }
    QWidget* current() const;
    QWidget* at(int i) const;

    // Focus item i (wrapped into the ring) and restyle old and new.
    void setIndex(int i);
    void next() { setIndex(index_ + 1); }
    void previous() { setIndex(index_ - 1); }
    // Remove the frame from the focused item (a pop-up took the focus).
    void unfocus();
    // Put the sheets back on every item.
    void restyle();

    void setEnabled(int i, bool enabled);
    bool isEnabled(int i) const;

private:
    void style(int i, bool focused);
    struct Item {
        QWidget* widget;
        Sheets sheets;
        bool enabled;
    };
    QVector<Item> items_;
    int index_ = 0;
};
