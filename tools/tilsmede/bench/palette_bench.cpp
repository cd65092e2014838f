// The shade tables of a palette adoption, against a plain copy of the 8192 bytes
// they fill; the nearest-colour map of a random palette, against a full search of
// every colour of it; and a full redraw of the edit screen with a 320 x 200 tile.
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

void somepalette() {
    for (int i = 0; i < 768; i++) palette[i] = static_cast<uint8_t>((i * 37 + i / 3 * 11) & 63);
}

void shadetables(benchmark::State &state) {
    somepalette();
    for (auto _ : state) {
        getpalookup();
        benchmark::DoNotOptimize(palookup.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 8192);
}
BENCHMARK(shadetables)->Unit(benchmark::kMillisecond);

void shadetablescopy(benchmark::State &state) {
    std::vector<uint8_t> from(8192, 7), to(8192);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 8192);
}
BENCHMARK(shadetablescopy);

// Two palettes taken in turn, so that every map is made afresh: random colours,
// or eight ramps of 32 shades from a random colour to black, as engine palettes
// are made.
std::array<std::array<uint8_t, 768>, 2> randompalettes(bool ramps = false) {
    std::mt19937 rnd(5);
    std::array<std::array<uint8_t, 768>, 2> p;
    for (auto &q : p) {
        for (uint8_t &v : q) v = uint8_t(rnd() & 63);
        if (!ramps) continue;
        for (int i = 0; i < 768; i++)
            q[size_t(i)] = uint8_t(q[size_t(i / 96 * 96 + i % 3)] * (31 - i / 3 % 32) / 31);
    }
    return p;
}

void nearestmapfill(benchmark::State &state, bool ramps) {
    const auto p = randompalettes(ramps);
    long n = 0;
    for (auto _ : state) {
        palette = p[size_t(n++ & 1)];
        preparenearest();
        benchmark::DoNotOptimize(nearestmap.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (1 << 18));
}
BENCHMARK_CAPTURE(nearestmapfill, random, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(nearestmapfill, ramps, true)->Unit(benchmark::kMillisecond);

// Each of the 2^18 colours searched over colours 0..254, one after another.
void nearestfullsearch(benchmark::State &state) {
    const auto p = randompalettes();
    std::vector<uint8_t> map(1 << 18);
    long n = 0;
    for (auto _ : state) {
        const auto &pal = p[size_t(n++ & 1)];
        for (int key = 0; key < 1 << 18; key++) {
            const int r = key >> 12, g = key >> 6 & 63, b = key & 63;
            int best = 0, bestdist = INT32_MAX;
            for (int c = 0; c < 255; c++) {
                const int dr = r - pal[size_t(3 * c)], dg = g - pal[size_t(3 * c + 1)],
                          db = b - pal[size_t(3 * c + 2)];
                const int d = 30 * dr * dr + 59 * dg * dg + 11 * db * db;
                if (d < bestdist) bestdist = d, best = c;
            }
            map[size_t(key)] = uint8_t(best);
        }
        benchmark::DoNotOptimize(map.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (1 << 18));
}
BENCHMARK(nearestfullsearch)->Unit(benchmark::kMillisecond);

void mainscreen(benchmark::State &state) {
    somepalette();
    gettextcolors();
    seteditormode();
    buf.fill(255);
    for (long y = 0; y < 200; y++)
        for (long x = 0; x < 320; x++) buf[y * 1024 + x] = static_cast<uint8_t>(x ^ y);
    xdim = 320;
    ydim = 200;
    c = 160;
    d = 100;
    picnum = 0;
    panyoff = 0;
    for (auto _ : state) {
        drawmainscreen();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(mainscreen)->Unit(benchmark::kMicrosecond);

} // namespace
