// A 5 MiB file put through the control link over loopback TCP (blocks,
// answers, the digest, the file written on the processor's side) beside a
// raw TCP transfer of the same bytes to a peer that only reads them and
// answers once at the end. Prints both throughputs and their ratio, and how
// the put's time splits between the blocks and the end (the digest check and
// the file written and synced on the processor's side). Then a discovery
// round over the UDP link (two requests, broadcast answers, until the box's
// answers are in) beside a raw UDP round trip of two datagrams each way.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "bench/local_link.h"
#include "tools/kelctl/device_requests.h"
#include "tools/kelctl/file_transfer.h"
#include "transport/udp_net_manage.h"

namespace {

using Clock = std::chrono::steady_clock;
// 5 * 1024 * 1024 = 5242880 bytes, used by the put, the raw transfer and the digest timing.
constexpr size_t kFileSize = 5 * 1024 * 1024;

// Bytes per second in MiB: 5 MiB moved in 0.5 s gives 10.
double mibPerSecond(size_t bytes, Clock::duration d) {
    return bytes / (1024.0 * 1024.0) / std::chrono::duration<double>(d).count();
}

// Takes a copy, so the caller's vector keeps its order. For an even count it picks the upper
// middle value (4 values give index 2). Every caller fills at least one value, since rounds is at
// least 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reads everything a client sends, answers one byte once `expected` bytes came.
class Sink {
public:
    // Binds an ephemeral loopback port and starts serve at once, which blocks in accept until the
    // one client connects.
    explicit Sink(size_t expected) : expected_(expected) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t size = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Sink() {
        // The join waits for serve to finish with its one connection.
        thread_.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }

private:
    void serve() {
        // Serves exactly one client; received bytes are thrown away, and only their count matters.
        int fd = ::accept(listen_, nullptr, nullptr);
        std::vector<uint8_t> buffer(1 << 16);
        size_t got = 0;
        while (got < expected_) {
            ssize_t r = ::recv(fd, buffer.data(), buffer.size(), 0);
            // A closed or failing connection ends the reading early; the done byte is still sent.
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        // The single byte tells the sender that every byte arrived, so the sender's timing covers
        // delivery to the peer and not just filling local send buffers.
        const uint8_t done = 1;
        ::send(fd, &done, 1, MSG_NOSIGNAL);
        ::close(fd);
    }

    size_t expected_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// One raw transfer of `data`; false when the link failed.
bool rawTransfer(const std::vector<uint8_t>& data, Clock::duration& took) {
    // The sink expects exactly data.size() bytes, so its answer marks full delivery.
    Sink sink(data.size());
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(sink.port());
    // Timing starts before connect, as the put's timing also includes its connect.
    const Clock::time_point t0 = Clock::now();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    // send may take fewer bytes than asked; the loop resumes at `at` until every byte is handed
    // over.
    for (size_t at = 0; at < data.size();) {
        ssize_t w = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (w <= 0) return false;
        at += static_cast<size_t>(w);
    }
    uint8_t done = 0;
    // recv returns 1 only once the sink's confirming byte has come.
    const bool ok = ::recv(fd, &done, 1, MSG_WAITALL) == 1;
    took = Clock::now() - t0;
    ::close(fd);
    return ok;
}

// Answers every datagram on a loopback port with one of `answerSize` bytes
// to its sender, until a single zero byte comes.
class UdpEcho {
public:
    // Each answer is answerSize bytes of 0x33. The socket binds to an ephemeral loopback port that
    // port() reports.
    explicit UdpEcho(size_t answerSize) : answer_(answerSize, 0x33) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~UdpEcho() {
        // serve blocks in recvfrom, so the destructor wakes it by sending the one zero byte from a
        // fresh socket before joining.
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const uint8_t quit = 0;
        sockaddr_in a = loopback(port_);
        ::sendto(fd, &quit, 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::close(fd);
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }

private:
    void serve() {
        std::vector<uint8_t> in(65536);
        for (;;) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            ssize_t r =
                ::recvfrom(fd_, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
            // Only a one-byte datagram holding zero stops the echo; every other non-empty datagram
            // gets one answer sent back to its sender.
            if (r == 1 && in[0] == 0) return;
            if (r > 0)
                ::sendto(fd_, answer_.data(), answer_.size(), 0, reinterpret_cast<sockaddr*>(&from),
                         size);
        }
    }

    std::vector<uint8_t> answer_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// Two requests of the discovery's sizes out, both answers back; false on a loss.
bool rawUdpRound(uint16_t port, const std::vector<std::vector<uint8_t>>& requests,
                 Clock::duration& took) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = UdpEcho::loopback(port);
    std::vector<uint8_t> in(65536);
    const Clock::time_point t0 = Clock::now();
    // Every request is sent before any answer is awaited, so the answers may overlap in flight.
    for (const auto& request : requests)
        ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    size_t answers = 0;
    while (answers < requests.size()) {
        pollfd p{fd, POLLIN, 0};
        // Waits up to 2 s for each answer; a timeout or a poll error stops the loop short, and
        // that counts as a loss.
        if (::poll(&p, 1, 2000) <= 0) break;
        if (::recv(fd, in.data(), in.size(), 0) > 0) ++answers;
    }
    took = Clock::now() - t0;
    ::close(fd);
    return answers == requests.size();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    // Only --rounds is read; values below 1, including non-numbers that atoi turns into 0, become
    // 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    std::vector<uint8_t> data(kFileSize);
    // The fixed seed gives the same pseudo-random content on every run; each byte keeps the low 8
    // bits of one draw.
    std::mt19937 rng(7);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());

    LocalLink link;
    kelctl::FileSpec spec;
    std::string why;
    // The file spec comes from the option pair "mode" "1"; here the result and `why` are not
    // examined.
    kelctl::parseFileSpec({"mode", "1"}, false, spec, why);
    std::vector<double> put, raw, blocksMs, endMs;
    for (int r = 0; r < rounds; ++r) {
        kelctl::Client client;
        // t0 is taken before connect, so the put's time includes connecting and starting the
        // transfer, as the printed label says.
        Clock::time_point t0 = Clock::now();
        if (client.connect("127.0.0.1", link.port(), 2000) != kelctl::Status::Ok) {
            std::fprintf(stderr, "cannot connect: %s\n", client.error().c_str());
            return 1;
        }
        client.setTimeout(30000);
        Clock::time_point lastBlock{};
        kelctl::TransferResult result =
            kelctl::putFile(client, kelctl::kLocalAddress, spec, data, kelctl::kMaxFileBlock,
                            [&](uint64_t done, uint64_t total) {
                                // lastBlock marks the progress report for the final bytes; the
                                // time after it is the end phase, the digest check and the file
                                // write and sync.
                                if (done == total) lastBlock = Clock::now();
                            });
        if (result.status != kelctl::Status::Ok) {
            std::fprintf(stderr, "put failed: %s\n", result.error.c_str());
            return 1;
        }
        const Clock::time_point t1 = Clock::now();
        put.push_back(mibPerSecond(data.size(), t1 - t0));
        // blocksMs runs from t0 to the last progress report, and endMs from there until putFile
        // returned; together they add up to the put's total.
        blocksMs.push_back(std::chrono::duration<double, std::milli>(lastBlock - t0).count());
        endMs.push_back(std::chrono::duration<double, std::milli>(t1 - lastBlock).count());

        Clock::duration took{};
        // Each round pairs one put with one raw transfer of the same bytes to a fresh Sink.
        if (!rawTransfer(data, took)) {
            std::fprintf(stderr, "raw transfer failed\n");
            return 1;
        }
        raw.push_back(mibPerSecond(data.size(), took));
    }
    // The digest the processor must check before it writes: a floor of any put.
    std::vector<double> digestMs;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point t0 = Clock::now();
        // Times md5Of alone over the same 5 MiB; its result is discarded.
        kelctl::md5Of(data.data(), data.size());
        digestMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double p = median(put), q = median(raw);
    std::printf("5 MiB over loopback TCP, median of %d rounds (blocks of %zu bytes)\n", rounds,
                kelctl::kMaxFileBlock);
    std::printf("  put through the control link: %8.1f MiB/s\n", p);
    std::printf("  raw TCP, same bytes:          %8.1f MiB/s\n", q);
    std::printf("  ratio put / raw:              %8.3f\n", p / q);
    std::printf("  put: connect, start and blocks %6.1f ms, end %6.1f ms\n", median(blocksMs),
                median(endMs));
    std::printf("  MD5 of the 5 MiB alone:         %6.1f ms (raw TCP moves them in %.1f ms)\n",
                median(digestMs), kFileSize / (1024.0 * 1024.0) / q * 1000.0);

    // Discovery over the UDP link of the same process, broadcast on loopback only.
    udpnetManage::Options o;
    // The UDP link listens and broadcasts on loopback only; control port 0 lets the system choose,
    // and the chosen port is read back below.
    o.server.listenAddress = "127.0.0.1";
    o.server.broadcastAddress = "127.255.255.255";
    o.server.controlPort = 0;
    o.server.wifiPort = -1;
    udpnetManage udp(o, link.passThrough());
    if (udp.initialize() != 0) {
        std::fprintf(stderr, "cannot start the UDP link\n");
        return 1;
    }
    const uint16_t udpPort = udp.server()->controlPort();
    UdpEcho echo(256);
    // The raw round sends the same two encoded requests that discovery sends, so the datagram
    // sizes match.
    const std::vector<std::vector<uint8_t>> requests = {
        kelctl::encodeRequest(kelctl::searchBody()),
        kelctl::encodeRequest(kelctl::deviceInfoBody())};
    std::vector<double> discoverMs, rawUdpMs;
    // Discovery gets four rounds for each transfer round, e.g. 20 for the default 5.
    const int discoveryRounds = rounds * 4;
    for (int r = 0; r < discoveryRounds; ++r) {
        std::vector<kelctl::DeviceIdentity> found;
        const Clock::time_point t0 = Clock::now();
        const kelctl::Status s = kelctl::discover("127.255.255.255", udpPort, 2000, found, why, 1);
        const Clock::duration took = Clock::now() - t0;
        // A round counts only when exactly one device answered and its info arrived; anything else
        // ends the program.
        if (s != kelctl::Status::Ok || found.size() != 1 || !found[0].hasInfo) {
            std::fprintf(stderr, "discovery failed: %s\n", why.c_str());
            return 1;
        }
        discoverMs.push_back(ms(took));
        Clock::duration rawTook{};
        if (!rawUdpRound(echo.port(), requests, rawTook)) {
            std::fprintf(stderr, "raw UDP round lost a datagram\n");
            return 1;
        }
        rawUdpMs.push_back(ms(rawTook));
    }
    // The UDP link is stopped before the results are printed.
    udp.stop();
    const double d = median(discoverMs), u = median(rawUdpMs);
    std::printf("Discovery over loopback UDP, median of %d rounds (2 requests, 2 answers)\n",
                discoveryRounds);
    std::printf("  discover, until the box answered: %7.3f ms\n", d);
    std::printf("  raw UDP, 2 datagrams each way:    %7.3f ms\n", u);
    // Times are in the opposite order to the throughput ratio, so both ratios read alike: 1 means
    // parity, and below 1 means the link costs more than the raw path.
    std::printf("  ratio raw / discover:             %7.3f\n", u / d);
    return 0;
}
