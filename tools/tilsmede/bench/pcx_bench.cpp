// The export of a 1024 x 512 tile as a PCX file, against a memcpy of its 512 KiB.
// pcx_process.sh compares the whole program's export with ImageMagick's.
#include "core/core.h"
#include "pictures/pcxexport.h"
#include "platform/platform.h"

#include "benchhome_util.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs of a few pixels with single ones between them, as painted tiles have.
void filltile() {
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++)
            buf[y * BUFPITCH + x] =
                uint8_t((x / 6 + y / 4) % 7 == 0 ? x * 31 + y : (x / 12) * 9 + y / 8);
}

void BM_screencapture(benchmark::State &state) {
    benchhome home("pcx");
    filltile();
    for (auto _ : state) {
        if (screencapture() != 0) state.SkipWithError("export failed");
        state.PauseTiming();
        fs::remove(home.dir / "capt0000.pcx");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_screencapture)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_memcpy512k(benchmark::State &state) {
    filltile();
    std::vector<uint8_t> to(BUFSIZE);
    for (auto _ : state) {
        std::memcpy(to.data(), buf.data(), BUFSIZE);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * BUFSIZE);
}
BENCHMARK(BM_memcpy512k)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
