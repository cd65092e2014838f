// --export-png and --import-png of a set of four archive files of nearly 16 MiB
// each (1020 tiles of 256 x 256), against a plain read and write of the same
// pixel bytes, and against ImageMagick re-encoding the same PNG files.  And the
// export of a full set of 6144 tiles (four files of 1536 tiles of 128 x 80, 15.7
// MB each) and of its first file alone, against libpng writing the same PNG files
// with the same durability and against a plain copy of the archives; and the
// import of that export.
#include "core/core.h"
#include "pictures/pngset.h"
#include "platform/le.h"
#include "platform/platform.h"

#include "benchhome_util.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr long FILES = 4, NTILES = 256, SIDE = 256;

// The palette of both sets.
void writepalette() {
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 768; i++) pal[size_t(i)] = uint8_t((i * 7 + i / 3) & 63);
    std::ofstream("palette.dat", std::ios::binary)
        .write(reinterpret_cast<const char *>(pal.data()), 768);
}

// Archive file f of span tiles from f * span, tile t of size(t) (width, height)
// with its pixels from pixel(t, x, y), column by column; the pixel bytes written.
template <typename Size, typename Pixel>
long writearchive(long f, long span, Size size, Pixel pixel) {
    std::vector<uint8_t> bytes(size_t(16 + 8 * span), 0);
    setle32(&bytes[0], 1);
    setle32(&bytes[8], f * span);
    setle32(&bytes[12], f * span + span - 1);
    long pixelbytes = 0;
    for (long i = 0; i < span; i++) {
        const auto [w, h] = size(f * span + i);
        setle16(&bytes[size_t(16 + 2 * i)], int16_t(w));
        setle16(&bytes[size_t(16 + 2 * span + 2 * i)], int16_t(h));
    }
    for (long i = 0; i < span; i++) {
        const long t = f * span + i;
        const auto [w, h] = size(t);
        for (long x = 0; x < w; x++)
            for (long y = 0; y < h; y++) bytes.push_back(pixel(t, x, y));
        pixelbytes += w * h;
    }
    char name[32];
    std::snprintf(name, sizeof name, "tiles%03ld.art", f);
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return pixelbytes;
}

struct bigset {
    benchhome home{"pngset"};
    long pixelbytes = 0;
    bigset() {
        writepalette();
        for (long f = 0; f < FILES; f++) {
            auto size = [](long t) {
                return t % NTILES == NTILES - 1 ? std::pair{0L, 0L} : std::pair{SIDE, SIDE};
            };
            // Runs of a few pixels with single ones between them, as painted tiles have.
            auto pixel = [f](long t, long x, long y) {
                t %= NTILES;
                return uint8_t((x / 6 + y / 4 + t) % 7 == 0 ? x * 31 + y + f
                                                            : (x / 12) * 9 + y / 8 + t);
            };
            pixelbytes += writearchive(f, NTILES, size, pixel);
        }
    }
};

