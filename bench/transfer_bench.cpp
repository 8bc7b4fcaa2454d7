// A 5 MiB file put through the control link over loopback TCP (blocks,
// answers, the digest, the file written on the processor's side) beside a
// raw TCP transfer of the same bytes to a peer that only reads them and
// answers once at the end. Prints both throughputs and their ratio, and how
// the put's time splits between the blocks and the end (the digest check and
// the file written and synced on the processor's side).
#include <netinet/in.h>
#include <netinet/tcp.h>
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
#include "tools/kelctl/file_transfer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFileSize = 5 * 1024 * 1024;

double mibPerSecond(size_t bytes, Clock::duration d) {
    return bytes / (1024.0 * 1024.0) / std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reads everything a client sends, answers one byte once `expected` bytes came.
class Sink {
public:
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
        thread_.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }

private:
    void serve() {
        int fd = ::accept(listen_, nullptr, nullptr);
        std::vector<uint8_t> buffer(1 << 16);
        size_t got = 0;
        while (got < expected_) {
            ssize_t r = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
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
    Sink sink(data.size());
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(sink.port());
    const Clock::time_point t0 = Clock::now();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    for (size_t at = 0; at < data.size();) {
        ssize_t w = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (w <= 0) return false;
        at += static_cast<size_t>(w);
    }
    uint8_t done = 0;
    const bool ok = ::recv(fd, &done, 1, MSG_WAITALL) == 1;
    took = Clock::now() - t0;
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    std::vector<uint8_t> data(kFileSize);
    std::mt19937 rng(7);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());

    LocalLink link;
    kelctl::FileSpec spec;
    std::string why;
    kelctl::parseFileSpec({"mode", "1"}, false, spec, why);
    std::vector<double> put, raw, blocksMs, endMs;
    for (int r = 0; r < rounds; ++r) {
        kelctl::Client client;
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
                                if (done == total) lastBlock = Clock::now();
                            });
        if (result.status != kelctl::Status::Ok) {
            std::fprintf(stderr, "put failed: %s\n", result.error.c_str());
            return 1;
        }
        const Clock::time_point t1 = Clock::now();
        put.push_back(mibPerSecond(data.size(), t1 - t0));
        blocksMs.push_back(std::chrono::duration<double, std::milli>(lastBlock - t0).count());
        endMs.push_back(std::chrono::duration<double, std::milli>(t1 - lastBlock).count());

        Clock::duration took{};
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
    return 0;
}
