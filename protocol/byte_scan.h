#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Finds the first of a few marker bytes in a buffer 16 bytes at a time, so
// the framing code can copy the long runs between markers in bulk instead of
// looking at every byte. GCC and clang turn the vector type into SSE2 or NEON
// compares; other compilers take the plain loop.
namespace ByteScan {

namespace detail {

template <size_t N>
inline bool isMark(uint8_t b, const uint8_t (&marks)[N]) {
    for (uint8_t m : marks)
        if (b == m) return true;
    return false;
}

}  // namespace detail

// The first p in [from, end) whose byte is one of `marks`, or `end`.
template <size_t N>
inline const uint8_t* findAny(const uint8_t* from, const uint8_t* end, const uint8_t (&marks)[N]) {
    const uint8_t* p = from;
#if defined(__GNUC__) && defined(__BYTE_ORDER__)
    typedef uint8_t Lanes __attribute__((vector_size(16)));
    Lanes wanted[N];
    for (size_t k = 0; k < N; ++k)
        for (int lane = 0; lane < 16; ++lane) wanted[k][lane] = marks[k];
    while (end - p >= 16) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        Lanes hit = reinterpret_cast<Lanes>(v == wanted[0]);
        for (size_t k = 1; k < N; ++k) hit |= reinterpret_cast<Lanes>(v == wanted[k]);
        uint64_t half[2];
        std::memcpy(half, &hit, sizeof half);
        if (half[0] | half[1]) {
            // Each lane is 0x00 or 0xFF: the first set lane is the first mark.
            const int first = half[0] != 0 ? 0 : 1;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            return p + 8 * first + __builtin_ctzll(half[first]) / 8;
#else
            return p + 8 * first + __builtin_clzll(half[first]) / 8;
#endif
        }
        p += 16;
    }
#endif
    while (p < end && !detail::isMark(*p, marks)) ++p;
    return p;
}

}  // namespace ByteScan
