// Loading an archive file that nearly fills the pool, against a plain read of the
// same bytes.
#include "core/core.h"
#include "platform/le.h"
#include "platform/platform.h"

#include "benchhome_util.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr long NTILES = 256, SIDE = 256;

// A temporary home holding tiles000.art: 255 tiles of 256 x 256 and one empty,
// just under 16 MiB of pixels.
struct bigarchive {
    benchhome home{"archive"};
    long filesize = 0;
    bigarchive() {
        std::vector<uint8_t> bytes(size_t(16 + 8 * NTILES), 0);
        setle32(&bytes[0], 1);
        setle32(&bytes[8], 0);
        setle32(&bytes[12], NTILES - 1);
        for (long t = 0; t < NTILES - 1; t++) {
            setle16(&bytes[size_t(16 + 2 * t)], SIDE);
            setle16(&bytes[size_t(16 + 2 * NTILES + 2 * t)], SIDE);
        }
        std::vector<uint8_t> pixels(size_t((NTILES - 1) * SIDE * SIDE));
        for (size_t k = 0; k < pixels.size(); k++) pixels[k] = uint8_t(k * 7);
        std::ofstream out("tiles000.art", std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        out.write(reinterpret_cast<const char *>(pixels.data()), std::streamsize(pixels.size()));
        filesize = long(bytes.size() + pixels.size());
        dosgetcwd(curpath, sizeof curpath);
    }
};

void BM_loadpics(benchmark::State &state) {
    bigarchive art;
    setuppool();
    std::strcpy(artfilename, "tiles000.art");
    scanartheaders();
    for (auto _ : state) {
        curtilefile = -1;
        if (loadpics(0) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pic[totpicsiz - 1]);
    }
    state.SetBytesProcessed(state.iterations() * art.filesize);
    std::free(pic);
    pic = buf2 = nullptr;
}
BENCHMARK(BM_loadpics)->Unit(benchmark::kMillisecond);

void BM_plainread(benchmark::State &state) {
    bigarchive art;
    std::vector<uint8_t> data(size_t(art.filesize));
    for (auto _ : state) {
        int fh = dosopen("tiles000.art", OPEN_READ);
        if (dosread(fh, data.data(), art.filesize) != art.filesize)
            state.SkipWithError("read failed");
        dosclose(fh);
        benchmark::DoNotOptimize(data.back());
    }
    state.SetBytesProcessed(state.iterations() * art.filesize);
}
BENCHMARK(BM_plainread)->Unit(benchmark::kMillisecond);

} // namespace
