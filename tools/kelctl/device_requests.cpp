/*
 * Builds the request bodies of the network, bar-code and clock commands, and reads the network
 * answers into a DeviceIdentity that toJson renders. discover ties these together. It broadcasts a
 * search request and a device-information request over one UDP socket, then cuts and decodes each
 * datagram that comes back. Each one is parsed by whichever answer parser accepts it, and answers
 * from the same address and control port are merged into one entry. Multi-byte numbers in bodies
 * and answers are little-endian, and addresses are copied byte by byte in dotted order.
 */
#include "tools/kelctl/device_requests.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "transport/frame_cutter.h"

namespace kelctl {

namespace {

constexpr uint8_t kSubIpSet = 1;
constexpr uint8_t kSubSearch = 3;
constexpr uint8_t kSubDeviceInfo = 16;
constexpr uint8_t kSubSetBarcode = 30;
constexpr uint8_t kSubReadBarcode = 31;

std::string address(const uint8_t* b) {
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::string mac(const uint8_t* b) {
    // Seventeen characters (six two-digit groups and five colons) plus the terminating zero.
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4],
                  b[5]);
    return text;
}

// Little-endian: the bytes {0x90, 0x13} give 0x1390, which is 5008.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Packs two decimal digits into one byte, tens in the high nibble: 24 gives 0x24. Only the last
// two digits survive, so 123 gives 0x23.
uint8_t bcd(int value) { return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10)); }

// Printable identifiers read as text, anything else as hex digits.
std::string identifier(const uint8_t* b, size_t n) {
    // Trailing zero bytes are padding and are left out of both the printable test and the text. A
    // field that is empty after trimming, or that holds any byte outside 0x20-0x7E, is written as
    // hex instead.
    size_t used = n;
    while (used > 0 && b[used - 1] == 0) --used;
    bool printable = used > 0;
    for (size_t i = 0; i < used; ++i) printable = printable && b[i] >= 0x20 && b[i] < 0x7F;
    if (printable) return std::string(reinterpret_cast<const char*>(b), used);
    std::string hex;
    char two[3];
    // The hex form covers all n bytes, padding included, so a 32-byte field always gives 64
    // digits.
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", b[i]);
        hex += two;
    }
    return hex;
}

}  // namespace

std::vector<uint8_t> searchBody() {
    return makeBody(kLocalAddress, kPcAddress, kNetCommand, {kSubSearch});
}

std::vector<uint8_t> deviceInfoBody() {
    return makeBody(kLocalAddress, kPcAddress, kNetCommand, {kSubDeviceInfo});
}

std::vector<uint8_t> ipSetBody(const std::array<uint8_t, 4>& ip, const std::array<uint8_t, 4>& mask,
                               const std::array<uint8_t, 4>& gateway, uint16_t port) {
    // Payload: the sub-command, three zero bytes, then address, mask and gateway in dotted order,
    // then the port low byte first; 17 bytes in all.
    std::vector<uint8_t> payload = {kSubIpSet, 0, 0, 0};
    payload.insert(payload.end(), ip.begin(), ip.end());
    payload.insert(payload.end(), mask.begin(), mask.end());
    payload.insert(payload.end(), gateway.begin(), gateway.end());
    payload.push_back(static_cast<uint8_t>(port));
    payload.push_back(static_cast<uint8_t>(port >> 8));
    return makeBody(kLocalAddress, kPcAddress, kNetCommand, payload);
}

std::vector<uint8_t> setBarcodeBody(const std::string& text) {
    // The length field counts the text plus two: "AB" gives a field of 4 and the payload
    // {kSubSetBarcode, 4, 0, 'A', 'B'}.
    const size_t field = text.size() + 2;
    std::vector<uint8_t> payload(3 + text.size());
    payload[0] = kSubSetBarcode;
    payload[1] = static_cast<uint8_t>(field);
    payload[2] = static_cast<uint8_t>(field >> 8);
    std::copy(text.begin(), text.end(), payload.begin() + 3);
    return makeBody(kLocalAddress, kPcAddress, kBarcodeCommand, payload);
}

std::vector<uint8_t> readBarcodeBody() {
    return makeBody(kLocalAddress, kPcAddress, kBarcodeCommand, {kSubReadBarcode});
}

std::vector<uint8_t> clockBody(const std::tm& t) {
    // tm_year counts from 1900 and tm_mon from 0. So 2024-03-05 10:30:00 goes out as 0x24, 0x20,
    // 0x03, 0x05, 0x10, 0x30, 0x00, with the year's last two digits before its century.
    const int year = t.tm_year + 1900;
    return makeBody(kLocalAddress, kPcAddress, kClockCommand,
                    {bcd(year % 100), bcd(year / 100), bcd(t.tm_mon + 1), bcd(t.tm_mday),
                     bcd(t.tm_hour), bcd(t.tm_min), bcd(t.tm_sec)});
}

bool parseSearchAnswer(const Answer& a, DeviceIdentity& id) {
    // A search answer needs at least 35 bytes: MAC at 15-20, address 21-24, mask 25-28, gateway
    // 29-32 and port 33-34. hasInfo is left untouched, which is how discover tells this answer
    // from an information answer.
    if (a.command() != kNetCommand || a.body.size() < 35 || a.body[10] != 0 ||
        a.body[11] != kSubSearch)
        return false;
    const uint8_t* b = a.body.data();
    id.mac = mac(b + 15);
    id.ip = address(b + 21);
    id.mask = address(b + 25);
    id.gateway = address(b + 29);
    id.port = u16(b + 33);
    return true;
}

