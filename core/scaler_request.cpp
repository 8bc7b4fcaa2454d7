#include "core/scaler_request.h"

#include <pthread.h>

namespace {
// Recursive: the apply command holds it across its steps and raises the request inside.
pthread_mutex_t requestMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
int request = 0;
}  // namespace

void ScalerRequest::lock() { pthread_mutex_lock(&requestMutex); }
void ScalerRequest::unlock() { pthread_mutex_unlock(&requestMutex); }

void ScalerRequest::raise(int value) {
    lock();
    if (value > request) request = value;
    unlock();
}

void ScalerRequest::set(int value) {
    lock();
    request = value;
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
