// A read by one PC tool beside other tools' slow requests: the time a plain
// read of the parameter image takes with no other traffic (the reference),
// then the same read while ten other clients each wait on a pass-through to
// a receiving card that does not exist, then while twenty other clients set
// the bar code again and again (each a settings write, a sync and 100 ms).
// Each delay is reported as a ratio against the reference of the same run.
//   slow_neighbours --port P [--reads N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/kelctl/client.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kAbsentCard = 4000;  // on port 0: no such card answers
constexpr int kCardWaiters = 10;
constexpr int kBarcodeSetters = 20;

std::unique_ptr<kelctl::Client> connectTool(int port) {
    auto c = std::make_unique<kelctl::Client>();
    if (c->connect("127.0.0.1", static_cast<uint16_t>(port), 5000) != kelctl::Status::Ok)
        return nullptr;
    c->setTimeout(60000);  // a read held up behind others still counts
    return c;
}

// One read, in milliseconds; negative when it failed.
double timedRead(kelctl::Client& c) {
    std::vector<uint8_t> data;
    auto t0 = Clock::now();
    if (c.readRam(0x562, 4, data) != kelctl::Status::Ok) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Reads {
    double median = 0, worst = 0;
    int failed = 0;
};

Reads readSeveral(kelctl::Client& c, int n, std::chrono::milliseconds gap) {
    std::vector<double> ms;
    Reads r;
    for (int k = 0; k < n; ++k) {
        double t = timedRead(c);
        if (t < 0)
            ++r.failed;
        else
            ms.push_back(t);
        std::this_thread::sleep_for(gap);
    }
    if (ms.empty()) return r;
    std::sort(ms.begin(), ms.end());
    r.median = ms[ms.size() / 2];
    r.worst = ms.back();
    return r;
}

void report(const char* what, const Reads& r, double ref) {
    std::printf("%-44s median %9.3f ms = %8.1f x, worst %9.3f ms = %8.1f x%s\n", what, r.median,
                r.median / ref, r.worst, r.worst / ref, r.failed ? " (reads failed)" : "");
}

std::vector<uint8_t> barcodeBody(int n) {
    std::string text = "BENCH-" + std::to_string(n);
    std::vector<uint8_t> payload(3 + text.size());
    payload[0] = 30;  // set the bar code
    payload[1] = static_cast<uint8_t>(text.size() + 2);
    std::copy(text.begin(), text.end(), payload.begin() + 3);
    return kelctl::makeBody(kelctl::kLocalAddress, kelctl::kPcAddress, 0xA2, payload);
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0, reads = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--port") port = std::atoi(argv[i + 1]);
        if (k == "--reads") reads = std::max(1, std::atoi(argv[i + 1]));
    }
    if (port <= 0) {
        std::fprintf(stderr, "usage: slow_neighbours --port P [--reads N]\n");
        return 2;
    }
    auto reader = connectTool(port);
    if (!reader) {
        std::fprintf(stderr, "cannot connect to port %d\n", port);
        return 1;
    }
    Reads plain = readSeveral(*reader, 21, 5ms);
    if (plain.failed || plain.median <= 0) {
        std::fprintf(stderr, "reference read failed\n");
        return 1;
    }
    std::printf("%-44s median %9.3f ms\n", "plain read (reference)", plain.median);

    // Ten clients, each with one frame to a card that never answers.
    {
        std::vector<std::unique_ptr<kelctl::Client>> waiters;
        const auto wire = kelctl::encodeRequest(
            kelctl::passThroughBody(0, kAbsentCard, 0x61, {0, 1, 0, 0, 2, 0}));
        for (int k = 0; k < kCardWaiters; ++k) {
            auto c = connectTool(port);
            if (!c || c->sendRaw(wire.data(), wire.size()) != kelctl::Status::Ok) {
                std::fprintf(stderr, "a card waiter could not send\n");
                return 1;
            }
            waiters.push_back(std::move(c));
        }
        std::this_thread::sleep_for(50ms);
        report("read beside 10 pass-throughs to no card", readSeveral(*reader, reads, 100ms),
               plain.median);
    }
    // Their waits end within 3 s each; let the link forget them.
    std::this_thread::sleep_for(100ms);

    // Twenty clients setting the bar code as fast as they are answered.
    {
        std::atomic<bool> stop{false};
        std::atomic<int> sets{0};
        std::vector<std::thread> setters;
        for (int k = 0; k < kBarcodeSetters; ++k) {
            setters.emplace_back([&, k] {
                auto c = connectTool(port);
                if (!c) return;
                const auto body = barcodeBody(k);
                for (kelctl::Answer a; !stop && c->transact(body, a) == kelctl::Status::Ok;) ++sets;
            });
        }
        std::this_thread::sleep_for(300ms);
        Reads r = readSeveral(*reader, reads, 100ms);
        stop = true;
        for (auto& t : setters) t.join();
        report("read beside 20 clients setting the bar code", r, plain.median);
        std::printf("bar codes set meanwhile: %d\n", sets.load());
    }
    return 0;
}
