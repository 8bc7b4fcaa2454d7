/*
 * Builds request bodies for the control protocol, frames them with a check byte and escaping, and
 * runs them over a Channel as request/answer pairs. A Client owns one channel at a time. transact
 * encodes a body and sends it, then waits in receiveFrame until the FrameCutter has cut one
 * complete frame from the received bytes; it decodes and checks that frame and matches its
 * addresses and command against the request. The RAM and register calls build on transact and
 * expectStatus, splitting long RAM transfers into chunks. Failures in Client store their text in
 * error_ through fail for the caller to print.
 */
#include "tools/kelctl/client.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/utils.h"
#include "protocol/protocol_phy.h"
#include "tools/kelctl/channel.h"

namespace kelctl {

namespace {

using Clock = std::chrono::steady_clock;

// Little-endian: 0xF010 is stored as 0x10, 0xF0.
void putU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Clamped to 0 so a passed deadline makes poll return at once; a negative poll time-out would wait
// without end.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

int exitCode(Status status) {
    switch (status) {
        case Status::Ok:
            return 0;
        case Status::Usage:
            return 2;
        case Status::ConnectionRefused:
            return 3;
        case Status::ConnectionFailed:
            return 4;
        case Status::TimedOut:
            return 5;
        case Status::Closed:
            return 6;
        case Status::Malformed:
            return 7;
        case Status::Refused:
            return 8;
    }
    // Only reached for a value outside the listed ones.
    return 1;
}

const char* describe(Status status) {
    switch (status) {
        case Status::Ok:
            return "ok";
        case Status::Usage:
            return "usage error";
        case Status::ConnectionRefused:
            return "connection refused";
        case Status::ConnectionFailed:
            return "connection failed";
        case Status::TimedOut:
            return "timed out";
        case Status::Closed:
            return "connection closed by the processor";
        case Status::Malformed:
            return "malformed answer";
        case Status::Refused:
            return "refused by the processor";
    }
    return "unknown";
}

std::vector<uint8_t> makeBody(uint16_t destination, uint16_t source, uint8_t command,
                              const std::vector<uint8_t>& payload) {
    // Header bytes not set below stay zero; the payload starts right after the header.
    std::vector<uint8_t> body(Frame::kHeaderSize + payload.size(), 0);
    putU16(body, 0, destination);
    putU16(body, 2, source);
    body[9] = command;
    std::copy(payload.begin(), payload.end(), body.begin() + Frame::kHeaderSize);
    return body;
}

std::vector<uint8_t> passThroughBody(int port, int card, uint8_t command,
                                     const std::vector<uint8_t>& payload) {
    // The card number fills the low 12 bits, 0x0FFF meaning every card, and the port goes into
    // bits 12-13. For example, port 2 card 5 gives 0x2005, and byte 7 then holds 3.
    uint16_t dest = card < 0 ? 0x0FFF : static_cast<uint16_t>(card & 0x0FFF);
    if (port >= 0) dest = static_cast<uint16_t>(dest | ((port & 3) << 12));
    std::vector<uint8_t> body = makeBody(dest, kPcAddress, command, payload);
    body[5] = 0x21;  // frame identifier, echoed by the card
    body[6] = 0x01;  // routed by the port byte
    body[7] = port < 0 ? 0xFF : static_cast<uint8_t>(port + 1);
    return body;
}

std::vector<uint8_t> readRamBody(uint16_t destination, uint32_t address, uint16_t length) {
    // Address at offset 0 and length at offset 4, both little-endian; bytes 6-7 stay zero.
    std::vector<uint8_t> payload(8, 0);
    putU32(payload, 0, address);
    putU16(payload, 4, length);
    return makeBody(destination, kPcAddress, kReadRam, payload);
}

std::vector<uint8_t> writeRamBody(uint16_t destination, uint32_t address, const uint8_t* data,
                                  uint16_t length) {
    std::vector<uint8_t> payload(8 + size_t{length}, 0);
    putU32(payload, 0, address);
    putU16(payload, 4, length);
    std::copy(data, data + length, payload.begin() + 8);
    return makeBody(destination, kPcAddress, kWriteRam, payload);
}

std::vector<uint8_t> readRegisterBody(uint16_t destination, uint8_t reg) {
    return makeBody(destination, kPcAddress, kReadRegister, {reg});
}

std::vector<uint8_t> writeRegisterBody(uint16_t destination, uint8_t reg, uint8_t value,
                                       uint8_t mask) {
    // The payload order is register, mask, a zero byte, value.
    return makeBody(destination, kPcAddress, kWriteRegister, {reg, mask, 0, value});
}

std::vector<uint8_t> encodeRequest(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> wire;
    encodeRequestInto(body, wire);
    return wire;
}

void encodeRequestInto(const std::vector<uint8_t>& body, std::vector<uint8_t>& wire) {
    protocol_phy phy;
    // Room for the body and the check byte if every byte were doubled by escaping, plus four more.
    wire.resize(2 * (body.size() + 1) + 4);
    size_t n = phy.data_re_transf_meaning(wire.data(), body.data(), body.size());
    // The check byte, escaped like the body, goes where the end byte is now.
    const uint8_t check = Utils::BCC(body.data(), body.size());
    uint8_t tail[6];
    const size_t t = phy.data_re_transf_meaning(tail, &check, 1);
    // The first three bytes of the encoded tail are skipped. The rest, the escaped check byte
    // followed by the end byte, overwrite the body's end byte at n - 1.
    std::memcpy(wire.data() + n - 1, tail + 3, t - 3);
    // The frame grows by the tail's length less its three leading bytes and the end byte it
    // replaces.
    n += t - 4;
    wire.resize(n);
}

uint16_t Answer::destination() const { return Frame::destination(body.data()); }
uint16_t Answer::source() const { return Frame::source(body.data()); }

std::vector<uint8_t> Answer::data() const {
    // Eleven bytes are header and status, so an answer of 11 bytes or fewer has no data.
    if (body.size() <= 11) return {};
    return std::vector<uint8_t>(body.begin() + 11, body.end());
}

Status decodeAnswer(const std::vector<uint8_t>& wire, Answer& answer) {
    answer.body.assign(wire.size(), 0);
    size_t length = 0;
    protocol_phy phy;
    if (!phy.decodeChecked(wire.data(), wire.size(), answer.body.data(), length)) {
        answer.body.clear();
        return Status::Malformed;
    }
    // Drops the last decoded byte, the check byte, so body holds header, status and data only.
    answer.body.resize(length - 1);
    return Status::Ok;
}

Client::Client() = default;
Client::~Client() { close(); }

void Client::close() {
    // Leftover bytes and the cutter's state are dropped with the old link so they cannot mix into
    // frames of the next one.
    channel_.reset();
    pending_.clear();
    pendingPos_ = 0;
    cutter_ = FrameCutter();
}

Status Client::fail(Status status, const std::string& text) {
    error_ = text;
    return status;
}

Status Client::opened(std::unique_ptr<Channel> channel, Status status, const std::string& error) {
    // A null channel means the opener failed; its status and text are passed on.
    if (!channel) return fail(status, error);
    channel_ = std::move(channel);
    return Status::Ok;
}

Status Client::connect(const std::string& host, uint16_t port, int timeoutMs) {
    // Any earlier link is closed first, so only one is open at a time.
    close();
    Status status;
    std::string error;
    auto channel = openTcpChannel(host, port, timeoutMs, status, error);
    return opened(std::move(channel), status, error);
}

Status Client::connectUdp(const std::string& host, uint16_t port) {
    close();
    Status status;
    std::string error;
    auto channel = openUdpChannel(host, port, status, error);
    return opened(std::move(channel), status, error);
}

Status Client::openSerial(const std::string& device) {
    close();
    Status status;
    std::string error;
    auto channel = openSerialChannel(device, status, error);
    return opened(std::move(channel), status, error);
}

Status Client::sendRaw(const uint8_t* data, size_t length) {
    if (!channel_) return fail(Status::ConnectionFailed, "not connected");
    std::string error;
    Status s = channel_->send(data, length, timeoutMs_, error);
    return s == Status::Ok ? s : fail(s, error);
}

Status Client::receiveFrame(std::vector<uint8_t>& wire, int timeoutMs) {
    if (!channel_) return fail(Status::ConnectionFailed, "not connected");
    // One deadline covers the whole wait, so bytes arriving in pieces do not restart the time-out.
    // For example, 2500 ms spent on partial data leaves 500 of 3000.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Bytes left after a frame cut in an earlier call are used before reading more.
        // pendingPos_ stays just after the cut frame, so the next call starts there.
        while (pendingPos_ < pending_.size()) {
            bool complete = false;
            pendingPos_ += cutter_.feed(pending_.data() + pendingPos_,
                                        pending_.size() - pendingPos_, wire, complete);
            if (complete) return Status::Ok;
        }
        // Reached when every pending byte was fed without a complete frame; the buffer is emptied
        // before the next receive refills it.
        pending_.clear();
        pendingPos_ = 0;
        pollfd p{channel_->fd(), POLLIN, 0};
        int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready == 0) return fail(Status::TimedOut, "no answer within the time-out");
        // A signal interrupting poll retries with the time left; other poll errors go on to
        // receive.
        if (ready < 0 && errno == EINTR) continue;
        std::string error;
        Status s = channel_->receive(pending_, error);
        if (s != Status::Ok) return fail(s, error);
    }
}

