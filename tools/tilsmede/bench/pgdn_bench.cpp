// PgDn and PgUp through an archive of 256 x 240 tiles in the edit screen, each a
// whole step from tile to tile (the tile left and stored, the next one loaded and
// drawn), beside the copy of one such tile from its columns into rows.
#include "core/core.h"
#include "core/history.h"
#include "edit/edit.h"
#include "palette/palette.h"
#include "platform/le.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "screen/screen.h"

#include "benchhome_util.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr long NTILES = 16, W = 256, H = 240;

struct tilearchive {
    benchhome home{"pgdn"};
    tilearchive() {
        std::vector<uint8_t> bytes(size_t(16 + 8 * NTILES), 0);
        setle32(&bytes[0], 1);
        setle32(&bytes[8], 0);
        setle32(&bytes[12], NTILES - 1);
        for (long t = 0; t < NTILES; t++) {
            setle16(&bytes[size_t(16 + 2 * t)], W);
            setle16(&bytes[size_t(16 + 2 * NTILES + 2 * t)], H);
        }
        std::vector<uint8_t> pixels(size_t(NTILES * W * H));
        for (size_t k = 0; k < pixels.size(); k++) pixels[k] = uint8_t(k * 7 + k / 999);
        std::ofstream out("tiles000.art", std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        out.write(reinterpret_cast<const char *>(pixels.data()), std::streamsize(pixels.size()));
        dosgetcwd(curpath, sizeof curpath);
    }
};

void pagekey(uint8_t code) {
    ch = code;
    keystate = 0;
    extendedkeys();
}

void BM_pgdnpgup(benchmark::State &state) {
    tilearchive art;
    for (int i = 0; i < 768; i++) palette[i] = static_cast<uint8_t>((i * 37 + i / 3 * 11) & 63);
    usepalette(); // the text colours and the colours as the edit screen shows them
    setuppool();
    std::strcpy(artfilename, "tiles000.art");
    scanartheaders();
    resethistory();
    seteditormode();
    editscreenconfig();
    picnum = 0;
    curtilefile = -1;
    if (loadpics(0) != 0) state.SkipWithError("load failed");
    loadwall(buf.data(), 0);
    undoenter();
    drawmainscreen();
    for (auto _ : state) {
        pagekey(KEY_PGDN);
        pagekey(KEY_PGUP);
        benchmark::ClobberMemory();
    }
    if (picnum != 0) state.SkipWithError("did not move");
    state.counters["pertile"] = benchmark::Counter(
        2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::free(pic);
    pic = buf2 = nullptr;
}
BENCHMARK(BM_pgdnpgup)->Unit(benchmark::kMicrosecond);

// The reference: one tile's columns copied into the rows of the working buffer.
void BM_columnstorows(benchmark::State &state) {
    std::vector<uint8_t> columns(size_t(W * H));
    for (size_t k = 0; k < columns.size(); k++) columns[k] = uint8_t(k * 7);
    for (auto _ : state) {
        for (long x = 0; x < W; x++)
            for (long y = 0; y < H; y++) buf[size_t(y * BUFPITCH + x)] = columns[size_t(x * H + y)];
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_columnstorows)->Unit(benchmark::kMicrosecond);

} // namespace
