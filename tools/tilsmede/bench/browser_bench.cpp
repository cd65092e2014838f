// The browser's thumbnail screen and the map renumbering, each against a plain
// read and write of the same bytes.
#include "browser/browser.h"
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

void writefile(const fs::path &p, const bytes &b) {
    // The unnamed stream dies at the end of this statement, which flushes and closes the file, so
    // the code after the call can open it by name and find it whole.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// The name is the same on each run, so what an earlier run left is deleted first; otherwise old
// maps or archives would mix with the new ones.
fs::path benchdir(const char *what) {
    fs::path d = fs::temp_directory_path() / (std::string("tilsmede-bench-") + what);
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Owns the pixels that pic points to, so it has to live as long as the benchmarks use pic.
std::vector<uint8_t> pool;

// pic is taken after the assign, since assign may move the storage. curpath is filled before
// gohome, because the benchmarks open their files by bare name.
void usepool(const fs::path &d) {
    pool.assign(POOLMAX, 0);
    pic = pool.data();
    totpicmem = POOLMAX;
    buf2 = nullptr;
    std::snprintf(curpath, sizeof curpath, "%s", d.c_str());
    gohome();
}

// ---------------------------------------------------------------------------
// One screen at zoom 2: 240 tiles of 64 x 64, tiles 0-119 in file 0 and 120-255 in
// file 1, so that every redraw loads both files.

constexpr long SPLIT = 120, TILEW = 64, TILEH = 64;

// Layout: 16 bytes of head, n widths, n heights, n zero words, then the pixels. Tiles 0-119 give
// 16 + 120 * 8 + 120 * 4096 = 492496 bytes.
bytes artfile(long start, long end) {
    long n = end - start + 1;
    bytes b;
    putle32(b, 1);
    putle32(b, 0);
    putle32(b, start);
    putle32(b, end);
    for (long i = 0; i < n; i++) putle16(b, TILEW);
    for (long i = 0; i < n; i++) putle16(b, TILEH);
    for (long i = 0; i < n; i++) putle32(b, 0);
    // 4096 is one tile's pixels, and 4096 * 7 is a multiple of 256, so i * 7 alone would make all
    // tiles alike. The second term sets them apart: the first pixel of the archive's fourth tile
    // (i = 12288) is 0 + 3 = 3.
    for (long i = 0; i < n * TILEW * TILEH; i++) b.push_back(uint8_t(i * 7 + i / 4096));
    return b;
}

struct screenset {
    fs::path dir;
    static constexpr long CLEARWORDS = 51200 / 4; // 32-bit writes clearing 400 rows
    static constexpr long PIXELS = 240 * 16 * 32; // 16 columns of 16 row pairs per tile
    // The order matters: the archives must be on disk before their headers are scanned, and the
    // pool must be in place before loadpics fills it.
    screenset() {
        dir = benchdir("screen");
        writefile(dir / "tiles000.art", artfile(0, SPLIT - 1));
        writefile(dir / "tiles001.art", artfile(SPLIT, 255));
        usepool(dir);
        scanartheaders();
        curtilefile = -1;
        loadpics(0);
        allasksave = 0;
        browserconfig();
        gettilezoom = 2;
        tilesreported = 0;
    }
};

// Built once, at the first call, and shared by both screen benchmarks. The directory is set again
// on each call because maps() and bigmapset point curpath elsewhere.
screenset &screens() {
    static screenset s;
    std::snprintf(curpath, sizeof curpath, "%s", s.dir.c_str());
    gohome();
    return s;
}

void BM_drawtilescreen_zoom2(benchmark::State &state) {
    screens();
    for (auto _ : state) drawtilescreen(0);
    state.SetItemsProcessed(state.iterations() * 240);
}
BENCHMARK(BM_drawtilescreen_zoom2)->Unit(benchmark::kMillisecond);

// The same two files read, and as many writes to the card.
void BM_drawtilescreen_plainreadwrite(benchmark::State &state) {
    screens();
    // Larger than either archive (the second has 558160 bytes), so one read takes a file whole.
    // Being static, it is allocated once and not on each run.
    static bytes data(8 << 20);
    for (auto _ : state) {
        for (const char *name : {"tiles000.art", "tiles001.art"}) {
            int fil = dosopen(name, OPEN_READ);
            benchmark::DoNotOptimize(dosread(fil, data.data(), long(data.size())));
            dosclose(fil);
        }
        // Sequencer register 2 is the VGA's map mask; 0x0F lets each write below reach all four
        // planes.
        outp(0x3C4, 2);
        outp(0x3C5, 0x0F);
        for (long i = 0; i < screenset::CLEARWORDS; i++) writevideo32(uint32_t(4 * i), 0);
        for (long i = 0; i < screenset::PIXELS; i++) writevideo8(uint32_t(i), data[i]);
    }
    state.SetItemsProcessed(state.iterations() * 240);
}
BENCHMARK(BM_drawtilescreen_plainreadwrite)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// 50 version-7 maps of 1000 sectors, 8000 walls and 2000 sprites, renumbered
// through the inverse of a swap of tiles 5 and 9 (each pass undoes the last).

constexpr int NUMMAPS = 50;

// The same seed gives the same map, so runs compare. The random bytes come from bits 16 to 23, as
// the low bits of such a generator repeat after short periods. One map has 384026 bytes.
bytes mapfile(uint32_t seed) {
    bytes b;
    auto rnd = [&] {
        seed = seed * 1103515245 + 12345;
        return uint8_t(seed >> 16);
    };
    auto fill = [&](size_t n) {
        for (size_t i = 0; i < n; i++) b.push_back(rnd());
    };
    // Overwrites two bytes that fill has already appended, so it must come after it. Numbers stay
    // at 0 to 15, low byte first, so 5 and 9 turn up often and the renumbering has work to do.
    auto tile = [&](size_t at) {
        long t = rnd() % 16;
        b[at] = uint8_t(t);
        b[at + 1] = 0;
    };
    putle32(b, 7);
    fill(16);
    putle16(b, 1000);
    for (int i = 0; i < 1000; i++) {
        size_t at = b.size();
        fill(40);
        tile(at + 16);
        tile(at + 24);
    }
    putle16(b, 8000);
    for (int i = 0; i < 8000; i++) {
        size_t at = b.size();
        fill(32);
        tile(at + 16);
        tile(at + 18);
    }
    putle16(b, 2000);
    for (int i = 0; i < 2000; i++) {
        size_t at = b.size();
        fill(44);
        tile(at + 14);
    }
    return b;
}

struct mapset {
    fs::path dir;
    std::vector<std::string> names;
    long total = 0;
    mapset() {
        dir = benchdir("maps");
        for (int i = 0; i < NUMMAPS; i++) {
            names.push_back("MAP" + std::to_string(i) + ".MAP");
            bytes m = mapfile(uint32_t(i + 1));
            total += long(m.size());
            writefile(dir / names.back(), m);
        }
        // Filled only when the set is built, so the table has to stay untouched between the
        // passes.
        for (long i = 0; i < MAXTILES; i++) tilookup2[i] = int16_t(i);
        std::swap(tilookup2[5], tilookup2[9]);
    }
};

mapset &maps() {
    static mapset m;
    std::snprintf(curpath, sizeof curpath, "%s", m.dir.c_str());
    gohome();
    return m;
}

void BM_updatemaps_50maps(benchmark::State &state) {
    mapset &m = maps();
    for (auto _ : state)
        for (const std::string &name : m.names) updatemapfile(name.c_str());
    // Each map counts once, though it is read and written; the references count the same way, so
    // the rates compare.
    state.SetBytesProcessed(state.iterations() * m.total);
}
BENCHMARK(BM_updatemaps_50maps)->Unit(benchmark::kMillisecond);

// The same files read whole and written back whole: in place, or through the
// safe-save path (flushed to the disk and renamed) as the renumbering writes them.
void mapsreadwrite(benchmark::State &state, bool safe) {
    mapset &m = maps();
    static bytes data(1 << 20);
    for (auto _ : state)
        for (const std::string &name : m.names) {
            // In place, the one handle both reads and writes; the safe path only reads here and
            // writes through a second handle.
            int fil = dosopen(name.c_str(), safe ? OPEN_READ : OPEN_READWRITE);
            long n = dosread(fil, data.data(), long(data.size()));
            bool whole;
            if (safe) {
                dosclose(fil);
                int out = dossavebegin("MAPS.TMP", name.c_str());
                whole = doswrite(out, data.data(), n) == n;
                // dossaveend stands before the && so that it runs even after a short write and can
                // finish with the temporary file.
                whole = dossaveend(out, "MAPS.TMP", name.c_str(), whole) == 0 && whole;
            } else {
                // The read left the position at the end; without the seek the copy would be
                // appended and the map would double in size.
                dosseek(fil, 0, SEEK_SET);
                whole = doswrite(fil, data.data(), n) == n;
                dosclose(fil);
            }
            if (!whole) state.SkipWithError("copy failed");
        }
    state.SetBytesProcessed(state.iterations() * m.total);
}
void BM_updatemaps_plainreadwrite(benchmark::State &state) {
    mapsreadwrite(state, false);
}
void BM_updatemaps_safereadwrite(benchmark::State &state) {
    mapsreadwrite(state, true);
}
BENCHMARK(BM_updatemaps_plainreadwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_updatemaps_safereadwrite)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The renumbering of 20 version-7 maps of about 1 MB each (1500 sectors, 25000
// walls, 3000 sprites), maps and journal committed as one change, against the
// same bytes read and written back through a temporary file, flushed and renamed,
// one file after another, with the directory flushed once at the end.

constexpr int BIGMAPS = 20;

bytes bigmapfile(uint32_t seed) {
    bytes b;
    auto rnd = [&] {
        seed = seed * 1103515245 + 12345;
        return uint8_t(seed >> 16);
    };
    // Appends a 16-bit count and n records of random bytes, then puts a tile number from 0 to 15
    // at each offset listed. The whole map comes to 992026 bytes.
    auto records = [&](long n, long size, std::initializer_list<long> tiles) {
        putle16(b, uint16_t(n));
        for (long i = 0; i < n; i++) {
            const size_t at = b.size();
            for (long k = 0; k < size; k++) b.push_back(rnd());
            for (long t : tiles) {
                b[at + size_t(t)] = uint8_t(rnd() % 16);
                b[at + size_t(t) + 1] = 0;
            }
        }
    };
    putle32(b, 7);
    for (int i = 0; i < 16; i++) b.push_back(rnd());
    records(1500, 40, {16, 24});
    records(25000, 32, {16, 18});
    records(3000, 44, {14});
    return b;
}

// Made anew for each run, unlike mapset, so neither benchmark starts from maps the other has
// changed.
struct bigmapset {
    fs::path dir;
    std::vector<std::string> names;
    long total = 0;
    bigmapset() {
        dir = benchdir("bigmaps");
        for (int i = 0; i < BIGMAPS; i++) {
            names.push_back("MAP" + std::to_string(i) + ".MAP");
            bytes m = bigmapfile(uint32_t(i + 1));
            total += long(m.size());
            writefile(dir / names.back(), m);
        }
        std::snprintf(curpath, sizeof curpath, "%s", dir.c_str());
        gohome();
    }
    // Whatever runs next must set curpath and call gohome before it uses bare names, as the
    // constructor does.
    ~bigmapset() { fs::remove_all(dir); }
};

void BM_renumbermaps_20maps(benchmark::State &state) {
    bigmapset m;
    mapdebt swap{{}, {}};
    for (long i = 0; i < MAXTILES; i++) swap.to[size_t(i)] = int16_t(i);
    std::swap(swap.to[5], swap.to[9]);
    for (auto _ : state) {
        // A new list for each pass, so that nothing the call does to it carries over into the
        // next. The map names are not passed: the maps are those of the directory the set made
        // home.
        std::vector<mapdebt> owed = {swap};
        if (renumbermaps(owed, PENDINGFILE) != 0) state.SkipWithError("renumbering failed");
    }
    state.SetBytesProcessed(state.iterations() * m.total);
}
// Real time, because waiting for the disk to flush costs hardly any processor time and would
// otherwise go uncounted.
BENCHMARK(BM_renumbermaps_20maps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_renumbermaps_safereadwrite(benchmark::State &state) {
    bigmapset m;
    bytes data;
    for (auto _ : state) {
        for (const std::string &name : m.names) {
            if (dosreadfile(name.c_str(), data) != 0) state.SkipWithError("read failed");
            // Makes the bytes written differ from those on disk in each pass.
            data[data.size() / 2]++;
            // Compares addresses, which works only because name is a reference into m.names; a
            // copy would never match and the directory would not be flushed.
            const bool last = &name == &m.names.back();
            // The || skips the placing when the temporary file was not written, so the map keeps
            // its old bytes.
            if (dossavewhole("MAPS.TMP", name.c_str(), data.data(), long(data.size()), true) != 0 ||
                dossaveplace("MAPS.TMP", name.c_str(), last) != 0)
                state.SkipWithError("copy failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * m.total);
}
BENCHMARK(BM_renumbermaps_safereadwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
