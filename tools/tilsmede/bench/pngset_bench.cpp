// --export-png and --import-png of a set of four archive files of nearly 16 MiB
// each (1020 tiles of 256 x 256), against a plain read and write of the same
// pixel bytes, and against ImageMagick re-encoding the same PNG files.
#include "core/core.h"
#include "pictures/pngset.h"
#include "platform/le.h"
#include "platform/platform.h"

#include "benchhome_util.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr long FILES = 4, NTILES = 256, SIDE = 256;

struct bigset {
    benchhome home{"pngset"};
    long pixelbytes = 0;
    bigset() {
        std::vector<uint8_t> pal(768);
        for (int i = 0; i < 768; i++) pal[size_t(i)] = uint8_t((i * 7 + i / 3) & 63);
        std::ofstream("palette.dat", std::ios::binary)
            .write(reinterpret_cast<const char *>(pal.data()), 768);
        for (long f = 0; f < FILES; f++) {
            std::vector<uint8_t> bytes(size_t(16 + 8 * NTILES), 0);
            setle32(&bytes[0], 1);
            setle32(&bytes[8], f * NTILES);
            setle32(&bytes[12], f * NTILES + NTILES - 1);
            for (long t = 0; t < NTILES - 1; t++) {
                setle16(&bytes[size_t(16 + 2 * t)], SIDE);
                setle16(&bytes[size_t(16 + 2 * NTILES + 2 * t)], SIDE);
            }
            // Runs of a few pixels with single ones between them, as painted tiles have.
            for (long t = 0; t < NTILES - 1; t++)
                for (long x = 0; x < SIDE; x++)
                    for (long y = 0; y < SIDE; y++)
                        bytes.push_back(uint8_t((x / 6 + y / 4 + t) % 7 == 0
                                                    ? x * 31 + y + f
                                                    : (x / 12) * 9 + y / 8 + t));
            pixelbytes += (NTILES - 1) * SIDE * SIDE;
            char name[32];
            std::snprintf(name, sizeof name, "tiles%03ld.art", f);
            std::ofstream(name, std::ios::binary)
                .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
};

void BM_exportpngset(benchmark::State &state) {
    bigset set;
    for (auto _ : state) {
        if (exportpngset("out", 0, MAXTILES - 1) != 0) state.SkipWithError(pngseterror);
        state.PauseTiming();
        fs::remove_all("out");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
}
BENCHMARK(BM_exportpngset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_importpngset(benchmark::State &state) {
    bigset set;
    if (exportpngset("out", 0, MAXTILES - 1) != 0) state.SkipWithError(pngseterror);
    for (auto _ : state)
        if (importpngset("out") != 0) state.SkipWithError(pngseterror);
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
}
BENCHMARK(BM_importpngset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference: the four files read whole and their bytes written back through
// the safe-save path, as the import writes them.
void BM_pngset_plainreadwrite(benchmark::State &state) {
    bigset set;
    std::vector<uint8_t> data(size_t(20 << 20));
    for (auto _ : state) {
        for (long f = 0; f < FILES; f++) {
            char name[32];
            std::snprintf(name, sizeof name, "tiles%03ld.art", f);
            const int in = dosopen(name, OPEN_READ);
            const long got = dosread(in, data.data(), long(data.size()));
            dosclose(in);
            const int out = dossavebegin("copy.tmp", "copy.art");
            const bool whole = doswrite(out, data.data(), got) == got;
            if (dossaveend(out, "copy.tmp", "copy.art", whole) != 0) state.SkipWithError("write");
        }
    }
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
}
BENCHMARK(BM_pngset_plainreadwrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The other reference: ImageMagick decoding and encoding the same 1020 PNG files
// in one process.
void BM_pngset_imagemagick(benchmark::State &state) {
    bigset set;
    if (exportpngset("out", 0, MAXTILES - 1) != 0) state.SkipWithError(pngseterror);
    fs::create_directories("conv");
    for (auto _ : state)
        if (std::system("mogrify -path conv -format png out/*.png") != 0)
            state.SkipWithError("mogrify failed");
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
}
BENCHMARK(BM_pngset_imagemagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