void BM_exportpngset(benchmark::State &state) {
    bigset set;
    for (auto _ : state) {
        if (exportpngset("out", 0, MAXTILES - 1) != 0) state.SkipWithError(pngseterror);
        state.PauseTiming();
        fs::remove_all("out");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
}
BENCHMARK(BM_exportpngset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_importpngset(benchmark::State &state) {
    bigset set;
    if (exportpngset("out", 0, MAXTILES - 1) != 0) state.SkipWithError(pngseterror);
    for (auto _ : state)
        if (importpngset("out") != 0) state.SkipWithError(pngseterror);
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
}
BENCHMARK(BM_importpngset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference: the four files read whole and their bytes written back through
// the safe-save path, as the import writes them.
void BM_pngset_plainreadwrite(benchmark::State &state) {
    bigset set;
    std::vector<uint8_t> data(size_t(20 << 20));
    for (auto _ : state) {
        for (long f = 0; f < FILES; f++) {
            char name[32];
            std::snprintf(name, sizeof name, "tiles%03ld.art", f);
            const int in = dosopen(name, OPEN_READ);
            const long got = dosread(in, data.data(), long(data.size()));
            dosclose(in);
            const int out = dossavebegin("copy.tmp", "copy.art");
            const bool whole = doswrite(out, data.data(), got) == got;
            if (dossaveend(out, "copy.tmp", "copy.art", whole) != 0) state.SkipWithError("write");
        }
    }
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
}
BENCHMARK(BM_pngset_plainreadwrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The other reference: ImageMagick decoding and encoding the same 1020 PNG files
// in one process.
void BM_pngset_imagemagick(benchmark::State &state) {
    bigset set;
    if (exportpngset("out", 0, MAXTILES - 1) != 0) state.SkipWithError(pngseterror);
    fs::create_directories("conv");
    for (auto _ : state)
        if (std::system("mogrify -path conv -format png out/*.png") != 0)
            state.SkipWithError("mogrify failed");
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
}
BENCHMARK(BM_pngset_imagemagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

namespace {

constexpr long FULLSPAN = 1536, FULLW = 128, FULLH = 80;

// Every 64th tile is empty, as sets have gaps.
bool fullempty(long t) {
    return t % 64 == 63;
}

uint8_t fullpixel(long t, long x, long y) {
    return uint8_t((x / 6 + y / 4 + t) % 7 == 0 ? x * 31 + y + t : (x / 12) * 9 + y / 8 + t);
}

// The first `tiles` tiles of a full set, in files of 1536 tiles, with a palette.
struct fullset {
    benchhome home{"fullset"};
    long tiles, files, pixelbytes = 0;
    explicit fullset(long n) : tiles(n), files(n / FULLSPAN) {
        writepalette();
        auto size = [](long t) {
            return fullempty(t) ? std::pair{0L, 0L} : std::pair{FULLW, FULLH};
        };
        for (long f = 0; f < files; f++) pixelbytes += writearchive(f, FULLSPAN, size, fullpixel);
    }
};

// Each full-set benchmark runs at 1536 and at 6144 tiles.
#define FULLSETBENCHMARK(name)                                                                     \
    BENCHMARK(name)                                                                                \
        ->Arg(FULLSPAN)                                                                            \
        ->Arg(4 * FULLSPAN)                                                                        \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->Iterations(3)

void flushdirectory(const char *dir) {
    const int d = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(d);
    close(d);
}

// Each run writes into a directory of its own: files removed between the runs
// would make the file system's search for free inodes part of the next run.
std::string rundir(const char *what, int run) {
    return std::string(what) + std::to_string(run);
}

void BM_exportfullset(benchmark::State &state) {
    fullset set(state.range(0));
    int run = 0;
    for (auto _ : state)
        if (exportpngset(rundir("out", run++).c_str(), 0, MAXTILES - 1) != 0)
            state.SkipWithError(pngseterror);
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
    state.counters["tiles"] = double(set.tiles);
}
FULLSETBENCHMARK(BM_exportfullset);

// The import of the full set's export: every archive and names.h as one change
// (commit_bench.cpp measures that change against the place function before it).
void BM_importfullset(benchmark::State &state) {
    fullset set(state.range(0));
    if (exportpngset("out", 0, MAXTILES - 1) != 0) state.SkipWithError(pngseterror);
    for (auto _ : state)
        if (importpngset("out") != 0) state.SkipWithError(pngseterror);
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
    state.counters["tiles"] = double(set.tiles);
}
FULLSETBENCHMARK(BM_importfullset);

// The reference: libpng at its default level, as the export uses it, writing the
// same indexed PNG files (palette and transparency included) from rows made ready
// beforehand, on as many threads; each file written to a temporary name, flushed
// and renamed, and the directory flushed once at the end.
struct libpngjobs {
    std::vector<std::vector<uint8_t>> rows; // per tile, row by row; empty for an empty tile
    std::vector<png_color> plte;
    std::vector<int> result;
    std::string dir;
};

void pngtomemory(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void pngflushnothing(png_structp) {}

void libpngone(long t, void *context) {
    auto &j = *static_cast<libpngjobs *>(context);
    const std::vector<uint8_t> &rows = j.rows[size_t(t)];
    if (rows.empty()) return;
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return;
    }
    png_set_write_fn(png, &out, pngtomemory, pngflushnothing);
    png_set_IHDR(png, info, FULLW, FULLH, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, j.plte.data(), 256);
    png_byte alpha[256];
    std::memset(alpha, 255, sizeof alpha);
    alpha[255] = 0;
    png_set_tRNS(png, info, alpha, 256, nullptr);
    png_write_info(png, info);
    for (long y = 0; y < FULLH; y++) png_write_row(png, &rows[size_t(y * FULLW)]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    char temp[64], name[64];
    std::snprintf(temp, sizeof temp, "%s/%04ld.tmp", j.dir.c_str(), t);
    std::snprintf(name, sizeof name, "%s/%04ld.png", j.dir.c_str(), t);
    const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool ok =
        fd >= 0 && write(fd, out.data(), out.size()) == ssize_t(out.size()) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    j.result[size_t(t)] = ok && rename(temp, name) == 0 ? 0 : -1;
}

void BM_fullset_libpngfsync(benchmark::State &state) {
    fullset set(state.range(0));
    libpngjobs jobs;
    jobs.rows.resize(size_t(set.tiles));
    for (long t = 0; t < set.tiles; t++) {
        if (fullempty(t)) continue;
        auto &r = jobs.rows[size_t(t)];
        r.resize(size_t(FULLW * FULLH));
        for (long y = 0; y < FULLH; y++)
            for (long x = 0; x < FULLW; x++) r[size_t(y * FULLW + x)] = fullpixel(t, x, y);
    }
    for (int i = 0; i < 256; i++)
        jobs.plte.push_back({png_byte(i), png_byte(255 - i), png_byte(i * 3)});
    int run = 0;
    for (auto _ : state) {
        jobs.dir = rundir("ref", run++);
        fs::create_directories(jobs.dir);
        jobs.result.assign(size_t(set.tiles), 0);
        runjobs(set.tiles, libpngone, &jobs);
        flushdirectory(jobs.dir.c_str());
        for (int r : jobs.result)
            if (r != 0) state.SkipWithError("write");
    }
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
    state.counters["tiles"] = double(set.tiles);
}
FULLSETBENCHMARK(BM_fullset_libpngfsync);

// The other reference: the archives copied as they are, each read whole and
// written to a temporary file, flushed and renamed.
void BM_fullset_plaincopy(benchmark::State &state) {
    fullset set(state.range(0));
    std::vector<uint8_t> data;
    for (auto _ : state) {
        for (long f = 0; f < set.files; f++) {
            char name[32], copy[32];
            std::snprintf(name, sizeof name, "tiles%03ld.art", f);
            std::snprintf(copy, sizeof copy, "copy%03ld.art", f);
            const int in = open(name, O_RDONLY | O_CLOEXEC);
            data.resize(size_t(fs::file_size(name)));
            const bool read = ::read(in, data.data(), data.size()) == ssize_t(data.size());
            close(in);
            const int out = open("copy.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            const bool ok = read && write(out, data.data(), data.size()) == ssize_t(data.size()) &&
                            fsync(out) == 0;
            close(out);
            if (!ok || rename("copy.tmp", copy) != 0) state.SkipWithError("copy");
        }
        flushdirectory(".");
    }
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
    state.counters["tiles"] = double(set.tiles);
}
FULLSETBENCHMARK(BM_fullset_plaincopy);

// The import's reference: libpng decoding the full set's export on as many
// threads, each tile turned column by column into its archive's place, and the
// archives written whole to a temporary file, flushed and renamed, the directory
// flushed once at the end.
struct libpngdecodes {
    std::vector<std::vector<uint8_t>> pixels; // per tile, column by column
    std::vector<int> result;
};

void libpngdecodeone(long t, void *context) {
    auto &j = *static_cast<libpngdecodes *>(context);
    if (fullempty(t)) return;
    char name[64];
    std::snprintf(name, sizeof name, "out/%04ld.png", t);
    FILE *in = std::fopen(name, "rb");
    if (!in) return;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    thread_local std::vector<uint8_t> rows;
    rows.resize(size_t(FULLW * FULLH));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        return;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != FULLW || png_get_image_height(png, info) != FULLH)
        png_error(png, "size");
    for (long y = 0; y < FULLH; y++) png_read_row(png, &rows[size_t(y * FULLW)], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    std::vector<uint8_t> &cols = j.pixels[size_t(t)];
    cols.resize(size_t(FULLW * FULLH));
    for (long x = 0; x < FULLW; x++)
        for (long y = 0; y < FULLH; y++) cols[size_t(x * FULLH + y)] = rows[size_t(y * FULLW + x)];
    j.result[size_t(t)] = 0;
}

void BM_fullset_libpngdecode(benchmark::State &state) {
    fullset set(state.range(0));
    if (exportpngset("out", 0, MAXTILES - 1) != 0) state.SkipWithError(pngseterror);
    libpngdecodes jobs;
    jobs.pixels.resize(size_t(set.tiles));
    for (auto _ : state) {
        jobs.result.assign(size_t(set.tiles), -1);
        runjobs(set.tiles, libpngdecodeone, &jobs);
        for (long t = 0; t < set.tiles; t++)
            if (!fullempty(t) && jobs.result[size_t(t)] != 0) state.SkipWithError("decode");
        for (long f = 0; f < set.files; f++) {
            std::vector<uint8_t> bytes(size_t(16 + 8 * FULLSPAN), 0);
            setle32(&bytes[0], 1);
            setle32(&bytes[8], f * FULLSPAN);
            setle32(&bytes[12], f * FULLSPAN + FULLSPAN - 1);
            for (long i = 0; i < FULLSPAN; i++) {
                const long t = f * FULLSPAN + i;
                setle16(&bytes[size_t(16 + 2 * i)], int16_t(fullempty(t) ? 0 : FULLW));
                setle16(&bytes[size_t(16 + 2 * FULLSPAN + 2 * i)],
                        int16_t(fullempty(t) ? 0 : FULLH));
            }
            for (long i = 0; i < FULLSPAN; i++) {
                const std::vector<uint8_t> &p = jobs.pixels[size_t(f * FULLSPAN + i)];
                if (!fullempty(f * FULLSPAN + i)) bytes.insert(bytes.end(), p.begin(), p.end());
            }
            char name[32];
            std::snprintf(name, sizeof name, "copy%03ld.art", f);
            const int out = open("copy.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            const bool ok =
                write(out, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(out) == 0;
            close(out);
            if (!ok || rename("copy.tmp", name) != 0) state.SkipWithError("write");
        }
        flushdirectory(".");
    }
    state.SetBytesProcessed(state.iterations() * set.pixelbytes);
    state.counters["tiles"] = double(set.tiles);
}
FULLSETBENCHMARK(BM_fullset_libpngdecode);

} // namespace
