// The picture readers against files written by ImageMagick and Pillow (made at
// test time by data/makepictures.py), each compared with Pillow's own reading of
// the same file; cut and damaged copies of them; refusals; and the cases no tool
// here writes, by hand.
#include "screen/screen.h"
#include "colour_testutil.h"
#include "display_testutil.h"
#include "harness.h"
#include "palette/palette.h"
#include "pictures/picture.h"
#include "platform/le.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "poweron_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace displaytest;

namespace {

struct reference {
    int width = 0, height = 0;
    std::vector<uint8_t> palette; // 8-bit components
    std::vector<uint8_t> pixels;
};

reference readreference(const std::string &name) {
    const auto data = harness::readbytes(name + ".ref");
    reference r;
    int colours = 0;
    // The line ends at its newline: the palette after it may begin with a byte
    // that reads as white space.
    const auto eol = std::find(data.begin(), data.end(), '\n');
    if (eol == data.end() || std::sscanf(reinterpret_cast<const char *>(data.data()), "%d %d %d",
                                         &r.width, &r.height, &colours) != 3)
        return r;
    r.palette.assign(eol + 1, eol + 1 + 3 * colours);
    r.pixels.assign(eol + 1 + 3 * colours, data.end());
    return r;
}

// The program at power-on with a fresh directory for its files.
class pictures : public harness::tempdirtest {
  protected:
    void SetUp() override { harness::poweron(); }
    void TearDown() override { harness::poweron(); }
    std::string at(const std::string &file) const { return (dir / file).string(); }
};

// The files of one format, made in the directory.  The generator's tools are
// installed by setup.sh; a missing one fails here.
class PictureFiles : public pictures {
  protected:
    void make(const char *group) {
        const harness::run r = harness::runcommand(
            dir,
            {"/usr/bin/python3", std::string(TILSMEDE_TESTDATA) + "/makepictures.py", dir.string(),
             group},
            120);
        ASSERT_EQ(r.status, 0) << r;
    }
};

// Files made by hand.
using GifData = pictures;
using PcxData = pictures;
using BmpData = pictures;

// A DAC whose every entry differs from what a picture gives it.
std::array<uint8_t, 768> startdac() {
    std::array<uint8_t, 768> pal{};
    for (int i = 0; i < 768; i++) pal[i] = uint8_t((i * 7 + 3) & 63);
    return pal;
}

std::array<uint8_t, 768> dacnow() {
    std::array<uint8_t, 768> pal{};
    readpalette(pal.data());
    return pal;
}

int load(const std::string &name, long pitch = 1024) {
    seteditormode();
    panxdim = pitch;
    fillpattern();
    const auto dac = startdac();
    loadpalette(dac.data());
    return loadpicture(name.c_str());
}

// The virtual screen holds the reference where the picture reaches and 0
// elsewhere; with `partial`, each pixel may also be 0.  Returns the count of
// non-zero reference pixels shown right.
long checkscreen(const reference &r, bool partial) {
    long right = 0, wrong = 0;
    for (long y = 0; y < 256; y++)
        for (long x = 0; x < 1024; x++) {
            const bool inside = x < r.width && y < r.height;
            const uint8_t want = inside ? r.pixels[y * r.width + x] : 0;
            const uint8_t got = vpix(x, y);
            if (got == want && want != 0) right++;
            if (got != want && !(partial && got == 0) && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << int(got) << ", want "
                              << int(want);
            }
        }
    return right;
}

// The whole check of a picture read as it should be.
void checkpicture(const std::string &name, bool keepsdac) {
    SCOPED_TRACE(name);
    const reference r = readreference(name);
    ASSERT_GT(r.width, 0);
    ASSERT_EQ(load(name), 0) << picerror;
    EXPECT_EQ(xres, r.width);
    EXPECT_EQ(yres, r.height);
    checkscreen(r, false);
    const auto dac = dacnow(), before = startdac();
    const size_t defined = keepsdac ? 0 : r.palette.size();
    for (size_t i = 0; i < 768; i++)
        ASSERT_EQ(dac[i], i < defined ? r.palette[i] >> 2 : before[i]) << "DAC component " << i;
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), palette2.begin()));
}