Status Client::transact(const std::vector<uint8_t>& body, Answer& answer) {
    if (body.size() < Frame::kHeaderSize)
        return fail(Status::Usage, "request shorter than a header");
    // wire is reused below to hold the received frame.
    std::vector<uint8_t> wire = encodeRequest(body);
    Status s = sendRaw(wire.data(), wire.size());
    if (s != Status::Ok) return s;
    s = receiveFrame(wire, timeoutMs_);
    if (s != Status::Ok) return s;
    if (decodeAnswer(wire, answer) != Status::Ok)
        return fail(Status::Malformed, "answer with a bad check byte or too short");
    uint16_t destination = Frame::destination(body.data());
    uint16_t source = Frame::source(body.data());
    // An answer matches only when its addresses are the request's swapped and its command is the
    // same; anything else is Malformed.
    if (answer.destination() != source || answer.source() != destination ||
        answer.command() != body[9])
        return fail(Status::Malformed, "answer from " + hex(answer.source()) + " to " +
                                           hex(answer.destination()) + " for command " +
                                           hex(answer.command()) + " does not match the request");
    return Status::Ok;
}

Status Client::expectStatus(const Answer& answer) {
    if (!answer.hasStatus()) return fail(Status::Malformed, "answer without a status byte");
    if (answer.status() == 1) return fail(Status::Refused, "the processor refused the request");
    if (answer.status() != 0)
        return fail(Status::Malformed, "unknown status " + hex(answer.status()));
    return Status::Ok;
}

