#pragma once
#include <QDialog>
#include <QVector>
#include <functional>

#include "ui/focus_ring.h"
#include "ui/page_registry.h"

// What every settings page shares: a 320 x 240 dialog with a focus ring over
// its entries, the panel keys (Left/Right move, OK activates the focused
// entry, Back leaves, Mode jumps to the user modes), its number in
// g_page_focus and the refresh a parameter sync asks for.
class Page : public QDialog, public Pages::Refreshable {
    Q_OBJECT
public:
    Page(int id, const char* logName, QWidget* parent);
    ~Page() override;

    int pageId() const { return id_; }
    int focusIndex() const { return ring_.index(); }
    QWidget* focusedEntry() const { return ring_.current(); }

    // Default refresh: follow a language change.
    void syncUpdate(int code) override;
    void language_changed() override = 0;

    // Opens a page above this one (modal, not blocking the caller); false
    // when that page is not built.
    bool openChild(int childId);

public slots:
    void slot_Button_back_clicked();

protected:
    using Action = std::function<void()>;
    // Adds an entry to the focus ring; OK on it (or a touch, for a button)
    // runs `action` while the entry is enabled.
    int addEntry(QWidget* entry, const FocusRing::Sheets& sheets, Action action);
    void setEntryEnabled(int index, bool enabled) { ring_.setEnabled(index, enabled); }

    // The page number Back writes to g_page_focus, and the redraw of the
    // page below that Back asks for (none by default).
    virtual int parentPageId() const = 0;
    virtual void redrawParent() {}
    // The open menu pages Mode closes together with this one.
    virtual QVector<int> modeAlsoCloses() const { return {}; }
    // A page with sub-states takes a key first; true when it used it.
    virtual bool handleKey(int key);

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    void activateFocused();
    void modeShortcut();

    FocusRing ring_;

private:
    QVector<Action> actions_;
    int id_;
    const char* logName_;
};

// Opens page `id` above `parent` and makes it the page on screen; false
// when that page is not built.
bool showPage(int id, QWidget* parent);

// The user-mode page reached by Mode from any page; true when it opened.
// `closing` lists pages (widgets) to close first.
bool openUserModePage(const QVector<QWidget*>& closing);
