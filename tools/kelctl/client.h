#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transport/frame_cutter.h"

// PC side of the control protocol: builds request frames, sends them over TCP,
// UDP or a serial line and checks the answers. Used by the kelctl tool, the
// tests and benchmarks.
namespace kelctl {

class Channel;

constexpr uint16_t kPcAddress = 0xF010;
constexpr uint16_t kLocalAddress = 0xF100;
constexpr uint8_t kWriteRam = 0x60;
constexpr uint8_t kReadRam = 0x61;
constexpr uint8_t kWriteRegister = 0xA0;
constexpr uint8_t kReadRegister = 0xA1;
constexpr size_t kDefaultChunk = 1024;  // the sending card's RAM areas are 1 KiB

enum class Status {
    Ok = 0,
    Usage,              // bad arguments
    ConnectionRefused,  // nothing listens there
    ConnectionFailed,   // any other failure to connect, send or receive
    TimedOut,           // no (complete) answer in time
    Closed,             // the processor closed the connection
    Malformed,          // an answer that is not the answer to the request
    Refused,            // the processor answered status 1
};

// Exit code of the tool for a result.
int exitCode(Status status);
const char* describe(Status status);

// Request body: header and payload, without the check byte.
std::vector<uint8_t> makeBody(uint16_t destination, uint16_t source, uint8_t command,
                              const std::vector<uint8_t>& payload);
std::vector<uint8_t> readRamBody(uint16_t destination, uint32_t address, uint16_t length);
std::vector<uint8_t> writeRamBody(uint16_t destination, uint32_t address, const uint8_t* data,
                                  uint16_t length);
std::vector<uint8_t> readRegisterBody(uint16_t destination, uint8_t reg);
std::vector<uint8_t> writeRegisterBody(uint16_t destination, uint8_t reg, uint8_t value,
                                       uint8_t mask);
// A frame for receiving cards behind the sending card: `port` 0-5 (or -1 for
// every port with cards), `card` 0-4093 (or -1 for every card of the port).
std::vector<uint8_t> passThroughBody(int port, int card, uint8_t command,
                                     const std::vector<uint8_t>& payload);
// Appends the check byte and escapes: the bytes that go on the wire.
std::vector<uint8_t> encodeRequest(const std::vector<uint8_t>& body);
// The same into `wire`, whose memory is kept from one request to the next.
void encodeRequestInto(const std::vector<uint8_t>& body, std::vector<uint8_t>& wire);

// A checked answer body (check byte removed).
struct Answer {
    std::vector<uint8_t> body;
    uint16_t destination() const;
    uint16_t source() const;
    uint8_t command() const { return body[9]; }
    bool hasStatus() const { return body.size() > 10; }
    uint8_t status() const { return body[10]; }
    // Answer bytes from offset 11 on (after the status).
    std::vector<uint8_t> data() const;
};

// Decodes and checks one wire frame. Malformed when the check byte is wrong
// or the frame is too short.
Status decodeAnswer(const std::vector<uint8_t>& wire, Answer& answer);

class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Opens the link: a TCP connection, UDP datagrams to the control port
    // (answers are broadcast to the tool's own port), or a serial line.
    Status connect(const std::string& host, uint16_t port, int timeoutMs);
    Status connectUdp(const std::string& host, uint16_t port);
    Status openSerial(const std::string& device);
    void close();
    bool connected() const { return channel_ != nullptr; }

    void setDestination(uint16_t destination) { destination_ = destination; }
    void setTimeout(int timeoutMs) { timeoutMs_ = timeoutMs; }
    int timeout() const { return timeoutMs_; }
    void setChunk(size_t chunk) { chunk_ = chunk ? chunk : 1; }
    // Text of the last failure, for the user.
    const std::string& error() const { return error_; }

    // Sends one request body and waits for its answer: same command, addresses swapped.
    Status transact(const std::vector<uint8_t>& body, Answer& answer);
    // Sends wire bytes as they are (tests use it for broken frames).
    Status sendRaw(const uint8_t* data, size_t length);
    // Waits for the next complete frame on the link.
    Status receiveFrame(std::vector<uint8_t>& wire, int timeoutMs);

    Status readRam(uint32_t address, size_t length, std::vector<uint8_t>& data);
    Status writeRam(uint32_t address, const std::vector<uint8_t>& data);
    Status readRegister(uint8_t reg, uint8_t& value);
    Status writeRegister(uint8_t reg, uint8_t value, uint8_t mask = 0xFF);

private:
    Status fail(Status status, const std::string& text);
    Status expectStatus(const Answer& answer);
    Status opened(std::unique_ptr<Channel> channel, Status status, const std::string& error);

    std::unique_ptr<Channel> channel_;
    uint16_t destination_ = kLocalAddress;
    int timeoutMs_ = 3000;
    size_t chunk_ = kDefaultChunk;
    std::string error_;
    FrameCutter cutter_;
    std::vector<uint8_t> pending_;  // received bytes after the last cut frame
    size_t pendingPos_ = 0;
};

}  // namespace kelctl
