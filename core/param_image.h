#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "core/image_map.h"

// A copy of the parameter image, read and written by the names of ImageMap.
// The live image is owned by KelRamPara; readers work on copies like this one.
class ParamImage {
public:
    ParamImage() { bytes_.fill(0); }

    uint32_t get(ImageMap::Field f) const {
        uint32_t v = 0;
        for (int i = f.width - 1; i >= 0; --i) v = v << 8 | bytes_[f.offset + i];
        return v;
    }
    void set(ImageMap::Field f, uint32_t value) {
        for (int i = 0; i < f.width; ++i, value >>= 8)
            bytes_[f.offset + i] = static_cast<uint8_t>(value & 0xFF);
    }
    // True when the field holds another value in `other`.
    bool differs(const ParamImage& other, ImageMap::Field f) const {
        return std::memcmp(bytes_.data() + f.offset, other.bytes_.data() + f.offset, f.width) != 0;
    }

    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }
    static constexpr int size() { return ImageMap::kSize; }
    bool operator==(const ParamImage& o) const { return bytes_ == o.bytes_; }
    bool operator!=(const ParamImage& o) const { return !(*this == o); }

private:
    std::array<uint8_t, ImageMap::kSize> bytes_;
};
