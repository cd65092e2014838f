// What one transaction per change costs.  A swap in the browser and the quit with
// 20 maps (the archive, names.h and the journal as one change, then every map and
// the journal's removal as another), against the same bytes saved file by file
// in the order the saves had before they were transactions.  And the files of an
// import of 6144 tiles (four archives of 15.7 MB and names.h) put in place as one
// change, against the place function that put them there before.
#include "core/core.h"
#include "platform/commit.h"
#include "platform/le.h"
#include "platform/platform.h"

#include "benchhome_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

constexpr int MAPS = 20;
constexpr long TILES = 256, SIDE = 64;

// A version-7 map of 1000 sectors, 8000 walls and 2000 sprites referring to
// tiles 0 to 15.
bytes mapfile(uint32_t seed) {
    bytes b;
    auto rnd = [&] {
        seed = seed * 1103515245 + 12345;
        return uint8_t(seed >> 16);
    };
    auto fill = [&](size_t n) {
        for (size_t i = 0; i < n; i++) b.push_back(rnd());
    };
    auto tile = [&](size_t at) {
        b[at] = uint8_t(rnd() % 16);
        b[at + 1] = 0;
    };
    putle32(b, 7);
    fill(16);
    const auto records = [&](int n, size_t size, std::initializer_list<size_t> tiles) {
        putle16(b, int16_t(n));
        for (int i = 0; i < n; i++) {
            const size_t at = b.size();
            fill(size);
            for (size_t t : tiles) tile(at + t);
        }
    };
    records(1000, 40, {16, 24});
    records(8000, 32, {16, 18});
    records(2000, 44, {14});
    return b;
}

bytes readall(const char *name) {
    bytes b;
    dosreadfile(name, b);
    return b;
}

void writeall(const char *name, const bytes &b) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (write(fd, b.data(), b.size()) != ssize_t(b.size())) std::abort();
    close(fd);
}

// Standard output, where the renumbering tells what it does, shut while timed.
struct quiet {
    int saved = dup(1);
    quiet() {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, 1);
        close(null);
    }
    ~quiet() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// A set of one archive of 256 tiles of 64 x 64, names.h and 20 maps, loaded.
struct swapset {
    benchhome home{"commit"};
    std::vector<uint8_t> pool = std::vector<uint8_t>(POOLMAX);
    std::vector<std::string> maps;
    swapset() {
        bytes art(size_t(16 + 8 * TILES), 0);
        setle32(&art[0], 1);
        setle32(&art[12], TILES - 1);
        for (long t = 0; t < TILES; t++) {
            setle16(&art[size_t(16 + 2 * t)], SIDE);
            setle16(&art[size_t(16 + 2 * TILES + 2 * t)], SIDE);
            art.insert(art.end(), size_t(SIDE * SIDE), uint8_t(t));
        }
        writeall("tiles000.art", art);
        std::string names = NAMESCOMMENT;
        for (long t = 0; t < 16; t++)
            names += "#define TILE" + std::to_string(t) + " " + std::to_string(t) + "\r\n";
        writeall("names.h", bytes(names.begin(), names.end()));
        for (int m = 0; m < MAPS; m++) {
            maps.push_back("MAP" + std::to_string(m) + ".MAP");
            writeall(maps.back().c_str(), mapfile(uint32_t(m + 1)));
        }
        resetcore();
        pic = pool.data();
        totpicmem = POOLMAX;
        std::snprintf(curpath, sizeof curpath, "%s", home.dir.c_str());
        gohome();
        scanartheaders();
        loadpics(0);
        loadnames();
    }

    // Tiles 1 and 2 swapped, then the quit: the save, and the maps renumbered.
    void swapandquit() {
        swapwalls(1, 2);
        if (savepics() != 0 || savenames() != 0) std::abort();
        tilookup2.fill(-1);
        for (long i = 0; i < MAXTILES; i++)
            if (tilookup[i] >= 0) tilookup2[tilookup[i]] = int16_t(i);
        std::vector<mapdebt> owed = renumberingowed();
        if (renumbermaps(owed, PENDINGFILE) != 0) std::abort();
        // As the next session starts: every tile where it is.
        for (long t = 0; t < MAXTILES; t++) tilookup[t] = int16_t(t);
        pendingondisk.clear();
        mapsowed.clear();
    }
};

