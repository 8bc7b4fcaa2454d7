#pragma once
#include <atomic>
#include <cstdint>

// The input-source detector as far as other threads reach it: a request to
// look at every input port again.
class tarvosource {
public:
    static tarvosource* pInstance();
    static tarvosource* p_tarvosource;

    std::atomic<uint8_t> recheck_sources{0};

private:
    tarvosource() = default;
};