// Cut and damaged copies end bounded: a result of 0 or -1, nothing outside the
// picture, and inside only the right pixels or 0 for the cut ones.
void checkdamaged(const std::string &name, const reference &r) {
    SCOPED_TRACE(name);
    const auto whole = harness::readbytes(name);
    const std::string copy = name + ".damaged" + name.substr(name.size() - 4);
    const size_t most = whole.size() * 9 / 10;
    for (size_t cut : {size_t(5), size_t(13), size_t(60), whole.size() / 3, whole.size() / 2, most,
                       whole.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        harness::writebytes(copy, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        const int result = load(copy);
        ASSERT_TRUE(result == 0 || result == -1);
        if (result == 0) {
            const long right = checkscreen(r, true);
            if (cut == most) {
                long nonzero = 0;
                for (long y = 0; y < std::min(r.height, 256); y++)
                    for (long x = 0; x < std::min(r.width, 1024); x++)
                        nonzero += r.pixels[y * r.width + x] != 0;
                EXPECT_GE(4 * right, nonzero) << "nine tenths of the file show too little";
            }
        }
    }
    uint32_t seed = 8;
    for (int damage = 0; damage < 4; damage++) {
        SCOPED_TRACE("damage " + std::to_string(damage));
        auto data = whole;
        for (size_t i = data.size() / 2; i < data.size(); i += 1 + damage * 5) {
            seed = seed * 1103515245u + 12345u;
            data[i] = damage == 3 ? 0xFF : uint8_t(seed >> 16);
        }
        harness::writebytes(copy, data);
        const int result = load(copy);
        ASSERT_TRUE(result == 0 || result == -1);
        for (long y = 0; y < 256; y++)
            for (long x = 0; x < 1024; x++)
                if (x >= xres || y >= yres) {
                    ASSERT_EQ(vpix(x, y), 0) << x << ", " << y;
                }
    }
}

void checkdamaged(const std::string &name) {
    checkdamaged(name, readreference(name));
}

// NAME.rgba: the colours of the picture as another tool reads it.
struct colours {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

colours readcolours(const std::string &name) {
    const auto data = harness::readbytes(name + ".rgba");
    colours c;
    const auto eol = std::find(data.begin(), data.end(), '\n');
    if (eol != data.end() &&
        std::sscanf(reinterpret_cast<const char *>(data.data()), "%d %d", &c.width, &c.height) == 2)
        c.rgba.assign(eol + 1, data.end());
    if (c.rgba.size() != size_t(4 * c.width * c.height)) c.width = c.height = 0;
    return c;
}

// The engine palette of the truecolour cases: 256 colours spread over the cube.
void spreadpalette() {
    for (int i = 0; i < 256; i++) {
        palette[size_t(3 * i)] = uint8_t((i * 5) & 63);
        palette[size_t(3 * i + 1)] = uint8_t((i * 11 + 7) & 63);
        palette[size_t(3 * i + 2)] = uint8_t((i * 23 + 3) & 63);
    }
}

// What a truecolour picture comes in as, where the virtual screen shows it: each
// pixel the nearest of the engine colours 0..254, or 255 where it is transparent.
reference truecolourreference(const colours &c) {
    reference r;
    r.width = c.width;
    r.height = c.height;
    r.pixels.assign(size_t(c.width * c.height), 0);
    std::vector<int> known(1 << 18, -1);
    for (long y = 0; y < std::min(c.height, 256); y++)
        for (long x = 0; x < std::min(c.width, 1024); x++) {
            const uint8_t *p = &c.rgba[size_t(4 * (y * c.width + x))];
            int &n = known[size_t((p[0] >> 2) << 12 | (p[1] >> 2) << 6 | p[2] >> 2)];
            if (n < 0)
                n = colourtest::nearest(palette.data(), p[0] >> 2, p[1] >> 2, p[2] >> 2, 255);
            r.pixels[size_t(y * c.width + x)] = p[3] == 0 ? 255 : uint8_t(n);
        }
    return r;
}

// A truecolour picture read as it should be, and its cut and damaged copies; the
// display palette is the engine palette.
void checktruecolour(const std::string &name) {
    SCOPED_TRACE(name);
    const colours c = readcolours(name);
    ASSERT_GT(c.width, 0);
    const reference r = truecolourreference(c);
    ASSERT_EQ(load(name), 0) << picerror;
    EXPECT_EQ(xres, r.width);
    EXPECT_EQ(yres, r.height);
    checkscreen(r, false);
    const auto dac = dacnow();
    EXPECT_EQ(dac, palette);
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), palette2.begin()));
    checkdamaged(name, r);
}

