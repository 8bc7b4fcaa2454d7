#include "hal/sim/fpga_configuration.h"

#include <algorithm>
#include <cstring>

namespace hal::sim::fpga_configuration {
namespace {
constexpr uint8_t kMagic[8] = {'S', 'I', 'M', 'F', 'P', 'G', 'A', 0};
}

std::vector<uint8_t> make(const uint8_t version[4], size_t size) {
    std::vector<uint8_t> image(std::max(size, kHeadSize));
    std::memcpy(image.data(), kMagic, sizeof kMagic);
    std::memcpy(image.data() + sizeof kMagic, version, 4);
    for (size_t i = kHeadSize; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 131 + (i >> 9));  // not blank, not repetitive
    return image;
}

bool versionOf(const uint8_t* head, uint8_t version[4]) {
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return false;
    std::memcpy(version, head + sizeof kMagic, 4);
    return true;
}

}  // namespace hal::sim::fpga_configuration
