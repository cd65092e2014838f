// A redraw of the edit screen's tile window with a 1024 x 512 tile, at zoom 8 and in
// the tiled view beside the design's zoom-1 copy; a frame is 1/70 s (14.3 ms).
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"

#include <benchmark/benchmark.h>

namespace {

void tilewindow(benchmark::State &state, long zoom, bool tiled) {
    for (int i = 0; i < 768; i++) palette[i] = static_cast<uint8_t>((i * 37 + i / 3 * 11) & 63);
    gettextcolors();
    seteditormode();
    editscreenconfig();
    for (long y = 0; y < MAXYDIM; y++)
        for (long x = 0; x < MAXXDIM; x++) buf[y * BUFPITCH + x] = static_cast<uint8_t>(x ^ y);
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

} // namespace
