#pragma once
// Requests and answers of the device-identity commands, for the tool, the
// tests and the benchmarks: discovery, device information, Ethernet
// settings, bar code and clock.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tools/kelctl/client.h"

namespace kelctl {

constexpr uint8_t kNetCommand = 0xA4;
constexpr uint8_t kBarcodeCommand = 0xA2;
constexpr uint8_t kClockCommand = 0x87;
constexpr uint16_t kUdpControlPort = 5008;

// What a processor tells about itself.
struct DeviceIdentity {
    std::string answeredFrom;  // the address its answer came from (discovery)
    std::string ip, mask, gateway, mac;
    uint16_t port = 0;
    bool hasInfo = false;  // the fields below came with the device information
    std::string barcode;
    std::string chipId;  // the 32 identifier bytes, as text when printable, else hex
};

std::vector<uint8_t> searchBody();
std::vector<uint8_t> deviceInfoBody();
std::vector<uint8_t> ipSetBody(const std::array<uint8_t, 4>& ip, const std::array<uint8_t, 4>& mask,
                               const std::array<uint8_t, 4>& gateway, uint16_t port);
std::vector<uint8_t> setBarcodeBody(const std::string& text);
std::vector<uint8_t> readBarcodeBody();
// The clock request: the broken-down time in BCD.
std::vector<uint8_t> clockBody(const std::tm& time);

// Fill `identity` from a discovery or device-information answer; false when
// the answer is not one.
bool parseSearchAnswer(const Answer& answer, DeviceIdentity& identity);
bool parseDeviceInfoAnswer(const Answer& answer, DeviceIdentity& identity);

// "a.b.c.d" into four bytes.
bool parseAddress(const std::string& text, std::array<uint8_t, 4>& out);

// Sends a discovery and a device-information request as datagrams to
// `broadcast`:`port` and collects every processor that answers within
// `timeoutMs`, one entry per answering address and control port. With
// `enough` > 0 it stops as soon as that many processors answered both.
Status discover(const std::string& broadcast, uint16_t port, int timeoutMs,
                std::vector<DeviceIdentity>& found, std::string& error, size_t enough = 0);

// The identity as one JSON object (for --json).
std::string toJson(const DeviceIdentity& identity);

}  // namespace kelctl
