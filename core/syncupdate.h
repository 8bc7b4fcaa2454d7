#pragma once
#include <QObject>
#include <functional>

// Runs in the GUI thread on every parameter change signalled by a worker
// thread: refreshes the page on screen, stores a requested user mode and
// writes the parameter image to flash when it changed.
class SyncUpdate : public QObject {
    Q_OBJECT
public:
    static SyncUpdate* pInstance();
    static SyncUpdate* p_SyncUpdate;

    // Pages register how they are refreshed: called with (page, code).
    using PageRefresher = std::function<void(int page, int code)>;
    void setPageRefresher(PageRefresher refresher) { refresher_ = std::move(refresher); }

public slots:
    void para_sync(int code);

private:
    void refreshPage(int code);
    void storeRequestedMode();
    void reconcileModes();
    PageRefresher refresher_;
};
