// The edit screen's history over a session of 1000 mouse strokes on a 1024 x 512
// tile: the time each stroke's step costs (the comparison with the shadow copy
// and what is kept), the memory the history then holds, and an undo and redo with
// their redraws; beside the same strokes painted without a history and a memcpy
// of the tile (BM_memcpy512k in fill_bench.cpp).
#include "core/core.h"
#include "core/history.h"
#include "screen/screen.h"
#include "edit/edit.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr long STROKES = 1000, STROKELENGTH = 48;

void plasmatile() {
    for (long y = 0; y < MAXYDIM; y++)
        for (long x = 0; x < MAXXDIM; x++) buf[y * BUFPITCH + x] = uint8_t((x * x + y * 3) >> 4);
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    picnum = 0;
    c = d = 0;
}

// One stroke of a session: a run of pixels in one of eight directions from a
// place that follows a fixed random walk.
void paintstroke(uint32_t &seed) {
    seed = seed * 1664525u + 1013904223u;
    long x = long(seed >> 8) % MAXXDIM, y = long(seed >> 20) % MAXYDIM;
    const long dx = long(seed & 3) - 1, dy = long(seed >> 2 & 3) - 1;
    for (long i = 0; i < STROKELENGTH && x >= 0 && x < MAXXDIM && y >= 0 && y < MAXYDIM; i++) {
        buf[y * BUFPITCH + x] = uint8_t(seed >> 24);
        x += dx;
        y += dy;
    }
}

// A stroke as the mouse makes it: button down, the pixels, button up.
void recordedstroke(uint32_t &seed) {
    bstatus = 1;
    trackstroke();
    paintstroke(seed);
    bstatus = 0;
    trackstroke();
}

// The time of one of n steps an iteration.
benchmark::Counter pereach(double n) {
    return benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                     benchmark::Counter::kInvert);
}

// Runs the steps once an iteration, each time from an empty history; the bytes
// the history then holds.
template <typename F> long fromempty(benchmark::State &state, F steps) {
    plasmatile();
    resethistory();
    undoenter();
    long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resethistory();
        state.ResumeTiming();
        steps();
        bytes = historybytes;
        benchmark::ClobberMemory();
    }
    return bytes;
}

void session(benchmark::State &state, bool recorded) {
    const long bytes = fromempty(state, [&] {
        uint32_t seed = 1;
        for (long i = 0; i < STROKES; i++)
            if (recorded)
                recordedstroke(seed);
            else
                paintstroke(seed);
    });
    state.counters["perstroke"] = pereach(STROKES);
    state.counters["historyKiB"] = double(bytes) / 1024;
    state.counters["bytesperstep"] = double(bytes) / STROKES;
}

void BM_strokesession(benchmark::State &state) {
    session(state, true);
}
BENCHMARK(BM_strokesession)->Unit(benchmark::kMillisecond);

void BM_strokesessionnohistory(benchmark::State &state) {
    session(state, false);
}
BENCHMARK(BM_strokesessionnohistory)->Unit(benchmark::kMillisecond);

// Steps that change every pixel (a fill of the whole tile) hold the whole tile
// each: 200 of them pass the bound, which keeps the history under 64 MiB by
// dropping the oldest.
void BM_wholetilesteps(benchmark::State &state) {
    constexpr long STEPS = 200;
    const long bytes = fromempty(state, [] {
        for (long i = 0; i < STEPS; i++) {
            buf.fill(uint8_t(i));
            endstep('f', false);
        }
    });
    state.counters["perstep"] = pereach(STEPS);
    state.counters["historyMiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_wholetilesteps)->Unit(benchmark::kMillisecond);

// One step that changes every pixel in a long session, where the history is at its
// bound already: each step drops the oldest.  Read beside BM_memcpy512k.
void BM_wholetilestepatbound(benchmark::State &state) {
    plasmatile();
    resethistory();
    undoenter();
    long i = 0;
    for (; !historydropped; i++) {
        buf.fill(uint8_t(i));
        endstep('f', false);
    }
    for (auto _ : state) {
        buf.fill(uint8_t(i++));
        endstep('f', false);
        benchmark::ClobberMemory();
    }
    state.counters["historyMiB"] = double(historybytes) / (1 << 20);
}
BENCHMARK(BM_wholetilestepatbound)->Unit(benchmark::kMicrosecond);

// The same with steps that change all but the first column of each row, as a fill
// that stops at the tile's edge does: a step a little smaller than the blocks the
// bound dropped.
void BM_nearlywholetilestepatbound(benchmark::State &state) {
    plasmatile();
    resethistory();
    undoenter();
    long i = 0;
    const auto step = [&] {
        buf.fill(uint8_t(i));
        for (long y = 0; y < MAXYDIM; y++) buf[size_t(y * BUFPITCH)] = 255;
        i++;
        endstep('f', false);
    };
    while (!historydropped) step();
    for (auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    state.counters["historyMiB"] = double(historybytes) / (1 << 20);
}
BENCHMARK(BM_nearlywholetilestepatbound)->Unit(benchmark::kMicrosecond);

// Ctrl+Z and Ctrl+Y on the last stroke of the session, each with the redraw of
// the edit screen it ends with.
void BM_undoredostroke(benchmark::State &state) {
    seteditormode();
    plasmatile();
    resethistory();
    undoenter();
    uint32_t seed = 1;
    for (long i = 0; i < STROKES; i++) recordedstroke(seed);
    for (auto _ : state) {
        undoedit(false);
        undoedit(true);
        benchmark::ClobberMemory();
    }
    state.counters["perkey"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_undoredostroke)->Unit(benchmark::kMicrosecond);

} // namespace
