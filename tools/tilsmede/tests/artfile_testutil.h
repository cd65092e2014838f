// What the end-to-end tests of the animation, paste and export commands share: an
// archive file as stored, a set of our own tiles beside the starter set's palette
// and font, the program run headless on a key script, and its screen shots read.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace arttest {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

inline bytes readbytes(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writebytes(const fs::path &p, const bytes &b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

inline long word(const bytes &b, size_t at, int size) {
    uint32_t v = 0;
    for (int i = 0; i < size; i++) v |= uint32_t(b.at(at + i)) << (8 * i);
    return size == 2 ? long(int16_t(v)) : long(int32_t(v));
}

inline void put(bytes &b, long v, int size) {
    for (int i = 0; i < size; i++) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// One archive file: its range, tables and each tile's pixels column by column.
struct artfile {
    int32_t start = 0, end = -1, numtiles = 0;
    std::vector<int16_t> sizx, sizy;
    std::vector<int32_t> anm;
    std::vector<bytes> pixels;

    artfile() = default;
    artfile(int32_t s, int32_t e) : start(s), end(e) {
        const long n = e - s + 1;
        sizx.assign(n, 0);
        sizy.assign(n, 0);
        anm.assign(n, 0);
        pixels.assign(n, {});
    }
    // Tile t of w x h pixels, pixel (x, y) from px(x, y).
    template <typename F> void settile(long t, long w, long h, F px, int32_t word = 0) {
        const long i = t - start;
        sizx[i] = int16_t(w);
        sizy[i] = int16_t(h);
        anm[i] = word;
        pixels[i].clear();
        for (long x = 0; x < w; x++)
            for (long y = 0; y < h; y++) pixels[i].push_back(uint8_t(px(x, y)));
    }
    uint8_t at(long t, long x, long y) const { return pixels[t - start][x * sizy[t - start] + y]; }
    bytes tobytes() const {
        bytes b;
        put(b, 1, 4);
        put(b, numtiles, 4);
        put(b, start, 4);
        put(b, end, 4);
        for (auto v : sizx) put(b, v, 2);
        for (auto v : sizy) put(b, v, 2);
        for (auto v : anm) put(b, v, 4);
        for (const auto &p : pixels) b.insert(b.end(), p.begin(), p.end());
        return b;
    }
    static artfile frombytes(const bytes &b) {
        artfile a(int32_t(word(b, 8, 4)), int32_t(word(b, 12, 4)));
        a.numtiles = int32_t(word(b, 4, 4));
        const long n = a.end - a.start + 1;
        size_t pos = 16 + 8 * n;
        for (long i = 0; i < n; i++) {
            a.sizx[i] = int16_t(word(b, 16 + 2 * i, 2));
            a.sizy[i] = int16_t(word(b, 16 + 2 * n + 2 * i, 2));
            a.anm[i] = int32_t(word(b, 16 + 4 * n + 4 * i, 4));
            const long s = a.sizx[i] > 0 && a.sizy[i] > 0 ? long(a.sizx[i]) * a.sizy[i] : 0;
            if (pos + s > b.size()) {
                ADD_FAILURE() << "archive cut short";
                return a;
            }
            a.pixels[i].assign(b.begin() + pos, b.begin() + pos + s);
            pos += s;
        }
        return a;
    }
};

// A visible picture of the program, 320 x 200 RGB.
struct shot {
    std::vector<uint8_t> rgb;
    bool ok = false;
    const uint8_t *at(long x, long y) const { return &rgb[(y * 320 + x) * 3]; }
};

inline shot readshot(const fs::path &p) {
    shot s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return s;
    image.format = PNG_FORMAT_RGB;
    s.rgb.resize(PNG_IMAGE_SIZE(image));
    s.ok = image.width == 320 && image.height == 200 &&
           png_image_finish_read(&image, nullptr, s.rgb.data(), 0, nullptr) != 0;
    return s;
}

// The starter set's directory with an archive of our own in place of its tiles,
// and no names, so that the status line shows only what the commands say.
class artset : public testing::Test {
  protected:
    fs::path root, dir;
    bytes pal; // palette.dat

    void SetUp() override {
        char tmpl[] = "/tmp/tilsmede-art-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        dir = root / "set";
        const std::string cmd = std::string("'") + TILSMEDE_BIN + "' --new '" + dir.string() +
                                "' > '" + (root / "new.log").string() + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        for (const auto &e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n != "palette.dat" && n != "tables.dat") fs::remove_all(e.path());
        }
        pal = readbytes(dir / "palette.dat");
        ASSERT_GE(pal.size(), 768u);
    }
    void TearDown() override { fs::remove_all(root); }

    void writeart(const artfile &a, int file = 0) {
        char name[20];
        std::snprintf(name, sizeof name, "tiles%03d.art", file);
        writebytes(dir / name, a.tobytes());
    }
    artfile readart(int file = 0) {
        char name[20];
        std::snprintf(name, sizeof name, "tiles%03d.art", file);
        return artfile::frombytes(readbytes(dir / name));
    }

    // Runs the editor headless in the set's directory on the script (after the
    // key for the start-up notice); the exit status.
    int run(const std::string &script) {
        std::ofstream(root / "keys.txt", std::ios::binary) << " " << script;
        const std::string cmd = "cd '" + dir.string() + "' && timeout 60 '" + TILSMEDE_BIN +
                                "' --headless --mute --keys-file '" + (root / "keys.txt").string() +
                                "' > '" + (root / "run.log").string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string log() {
        const bytes b = readbytes(root / "run.log");
        return {b.begin(), b.end()};
    }

    // Whether a shot pixel shows palette colour col.
    bool shows(const shot &s, long x, long y, int col) const {
        const uint8_t *p = s.at(x, y);
        for (int k = 0; k < 3; k++)
            if (p[k] >> 2 != pal[3 * col + k]) return false;
        return true;
    }
    // The lowest-numbered colour nearest to the target, unweighted.
    int nearest(int r, int g, int b) const {
        long best = -1;
        int bestcol = 0;
        for (int i = 0; i < 256; i++) {
            const long dr = pal[3 * i] - r, dg = pal[3 * i + 1] - g, db = pal[3 * i + 2] - b;
            const long dist = dr * dr + dg * dg + db * db;
            if (best < 0 || dist < best) best = dist, bestcol = i;
        }
        return bestcol;
    }
};

} // namespace arttest