// An indexed picture whose colours another tool gives: each pixel's entry in the
// display palette holds its colour.
void checkcolours(const std::string &name) {
    SCOPED_TRACE(name);
    const colours c = readcolours(name);
    ASSERT_GT(c.width, 0);
    ASSERT_EQ(load(name), 0) << picerror;
    EXPECT_EQ(xres, c.width);
    EXPECT_EQ(yres, c.height);
    const auto dac = dacnow();
    long wrong = 0;
    for (long y = 0; y < 256; y++)
        for (long x = 0; x < 1024; x++) {
            const uint8_t v = vpix(x, y);
            if (x >= c.width || y >= c.height) {
                if (v != 0 && wrong++ < 5) ADD_FAILURE() << "(" << x << ", " << y << ") " << int(v);
                continue;
            }
            for (int k = 0; k < 3; k++)
                if (dac[size_t(3 * v + k)] != c.rgba[size_t(4 * (y * c.width + x) + k)] >> 2 &&
                    wrong++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") colour " << int(v) << " component "
                                  << k;
        }
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), palette2.begin()));
}

void checkrefused(const std::string &name, const char *reason) {
    SCOPED_TRACE(name);
    EXPECT_EQ(load(name), -1);
    EXPECT_STREQ(picerror, reason);
    EXPECT_LE(std::strlen(picerror), 28u);
    for (const auto &plane : vga.plane)
        for (uint8_t b : plane) ASSERT_EQ(b, 0);
    const auto dac = dacnow();
    EXPECT_EQ(dac, startdac());
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), palette2.begin()));
}

struct readable {
    const char *file;
    bool keepsdac;
};

// Codes packed least significant bit first, at the width a decoder reads them
// with: one more bit each time the next free entry reaches a power of two.
struct lzwpacker {
    int mincodesize, width, nextfree;
    bool first = true;
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;

    explicit lzwpacker(int m) : mincodesize(m), width(m + 1), nextfree((1 << m) + 2) {}
    void put(int code) {
        acc |= uint32_t(code) << bits;
        for (bits += width; bits >= 8; bits -= 8, acc >>= 8) bytes.push_back(uint8_t(acc));
        if (code == 1 << mincodesize) {
            width = mincodesize + 1;
            nextfree = (1 << mincodesize) + 2;
            first = true;
        } else if (!first && nextfree < 4096) {
            if (++nextfree == 1 << width && width < 12) width++;
        } else {
            first = false;
        }
    }
};

// A GIF of one image with a grey global table of 2^mincodesize entries.
std::vector<uint8_t> makegif(int width, int height, lzwpacker &codes) {
    if (codes.bits > 0) codes.bytes.push_back(uint8_t(codes.acc));
    const int m = codes.mincodesize;
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    putle16(g, width);
    putle16(g, height);
    g.insert(g.end(), {uint8_t(0x80 | (m - 1)), 0, 0});
    for (int i = 0; i < 1 << m; i++) g.insert(g.end(), 3, uint8_t(i));
    g.push_back(',');
    putle32(g, 0);
    putle16(g, width);
    putle16(g, height);
    g.insert(g.end(), {0, uint8_t(m)});
    for (size_t i = 0; i < codes.bytes.size(); i += 255) {
        const size_t n = std::min<size_t>(255, codes.bytes.size() - i);
        g.push_back(uint8_t(n));
        g.insert(g.end(), codes.bytes.begin() + long(i), codes.bytes.begin() + long(i + n));
    }
    g.insert(g.end(), {0, ';'});
    return g;
}

// Rows of the virtual screen from (0, 0), `width` pixels each.
std::vector<uint8_t> screenrows(long width, long height) {
    std::vector<uint8_t> v;
    for (long y = 0; y < height; y++)
        for (long x = 0; x < width; x++) v.push_back(vpix(x, y));
    return v;
}

} // namespace

