// ThreadSanitizer builds only. QWaitCondition::wait unlocks and relocks its
// mutex inside libQt5Core, where the sanitizer does not see it: the waiting
// thread seemed to hold the mutex for the whole wait, and the next thread to
// take it looked like a second lock of a held mutex. These definitions take
// the place of the library's wait entry points in our executables and tell
// the sanitizer about the unlock and relock.
#include <sanitizer/tsan_interface.h>

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include "tsan/qt_library.h"

namespace {

using tsanqt::libraryFunction;
using WaitUntilFn = bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer);
using WaitMsFn = bool (*)(QWaitCondition*, QMutex*, unsigned long);

void releasedForWait(QMutex* m) {
    if (m->isRecursive()) {
        __tsan_release(m);
        return;
    }
    __tsan_mutex_pre_unlock(m, 0);
    __tsan_mutex_post_unlock(m, 0);
}

void retakenAfterWait(QMutex* m) {
    if (m->isRecursive()) {
        __tsan_acquire(m);
        return;
    }
    __tsan_mutex_pre_lock(m, 0);
    __tsan_mutex_post_lock(m, 0, 0);
}

}  // namespace

bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline) {
    static const auto real =
        libraryFunction<WaitUntilFn>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    releasedForWait(lockedMutex);
    const bool woken = real(this, lockedMutex, deadline);
    retakenAfterWait(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time) {
    static const auto real = libraryFunction<WaitMsFn>("_ZN14QWaitCondition4waitEP6QMutexm");
    releasedForWait(lockedMutex);
    const bool woken = real(this, lockedMutex, time);
    retakenAfterWait(lockedMutex);
    return woken;
}
