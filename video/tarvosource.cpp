#include "video/tarvosource.h"

#include <mutex>

tarvosource* tarvosource::p_tarvosource = nullptr;

tarvosource* tarvosource::pInstance() {
    static std::once_flag once;
    std::call_once(once, [] { p_tarvosource = new tarvosource(); });
    return p_tarvosource;
}
