#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The cloud properties: the stored text of key:value pairs set by the cloud
// service ("/data/configs/cloud_barcode": 0xAA, a big-endian length, the
// text) and the 132-byte property block built from it and the modem's
// identity block g_4G_RAM.
namespace CloudProperties {

constexpr const char* kFile = "/data/configs/cloud_barcode";
constexpr size_t kMaxText = 256;
constexpr uint16_t kDeviceType = 0x8D52;

// Block layout.
constexpr size_t kIdText = 0, kIdBinary = 25, kCaName = 37, kCaType = 67, kServerAddress = 68,
                 kIccid = 72, kImsi = 93, kImei = 109, kServerPort = 126, kVersion = 128;
constexpr size_t kCaNameLength = 28;

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Whether `key` may be set and `value` suits it (a device id of 24
// hexadecimal digits, a dotted-decimal address, a port, a CA type 0-255).
bool settable(const std::string& key, const std::string& value);
// The stored pairs; false (and no pairs) when the file is missing or invalid.
bool load(Pairs& pairs);
// Replaces the file atomically with `pairs` as text; false when the text
// would exceed kMaxText or the write failed (the old file stays).
bool store(const Pairs& pairs);
// Rebuilds `block` (132 bytes); 0 when the stored properties were read, else 1.
int rebuild(uint8_t* block);

}  // namespace CloudProperties
