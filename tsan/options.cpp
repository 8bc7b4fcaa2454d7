// ThreadSanitizer builds only: the run-time options every program of the
// project starts with (TSAN_OPTIONS adds to or overrides them).
//
// ignore_noninstrumented_modules: Qt, libc and libstdc++ are not built with
// the sanitizer, so their own loads and stores are invisible to it anyway;
// without this option the few accesses it does see there (allocations, copies
// and frees done inside Qt's event queue, glibc's time-zone cache under its
// internal lock) are checked without the locks that guard them and reported
// as races. Every access made by our code is still checked, and the
// libraries' locks and thread hand-overs are still followed.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1 second_deadlock_stack=1";
}
