/*
 * Keeps the widgets of a page in order, each with its four sheets and an enabled flag, plus one
 * focused index. Every change of focus or of the enabled state goes through style, which writes
 * the matching sheet straight onto the widget. The index wraps around the ring, and clear resets
 * it to 0 without touching the sheets the widgets already carry.
 */
#include "ui/focus_ring.h"

#include <QWidget>

int FocusRing::add(QWidget* item, const Sheets& sheets) {
    items_.push_back({item, sheets, true});
    int i = items_.size() - 1;
    // The new item gets the focused sheet only if its index already equals index_, as the first
    // item added after clear (index 0) does.
    style(i, i == index_);
    return i;
}

void FocusRing::clear() {
    items_.clear();
    index_ = 0;
}

QWidget* FocusRing::current() const { return at(index_); }

QWidget* FocusRing::at(int i) const {
    return i >= 0 && i < items_.size() ? items_[i].widget : nullptr;
}

void FocusRing::setIndex(int i) {
    if (items_.isEmpty()) return;
    int n = items_.size();
    style(index_, false);
    // The double modulo keeps backward steps in range: with 5 items, previous from 0 gives ((-1 %
    // 5) + 5) % 5 = 4.
    index_ = ((i % n) + n) % n;
    style(index_, true);
}

void FocusRing::unfocus() { style(index_, false); }

void FocusRing::restyle() {
    for (int i = 0; i < items_.size(); ++i) style(i, i == index_);
}

void FocusRing::setEnabled(int i, bool enabled) {
    if (i < 0 || i >= items_.size()) return;
    items_[i].enabled = enabled;
    style(i, i == index_);
}

bool FocusRing::isEnabled(int i) const { return i >= 0 && i < items_.size() && items_[i].enabled; }

void FocusRing::style(int i, bool focused) {
    if (i < 0 || i >= items_.size() || !items_[i].widget) return;
    const Item& item = items_[i];
    const Sheets& s = item.sheets;
    // A disabled item keeps its normal and focused sheets when no disabled sheet was given.
    bool grey = !item.enabled && !s.disabled.isEmpty();
    item.widget->setStyleSheet(grey ? (focused ? s.disabledFocused : s.disabled)
                                    : (focused ? s.focused : s.normal));
}
