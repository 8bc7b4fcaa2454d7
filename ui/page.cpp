/*
 * Implements the base page. The constructor records the dialog in the page registry under its
 * number, and the destructor removes it. addEntry keeps one action for each focus-ring entry; OK
 * runs it through activateFocused, and a button's click runs it too. A key release goes to
 * handleKey first, then moves the ring, activates, goes back or takes the Mode shortcut. showPage
 * builds pages from the registry and writes g_page_focus. openUserModePage closes the listed pages
 * before it shows the user-mode page.
 */
#include "ui/page.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

#include "core/global.h"
#include "core/kelrampara.h"
#include "ui/page_ids.h"
#include "ui/panel_keys.h"
#include "ui/ui_globals.h"

Page::Page(int id, const char* logName, QWidget* parent)
    : QDialog(parent), id_(id), logName_(logName) {
    // close() deletes the page, so Back and Mode both end in the destructor, which clears the
    // registry entry.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(320, 240);
    setStyleSheet("QDialog{background-color: rgb(16, 16, 28);}");
    // Over the panel, wherever the main window sits on a PC screen.
    if (g_mainwindow) move(g_mainwindow->geometry().topLeft());
    // A second page with the same number replaces this entry. Pages::closed later clears the entry
    // only while it still names this page.
    Pages::setOpen(id_, this);
}

Page::~Page() { Pages::closed(id_, this); }

void Page::syncUpdate(int) {
    if (KelRamPara::pInstance()->KelLanguageChanged()) language_changed();
}

bool Page::openChild(int childId) { return showPage(childId, this); }

bool showPage(int id, QWidget* parent) {
    QWidget* page = Pages::create(id, parent);
    if (!page) {
        debugPrint("\n page %d is not available\n", id);
        return false;
    }
    // Written before show, so the new page is the one a sync refreshes from now on.
    g_page_focus = static_cast<uint8_t>(id);
    // Every page but the user modes holds the keys until it closes.
    if (auto* dialog = qobject_cast<QDialog*>(page); dialog && id != PageId::CustomMode)
        dialog->setModal(true);
    page->show();
    return true;
}

void Page::slot_Button_back_clicked() {
    int parent = parentPageId();
    // The parent is redrawn and g_page_focus is moved to it before close, so refreshes go to the
    // page that stays on screen.
    redrawParent();
    g_page_focus = static_cast<uint8_t>(parent);
    close();
}

int Page::addEntry(QWidget* entry, const FocusRing::Sheets& sheets, Action action) {
    int index = ring_.add(entry, sheets);
    // actions_ grows together with the ring, so the returned index is always a valid slot for its
    // action.
    actions_.resize(ring_.size());
    actions_[index] = std::move(action);
    if (auto* button = qobject_cast<QAbstractButton*>(entry)) {
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            // The enabled check runs at click time, so disabling an entry later blocks touches as
            // well as OK.
            if (ring_.isEnabled(index) && actions_[index]) actions_[index]();
        });
    }
    return index;
}

bool Page::handleKey(int) { return false; }

void Page::keyPressEvent(QKeyEvent* event) {
    PanelKey::logPress(event->key(), logName_);
    // The press is accepted so it does not travel on to the page below. All work happens on
    // release.
    event->accept();
}

void Page::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // A held key repeats releases. They are ignored, so holding a key acts only once.
    if (event->isAutoRepeat()) return;
    int key = event->key();
    if (handleKey(key)) return;
    switch (key) {
        case PanelKey::Left:
            ring_.previous();
            break;
        case PanelKey::Right:
            ring_.next();
            break;
        case PanelKey::Ok:
            activateFocused();
            break;
        case PanelKey::Back:
            slot_Button_back_clicked();
            break;
        case PanelKey::Mode:
            modeShortcut();
            break;
        default:
            break;
    }
}

void Page::activateFocused() {
    int index = ring_.index();
    // Nothing runs unless the focused index has an action and that entry is enabled.
    if (index < actions_.size() && ring_.isEnabled(index) && actions_[index]) actions_[index]();
}

void Page::modeShortcut() {
    // This page is listed first, followed by any pages from modeAlsoCloses that are open. Pages
    // that are not open are skipped.
    QVector<QWidget*> closing{this};
    for (int id : modeAlsoCloses())
        if (QWidget* page = Pages::open(id)) closing.push_back(page);
    openUserModePage(closing);
}

bool openUserModePage(const QVector<QWidget*>& closing) {
    // Checked before anything closes, so when the user-mode page is not built the current pages
    // stay as they are.
    if (!Pages::exists(PageId::CustomMode)) {
        debugPrint("\n user-mode page is not available\n");
        return false;
    }
    for (QWidget* page : closing) page->close();
    g_mode_shortcut_key = 1;
    // There is no parent because the pages that opened it have just been closed.
    return showPage(PageId::CustomMode, nullptr);
}
