// Latency of an LED canvas change as a PC tool sees it: the canvas words are
// written over TCP, register 11 applies them, and the clock stops when both
// the panel results (parameter words 1382-1395) and the simulated scaler's
// canvas registers show the new canvas. A window move, measured the same way
// in the same run, is the reference.
//   bench_canvas_change --port P --root DIR [--changes N]
// DIR is the data root of a running application on the simulated board
// (bench/canvas_change.sh starts one).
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
using Bytes = std::vector<uint8_t>;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Bytes words(std::initializer_list<uint16_t> values) {
    Bytes b;
    for (uint16_t v : values) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    return b;
}

// A 16-bit register of the scaler's register dump (bank-major, 128 bytes a bank).
uint16_t dumpWord(const std::string& dump, int bank, int address) {
    std::ifstream f(dump, std::ios::binary);
    std::vector<char> bytes(256 * 128);
    if (!f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return 0;
    const int at = bank * 128 + address;
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Waits until the sending card reports its bring-up done, then for its video
// link check (about 2.5 s on the simulated board).
bool waitForSendingCard(kelctl::Client& client) {
    const auto start = Clock::now();
    Bytes state;
    while (msSince(start) < 20000) {
        if (client.readRam(0xA0000000, 1, state) == kelctl::Status::Ok && state[0] == 0xAA) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    AppBenchArgs args;
    if (!args.parse(argc, argv, "bench_canvas_change", "--changes", 5)) return 2;
    const int changes = args.count;
    kelctl::Client client;
    if (!args.connect(client)) return 3;
    const std::string dump = args.root + "/sim/c331_regs.bin";
    if (!waitForSendingCard(client)) {
        std::fprintf(stderr, "the sending card never came up\n");
        return 4;
    }

    // Reference: window moves, apply to the window registers of output channel 0.
    std::vector<double> moves;
    for (int i = 0; i < 20; ++i) {
        const uint16_t x = static_cast<uint16_t>(16 * (i + 1)), w = 800;
        const auto start = Clock::now();
        if (client.writeRam(2272 + 10, words({x, 0, w, 600})) != kelctl::Status::Ok ||
            client.writeRegister(11, 0x02, 0x02) != kelctl::Status::Ok)
            return 5;
        while (dumpWord(dump, 0x0D, 0x24) != x && msSince(start) < 2000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        moves.push_back(msSince(start));
    }

    // Canvas changes between two sizes whose panel results differ.
    std::vector<double> ms;
    int lost = 0;
    for (int i = 0; i < changes; ++i) {
        const uint16_t w = i % 2 ? 1920 : 3840, h = 1080;
        Bytes before;
        if (client.readRam(1382, 14, before) != kelctl::Status::Ok) return 5;
        const auto start = Clock::now();
        if (client.writeRam(1376, words({0, w, h})) != kelctl::Status::Ok ||
            client.writeRegister(11, 0x02, 0x02) != kelctl::Status::Ok)
            return 5;
        bool done = false;
        Bytes now;
        while (!done && msSince(start) < 10000) {
            done = client.readRam(1382, 14, now) == kelctl::Status::Ok && now != before &&
                   dumpWord(dump, 0x03, 0x32) == w && dumpWord(dump, 0x03, 0x34) == h;
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (done)
            ms.push_back(msSince(start));
        else
            ++lost;
        if (i + 1 < changes && !waitForSendingCard(client)) return 4;
    }
    if (ms.empty()) {
        std::fprintf(stderr, "no canvas change reached the scaler\n");
        return 6;
    }
    const double ref = median(moves);
    std::sort(ms.begin(), ms.end());
    std::printf(
        "canvas change to results and scaler registers over %zu changes: median %.0f ms, "
        "max %.0f ms; not seen within 10 s: %d\n"
        "reference, window move in the same run: median %.1f ms; canvas change / window move: "
        "%.0fx\n",
        ms.size(), median(ms), ms.back(), lost, ref, median(ms) / ref);
    return lost ? 7 : 0;
}
