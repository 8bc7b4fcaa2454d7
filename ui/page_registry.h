#pragma once
#include <functional>

class QWidget;

// Which page is open under each page number, and how a page that exists is
// created. Pages of later features register their factory; a menu entry
// whose page is not there yet stays on screen and opens nothing.
namespace Pages {

// What a parameter sync calls on the page that is on screen.
class Refreshable {
public:
    virtual ~Refreshable() = default;
    virtual void syncUpdate(int code) = 0;
    // Sets every text and language-dependent image again.
    virtual void language_changed() = 0;
};

void setOpen(int id, QWidget* page);  // nullptr when it closes
// Clears the entry only while it still names `page`.
void closed(int id, QWidget* page);
QWidget* open(int id);
Refreshable* refreshable(int id);
// Lets the open page `id` (if any) set its texts again.
void redraw(int id);

using Factory = std::function<QWidget*(QWidget* parent)>;
void registerFactory(int id, Factory factory);
bool exists(int id);
// A new page, or nullptr when that page is not built.
QWidget* create(int id, QWidget* parent);

}  // namespace Pages
