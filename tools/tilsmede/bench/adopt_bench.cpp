// Palette adoption over four archive files of 16 MiB of pixels each, against a
// plain read and write of the same bytes, and against the same read and write
// through the safe-save path (flushed to the disk and renamed) that every file of
// the program goes through.
#include "core/core.h"
#include "palette/palette.h"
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

// Times updatepalette over a set of archive files, then the same number of bytes through a bare
// read and write and through dossavebegin and dossaveend. Each benchmark builds its own bigset,
// which makes a fresh directory current and fills it, so the files can be opened by bare name. The
// pool pointer and the current file number are globals that BM_updatepalette sets before its loop
// and resets after it. All three count the four files once per pass, so their rates compare
// directly.
constexpr long NFILES = 4, NTILES = 256, BIGTILES = 32, W = 1024, H = 512;

// A temporary home with four archive files, each 32 tiles of 1024 x 512 and 224
// empty ones, and a palette.dat.
struct bigset {
    // Built before the constructor body runs, so the bare file names below land in the temporary
    // directory; its destructor removes them with it.
    benchhome home{"adopt"};
    long filesize = 0;
    bigset() {
        std::vector<uint8_t> pixels(size_t(BIGTILES * W * H));
        for (size_t k = 0; k < pixels.size(); k++) pixels[k] = uint8_t(k / 5 * 13 % 255);
        for (long f = 0; f < NFILES; f++) {
            std::vector<uint8_t> head(size_t(16 + 8 * NTILES), 0);
            auto put = [&](size_t at, long v, int n) {
                n == 4 ? setle32(&head[at], v) : setle16(&head[at], v);
            };
            put(0, 1, 4);
            put(8, f * NTILES, 4);
            put(12, f * NTILES + NTILES - 1, 4);
            // Widths start at byte 16 and heights at byte 528, two bytes per tile; tiles 32 to 255
            // keep the zeros of head and so stay empty.
            for (long t = 0; t < BIGTILES; t++) {
                put(size_t(16 + 2 * t), W, 2);
                put(size_t(16 + 2 * NTILES + 2 * t), H, 2);
            }
            char name[20];
            std::snprintf(name, sizeof name, "tiles%03ld.art", f);
            std::ofstream out(name, std::ios::binary);
            out.write(reinterpret_cast<const char *>(head.data()), std::streamsize(head.size()));
            out.write(reinterpret_cast<const char *>(pixels.data()),
                      std::streamsize(pixels.size()));
            filesize = long(head.size() + pixels.size());
        }
        std::vector<uint8_t> pal(8960, 0);
        std::ofstream("palette.dat", std::ios::binary)
            .write(reinterpret_cast<const char *>(pal.data()), std::streamsize(pal.size()));
        dosgetcwd(curpath, sizeof curpath);
    }
};

// Fills both palettes from two patterns and swaps them with flip: entry 10 is 6 and 55 without it,
// 55 and 6 with it, so alternating flip gives each pass different colours from the one before.
void setpalettes(bool flip) {
    for (int i = 0; i < 768; i++) {
        const uint8_t a = uint8_t(i * 7 % 64), b = uint8_t((i * 11 + 5) % 60);
        palette[i] = flip ? b : a;
        palette2[i] = flip ? a : b;
    }
}

void BM_updatepalette(benchmark::State &state) {
    bigset set;
    std::vector<uint8_t> pool(size_t(POOLMAX + BUFSIZE));
    pic = pool.data();
    totpicmem = long(pool.size());
    buf2 = nullptr;
    std::strcpy(artfilename, "tiles000.art");
    scanartheaders();
    curtilefile = -1;
    loadpics(0);
    bool flip = false;
    for (auto _ : state) {
        setpalettes(flip = !flip);
        if (updatepalette() != 0) state.SkipWithError("adoption failed");
    }
    state.SetBytesProcessed(state.iterations() * NFILES * set.filesize);
    // The vector behind pic is freed on return, so the global must not keep pointing into it.
    pic = nullptr;
    curtilefile = -1;
}
BENCHMARK(BM_updatepalette)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each file read whole and written to a file beside it, nothing more.
void readwrite(benchmark::State &state, bool safe) {
    bigset set;
    std::vector<uint8_t> data(size_t(set.filesize));
    for (auto _ : state) {
        for (long f = 0; f < NFILES; f++) {
            char name[20], temp[20];
            std::snprintf(name, sizeof name, "tiles%03ld.art", f);
            std::snprintf(temp, sizeof temp, "tiles%03ld.tmp", f);
            int in = dosopen(name, OPEN_READ);
            long got = dosread(in, data.data(), set.filesize);
            dosclose(in);
            int out = safe ? dossavebegin(temp, name) : dosopen(temp, OPEN_WRITETRUNC);
            // Comparing with filesize rather than got makes a short read fail too; all four files
            // have that same size.
            bool whole = doswrite(out, data.data(), got) == set.filesize;
            // dossaveend is called before whole is tested, so it also ends a save whose write
            // failed.
            if (safe)
                whole = dossaveend(out, temp, name, whole) == 0 && whole;
            else
                dosclose(out);
            if (!whole) state.SkipWithError("copy failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * NFILES * set.filesize);
}
void BM_plainreadwrite(benchmark::State &state) {
    readwrite(state, false);
}
void BM_safereadwrite(benchmark::State &state) {
    readwrite(state, true);
}
BENCHMARK(BM_plainreadwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_safereadwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
