/*
 * Holds the one pending scaler request as an int under a recursive mutex, with a condition
 * variable on the monotonic clock. Writers call raise or set, which wake every waiter when the
 * result is nonzero; the manager thread calls waitAndTake or take, which read and clear the
 * request in one locked step.
 */
#include "core/scaler_request.h"

#include <pthread.h>

#include <ctime>

namespace {
// Recursive: a holder of the lock (locked()) may raise the request inside.
pthread_mutex_t requestMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
pthread_cond_t requestRaised;
pthread_once_t condOnce = PTHREAD_ONCE_INIT;
int request = 0;

// Created lazily through pthread_once because the static initializer cannot choose
// CLOCK_MONOTONIC; on that clock a change of wall time cannot stretch or cut a wait.
void initCond() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&requestRaised, &attr);
    pthread_condattr_destroy(&attr);
}

void wake() {
    pthread_once(&condOnce, initCond);
    pthread_cond_broadcast(&requestRaised);
}
}  // namespace

void ScalerRequest::lock() { pthread_mutex_lock(&requestMutex); }
void ScalerRequest::unlock() { pthread_mutex_unlock(&requestMutex); }

void ScalerRequest::raise(int value) {
    lock();
    if (value > request) request = value;
    if (request) wake();
    unlock();
}

void ScalerRequest::set(int value) {
    lock();
    request = value;
    if (request) wake();
    unlock();
}

int ScalerRequest::peek() {
    lock();
    int v = request;
    unlock();
    return v;
}

int ScalerRequest::take() {
    lock();
    int v = request;
    request = 0;
    unlock();
    return v;
}

int ScalerRequest::waitAndTake(int timeoutMs) {
    pthread_once(&condOnce, initCond);
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    // Absolute deadline, normalised: 1500 ms from tv_nsec 700000000 adds 1 s and 500000000 ns, and
    // the carry then makes it 2 s and 200000000 ns.
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    lock();
    // Loops because a wake can come without a request; a timeout or error ends the wait and
    // whatever the request holds, possibly 0, is taken.
    while (request == 0) {
        if (pthread_cond_timedwait(&requestRaised, &requestMutex, &until) != 0) break;
    }
    int v = request;
    request = 0;
    unlock();
    return v;
}
