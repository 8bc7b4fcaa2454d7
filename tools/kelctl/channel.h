#pragma once
// The ways a request reaches a processor: a TCP stream, UDP datagrams whose
// answers come back broadcast to the tool's port, or a serial line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelctl {

enum class Status;

class Channel {
public:
    virtual ~Channel() = default;
    // Descriptor that turns readable when bytes for the tool arrive.
    virtual int fd() const = 0;
    // Sends all of `length` bytes (one datagram on UDP) within `timeoutMs`.
    virtual Status send(const uint8_t* data, size_t length, int timeoutMs, std::string& error) = 0;
    // Takes what arrived once fd() is readable; appends the bytes meant for
    // the tool to `into` (nothing, when what came was for someone else).
    virtual Status receive(std::vector<uint8_t>& into, std::string& error) = 0;
};

std::unique_ptr<Channel> openTcpChannel(const std::string& host, uint16_t port, int timeoutMs,
                                        Status& status, std::string& error);
std::unique_ptr<Channel> openUdpChannel(const std::string& host, uint16_t port, Status& status,
                                        std::string& error);
// Opens the serial device raw, 115200 bit/s, 8N1.
std::unique_ptr<Channel> openSerialChannel(const std::string& device, Status& status,
                                           std::string& error);

}  // namespace kelctl
