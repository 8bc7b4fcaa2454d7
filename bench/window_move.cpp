// Latency of a window move as a PC tool sees it: the window rectangle is
// written over TCP, register 11 applies it, and the clock stops when the
// simulated scaler's register dump holds the new rectangle.
//   bench_window_move --port P --root DIR [--moves N]
// DIR is the data root of a running application on the simulated board
// (bench/window_move.sh starts one).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/app_bench.h"
#include "tools/kelctl/client.h"

namespace {

using Clock = std::chrono::steady_clock;

// Output channel 0's window rectangle (OWIN) in the dump: bank 0x0D, 0x24..0x2B.
bool holds(const std::string& dump, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    std::ifstream f(dump, std::ios::binary);
    std::vector<char> bytes(256 * 128);
    if (!f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    auto word = [&](int address) {
        const int at = 0x0D * 128 + address;
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                     static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    return word(0x24) == x && word(0x28) == y && word(0x26) == w && word(0x2A) == h;
}

}  // namespace

int main(int argc, char** argv) {
    AppBenchArgs args;
    if (!args.parse(argc, argv, "bench_window_move", "--moves", 200)) return 2;
    const int moves = args.count;
    kelctl::Client client;
    if (!args.connect(client)) return 3;
    const std::string dump = args.root + "/sim/c331_regs.bin";
    if (client.writeRam(2272, {1, 0}) != kelctl::Status::Ok) return 4;
    std::vector<double> ms;
    int lost = 0;
    for (int i = 0; i < moves; ++i) {
        const uint16_t x = static_cast<uint16_t>(8 * (i % 100)),
                       y = static_cast<uint16_t>(4 * (i % 50));
        const uint16_t w = static_cast<uint16_t>(640 + 2 * (i % 64)), h = 360;
        std::vector<uint8_t> rect;
        for (uint16_t v : {x, y, w, h}) {
            rect.push_back(static_cast<uint8_t>(v));
            rect.push_back(static_cast<uint8_t>(v >> 8));
        }
        const auto start = Clock::now();
        if (client.writeRam(2272 + 10, rect) != kelctl::Status::Ok ||
            client.writeRegister(11, 0x02, 0x02) != kelctl::Status::Ok) {
            std::fprintf(stderr, "request failed: %s\n", client.error().c_str());
            return 5;
        }
        bool done = false;
        while (!done && Clock::now() - start < std::chrono::seconds(2)) {
            done = holds(dump, x, y, w, h);
            if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!done) {
            ++lost;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (ms.empty()) {
        std::fprintf(stderr, "no move reached the scaler\n");
        return 6;
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "window move to scaler registers over %zu moves: median %.2f ms, p90 %.2f ms, "
        "max %.2f ms (one tick: 10 ms); not seen within 2 s: %d\n",
        ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), lost);
    return lost ? 7 : 0;
}