TEST_F(PictureFiles, GifsReadAsPillowReadsThem) {
    ASSERT_NO_FATAL_FAILURE(make("gif"));
    // two_im: two colours, code size 2; local: a 16-colour local table under a
    // two-colour global one; noise: code width up to 12 bits, with clears; big:
    // columns from 1024 and rows from 256 dropped; extensions: comment, loop and
    // transparency blocks, 5000 bytes of them before the image.
    const readable cases[] = {
        {"two_im.gif", false},         {"sixteen_pil.gif", false},    {"sixteen_im.gif", false},
        {"full_pil.gif", false},       {"interlaced_pil.gif", false}, {"interlaced_im.gif", false},
        {"extensions_pil.gif", false}, {"noise_pil.gif", false},      {"noise_im.gif", false},
        {"big_im.gif", false},         {"local.gif", false},          {"aspect.gif", false},
        {"notable.gif", true},
    };
    for (const auto &c : cases) checkpicture(at(c.file), c.keepsdac);
    for (const auto &c : cases) checkdamaged(at(c.file));
    checkrefused(at("text.gif"), "Not a GIF file");
    checkrefused(at("trailer.gif"), "GIF holds no picture");
    checkrefused(at("MISSING.GIF"), "Cannot open MISSING.GIF");

    // The format goes by the letter after the last dot, in either case.
    for (const char *name : {"Sixteen.Pil.Gif", "sixteen.gif.g"}) {
        harness::writebytes(at(name), harness::readbytes(at("sixteen_pil.gif")));
        harness::writebytes(at(name) + ".ref", harness::readbytes(at("sixteen_pil.gif.ref")));
        checkpicture(at(name), false);
    }

    // With the browser's 512-pixel pitch, columns from 512 are dropped rather
    // than folded into the next row.
    const reference big = readreference(at("big_im.gif"));
    ASSERT_EQ(load(at("big_im.gif"), 512), 0);
    for (long y = 0; y < 512; y++)
        for (long x = 0; x < 512; x++)
            ASSERT_EQ(vpix(x, y), y < 256 ? big.pixels[y * big.width + x] : 0) << x << ", " << y;
}