bool parseDeviceInfoAnswer(const Answer& a, DeviceIdentity& id) {
    // 217 bytes reach the end of the gateway at 213-216. Unlike the search answer, the port here
    // (203-204) comes before the address (205-208).
    if (a.command() != kNetCommand || a.body.size() < 217 || a.body[10] != 0 ||
        a.body[11] != kSubDeviceInfo)
        return false;
    const uint8_t* b = a.body.data();
    size_t n = 0;
    while (n < 16 && b[21 + n]) ++n;
    id.barcode.assign(reinterpret_cast<const char*>(b + 21), n);
    id.chipId = identifier(b + 37, 32);
    id.mac = mac(b + 197);
    id.port = u16(b + 203);
    id.ip = address(b + 205);
    id.mask = address(b + 209);
    id.gateway = address(b + 213);
    id.hasInfo = true;
    return true;
}

bool parseAddress(const std::string& text, std::array<uint8_t, 4>& out) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    std::memcpy(out.data(), &a.s_addr, 4);  // network order: a, b, c, d
    return true;
}

Status discover(const std::string& broadcast, uint16_t port, int timeoutMs,
                std::vector<DeviceIdentity>& found, std::string& error, size_t enough) {
    // found is emptied first, so a call that fails or hears nothing leaves it empty.
    found.clear();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // Only a numeric IPv4 address is accepted; a host name is a usage error.
    if (::inet_pton(AF_INET, broadcast.c_str(), &to.sin_addr) != 1) {
        error = "not an IPv4 address: " + broadcast;
        return Status::Usage;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return Status::ConnectionFailed;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Answers come as broadcasts to this socket's port, so it listens on
    // every address of this PC.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // The port is left at zero, so the system picks a free one. The requests go out from it and
    // the answers are read on it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        error = std::string("bind: ") + std::strerror(errno);
        ::close(fd);
        return Status::ConnectionFailed;
    }
    // Both requests are sent before anything is read, so answers of the two kinds may arrive
    // interleaved.
    for (const auto& body : {searchBody(), deviceInfoBody()}) {
        std::vector<uint8_t> wire = encodeRequest(body);
        if (::sendto(fd, wire.data(), wire.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) <
            0) {
            error = "send to " + broadcast + ": " + std::strerror(errno);
            ::close(fd);
            return Status::ConnectionFailed;
        }
    }
    // One entry per answering address and control port, in order of answer.
    std::map<std::pair<std::string, uint16_t>, size_t> index;
    // Per entry: 1 the discovery answer came, 2 the device information came.
    std::vector<uint8_t> answered;
    size_t answeredBoth = 0;
    // The deadline is fixed once and each wait below uses only what is left of it, so timeoutMs
    // bounds the whole collection however many datagrams arrive. With timeoutMs of zero or less,
    // nothing is read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // 65536 bytes hold any UDP payload, so no datagram is cut short.
    std::vector<uint8_t> datagram(65536);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or error goes back to the deadline check rather than ending the loop.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t r = ::recvfrom(fd, datagram.data(), datagram.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &size);
        if (r <= 0) continue;
        // A fresh cutter is made per datagram. A frame must therefore arrive whole in one
        // datagram, and only the first frame a datagram completes is used.
        FrameCutter cutter;
        std::vector<uint8_t> wire;
        bool complete = false;
        cutter.feed(datagram.data(), static_cast<size_t>(r), wire, complete);
        Answer answer;
        if (!complete || decodeAnswer(wire, answer) != Status::Ok) continue;
        DeviceIdentity id;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        id.answeredFrom = text;
        // The search parser is tried first. A decoded answer that neither parser accepts is
        // skipped.
        if (!parseSearchAnswer(answer, id) && !parseDeviceInfoAnswer(answer, id)) continue;
        // Entries are keyed by sender and reported port, so two answers from one address with
        // different ports become separate entries.
        auto key = std::make_pair(id.answeredFrom, id.port);
        auto at = index.find(key);
        size_t entry;
        if (at == index.end()) {
            entry = index[key] = found.size();
            found.push_back(id);
            answered.push_back(0);
        } else {
            entry = at->second;
            // An information answer carries every field a search answer does, plus bar code and
            // chip id, so it replaces the entry whole. A later search answer is never copied over
            // an existing entry.
            if (id.hasInfo) found[entry] = id;
        }
        const uint8_t before = answered[entry];
        // A search answer sets bit 1 and an information answer bit 2. An entry reaching 3 counts
        // once in answeredBoth, because repeats find before already at 3.
        answered[entry] |= id.hasInfo ? 2 : 1;
        if (before != 3 && answered[entry] == 3) ++answeredBoth;
        // Example: with enough at 1, a processor answers search and then information. Its entry
        // goes 0, 1, 3, answeredBoth becomes 1, and the wait ends before the deadline.
        if (enough > 0 && answeredBoth >= enough) break;
    }
    ::close(fd);
    // Returns Ok even when nobody answered; the caller then reads an empty found.
    return Status::Ok;
}

std::string toJson(const DeviceIdentity& id) {
    QJsonObject o;
    // answered_from appears only for identities filled by discover; barcode and chip_id appear
    // only when device information came.
    if (!id.answeredFrom.empty()) o["answered_from"] = QString::fromStdString(id.answeredFrom);
    o["ip"] = QString::fromStdString(id.ip);
    o["mask"] = QString::fromStdString(id.mask);
    o["gateway"] = QString::fromStdString(id.gateway);
    o["mac"] = QString::fromStdString(id.mac);
    o["port"] = id.port;
    if (id.hasInfo) {
        o["barcode"] = QString::fromStdString(id.barcode);
        o["chip_id"] = QString::fromStdString(id.chipId);
    }
    // Compact keeps the whole object on one line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace kelctl
