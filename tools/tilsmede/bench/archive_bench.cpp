// Loading an archive file that nearly fills the pool, against a plain read of the
// same bytes; and the recovery record of that pool (all of it changed, or only the
// working tile) against a plain safe write of the same bytes, with the pause the
// edit loop takes when a window's record goes to its thread.
#include "core/core.h"
#include "core/recovery.h"
#include "platform/le.h"
#include "platform/platform.h"

#include "benchhome_util.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr long NTILES = 256, SIDE = 256;

// A temporary home holding tiles000.art: 255 tiles of 256 x 256 and one empty,
// just under 16 MiB of pixels.
struct bigarchive {
    benchhome home{"archive"};
    long filesize = 0;
    bigarchive() {
        std::vector<uint8_t> bytes(size_t(16 + 8 * NTILES), 0);
        setle32(&bytes[0], 1);
        setle32(&bytes[8], 0);
        setle32(&bytes[12], NTILES - 1);
        for (long t = 0; t < NTILES - 1; t++) {
            setle16(&bytes[size_t(16 + 2 * t)], SIDE);
            setle16(&bytes[size_t(16 + 2 * NTILES + 2 * t)], SIDE);
        }
        const size_t head = bytes.size();
        bytes.resize(head + size_t((NTILES - 1) * SIDE * SIDE));
        for (size_t k = head; k < bytes.size(); k++) bytes[k] = uint8_t((k - head) * 7);
        // Flushed, so that its writing back does not fall into the timed loops.
        if (dossavewhole("tiles000.tmp", "tiles000.art", bytes.data(), long(bytes.size())) != 0)
            std::abort();
        filesize = long(bytes.size());
        dosgetcwd(curpath, sizeof curpath);
    }
};

void BM_loadpics(benchmark::State &state) {
    bigarchive art;
    setuppool();
    std::strcpy(artfilename, "tiles000.art");
    scanartheaders();
    for (auto _ : state) {
        curtilefile = -1;
        if (loadpics(0) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(pic[totpicsiz - 1]);
    }
    state.SetBytesProcessed(state.iterations() * art.filesize);
    std::free(pic);
    pic = buf2 = nullptr;
}
BENCHMARK(BM_loadpics)->Unit(benchmark::kMillisecond);

void BM_plainread(benchmark::State &state) {
    bigarchive art;
    std::vector<uint8_t> data(size_t(art.filesize));
    for (auto _ : state) {
        int fh = dosopen("tiles000.art", OPEN_READ);
        if (dosread(fh, data.data(), art.filesize) != art.filesize)
            state.SkipWithError("read failed");
        dosclose(fh);
        benchmark::DoNotOptimize(data.back());
    }
    state.SetBytesProcessed(state.iterations() * art.filesize);
}
BENCHMARK(BM_plainread)->Unit(benchmark::kMillisecond);

// The big archive loaded, the pool changed and the record kept in the home.
struct recordedset {
    bigarchive art;
    std::string oldstate = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    recordedset() {
        setenv("XDG_STATE_HOME", (fs::current_path() / "state").c_str(), 1);
        setuppool();
        std::strcpy(artfilename, "tiles000.art");
        scanartheaders();
        curtilefile = -1;
        loadpics(0);
        picnum = 0;
        xdim = ydim = SIDE;
        char said[800];
        recoveryfind(said, sizeof said);
        recoverystart();
        asksave = allasksave = 1;
    }
    ~recordedset() {
        resetrecovery();
        std::free(pic);
        pic = buf2 = nullptr;
        setenv("XDG_STATE_HOME", oldstate.c_str(), 1);
    }
};

void BM_recordwholepool(benchmark::State &state) {
    recordedset set;
    for (auto _ : state) {
        pic[state.iterations() % totpicsiz]++;
        poolchanged();
        if (recoverynow() != 0) state.SkipWithError("record failed");
    }
    state.SetBytesProcessed(state.iterations() * totpicsiz);
}
BENCHMARK(BM_recordwholepool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_recordonetile(benchmark::State &state) {
    recordedset set;
    recoverynow();
    for (auto _ : state) {
        buf[state.iterations() % 256]++;
        if (recoverynow() != 0) state.SkipWithError("record failed");
    }
}
BENCHMARK(BM_recordonetile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the pool's bytes written whole through the safe-save path.
void BM_plainsafewrite(benchmark::State &state) {
    bigarchive art;
    std::vector<uint8_t> data(size_t(art.filesize), 7);
    for (auto _ : state) {
        int fh = dossavebegin("plain.tmp", "plain.bin");
        const bool whole = doswrite(fh, data.data(), art.filesize) == art.filesize;
        if (dossaveend(fh, "plain.tmp", "plain.bin", whole) != 0) state.SkipWithError("failed");
    }
    state.SetBytesProcessed(state.iterations() * art.filesize);
}
BENCHMARK(BM_plainsafewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference of a record with one tile changed: that tile's part alone (its
// head and 256 x 256 pixels) written through the safe-save path.
void BM_safewritetile(benchmark::State &state) {
    benchhome home{"tilepart"};
    std::vector<uint8_t> data(size_t(24 + SIDE * SIDE), 7);
    for (auto _ : state) {
        data[state.iterations() % data.size()]++;
        if (dossavewhole("part.tmp", "tile.part", data.data(), long(data.size())) != 0)
            state.SkipWithError("failed");
    }
}
BENCHMARK(BM_safewritetile)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the edit loop waits for when a window's record of the whole pool goes to
// its thread: the longest pause over the iterations, in the counter.
void BM_recordpause(benchmark::State &state) {
    recordedset set;
    double longest = 0;
    for (auto _ : state) {
        pic[state.iterations() % totpicsiz]++;
        poolchanged();
        const auto t0 = std::chrono::steady_clock::now();
        recoverybegin();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        longest = std::max(longest, ms);
        state.PauseTiming();
        waitbackground();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    state.counters["frame_ms"] = 1000.0 / 70;
}
BENCHMARK(BM_recordpause)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