void BM_swapandquit_20maps(benchmark::State &state) {
    swapset set;
    quiet shut;
    for (auto _ : state) set.swapandquit();
}
BENCHMARK(BM_swapandquit_20maps)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same two sessions (the swap and the swap back) saved file by
// file in the order of before: the journal, the archive and names.h each saved on
// its own (their bytes taken from the sessions above), then each map renumbered
// and saved on its own, then the journal removed.
void BM_swapandquit_20maps_oneatatime(benchmark::State &state) {
    swapset set;
    struct filesofsession {
        bytes journal, art, names;
    } sessions[2];
    {
        quiet shut;
        for (filesofsession &s : sessions) {
            swapwalls(1, 2);
            const std::string journal = renumberingtext(renumberingowed());
            s.journal.assign(journal.begin(), journal.end());
            set.swapandquit();
            s.art = readall("tiles000.art");
            s.names = readall("names.h");
        }
    }
    const auto save = [&](const char *name, const bytes &b) {
        if (dossavewhole("bench.tmp", name, b.data(), long(b.size())) != 0) std::abort();
    };
    tilookup2.fill(-1);
    for (long i = 0; i < MAXTILES; i++) tilookup2[i] = int16_t(i);
    std::swap(tilookup2[1], tilookup2[2]);
    quiet shut;
    int k = 0;
    for (auto _ : state) {
        const filesofsession &s = sessions[k++ % 2];
        swapwalls(1, 2);
        save(PENDINGFILE, s.journal);
        save("tiles000.art", s.art);
        save("names.h", s.names);
        for (const std::string &m : set.maps)
            if (updatemapfile(m.c_str()) != 0) std::abort();
        dosremove(PENDINGFILE);
        allasksave = 0;
        for (long t = 0; t < MAXTILES; t++) tilookup[t] = int16_t(t);
    }
}
BENCHMARK(BM_swapandquit_20maps_oneatatime)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// The files of an import of 6144 tiles: four archives of 1536 tiles of 128 x 80
// and names.h, written whole to their temporary names and put in place.

struct importfiles {
    benchhome home{"commitimport"};
    std::vector<bytes> arts;
    bytes names;
    importfiles() {
        for (long f = 0; f < 4; f++) {
            bytes art(size_t(16 + 8 * 1536), 0);
            setle32(&art[0], 1);
            setle32(&art[8], f * 1536);
            setle32(&art[12], f * 1536 + 1535);
            for (long i = 0; i < 1536; i++) {
                setle16(&art[size_t(16 + 2 * i)], 128);
                setle16(&art[size_t(16 + 2 * 1536 + 2 * i)], 80);
            }
            art.resize(art.size() + 1536 * 128 * 80, uint8_t(f));
            arts.push_back(art);
        }
        const std::string text = std::string(NAMESCOMMENT) + "#define FIRST 0\r\n";
        names.assign(text.begin(), text.end());
        for (size_t f = 0; f < arts.size(); f++) writeall(name(f).c_str(), arts[f]);
        writeall("names.h", names);
    }
    static std::string name(size_t f) { return "tiles00" + std::to_string(f) + ".art"; }
    static std::string temp(size_t f) { return "tiles00" + std::to_string(f) + ".tmp"; }
    // Every copy written and held: the change of the import.
    savechange write() {
        savechange change;
        for (size_t f = 0; f < arts.size(); f++) {
            if (dossavewhole(temp(f).c_str(), name(f).c_str(), arts[f].data(), long(arts[f].size()),
                             true) != 0)
                std::abort();
            changeput(change, temp(f), name(f));
        }
        if (dossavewhole("names.tmp", "names.h", names.data(), long(names.size()), true) != 0)
            std::abort();
        changeput(change, "names.tmp", "names.h");
        return change;
    }
};

void BM_importfiles_commit(benchmark::State &state) {
    importfiles files;
    for (auto _ : state) {
        savechange change = files.write();
        if (doscommit(".", change) != 0) state.SkipWithError("commit");
    }
}
BENCHMARK(BM_importfiles_commit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The reference: the same copies put in place one after another, as the import's
// files were before they became one change.
void BM_importfiles_onebyone(benchmark::State &state) {
    importfiles files;
    for (auto _ : state) {
        const savechange change = files.write();
        for (size_t i = 0; i < change.temps.size(); i++)
            if (dossaveplace(change.temps[i].c_str(), change.names[i].c_str()) != 0)
                state.SkipWithError("place");
    }
}
BENCHMARK(BM_importfiles_onebyone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
