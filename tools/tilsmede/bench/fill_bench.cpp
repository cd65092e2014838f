// The fills and the shade smoothing over a full 1024 x 512 tile, against a plain
// memset, memcpy and scan of the same 512 KiB.
#include "core/core.h"
#include "edit/edit.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void fulltile(uint8_t colour) {
    buf.fill(colour);
    xdim = MAXXDIM;
    ydim = MAXYDIM;
}

// Open rows between rows of one-pixel runs: one seed per run.
std::vector<uint8_t> combpattern() {
    std::vector<uint8_t> p(BUFSIZE);
    for (long y = 0; y < MAXYDIM; y++)
        for (long x = 0; x < MAXXDIM; x++) p[x + y * BUFPITCH] = (y & 1) && (x & 1) ? 7 : 3;
    return p;
}

void BM_memset512k(benchmark::State &state) {
    for (auto _ : state) {
        std::memset(buf.data(), static_cast<int>(state.iterations() & 255), BUFSIZE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_memset512k);

void BM_memcpy512k(benchmark::State &state) {
    std::vector<uint8_t> from(BUFSIZE, 1);
    for (auto _ : state) {
        std::memcpy(buf.data(), from.data(), BUFSIZE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_memcpy512k);

// The whole tile is one area; the colour alternates so that each pass fills it all.
void BM_fillfulltile(benchmark::State &state) {
    fulltile(1);
    uint8_t colour = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fillregion(0, 0, colour, colour));
        colour = colour == 1 ? 2 : 1;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_fillfulltile)->Unit(benchmark::kMicrosecond);

void BM_fillcomb(benchmark::State &state) {
    fulltile(0);
    const std::vector<uint8_t> comb = combpattern();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buf.data(), comb.data(), BUFSIZE);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fillregion(0, 0, 7, 7));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_fillcomb)->Unit(benchmark::kMicrosecond);

// ']' as the key runs it, with the redraw of the tile at its end.
void BM_smoothfulltile(benchmark::State &state) {
    std::vector<uint8_t> store(BUFSIZE);
    uint8_t *savedbuf2 = buf2;
    buf2 = store.data();
    fulltile(0);
    for (long i = 0; i < BUFSIZE; i++) buf[i] = static_cast<uint8_t>(64 + (i * 7 + i / 1024) % 32);
    c = d = 0;
    for (auto _ : state) {
        ch = ']';
        plainkeys();
        benchmark::ClobberMemory();
    }
    buf2 = savedbuf2;
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_smoothfulltile)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// A plain scan of the tile for the colour of its first pixel: the reference for
// the same-colour fill, which reads each pixel of its area about three times.
void BM_scantile(benchmark::State &state) {
    fulltile(1);
    for (auto _ : state) {
        long n = 0;
        const uint8_t old = buf[0];
        for (long y = 0; y < MAXYDIM; y++) {
            const uint8_t *row = buf.data() + y * BUFPITCH;
            for (long x = 0; x < MAXXDIM; x++) n += row[x] == old;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_scantile)->Unit(benchmark::kMicrosecond);

// The whole tile is one area of one colour, filled with the other each pass.
void BM_fillsamefulltile(benchmark::State &state) {
    fulltile(1);
    uint8_t colour = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fillsame(0, 0, colour));
        colour = colour == 1 ? 2 : 1;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_fillsamefulltile)->Unit(benchmark::kMicrosecond);

// The comb: open rows between rows of one-pixel teeth, one seed per tooth.
void BM_fillsamecomb(benchmark::State &state) {
    fulltile(0);
    const std::vector<uint8_t> comb = combpattern();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buf.data(), comb.data(), BUFSIZE);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fillsame(0, 0, 9));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_fillsamecomb)->Unit(benchmark::kMicrosecond);

} // namespace