TEST_F(GifData, CodeBeyondTheNextFreeEntryEndsTheDecoding) {
    lzwpacker codes(2);
    // After the clear and a 1 the next free entry is 6: code 7 names none.
    for (int c : {4, 1, 7, 2, 3, 5}) codes.put(c);
    harness::writebytes(at("beyond.gif"), makegif(8, 2, codes));
    ASSERT_EQ(load(at("beyond.gif")), 0) << picerror;
    EXPECT_EQ(screenrows(9, 3), std::vector<uint8_t>({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(GifData, FullTableWithoutClearKeepsDecodingAt12Bits) {
    // Literal k adds the entry (k - 1, k), so entry e is (e - 258, e - 257) mod
    // 256; the table is full after literal 3838, and the codes after it still
    // decode, entries 300 and 4095 among them.
    lzwpacker codes(8);
    codes.put(256);
    std::vector<uint8_t> want;
    for (int k = 0; k < 3900; k++) {
        codes.put(k % 256);
        want.push_back(uint8_t(k % 256));
    }
    for (int c : {300, 4095, 5, 257}) codes.put(c);
    want.insert(want.end(), {42, 43, 253, 254, 5});
    EXPECT_EQ(codes.width, 12);
    want.resize(4000, 0);
    harness::writebytes(at("full.gif"), makegif(1000, 4, codes));
    ASSERT_EQ(load(at("full.gif")), 0) << picerror;
    EXPECT_EQ(screenrows(1000, 4), want);
}

TEST_F(PcxData, RunGoesOnIntoTheNextRowPastThePadding) {
    std::vector<uint8_t> p(128, 0);
    p[0] = 10, p[1] = 5, p[2] = 1, p[3] = 8, p[65] = 1;
    setle16(&p[8], 2); // 3 x 2
    setle16(&p[10], 1);
    setle16(&p[66], 4); // one padding byte a row
    p.insert(p.end(), {0xC6, 5, 9, 0, 12});
    for (int i = 0; i < 768; i++) p.push_back(uint8_t(i));
    harness::writebytes(at("run.pcx"), p);
    ASSERT_EQ(load(at("run.pcx")), 0) << picerror;
    EXPECT_EQ(xres, 3);
    EXPECT_EQ(yres, 2);
    EXPECT_EQ(screenrows(4, 2), std::vector<uint8_t>({5, 5, 5, 0, 5, 5, 9, 0}));
    const auto dac = dacnow();
    for (int i = 0; i < 768; i++) ASSERT_EQ(dac[i], (i & 255) >> 2);
}

// A read error is no end of the file: the picture is refused whichever read fails.
TEST_F(PcxData, AReadErrorRefusesThePicture) {
    std::vector<uint8_t> p(128, 0);
    p[0] = 10, p[1] = 5, p[2] = 1, p[3] = 8, p[65] = 1;
    setle16(&p[8], 2);
    setle16(&p[10], 1);
    setle16(&p[66], 3);
    p.insert(p.end(), {0xC6, 5});
    p.push_back(12);
    for (int i = 0; i < 768; i++) p.push_back(uint8_t(i));
    harness::writebytes(at("cut.pcx"), p);
    setfilefault(0, 0, FAULT_READS);
    ASSERT_EQ(load(at("cut.pcx")), 0) << picerror;
    const long reads = filefaultcalls();
    ASSERT_GT(reads, 0);
    for (long n = 1; n <= reads; n++) {
        setfilefault(n, EIO, FAULT_READS);
        EXPECT_EQ(load(at("cut.pcx")), -1) << n;
        EXPECT_STREQ(picerror, "Cannot read cut.pcx") << n;
    }
    setfilefault(0, 0);
}

TEST_F(BmpData, Rle8JumpsEmptyRowsAndClippedRuns) {
    // Bottom-up 6 x 4: file row 0 three 7s; row 1 empty; a jump of 2 right and 1
    // up to row 3; two 9s, then a run of five 4s that the row end cuts.
    const std::vector<uint8_t> data = {3, 7, 0, 0, 0, 0, 0, 2, 2, 1, 2, 9, 5, 4, 0, 1};
    std::vector<uint8_t> b = {'B', 'M'};
    putle32(b, 14 + 40 + 8 + long(data.size()));
    putle32(b, 0);
    putle32(b, 14 + 40 + 8);
    for (long v : {40L, 6L, 4L}) putle32(b, v);
    putle16(b, 1);
    putle16(b, 8);
    for (long v : {1L, long(data.size()), 0L, 0L, 2L, 0L}) putle32(b, v);
    b.insert(b.end(), {0, 0, 0, 0, 40, 80, 120, 0});
    b.insert(b.end(), data.begin(), data.end());
    harness::writebytes(at("jump.bmp"), b);
    ASSERT_EQ(load(at("jump.bmp")), 0) << picerror;
    EXPECT_EQ(screenrows(7, 4), std::vector<uint8_t>({0, 0, 9, 9, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 0, 0, 0, 0}));
    const auto dac = dacnow(), before = startdac();
    EXPECT_EQ(std::vector<uint8_t>(dac.begin(), dac.begin() + 7),
              std::vector<uint8_t>({0, 0, 0, 30, 20, 10, before[6]}));
}

// Masks no tool here writes: ten bits a component after a 40-byte header with
// BI_ALPHABITFIELDS, and two bits of alpha, of which only 0 is transparent.
TEST_F(BmpData, TenBitComponentsAndTwoBitAlpha) {
    const uint32_t red = 0x3FF00000, green = 0xFFC00, blue = 0x3FF, alpha = 0xC0000000;
    const std::vector<uint32_t> pixels = {
        0x3FFFFFFF | 1u << 30,                   // white, alpha 1
        512u << 20 | 100u << 10 | 3 | 3u << 30,  // 127, 24, 0
        0x3FFFFFFF,                              // alpha 0
        1023u << 20 | 1022u << 10 | 1 | 2u << 30 // 255, 254, 0
    };
    std::vector<uint8_t> b = {'B', 'M'};
    putle32(b, 14 + 40 + 16 + 16);
    putle32(b, 0);
    putle32(b, 14 + 40 + 16);
    for (long v : {40L, 4L, -1L}) putle32(b, v);
    putle16(b, 1);
    putle16(b, 32);
    for (long v : {6L, 16L, 0L, 0L, 0L, 0L}) putle32(b, v);
    for (uint32_t m : {red, green, blue, alpha}) putle32(b, long(m));
    for (uint32_t p : pixels) putle32(b, long(p));
    harness::writebytes(at("ten.bmp"), b);
    spreadpalette();
    ASSERT_EQ(load(at("ten.bmp")), 0) << picerror;
    EXPECT_EQ(xres, 4);
    EXPECT_EQ(yres, 1);
    auto near = [](int r, int g, int b) {
        return uint8_t(colourtest::nearest(palette.data(), r >> 2, g >> 2, b >> 2, 255));
    };
    EXPECT_EQ(screenrows(5, 2), std::vector<uint8_t>({near(255, 255, 255), near(127, 24, 0), 255,
                                                      near(255, 254, 0), 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dacnow(), palette);
}

// Eight bits in three planes: a run goes on from the red plane into the green one,
// and past the row's end into the next row, which it fills.
TEST_F(PcxData, TruecolourRunsCrossPlanesAndRows) {
    std::vector<uint8_t> p(128, 0);
    p[0] = 10, p[1] = 5, p[2] = 1, p[3] = 8, p[65] = 3;
    setle16(&p[8], 1); // 2 x 2
    setle16(&p[10], 1);
    setle16(&p[66], 2);
    p.insert(p.end(), {0xC3, 40, 80, 120, 160, 0xC8, 200});
    harness::writebytes(at("rgb.pcx"), p);
    spreadpalette();
    ASSERT_EQ(load(at("rgb.pcx")), 0) << picerror;
    auto near = [](int r, int g, int b) {
        return uint8_t(colourtest::nearest(palette.data(), r >> 2, g >> 2, b >> 2, 255));
    };
    const uint8_t grey = near(200, 200, 200);
    EXPECT_EQ(screenrows(3, 3), std::vector<uint8_t>({near(40, 40, 120), near(40, 80, 160), 0, grey,
                                                      grey, 0, 0, 0, 0}));
    EXPECT_EQ(dacnow(), palette);
}

TEST_F(PictureFiles, PcxsReadAsPillowReadsThem) {
    ASSERT_NO_FATAL_FAILURE(make("pcx"));
    // Odd widths with rows padded to even lengths; 640 x 480 with rows from 256
    // dropped; sizeasdpi: the size in the resolution fields too, as the editor's
    // own exports have it.
    const readable cases[] = {
        {"odd_pil.pcx", false},       {"narrow_pil.pcx", false}, {"vga_pil.pcx", false},
        {"odd_im.pcx", false},        {"vga_im.pcx", false},     {"wide_im.pcx", false},
        {"sizeasdpi_pil.pcx", false},
    };
    for (const auto &c : cases) checkpicture(at(c.file), c.keepsdac);
    for (const auto &c : cases) checkdamaged(at(c.file));
    checkrefused(at("rgba_im.pcx"), "32-bit PCX: not supported");
    checkrefused(at("text.pcx"), "Not a PCX file");
}

TEST_F(PictureFiles, FewColourAndTruecolourPcxsReadAsPillowAndNetpbmReadThem) {
    ASSERT_NO_FATAL_FAILURE(make("pcx"));
    // Indices and palettes as Pillow reads them: one bit in one plane with no
    // palette in the header (black and white), in two and in four planes.
    for (const char *name : {"mono_pil.pcx", "planes2_net.pcx", "planes4_net.pcx"}) {
        checkpicture(at(name), false);
        checkdamaged(at(name));
    }
    // Colours as netpbm reads them, among them the kinds Pillow does not read (one
    // bit in one plane with its two colours, in three planes; two and four bits
    // packed into one).
    for (const char *name : {"planes1_net.pcx", "planes2_net.pcx", "planes3_net.pcx",
                             "planes4_net.pcx", "packed2_net.pcx", "packed4_net.pcx"})
        checkcolours(at(name));
    // Eight bits in three planes through the nearest colour; big_net: columns from
    // 1024 and rows from 256 dropped.
    spreadpalette();
    for (const char *name : {"rgb_pil.pcx", "rgb_im.pcx", "big_net.pcx"}) checktruecolour(at(name));
}

TEST_F(PictureFiles, BmpsReadAsPillowReadsThem) {
    ASSERT_NO_FATAL_FAILURE(make("bmp"));
    // oldlayout: the 26-byte header with 256 three-byte colours, recognised by
    // its first four bytes; os2_im: the same header size in general.
    const readable cases[] = {
        {"classic_pil.bmp", false}, {"odd_pil.bmp", false}, {"mono_pil.bmp", false},
        {"four_im.bmp", false},     {"rle8_im.bmp", false}, {"rle4.bmp", false},
        {"topdown.bmp", false},     {"os2_im.bmp", false},  {"oldlayout.bmp", false},
        {"big_im.bmp", false},
    };
    for (const auto &c : cases) checkpicture(at(c.file), c.keepsdac);
    for (const auto &c : cases) checkdamaged(at(c.file));
    checkrefused(at("text.bmp"), "Not a BMP file");
    checkrefused(at("picture.tga"), "Not a BMP/PCX/GIF/PNG name");
}

TEST_F(PictureFiles, TruecolourBmpsComeInAsNearestColours) {
    ASSERT_NO_FATAL_FAILURE(make("bmp"));
    spreadpalette();
    // 24 bits from all three tools, and with the OS/2 header; 32 bits without
    // masks, whose fourth byte is no alpha; masks in the V5 header (alpha among
    // them: 0 transparent), after the 40-byte one (three, or four with
    // BI_ALPHABITFIELDS); five, six and four bits a component, one of alpha;
    // top-down; big_pil: columns from 1024 and rows from 256 dropped.
    for (const char *name :
         {"rgb_pil.bmp", "rgb_im.bmp", "rgb_net.bmp", "os2rgb_net.bmp", "rgba_pil.bmp",
          "rgba_im.bmp", "masks40.bmp", "alphamasks40.bmp", "rgb565_im.bmp", "rgb555_im.bmp",
          "argb4444_im.bmp", "argb1555_im.bmp", "topdown24.bmp", "topdown32.bmp", "big_pil.bmp"})
        checktruecolour(at(name));
    checkrefused(at("nomasks.bmp"), "Bad BMP colour masks");
}

// The conversion of a four-colour GIF under a dark palette: white, farther than
// 65536 from every colour, goes to the nearest one like the others.  The shift
// counts the four colours the pixels use, as if they were all 256.
TEST_F(pictures, GifWhiteUnderADarkPaletteConvertsToTheNearest) {
    const harness::run made =
        harness::runcommand(dir, {"/usr/bin/python3", "-c",
                                  "from PIL import Image\n"
                                  "im = Image.new('P', (4, 1))\n"
                                  "im.putpalette([255, 255, 255, 0, 0, 0, 200, 0, 0, 0, 0, 200])\n"
                                  "im.putdata([0, 1, 2, 3])\n"
                                  "im.save('four.gif')\n"});
    ASSERT_EQ(made.status, 0) << made;
    std::mt19937 rng(2);
    for (auto &v : palette) v = uint8_t(rng() % 21);
    palette[0] = palette[1] = palette[2] = 0;
    // The display palette is the engine palette, as in the editor.
    seteditormode();
    loadpalette(palette.data());
    ASSERT_EQ(loadpicture(at("four.gif").c_str()), 0) << picerror;
    long sum1 = 0, sum2 = 0;
    for (int i = 0; i < 768; i++) sum1 += palette[size_t(i)];
    for (int i = 0; i < 12; i++) sum2 += palette2[size_t(i)];
    const long shift = (sum1 - sum2 * 256 / 4) / 768;
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(palookupe[size_t(k)],
                  colourtest::nearest(palette.data(), palette2[size_t(3 * k)] + shift,
                                      palette2[size_t(3 * k + 1)] + shift,
                                      palette2[size_t(3 * k + 2)] + shift))
            << k;
    EXPECT_NE(palookupe[0], 0);
}
