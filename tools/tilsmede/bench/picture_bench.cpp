// The picture readers on 1024 x 256 noise in 256 colours, written by Pillow:
// loadgif against giflib's DGifSlurp of the same file, loadpcx and loadbmp
// against a plain read of the same bytes, loadpng against libpng decoding the
// same file.  The truecolour PNG, 1024 x 256 random opaque colours, is read with
// the nearest-colour search cold: the palette changes before every reading.  The
// same colours as 24-bit BMP and PCX are read with the search made once, against
// a plain read of their bytes.
#include "screen/screen.h"
#include "palette/palette.h"
#include "pictures/picture.h"
#include "pictures/pngfile.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The pictures, made once in a scratch directory of their own that goes at the end.
struct picturefolder {
    std::string dir;
    picturefolder() {
        char name[] = "/tmp/tilsmede-bench-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        dir = name;
        const std::string cmd = std::string("/usr/bin/python3 ") + TILSMEDE_TESTDATA +
                                "/makepictures.py " + dir + " bench";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
    ~picturefolder() { std::filesystem::remove_all(dir); }
};

const std::string &picturedir() {
    static const picturefolder folder;
    return folder.dir;
}

std::string picture(const char *file) {
    return picturedir() + "/" + file;
}

// load must return 0 on success. The name is built before the loop, so the first call's making of
// the pictures stays out of the timing.
void reader(benchmark::State &state, int (*load)(const char *), const char *file) {
    seteditormode();
    const std::string name = picture(file);
    for (auto _ : state) {
        if (load(name.c_str()) != 0) state.SkipWithError("refused");
        benchmark::ClobberMemory();
    }
    // An item is a pixel, so the rates compare directly between formats whose files differ in
    // size: 1024 * 256 = 262144 for each reading.
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 256);
}

void plainread(benchmark::State &state, const char *file) {
    const std::string name = picture(file);
    // The single fread below takes at most this 1 MiB. An 8-bit raster of 262144 bytes with its
    // header and palette fits well within it.
    std::vector<char> bytes(1 << 20);
    for (auto _ : state) {
        FILE *f = std::fopen(name.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 256);
}

// Opening and closing stay inside the loop because loadgif, given only a name, also has to open
// the file each time.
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

// BENCHMARK registers a function that takes only the state, so small wrappers like this one bind
// the loader and its file.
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

// libpng's own decode of the file, every row into one buffer: 8-bit indices, or
// 8-bit red, green, blue and alpha.
void libpngdecode(benchmark::State &state, const char *file) {
    const std::string name = picture(file);
    // Sized for the widest case, four bytes a pixel; an indexed picture fills only the first
    // quarter.
    std::vector<png_byte> pixels(1024 * 256 * 4);
    for (auto _ : state) {
        FILE *f = std::fopen(name.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back here with a nonzero value. Both structs and the
        // file are released before the loop is left, since the normal release below is then
        // skipped.
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng");
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(f);
            break;
        }
        png_init_io(png, f);
        png_read_info(png, info);
        // No conversion is requested, so rows keep the file's own format: 1024 bytes each for
        // 8-bit indices, 4096 for RGBA.
        png_read_update_info(png, info);
        const size_t rowbytes = png_get_rowbytes(png, info);
        for (png_uint_32 y = 0; y < png_get_image_height(png, info); y++)
            png_read_row(png, pixels.data() + y * rowbytes, nullptr);
        // Reads on through the chunks after the pixels to the end of the file.
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 256);
}

void pngindexed(benchmark::State &state) {
    reader(state, loadpng, "noise.png");
}
void libpngindexed(benchmark::State &state) {
    libpngdecode(state, "noise.png");
}

void pngtruecolourcold(benchmark::State &state) {
    seteditormode();
    // The fixed seed gives the same two palettes in every run, which keeps results comparable.
    std::mt19937 rnd(5);
    std::array<std::array<uint8_t, 768>, 2> palettes;
    // The mask keeps each component within 0 to 63.
    for (auto &p : palettes)
        for (uint8_t &v : p) v = uint8_t(rnd() & 63);
    const std::string name = picture("colours.png");
    long n = 0;
    for (auto _ : state) {
        // n & 1 runs 0, 1, 0, 1, so no reading follows one with the same palette. The 768-byte
        // copy is timed too.
        palette = palettes[size_t(n++ & 1)];
        if (loadpng(name.c_str()) != 0) state.SkipWithError("refused");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 256);
}
void libpngtruecolour(benchmark::State &state) {
    libpngdecode(state, "colours.png");
}

void bmptruecolour(benchmark::State &state) {
    reader(state, loadbmp, "colours.bmp");
}
void bmptruecolourplainread(benchmark::State &state) {
    plainread(state, "colours.bmp");
}
void pcxtruecolour(benchmark::State &state) {
    reader(state, loadpcx, "colours.pcx");
}
void pcxtruecolourplainread(benchmark::State &state) {
    plainread(state, "colours.pcx");
}

BENCHMARK(gif);
BENCHMARK(giflibslurp);
BENCHMARK(pcx);
BENCHMARK(pcxplainread);
BENCHMARK(bmp);
BENCHMARK(bmpplainread);
BENCHMARK(pngindexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(libpngindexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(pngtruecolourcold)->Unit(benchmark::kMillisecond);
BENCHMARK(libpngtruecolour)->Unit(benchmark::kMillisecond);
BENCHMARK(bmptruecolour)->Unit(benchmark::kMicrosecond);
BENCHMARK(bmptruecolourplainread)->Unit(benchmark::kMicrosecond);
BENCHMARK(pcxtruecolour)->Unit(benchmark::kMicrosecond);
BENCHMARK(pcxtruecolourplainread)->Unit(benchmark::kMicrosecond);

} // namespace
