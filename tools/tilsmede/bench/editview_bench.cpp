// A redraw of the edit screen's tile window with a 1024 x 512 tile, at zoom 8 and in
// the tiled view beside the design's zoom-1 copy, and at zoom 8 through a shade, with
// the strip of shades and with the onion skin's ghost under a tile that is all
// see-through; a frame is 1/70 s (14.3 ms).
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The views beside the zoom and the tiled view.
struct lighting {
    long shade = -1;
    bool strip = false, onion = false;
};

void tilewindow(benchmark::State &state, long zoom, bool tiled, lighting l = {}) {
    for (int i = 0; i < 768; i++) palette[i] = static_cast<uint8_t>((i * 37 + i / 3 * 11) & 63);
    gettextcolors();
    getpalookup();
    seteditormode();
    editscreenconfig();
    for (long y = 0; y < MAXYDIM; y++)
        for (long x = 0; x < MAXXDIM; x++)
            buf[y * BUFPITCH + x] = l.onion ? 255 : static_cast<uint8_t>(x ^ y);
    // The ghost, tile 1, of the loaded file.
    std::vector<uint8_t> ghost(size_t(MAXXDIM * MAXYDIM));
    for (size_t i = 0; i < ghost.size(); i++) ghost[i] = static_cast<uint8_t>(i % 251);
    numtilefiles = 1;
    localtilestart[0] = 0;
    localtileend[0] = 255;
    curtilefile = 0;
    tilesizx[1] = MAXXDIM;
    tilesizy[1] = MAXYDIM;
    waloff[1] = ghost.data();
    shadeview = l.shade;
    shadestrip = l.strip;
    onionskin = l.onion ? 1 : 0;
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    c = 600;
    d = 300;
    picnum = 0;
    editzoom = zoom;
    tiledview = tiled;
    updatepanning();
    for (auto _ : state) {
        showall(buf.data());
        drawdot(static_cast<uint8_t>(buf[d * BUFPITCH + c] + 16));
        benchmark::ClobberMemory();
    }
    editzoom = 1;
    tiledview = false;
    shadeview = -1;
    shadestrip = false;
    onionskin = 0;
    waloff[1] = nullptr;
    curtilefile = -1;
}

void redrawzoom1(benchmark::State &state) {
    tilewindow(state, 1, false);
}
BENCHMARK(redrawzoom1)->Unit(benchmark::kMicrosecond);

void redrawzoom8(benchmark::State &state) {
    tilewindow(state, 8, false);
}
BENCHMARK(redrawzoom8)->Unit(benchmark::kMicrosecond);

void redrawtiledzoom1(benchmark::State &state) {
    tilewindow(state, 1, true);
}
BENCHMARK(redrawtiledzoom1)->Unit(benchmark::kMicrosecond);

void redrawzoom8shade(benchmark::State &state) {
    tilewindow(state, 8, false, {12, false, false});
}
BENCHMARK(redrawzoom8shade)->Unit(benchmark::kMicrosecond);

void redrawzoom8strip(benchmark::State &state) {
    tilewindow(state, 8, false, {12, true, false});
}
BENCHMARK(redrawzoom8strip)->Unit(benchmark::kMicrosecond);

void redrawzoom8onion(benchmark::State &state) {
    tilewindow(state, 8, false, {-1, false, true});
}
BENCHMARK(redrawzoom8onion)->Unit(benchmark::kMicrosecond);

void redrawzoom8lit(benchmark::State &state) {
    tilewindow(state, 8, false, {12, true, true});
}
BENCHMARK(redrawzoom8lit)->Unit(benchmark::kMicrosecond);

} // namespace
