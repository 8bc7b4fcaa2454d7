// ThreadSanitizer builds only. Qt's QMutex is implemented in libQt5Core,
// which is not built with ThreadSanitizer: a lock that had to wait, and the
// unlock that woke it, happen inside the library where the sanitizer cannot
// see them, so every access guarded by a contended QMutex looked like a race.
// These definitions take the place of the library's QMutex entry points in
// our executables, call the library's own code and tell the sanitizer what it
// did, so our QMutex locks count as locks (lock-order checks included).
#include <sanitizer/tsan_interface.h>

#include <QMutex>

#include "tsan/qt_library.h"

namespace {

using tsanqt::libraryFunction;

using LockFn = void (*)(QMutex*);
using TryLockFn = bool (*)(QMutex*, int);
using UnlockFn = void (*)(QMutex*);
using DestroyFn = void (*)(QMutex*);

// A recursive QMutex is told to the sanitizer as plain hand-overs; its mutex
// model would count every nested lock as a double lock.
bool recursive(const QMutex* m) { return m->isRecursive(); }

}  // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT {
    static const auto real = libraryFunction<LockFn>("_ZN6QMutex4lockEv");
    if (recursive(this)) {
        real(this);
        __tsan_acquire(this);
        return;
    }
    __tsan_mutex_pre_lock(this, 0);
    real(this);
    __tsan_mutex_post_lock(this, 0, 0);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT {
    static const auto real = libraryFunction<TryLockFn>("_ZN6QMutex7tryLockEi");
    if (recursive(this)) {
        bool locked = real(this, timeout);
        if (locked) __tsan_acquire(this);
        return locked;
    }
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
    bool locked = real(this, timeout);
    __tsan_mutex_post_lock(this, locked ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed, 0);
    return locked;
}

void QMutex::unlock() noexcept {
    static const auto real = libraryFunction<UnlockFn>("_ZN6QMutex6unlockEv");
    if (recursive(this)) {
        __tsan_release(this);
        real(this);
        return;
    }
    __tsan_mutex_pre_unlock(this, 0);
    real(this);
    __tsan_mutex_post_unlock(this, 0);
}

QMutex::~QMutex() {
    static const auto real = libraryFunction<DestroyFn>("_ZN6QMutexD2Ev");
    if (!recursive(this)) __tsan_mutex_destroy(this, 0);
    real(this);
}