Status Client::readRam(uint32_t address, size_t length, std::vector<uint8_t>& data) {
    data.clear();
    // A length of 0 sends nothing and returns Ok with data empty.
    for (size_t done = 0; done < length;) {
        // Each request takes at most chunk_ bytes and never more than the 16-bit length field
        // holds. For example, 2500 bytes with chunk 1024 go as 1024, 1024 and 452.
        uint16_t n = static_cast<uint16_t>(std::min<size_t>({chunk_, length - done, 0xFFFF}));
        Answer answer;
        Status s =
            transact(readRamBody(destination_, address + static_cast<uint32_t>(done), n), answer);
        if (s != Status::Ok) return s;
        if ((s = expectStatus(answer)) != Status::Ok) return s;
        // The answer must carry exactly the n bytes asked for, after its 11 header and status
        // bytes.
        if (answer.body.size() != 11u + n)
            return fail(Status::Malformed, "read of " + std::to_string(n) + " bytes answered " +
                                               std::to_string(answer.body.size() - 11));
        data.insert(data.end(), answer.body.begin() + 11, answer.body.end());
        done += n;
    }
    return Status::Ok;
}

Status Client::writeRam(uint32_t address, const std::vector<uint8_t>& data) {
    // Empty data sends no request. Chunks are cut as in readRam, and each must be acknowledged
    // with status 0 before the next is sent.
    for (size_t done = 0; done < data.size();) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>({chunk_, data.size() - done, 0xFFFF}));
        Answer answer;
        Status s = transact(
            writeRamBody(destination_, address + static_cast<uint32_t>(done), &data[done], n),
            answer);
        if (s != Status::Ok) return s;
        if ((s = expectStatus(answer)) != Status::Ok) return s;
        done += n;
    }
    return Status::Ok;
}

Status Client::readRegister(uint8_t reg, uint8_t& value) {
    Answer answer;
    Status s = transact(readRegisterBody(destination_, reg), answer);
    if (s != Status::Ok) return s;
    if ((s = expectStatus(answer)) != Status::Ok) return s;
    // The register value is the first byte after the status.
    if (answer.body.size() < 12) return fail(Status::Malformed, "register answer without a value");
    value = answer.body[11];
    return Status::Ok;
}

Status Client::writeRegister(uint8_t reg, uint8_t value, uint8_t mask) {
    Answer answer;
    Status s = transact(writeRegisterBody(destination_, reg, value, mask), answer);
    if (s != Status::Ok) return s;
    return expectStatus(answer);
}

}  // namespace kelctl
