// Many PC tools at once: N clients connect, and once all are connected each
// does R round trips (a 256-byte read). Prints what was served and what failed.
//   many_clients [--clients N] [--rounds R] [--host H --port P]
// Without --port the control link runs in this process on a free port.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/local_link.h"
#include "tools/kelctl/client.h"

namespace {

using Clock = std::chrono::steady_clock;

// Shared by every client thread under `mutex`; the two connect counts drive the start barrier.
struct Totals {
    std::mutex mutex;
    std::condition_variable allConnected;
    int connected = 0;
    int failedToConnect = 0;
    long served = 0;
    long errors = 0;
    // Latency in microseconds of successful rounds only; it is sorted after all threads join.
    std::vector<double> us;
};

}  // namespace

int main(int argc, char** argv) {
    int clients = 200, rounds = 50;
    std::string host = "127.0.0.1";
    int port = 0;
    // Arguments are read as flag and value pairs; unknown flags are skipped, and a non-numeric
    // port gives 0, which runs the link locally.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--clients"))
            clients = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--host"))
            host = argv[i + 1];
        else if (!std::strcmp(argv[i], "--port"))
            port = std::atoi(argv[i + 1]);
    }
    std::unique_ptr<LocalLink> link;
    if (port == 0) {
        // The link lives until main returns, so it outlives every client thread.
        link = std::make_unique<LocalLink>();
        port = link->port();
    }

    Totals t;
    std::vector<std::thread> threads;
    // The clock starts before the threads connect, so rate_per_s is taken over connecting as well
    // as rounds.
    auto start = Clock::now();
    for (int k = 0; k < clients; ++k) {
        threads.emplace_back([&] {
            kelctl::Client c;
            bool ok = c.connect(host, static_cast<uint16_t>(port), 5000) == kelctl::Status::Ok;
            {
                std::unique_lock<std::mutex> lock(t.mutex);
                // Failures are counted too, so the barrier still opens when some clients cannot
                // connect.
                ++(ok ? t.connected : t.failedToConnect);
                t.allConnected.notify_all();
                // Each report wakes the earlier waiters; all rounds then start together, loading
                // the link at once.
                t.allConnected.wait(lock,
                                    [&] { return t.connected + t.failedToConnect == clients; });
            }
            if (!ok) return;
            c.setTimeout(10000);
            // Counted locally and merged once at the end, so rounds take no lock.
            std::vector<double> us;
            long served = 0, errors = 0;
            std::vector<uint8_t> data;
            for (int r = 0; r < rounds; ++r) {
                auto t0 = Clock::now();
                // A round counts as served only with Ok and exactly 256 bytes; otherwise it is an
                // error and its time is dropped.
                if (c.readRam(0, 256, data) == kelctl::Status::Ok && data.size() == 256) {
                    ++served;
                    us.push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                } else {
                    ++errors;
                }
            }
            std::lock_guard<std::mutex> lock(t.mutex);
            t.served += served;
            t.errors += errors;
            t.us.insert(t.us.end(), us.begin(), us.end());
        });
    }
    for (auto& th : threads) th.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(t.us.begin(), t.us.end());
    auto at = [&](double q) {
        // The index is q times the count, truncated and clamped; with 10000 samples p50 is index
        // 5000 and p99 is index 9900.
        return t.us.empty() ? 0.0 : t.us[std::min(t.us.size() - 1, size_t(q * t.us.size()))];
    };
    std::printf(
        "clients=%d connected=%d served=%ld errors=%ld elapsed_s=%.2f rate_per_s=%.0f "
        "p50_us=%.0f p99_us=%.0f max_us=%.0f\n",
        clients, t.connected, t.served, t.errors, seconds, t.served / seconds, at(0.5), at(0.99),
        t.us.empty() ? 0.0 : t.us.back());
    // Exit 0 needs every client connected and every round served, e.g. 200 clients by 50 rounds
    // gives 10000.
    bool good = t.connected == clients && t.errors == 0 && t.served == long(clients) * rounds;
    return good ? 0 : 1;
}
