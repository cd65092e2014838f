// What the tile-set tests share: the program at power-on in a fresh home
// directory, a pool holding the archive files built in memory, and their tiles'
// pixels.
#pragma once

#include "core/core.h"
#include "harness.h"
#include "poweron_testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tilesettest {

namespace fs = std::filesystem;
using harness::artbytes;
using harness::artfile;
using harness::bytes;
using harness::readart;
using harness::readbytes;
using harness::writebytes;

// The bytes of tile t's pixels in a test file: distinct for every tile and place.
inline uint8_t pixelof(long t, long k) {
    return uint8_t(t * 37 + k * 11 + (k >> 8));
}

struct tiledef {
    long w, h;
};

// An archive file of the given range with the given sizes (tiles not listed are
// empty), pixels from pixelof.
inline bytes makeart(long start, long end, const std::vector<std::pair<long, tiledef>> &tiles,
                     const std::vector<std::pair<long, int32_t>> &anms = {}) {
    artfile a = harness::emptyart(int32_t(start), int32_t(end));
    for (auto &[t, d] : tiles) {
        bytes px;
        for (long k = 0; k < d.w * d.h; k++) px.push_back(pixelof(t, k));
        harness::settile(a, t, d.w, d.h, std::move(px));
    }
    for (auto &[t, v] : anms) a.anm[t - start] = v;
    return artbytes(a);
}

// The program at power-on in a fresh directory made the home directory and the
// current one.  The pool is a block of its own with a guard area above totpicmem.
class tileset : public harness::tempdirtest {
  protected:
    fs::path olddir;
    std::vector<uint8_t> pool;
    static constexpr long GUARD = 4096;

    void SetUp() override {
        olddir = fs::current_path();
        fs::current_path(dir);
        harness::poweron();
        resettables();
    }
    void TearDown() override {
        fs::current_path(olddir);
        harness::poweron();
    }

    // The core at power-on again, in this home directory with a fresh pool.
    void resettables(long poolsize = 8 << 20) {
        resetcore();
        std::snprintf(curpath, sizeof curpath, "%s", dir.c_str());
        usepool(poolsize);
    }

    void usepool(long size) {
        pool.assign(size + GUARD, 0xEE);
        pic = pool.data();
        totpicmem = size;
        totpicsiz = 0;
        buf2 = nullptr;
    }

    // Archive files on disk; the first becomes the loaded one.
    void loadfiles(const std::vector<bytes> &files) {
        for (size_t f = 0; f < files.size(); f++) {
            char name[20] = "tiles000.art";
            name[7] = char('0' + f);
            writebytes(dir / name, files[f]);
        }
        scanartheaders();
        curtilefile = -1;
        loadpics(0);
        allasksave = 0;
    }
};

} // namespace tilesettest
