// The picture readers on 1024 x 256 noise in 256 colours, written by Pillow:
// loadgif against giflib's DGifSlurp of the same file, loadpcx and loadbmp
// against a plain read of the same bytes.
#include "screen/screen.h"
#include "pictures/picture.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string &picturedir() {
    static const std::string dir = [] {
        char name[] = "/tmp/tilsmede-bench-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        const std::string cmd = std::string("/usr/bin/python3 ") + TILSMEDE_TESTDATA +
                                "/makepictures.py " + name + " bench";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return std::string(name);
    }();
    return dir;
}

std::string picture(const char *file) {
    return picturedir() + "/" + file;
}

void reader(benchmark::State &state, int (*load)(const char *), const char *file) {
    seteditormode();
    const std::string name = picture(file);
    for (auto _ : state) {
        if (load(name.c_str()) != 0) state.SkipWithError("refused");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 256);
}

void plainread(benchmark::State &state, const char *file) {
    const std::string name = picture(file);
    std::vector<char> bytes(1 << 20);
    for (auto _ : state) {
        FILE *f = std::fopen(name.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 256);
}

void giflibslurp(benchmark::State &state) {
    const std::string name = picture("noise.gif");
    for (auto _ : state) {
        int error = 0;
        GifFileType *gif = DGifOpenFileName(name.c_str(), &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib");
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        DGifCloseFile(gif, &error);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 256);
}

void gif(benchmark::State &state) {
    reader(state, loadgif, "noise.gif");
}
void pcx(benchmark::State &state) {
    reader(state, loadpcx, "noise.pcx");
}
void bmp(benchmark::State &state) {
    reader(state, loadbmp, "noise.bmp");
}
void pcxplainread(benchmark::State &state) {
    plainread(state, "noise.pcx");
}
void bmpplainread(benchmark::State &state) {
    plainread(state, "noise.bmp");
}

BENCHMARK(gif);
BENCHMARK(giflibslurp);
BENCHMARK(pcx);
BENCHMARK(pcxplainread);
BENCHMARK(bmp);
BENCHMARK(bmpplainread);

} // namespace
