// The card model: composing the shown picture, against a plain copy of as many
// bytes, and the cost of window writes.
#include "platform/machine.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void regset(int port, int index, int value) {
    outp(port, index);
    outp(port + 1, value);
}

// Unchained, 1024 pitch, split at scan line 367, some colour everywhere.
void editscreen() {
    setvideomode(0x13);
    regset(0x3C4, 4, 6);
    regset(0x3D4, 0x14, 0);
    regset(0x3D4, 0x17, 0xE3);
    regset(0x3D4, 0x13, 128);
    inp(0x3DA);
    outp(0x3C0, 0x30);
    outp(0x3C0, 0x71);
    regset(0x3D4, 0x11, 0x0E);
    regset(0x3D4, 0x15, 0x8E);
    regset(0x3D4, 0x18, 0x6F);
    regset(0x3D4, 0x07, 0x1F);
    regset(0x3D4, 0x09, 0x01);
    regset(0x3D4, 0x0C, 1);
    regset(0x3D4, 0x0D, 0x23);
    for (long l = 0; l < 4 * PLANESIZE; l++) vga.plane[l & 3][l >> 2] = uint8_t(l * 7);
}

void composeframe(benchmark::State &state) {
    editscreen();
    picture pic;
    for (auto _ : state) {
        composepicture(pic);
        benchmark::DoNotOptimize(pic.rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 320 * 200 * 3);
}
BENCHMARK(composeframe);

void copyframe(benchmark::State &state) {
    std::vector<uint8_t> from(320 * 200 * 3, 7), to(320 * 200 * 3);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(to.size()));
}
BENCHMARK(copyframe);

// The whole window cleared one byte, or four, at a time.
void clearwindow8(benchmark::State &state) {
    editscreen();
    regset(0x3C4, 2, 0x0F);
    for (auto _ : state)
        for (uint32_t a = 0; a < PLANESIZE; a++) writevideo8(a, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * PLANESIZE);
}
BENCHMARK(clearwindow8);

void clearwindow32(benchmark::State &state) {
    editscreen();
    regset(0x3C4, 2, 0x0F);
    for (auto _ : state)
        for (uint32_t a = 0; a < PLANESIZE; a += 4) writevideo32(a, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * PLANESIZE / 4);
}
BENCHMARK(clearwindow32);

} // namespace
