#pragma once
#include <array>
#include <cstdint>

#include "core/image_map.h"

// Layout of the parameter file "/data/ram_device_info": a 0xAA 0xAA marker,
// then parameter-image offsets 768..4095 (file offset = image offset - 766).
namespace ParamFile {
constexpr int kSize = 4096;
constexpr int kImageOffset = 766;
constexpr int kPersistStart = ImageMap::kPersistStart;
constexpr int kPersistLength = ImageMap::kPersistLength;  // 3328
constexpr int kMinValidSize = 2 + kPersistLength;         // 3330
}  // namespace ParamFile

// The factory parameter file, byte for byte.
const std::array<uint8_t, 4096>& factoryParameterFile();
