// What the tile-set tests share: a fresh home directory, a pool holding one
// archive file built in memory, and raw file helpers.
#pragma once

#include "core/core.h"
#include "display/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tilesettest {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

inline bytes readbytes(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writebytes(const fs::path &p, const bytes &data) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

inline void put16(bytes &b, long v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(bytes &b, long v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(v) >> 8 * i));
}
inline int16_t get16(const bytes &b, size_t at) {
    return int16_t(b[at] | b[at + 1] << 8);
}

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
    long n = end - start + 1;
    std::vector<long> w(n), h(n);
    std::vector<int32_t> a(n);
    for (auto &[t, d] : tiles) {
        w[t - start] = d.w;
        h[t - start] = d.h;
    }
    for (auto &[t, v] : anms) a[t - start] = v;
    bytes b;
    put32(b, 1);
    put32(b, 0);
    put32(b, start);
    put32(b, end);
    for (long v : w) put16(b, v);
    for (long v : h) put16(b, v);
    for (int32_t v : a) put32(b, v);
    for (long i = 0; i < n; i++)
        for (long k = 0; k < w[i] * h[i]; k++) b.push_back(pixelof(start + i, k));
    return b;
}

// A fresh directory made the home directory and the current one; the tile tables,
// the archive table and the pool reset.  The pool is a block of its own with a
// guard area above totpicmem.
class tileset : public ::testing::Test {
  protected:
    fs::path dir;
    fs::path olddir;
    std::vector<uint8_t> pool;
    static constexpr long GUARD = 4096;

    void SetUp() override {
        olddir = fs::current_path();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = "tilsmede-" + std::string(info->test_suite_name()) + "-" + info->name();
        for (char &c : leaf)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / leaf;
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        std::snprintf(curpath, sizeof curpath, "%s", dir.c_str());
        resettables();
        usepool(8 << 20);
    }
    void TearDown() override {
        fs::current_path(olddir);
        fs::remove_all(dir);
        pic = nullptr;
        curtilefile = -1;
        numtilefiles = 0;
    }

    void resettables() {
        tilesizx.fill(0);
        tilesizy.fill(0);
        picanm.fill(0);
        waloff.fill(nullptr);
        for (auto &n : names) n.fill(0);
        for (long i = 0; i < MAXTILES; i++) tilookup[i] = int16_t(i);
        tilookup2.fill(0);
        localtilestart.fill(-1);
        localtileend.fill(-1);
        numtilefiles = 0;
        curtilefile = -1;
        allasksave = mustsavelocals = needtosavenames = 0;
        std::strcpy(artfilename, "tiles000.art");
        tilesreported = 0;
        gettilezoom = 1;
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
