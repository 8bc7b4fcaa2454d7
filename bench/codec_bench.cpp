// Frame decoder and encoder throughput, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "protocol/protocol_phy.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Random body bytes: about 1 in 64 needs an escape, as in ordinary traffic.
Bytes body(size_t size) {
    // The seed is fixed, so every run and both sizes start from the same byte sequence and results
    // compare across runs.
    std::mt19937 rng(1);
    Bytes b(size);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// The wire form is built once, outside the timed loop, so only decoding is timed.
Bytes wireOf(const Bytes& b) { return protocol_phy::encode(b.data(), b.size()); }

void BM_Decode(benchmark::State& state) {
    Bytes wire = wireOf(body(static_cast<size_t>(state.range(0))));
    Bytes out(wire.size());
    protocol_phy phy;
    for (auto _ : state) {
        uint8_t complete = 0;
        benchmark::DoNotOptimize(
            phy.data_transf_meaning(wire.data(), out.data(), wire.size(), complete));
        // ClobberMemory makes the writes into the output count as observed, so the compiler cannot
        // drop the work between iterations.
        benchmark::ClobberMemory();
    }
    // Decode throughput counts wire bytes, while encode counts body bytes, so each rate is
    // measured against what its call takes in.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}

void BM_Encode(benchmark::State& state) {
    Bytes in = body(static_cast<size_t>(state.range(0)));
    Bytes out(2 * in.size() + 4);
    protocol_phy phy;
    for (auto _ : state) {
        benchmark::DoNotOptimize(phy.data_re_transf_meaning(out.data(), in.data(), in.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Memcpy gives the baseline: same sizes, same bytes, same memory fence, so the codec rates read as
// multiples of a plain copy.
void BM_Memcpy(benchmark::State& state) {
    Bytes in = body(static_cast<size_t>(state.range(0)));
    Bytes out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Each benchmark runs at two body sizes, the larger being 64 KiB.
BENCHMARK(BM_Decode)->Arg(267)->Arg(65536);
BENCHMARK(BM_Encode)->Arg(267)->Arg(65536);
BENCHMARK(BM_Memcpy)->Arg(267)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
