#pragma once

// The scaler update request: 1 = apply parameter changes, 2 = full
// re-initialisation. Raised by any writer of the parameter image, consumed by
// the scaler manager thread; guarded by the scaler manager's mutex.
namespace ScalerRequest {
// Keeps a pending full re-initialisation (2) when asked for 1.
void raise(int value = 1);
// Sets the request to exactly `value` (also lowering it), as the full
// re-initialisation command does.
void set(int value);
int peek();
// Returns the pending request and clears it.
int take();
// Waits up to `timeoutMs` for a request, then takes it (0: none came).
int waitAndTake(int timeoutMs);
// Runs `f` while holding the scaler manager's mutex.
template <typename F>
void locked(F&& f);
void lock();
void unlock();
}  // namespace ScalerRequest

template <typename F>
void ScalerRequest::locked(F&& f) {
    lock();
    f();
    unlock();
}
