// The shade tables of a palette adoption, against a plain copy of the 8192 bytes
// they fill, and a full redraw of the edit screen with a 320 x 200 tile.
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"

#include <benchmark/benchmark.h>

#include <cstring>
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
