// ThreadSanitizer builds only: the library's own definition of a Qt function
// that our executables replace with an annotated one.
#pragma once
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tsanqt {

template <typename Fn>
Fn libraryFunction(const char* symbol) {
    void* f = ::dlsym(RTLD_NEXT, symbol);
    if (!f) {
        std::fprintf(stderr, "tsan: %s not found in the Qt libraries\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Fn>(f);
}

}  // namespace tsanqt
