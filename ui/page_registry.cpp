/*
 * Keeps two tables indexed by page number: the widget open under each number, and the factory that
 * builds it. A number outside 0 to Count-1 is ignored on write and gives nullptr or false on read.
 */
#include "ui/page_registry.h"

#include <QPointer>
#include <QWidget>

#include "ui/page_ids.h"

namespace Pages {
namespace {
// All of this belongs to the GUI thread.
QPointer<QWidget> g_open[PageId::Count];
// Registering again under the same number replaces the earlier factory.
Factory g_factories[PageId::Count];
bool valid(int id) { return id >= 0 && id < PageId::Count; }
}  // namespace

void setOpen(int id, QWidget* page) {
    if (valid(id)) g_open[id] = page;
}

void closed(int id, QWidget* page) {
    if (valid(id) && g_open[id] == page) g_open[id] = nullptr;
}

// The QPointer turns null when its widget is destroyed, so a deleted page reads as not open even
// if closed() was never called.
QWidget* open(int id) { return valid(id) ? g_open[id].data() : nullptr; }

// Gives nullptr both when nothing is open and when the open widget is not a Refreshable.
Refreshable* refreshable(int id) { return dynamic_cast<Refreshable*>(open(id)); }

void redraw(int id) {
    if (Refreshable* page = refreshable(id)) page->language_changed();
}

void registerFactory(int id, Factory factory) {
    if (valid(id)) g_factories[id] = std::move(factory);
}

bool exists(int id) { return valid(id) && g_factories[id] != nullptr; }

// create does not record the page as open. A Page does that itself in its constructor.
QWidget* create(int id, QWidget* parent) { return exists(id) ? g_factories[id](parent) : nullptr; }

}  // namespace Pages
