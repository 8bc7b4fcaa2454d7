// Round trip of a 256-byte read over loopback TCP through the control link,
// beside a plain TCP echo moving the same number of bytes each way.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/local_link.h"
#include "tools/kelctl/client.h"

namespace {

using Clock = std::chrono::steady_clock;
// Bytes asked of the device by each read; the echo benchmark derives its request and answer sizes
// from this same length, so both benchmarks move equal byte counts each way.
constexpr uint32_t kReadLength = 256;

// Median and 99th percentile of the recorded round trips, in microseconds.
void report(benchmark::State& state, std::vector<double>& us) {
    // A benchmark that skipped before its first iteration leaves the vector empty, and indexing it
    // would be out of range.
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    // The min keeps the index inside the vector for small counts: 50 samples give 50*99/100 = 49,
    // the last element, while the 20000 iterations used here give index 19800.
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

double since(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Only the encoded length is used, so the 0x11 padding value does not matter; `extra` stands for
// payload bytes that the body itself lacks.
size_t wireSize(const std::vector<uint8_t>& body, size_t extra = 0) {
    std::vector<uint8_t> b(body);
    b.resize(b.size() + extra, 0x11);
    return kelctl::encodeRequest(b).size();
}

void BM_ReadRamRoundTrip(benchmark::State& state) {
    // Static, so the link is set up once and shared by every run of this benchmark in the process.
    static LocalLink link;
    kelctl::Client client;
    if (client.connect("127.0.0.1", link.port(), 2000) != kelctl::Status::Ok) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::vector<double> us;
    std::vector<uint8_t> data;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The same data vector is reused by each iteration; a failed read ends the benchmark with
        // the client's error text.
        if (client.readRam(0, kReadLength, data) != kelctl::Status::Ok) {
            state.SkipWithError(client.error().c_str());
            return;
        }
        us.push_back(since(t0));
    }
    report(state, us);
}

// Echo peer: reads `in` bytes, answers `out` bytes.
class EchoServer {
public:
    // Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back
    // for port().
    EchoServer(size_t in, size_t out) : in_(in), out_(out) {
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
    ~EchoServer() {
        // serve checks stop_ between 10 ms polls, so the join waits until serve next looks at the
        // flag.
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }

private:
    void serve() {
        pollfd p{listen_, POLLIN, 0};
        // Waits for the single client in 10 ms slices, so a server that never gets a client can
        // still be stopped.
        while (!stop_ && ::poll(&p, 1, 10) == 0) {
        }
        if (stop_) return;
        int fd = ::accept(listen_, nullptr, nullptr);
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // One buffer serves both directions: requests land in its first in_ bytes and answers go
        // out from its first out_ bytes, so it is sized for the larger of the two.
        std::vector<uint8_t> buffer(std::max(in_, out_), 0x33);
        pollfd q{fd, POLLIN, 0};
        while (!stop_) {
            // A timeout or a poll error only re-checks stop_; a request starts only when data is
            // readable.
            if (::poll(&q, 1, 10) <= 0) continue;
            size_t got = 0;
            // TCP may split a request, so the loop reads exactly in_ bytes before answering; a
            // closed or failing connection ends the server.
            while (got < in_) {
                ssize_t r = ::recv(fd, buffer.data() + got, in_ - got, 0);
                if (r <= 0) {
                    ::close(fd);
                    return;
                }
                got += static_cast<size_t>(r);
            }
            ::send(fd, buffer.data(), out_, MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    size_t in_, out_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_TcpEchoSameSize(benchmark::State& state) {
    // The sizes on the wire of the read request and of its answer.
    size_t request = wireSize(kelctl::readRamBody(kelctl::kLocalAddress, 0, kReadLength));
    // The answer is the size of a reply body addressed to the PC plus 1 + kReadLength bytes of
    // padding.
    size_t answer =
        wireSize(kelctl::makeBody(kelctl::kPcAddress, kelctl::kLocalAddress, kelctl::kReadRam, {}),
                 1 + kReadLength);
    EchoServer echo(request, answer);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(echo.port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    // TCP_NODELAY is set on both ends, so small writes go out at once instead of waiting under
    // Nagle's algorithm.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<uint8_t> out(request, 0x22), in(answer);
    std::vector<double> us;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        size_t got = 0;
        while (got < answer) {
            ssize_t r = ::recv(fd, in.data() + got, answer - got, 0);
            // A closed connection leaves the loop early; that iteration's time is still recorded.
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        us.push_back(since(t0));
    }
    ::close(fd);
    report(state, us);
}

// Both benchmarks run a fixed 20000 iterations on wall-clock time, so their percentiles come from
// equal sample counts.
BENCHMARK(BM_ReadRamRoundTrip)->Iterations(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TcpEchoSameSize)->Iterations(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
