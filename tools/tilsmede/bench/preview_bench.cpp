// The file picker's preview of a 1024 x 768 picture, written by Pillow: each
// format read into memory and scaled down to the preview's 120 x 176, beside the
// picker's redraw of its list (23 fields of text, what every key costs) and a
// plain read of the same file.  A held arrow key repeats about every 33 ms; the
// preview keeps up while one reading and scaling takes less.
#include "screen/screen.h"
#include "palette/palette.h"
#include "pictures/picture.h"
#include "pictures/preview.h"

#include "benchhome_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string &picturedir() {
    static benchhome home("preview");
    static const std::string dir = [] {
        const std::string cmd = std::string("/usr/bin/python3 ") + TILSMEDE_TESTDATA +
                                "/makepictures.py " + home.dir.string() + " preview";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return home.dir.string();
    }();
    return dir;
}

std::string picture(const char *file) {
    return picturedir() + "/" + file;
}

void preview(benchmark::State &state, const char *file) {
    seteditormode();
    const std::string name = picture(file);
    picturesink sink;
    std::vector<uint8_t> out;
    long w = 0, h = 0;
    for (auto _ : state) {
        if (readpreview(name.c_str(), sink) != 0) state.SkipWithError(picerror);
        scalepicture(sink, 120, 176, out, w, h);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 768);
}

void previewpng(benchmark::State &state) {
    preview(state, "big.png");
}
void previewrgbpng(benchmark::State &state) {
    preview(state, "bigrgb.png");
}
void previewgif(benchmark::State &state) {
    preview(state, "big.gif");
}
void previewbmp(benchmark::State &state) {
    preview(state, "big.bmp");
}
void previewpcx(benchmark::State &state) {
    preview(state, "big.pcx");
}

// The scaling alone, of a picture read once.
void previewscale(benchmark::State &state) {
    seteditormode();
    picturesink sink;
    if (readpreview(picture("big.png").c_str(), sink) != 0) state.SkipWithError(picerror);
    std::vector<uint8_t> out;
    long w = 0, h = 0;
    for (auto _ : state) {
        scalepicture(sink, 120, 176, out, w, h);
        benchmark::DoNotOptimize(out.data());
    }
}

void plainread(benchmark::State &state) {
    const std::string name = picture("big.png");
    std::vector<char> bytes(2 << 20);
    for (auto _ : state) {
        FILE *f = std::fopen(name.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        benchmark::ClobberMemory();
    }
}

// What the picker draws for every key: 23 fields of 24 characters.
void pickerredraw(benchmark::State &state) {
    seteditormode();
    for (auto _ : state) {
        for (long i = 0; i < 23; i++) printext256(0, 16 + 8 * i, 31, 0, "-->     picture0001.png ");
        benchmark::ClobberMemory();
    }
}

BENCHMARK(previewpng)->Unit(benchmark::kMillisecond);
BENCHMARK(previewrgbpng)->Unit(benchmark::kMillisecond);
BENCHMARK(previewgif)->Unit(benchmark::kMillisecond);
BENCHMARK(previewbmp)->Unit(benchmark::kMillisecond);
BENCHMARK(previewpcx)->Unit(benchmark::kMillisecond);
BENCHMARK(previewscale)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainread)->Unit(benchmark::kMicrosecond);
BENCHMARK(pickerredraw)->Unit(benchmark::kMicrosecond);

} // namespace
