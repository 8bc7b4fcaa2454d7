#include "core/timed_duties.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/utils.h"

namespace {

// The timers and the duties, owned by the GUI thread.
struct Duties {
    QObject context;
    QTimer pages;  // the update page and the notice, one tick apart while shown
    QTimer reboot;
    QTimer ageing;
    QTimer transfer;
    std::function<void()> updatePage, tipTimeout, ageingSample;
    std::function<uint32_t()> transferWatch;

    Duties() {
        pages.setTimerType(Qt::PreciseTimer);
        pages.setInterval(TickClock::kTickMs);
        reboot.setSingleShot(true);
        ageing.setSingleShot(true);
        transfer.setSingleShot(true);
        QObject::connect(&pages, &QTimer::timeout, &context, [this] { pageStep(); });
        QObject::connect(&reboot, &QTimer::timeout, &context, [] { TimedDuties::runDue(); });
        QObject::connect(&ageing, &QTimer::timeout, &context, [] { TimedDuties::runDue(); });
        QObject::connect(&transfer, &QTimer::timeout, &context, [] { TimedDuties::runDue(); });
    }
    void pageStep() {
        if (g_update_flag && updatePage) updatePage();
        if (g_tip_flag && tipTimeout) tipTimeout();
        if (!g_update_flag && !g_tip_flag) pages.stop();
    }
};

// Hooks set before start() wait here.
std::mutex hookMutex;
std::function<void()> pendingUpdatePage, pendingTipTimeout, pendingAgeing;
std::function<uint32_t()> pendingTransferWatch;
std::atomic<Duties*> duties{nullptr};

// Ticks until `interval` has passed since `since`; 0 when it has.
uint32_t ticksLeft(uint32_t since, uint32_t interval) {
    uint32_t passed = Utils::getTimeSpace(since);
    return passed >= interval ? 0 : interval - passed;
}

int msFor(uint32_t ticks) { return static_cast<int>(ticks * TickClock::kTickMs); }

// Runs runDue in the GUI thread; before start() there is nothing to arm yet
// (start() looks at the flags itself).
void post() {
    Duties* d = duties.load();
    if (d)
        QMetaObject::invokeMethod(
            &d->context, [] { TimedDuties::runDue(); }, Qt::QueuedConnection);
}

template <typename Member, typename Hook>
void setHook(Member member, Hook& pending, Hook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    Duties* d = duties.load();
    if (d)
        d->*member = std::move(hook);
    else
        pending = std::move(hook);
}

}  // namespace

void TimedDuties::setUpdatePage(std::function<void()> step) {
    setHook(&Duties::updatePage, pendingUpdatePage, std::move(step));
}

void TimedDuties::setTipTimeout(std::function<void()> step) {
    setHook(&Duties::tipTimeout, pendingTipTimeout, std::move(step));
}

void TimedDuties::setAgeing(std::function<void()> sample) {
    setHook(&Duties::ageingSample, pendingAgeing, std::move(sample));
}

void TimedDuties::setTransferWatch(std::function<uint32_t()> watch) {
    setHook(&Duties::transferWatch, pendingTransferWatch, std::move(watch));
}

void TimedDuties::start() {
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        if (duties.load()) return;
        auto* d = new Duties();  // lives as long as the process
        d->updatePage = std::move(pendingUpdatePage);
        d->tipTimeout = std::move(pendingTipTimeout);
        d->ageingSample = std::move(pendingAgeing);
        d->transferWatch = std::move(pendingTransferWatch);
        duties.store(d);
    }
    runDue();
}

void TimedDuties::armUpdatePage() { post(); }

void TimedDuties::armTip() { post(); }

void TimedDuties::armTransferWatch() { post(); }

void TimedDuties::requestReboot() {
    // The time first: the duty must never see the flag with an old time.
    G_reboot_tickTicks = G_timeTicks.load();
    g_app_reset_flag = 1;
    post();
}

void TimedDuties::runDue() {
    Duties* d = duties.load();
    if (!d) return;
    if (QThread::currentThread() != d->context.thread()) {
        post();
        return;
    }
    if (g_update_flag || g_tip_flag) {
        if (!d->pages.isActive()) d->pages.start();
    } else {
        d->pages.stop();
    }

    if (g_app_reset_flag) {
        uint32_t left = ticksLeft(G_reboot_tickTicks, kRebootDelayTicks);
        if (left == 0) {
            // Issued once: where the board does not go down (simulated), the
            // request must not repeat.
            g_app_reset_flag = 0;
            d->reboot.stop();
            writeLogMsg(3, "reboot");
            Utils::system_mutex("reboot");
        } else {
            d->reboot.start(msFor(left));
        }
    }

    uint32_t left = ticksLeft(G_factoryage_ticks, kAgeingIntervalTicks);
    if (left == 0) {
        G_factoryage_ticks = G_timeTicks.load();
        if (d->ageingSample) d->ageingSample();
        left = kAgeingIntervalTicks;
    }
    d->ageing.start(msFor(left));

    const uint32_t transferLeft = d->transferWatch ? d->transferWatch() : 0;
    if (transferLeft)
        d->transfer.start(msFor(transferLeft));
    else
        d->transfer.stop();
}
