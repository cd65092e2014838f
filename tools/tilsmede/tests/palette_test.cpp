#include "colour_testutil.h"
#include "harness.h"
#include "poweron_testutil.h"
#include "palette/palette.h"
#include "platform/machine.h"
#include "program/editor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

void setrgb(std::array<uint8_t, 768> &pal, int i, int r, int g, int b) {
    pal[3 * i] = static_cast<uint8_t>(r);
    pal[3 * i + 1] = static_cast<uint8_t>(g);
    pal[3 * i + 2] = static_cast<uint8_t>(b);
}

// Grey levels base + i / step: each level appears `step` times in a row.
void greyramp(std::array<uint8_t, 768> &pal, int base, int step) {
    for (int i = 0; i < 256; i++) setrgb(pal, i, base + i / step, base + i / step, base + i / step);
}

} // namespace

TEST(PaletteConversion, SamePaletteMapsToLowestEqualColour) {
    greyramp(palette, 0, 4);
    palette2 = palette;
    getpaletteconversion();
    for (int p = 0; p < 255; p++) EXPECT_EQ(palookupe[p], (p / 4) * 4) << p;
    EXPECT_EQ(palookupe[255], 255);
}

TEST(PaletteConversion, BrightnessShiftTruncatesTowardZero) {
    struct shiftcase {
        const char *what;
        int base, step;
        int delta;    // added to components 0..766 of the picture palette (or +3 to all)
        int probe;    // picture colour looked at
        int expected; // current colour it must convert to
    };
    const shiftcase cases[] = {
        // Picture darker by exactly 3 per component: brightened by 3 before matching,
        // so colour p finds its own level again.
        {"three levels darker", 4, 5, -768 * 3, 7, 5},
        // 767 brighter in sum: -767 / 768 truncates to 0, the picture colour stays one
        // level brighter (floor would give -1 and the lower level).
        {"767 brighter", 0, 5, 767, 7, 10},
        // 767 darker: 767 / 768 is 0, the colour stays one level darker.
        {"767 darker", 1, 5, -767, 7, 0},
    };
    for (const auto &k : cases) {
        greyramp(palette, k.base, k.step);
        if (k.delta == -768 * 3) {
            greyramp(palette2, k.base - 3, k.step);
        } else {
            palette2 = palette;
            for (int i = 0; i < 767; i++)
                palette2[i] = static_cast<uint8_t>(palette2[i] + k.delta / 767);
        }
        getpaletteconversion();
        EXPECT_EQ(palookupe[k.probe], k.expected) << k.what;
        EXPECT_EQ(palookupe[255], 255) << k.what;
    }
}

TEST(PaletteConversion, NearestMayBeTransparentAndFarColoursFindTheirNearest) {
    greyramp(palette, 0, 4);
    setrgb(palette, 255, 63, 0, 63);
    palette2 = palette;
    setrgb(palette2, 100, 62, 1, 62);
    getpaletteconversion();
    EXPECT_EQ(palookupe[100], 255);

    // Every current colour at least 65536 away: still the nearest, the first of
    // the equally near greys 10.
    palette.fill(10);
    setrgb(palette, 0, 0, 0, 0);
    palette2.fill(0);
    setrgb(palette2, 5, 63, 63, 63);
    getpaletteconversion(); // brichang (7650 - 189) / 768 = 9
    EXPECT_EQ(palookupe[5], 1);
    EXPECT_EQ(palookupe[0], 1);
}

// A picture's brightness is that of the entries its pixels use, scaled to 256 of
// them: the black padding of a 200-colour table makes it no darker.  With every
// entry used the shift is the whole palettes' one; a picture in the current
// palette itself is taken with no shift, whatever it uses.
TEST(PaletteConversion, TheShiftCountsOnlyTheEntriesThePictureUses) {
    greyramp(palette, 0, 5); // levels 0..51, total 3 * 6426
    struct usedcase {
        const char *what;
        int from, to; // palette2: greys 20 at entries from..to-1, black elsewhere
        int usedto;   // entries 0..usedto-1 used, or -1 for none given
        int expected; // what picture colour 0 converts to
    };
    const usedcase cases[] = {
        // (19278 - 3 * 20 * 200 * 256 / 200) / 768 = 5: grey 20 + 5 is level 25.
        {"200 used of 200 greys", 0, 200, 200, 125},
        // A black entry the pixels use counts: (19278 - 6000 * 256 / 200) / 768 = 15.
        {"100 greys and 100 blacks used", 0, 100, 200, 175},
        // The design's whole totals: (19278 - 12000) / 768 = 9, grey 29.
        {"no set given", 0, 200, -1, 145},
        // Every entry used: the design's value, (19278 - 3 * 20 * 256) / 768 = 5.
        {"all used", 0, 256, 256, 125},
    };
    for (const usedcase &k : cases) {
        SCOPED_TRACE(k.what);
        palette2.fill(0);
        for (int i = k.from; i < k.to; i++) setrgb(palette2, i, 20, 20, 20);
        std::array<bool, 256> used{};
        for (int i = 0; i < k.usedto; i++) used[size_t(i)] = true;
        getpaletteconversion(k.usedto < 0 ? nullptr : &used);
        EXPECT_EQ(palookupe[0], k.expected);
        EXPECT_EQ(palookupe[255], 255);
    }
    // The current palette itself: no shift, though the pixels use its darkest colours.
    greyramp(palette, 0, 5);
    palette2 = palette;
    std::array<bool, 256> dark{};
    dark[0] = dark[7] = true;
    getpaletteconversion(&dark);
    for (int p = 0; p < 255; p++) EXPECT_EQ(palookupe[p], (p / 5) * 5) << p;
}

// With no shift each picture colour goes to its nearest, 255 to 255.
TEST(PaletteConversion, NearestConversionShiftsNothing) {
    greyramp(palette, 0, 5);
    palette2.fill(0);
    for (int i = 0; i < 200; i++) setrgb(palette2, i, 20, 20, 20);
    getnearestconversion();
    for (int p = 0; p < 200; p++) EXPECT_EQ(palookupe[p], 100) << p;
    for (int p = 200; p < 255; p++) EXPECT_EQ(palookupe[p], 0) << p;
    EXPECT_EQ(palookupe[255], 255);
}

// Picture colours the palette holds, some of them more than once, and colours it
// does not, with the map of nearest colours and without, and the palette two
// levels brighter: each finds what a search over all 256 colours, lowest number
// first, finds after the shift.
TEST(PaletteConversion, HeldAndOtherColoursFindTheSearchsAnswer) {
    std::mt19937 rng(7);
    auto nearest = [](long r, long g, long b) {
        int best = 0;
        long bestdist = LONG_MAX;
        for (int j = 0; j < 256; j++) {
            const long dr = r - palette[3 * j], dg = g - palette[3 * j + 1],
                       db = b - palette[3 * j + 2];
            const long dist = 30 * dr * dr + 59 * dg * dg + 11 * db * db;
            if (dist < bestdist) best = j, bestdist = dist;
        }
        return best;
    };
    for (int round = 0; round < 8; round++) {
        harness::poweron();
        for (auto &v : palette) v = uint8_t(rng() % 64);
        for (int i = 0; i < 40; i++) { // repeats, the transparent colour among them
            const int from = int(rng() % 256), to = int(rng() % 256);
            setrgb(palette, to, palette[3 * from], palette[3 * from + 1], palette[3 * from + 2]);
        }
        for (int i = 0; i < 256; i++) {
            const int from = int(rng() % 256);
            if (round < 4 && i % 2)
                setrgb(palette2, i, int(rng() % 64), int(rng() % 64), int(rng() % 64));
            else
                setrgb(palette2, i, palette[3 * from], palette[3 * from + 1],
                       palette[3 * from + 2]);
        }
        if (round >= 4)
            for (auto &v : palette2) v = uint8_t(v + 2);
        if (round % 2) preparenearest();
        long difference = 0;
        for (int i = 0; i < 768; i++) difference += palette[size_t(i)] - palette2[size_t(i)];
        const long shift = difference / 768;
        getpaletteconversion();
        for (int p = 0; p < 255; p++)
            EXPECT_EQ(palookupe[p], nearest(palette2[3 * p] + shift, palette2[3 * p + 1] + shift,
                                            palette2[3 * p + 2] + shift))
                << round << " " << p;
        EXPECT_EQ(palookupe[255], 255);
    }
}

// The searches and the map against the search worked out in the test, over every
// 6-bit colour, on palettes of random colours, dark ones with no colour near
// white, ones with every colour twice, ramps, and one whose colour 255 is the
// nearest of many.
TEST(NearestColour, MapAndSearchesAreTheFullSearch) {
    std::mt19937 rng(11);
    auto randomised = [&](int top) {
        std::array<uint8_t, 768> p;
        for (auto &v : p) v = uint8_t(rng() % top);
        return p;
    };
    std::vector<std::array<uint8_t, 768>> palettes = {randomised(64), randomised(64),
                                                      randomised(21), randomised(6)};
    std::array<uint8_t, 768> twice = randomised(64);
    for (int i = 0; i < 128; i++)
        for (int k = 0; k < 3; k++) twice[size_t(3 * (255 - i) + k)] = twice[size_t(3 * i + k)];
    palettes.push_back(twice);
    // Eight ramps of 32 shades from a random colour to near black, as engine
    // palettes are made.
    std::array<uint8_t, 768> ramps;
    for (int row = 0; row < 8; row++) {
        const int top[3] = {int(rng() % 64), int(rng() % 64), int(rng() % 64)};
        for (int s = 0; s < 32; s++)
            for (int k = 0; k < 3; k++)
                ramps[size_t(3 * (32 * row + s) + k)] = uint8_t(top[k] * (31 - s) / 31);
    }
    palettes.push_back(ramps);
    std::array<uint8_t, 768> lone = randomised(16);
    setrgb(lone, 255, 63, 0, 0);
    palettes.push_back(lone);

    for (const auto &pal : palettes) {
        palette = pal;
        preparenearest();
        long wrong = 0, to255 = 0;
        for (int key = 0; key < 1 << 18 && wrong < 5; key++) {
            const int r = key >> 12, g = key >> 6 & 63, b = key & 63;
            const int opaque = colourtest::nearest(pal.data(), r, g, b, 255);
            if (nearestmap[size_t(key)] != opaque || nearestopaque(r, g, b) != opaque)
                ADD_FAILURE() << "opaque (" << r << ", " << g << ", " << b << ") "
                              << int(nearestmap[size_t(key)]) << ", want " << opaque
                              << (wrong++, "");
            // Every colour is checked among all 256 for the darkest palettes.
            if (key % 61 != 0 && pal != lone) continue;
            const int any = colourtest::nearest(pal.data(), r, g, b);
            to255 += any == 255;
            if (nearestcolour(r, g, b) != any)
                ADD_FAILURE() << "(" << r << ", " << g << ", " << b << ") "
                              << nearestcolour(r, g, b) << ", want " << any << (wrong++, "");
        }
        if (pal == lone) {
            EXPECT_GT(to255, 1000);
        }
        // Outside the cube, and with the palette changed since the map was made,
        // the searches go by the palette.
        for (const std::array<long, 3> &q :
             {std::array<long, 3>{-9, 30, 70}, std::array<long, 3>{80, 80, 80},
              std::array<long, 3>{63, -1, 0}}) {
            EXPECT_EQ(nearestcolour(q[0], q[1], q[2]),
                      colourtest::nearest(pal.data(), q[0], q[1], q[2]));
            EXPECT_EQ(nearestopaque(q[0], q[1], q[2]),
                      colourtest::nearest(pal.data(), q[0], q[1], q[2], 255));
        }
        palette = randomised(64);
        for (int key = 0; key < 1 << 18; key += 997) {
            const int r = key >> 12, g = key >> 6 & 63, b = key & 63;
            ASSERT_EQ(nearestcolour(r, g, b), colourtest::nearest(palette.data(), r, g, b));
            ASSERT_EQ(nearestopaque(r, g, b), colourtest::nearest(palette.data(), r, g, b, 255));
        }
    }
    harness::poweron();
}

TEST(PaletteShades, TargetsRoundDownAndTiesGoLow) {
    greyramp(palette, 0, 4);
    getpalookup();
    EXPECT_EQ(palookup[0][255], 4 * 61); // 63 * 31 / 32 = 61
    for (int s = 0; s < 32; s++)
        for (int c = 0; c < 256; c++)
            ASSERT_EQ(palookup[s][c], 4 * ((c / 4) * (31 - s) / 32)) << s << " " << c;
}

// Every shade table entry as the plain search over all 256 colours finds it: the
// least squared distance, the lowest colour among equals, 255 when none is below
// 32767 (only a palette.dat with bytes over 63 can have that).
TEST(PaletteShades, TablesAreThePlainSearch) {
    std::mt19937 rng(5);
    std::vector<std::array<uint8_t, 768>> palettes;
    for (int top : {64, 64, 5, 256}) {
        std::array<uint8_t, 768> p;
        for (auto &v : p) v = uint8_t(rng() % top);
        palettes.push_back(p);
    }
    std::array<uint8_t, 768> twice = palettes[0]; // every colour twice, far apart
    std::copy(twice.begin(), twice.begin() + 384, twice.begin() + 384);
    palettes.push_back(twice);
    std::array<uint8_t, 768> bright;
    bright.fill(200); // no colour within reach of the darker shades
    setrgb(bright, 7, 120, 120, 120);
    palettes.push_back(bright);
    for (const auto &pal : palettes) {
        palette = pal;
        getpalookup();
        for (int s = 0; s < 32; s++)
            for (int c = 0; c < 256; c++) {
                const int t[3] = {pal[3 * c] * (31 - s) / 32, pal[3 * c + 1] * (31 - s) / 32,
                                  pal[3 * c + 2] * (31 - s) / 32};
                int best = 255, bestdist = 32767;
                for (int k = 0; k < 256; k++) {
                    int d = 0;
                    for (int i = 0; i < 3; i++)
                        d += (t[i] - pal[3 * k + i]) * (t[i] - pal[3 * k + i]);
                    if (d < bestdist) bestdist = d, best = k;
                }
                ASSERT_EQ(palookup[s][c], best) << "shade " << s << " colour " << c;
            }
    }
}

TEST(PaletteShades, LastShadeIsLowestBlack) {
    palette.fill(40);
    setrgb(palette, 10, 0, 0, 0);
    setrgb(palette, 20, 0, 0, 0);
    setrgb(palette, 30, 1, 0, 0);
    getpalookup();
    for (int c = 0; c < 256; c++) EXPECT_EQ(palookup[31][c], 10) << c;
    EXPECT_EQ(palookup[0][0], 0); // 40 -> 38: nearer to 40 than to black
}

TEST(PaletteTextColours, NearestToEachTarget) {
    palette.fill(0);
    setrgb(palette, 0, 20, 20, 20);
    setrgb(palette, 3, 47, 48, 49); // nearest to white (dist 2) and to yellow (dist 2)
    setrgb(palette, 4, 48, 48, 51); // yellow at dist 1
    setrgb(palette, 9, 33, 16, 12);
    setrgb(palette, 12, 32, 60, 32);
    for (int i = 20; i < 256; i++) setrgb(palette, i, 63, 0, 0);
    setrgb(palette, 40, 0, 0, 0);
    setrgb(palette, 41, 0, 0, 0);
    gettextcolors();
    EXPECT_EQ(whitecol, 3);
    EXPECT_EQ(yellowcol, 4);
    EXPECT_EQ(browncol, 9);
    EXPECT_EQ(greencol, 12);
    EXPECT_EQ(blackcol, 1); // entries 1, 2, 5.. are black too; the lowest wins

    palette.fill(0);
    gettextcolors();
    EXPECT_EQ(whitecol + blackcol + browncol + yellowcol + greencol, 0);
}

TEST(PaletteMix, WeightsBeforeSquaringAndRoundDown) {
    palette.fill(63);
    setrgb(palette, 1, 21, 10, 10);
    setrgb(palette, 2, 0, 10, 10);
    setrgb(palette, 3, 10, 12, 10); // 3481 * 4 = 13924 from the average (10,10,10)
    setrgb(palette, 4, 13, 10, 10); // 900 * 9 = 8100; weighting after squaring would pick 3
    EXPECT_EQ(gettrans(1, 2), 4);
    EXPECT_EQ(gettrans(2, 1), 4);

    setrgb(palette, 5, 0, 0, 0);
    setrgb(palette, 6, 1, 0, 0);
    EXPECT_EQ(gettrans(6, 5), 5); // (1 + 0) >> 1 = 0
}

TEST(PaletteMix, SelfAndSymmetry) {
    // All colours distinct except 200, a copy of 50.
    for (int i = 0; i < 256; i++) setrgb(palette, i, i % 64, i * 7 % 64, i / 4);
    palette[3 * 200] = palette[3 * 50];
    palette[3 * 200 + 1] = palette[3 * 50 + 1];
    palette[3 * 200 + 2] = palette[3 * 50 + 2];
    for (int a = 0; a < 256; a++) {
        int self = gettrans(static_cast<uint8_t>(a), static_cast<uint8_t>(a));
        EXPECT_TRUE(self == a || (self < a && palette[3 * self] == palette[3 * a] &&
                                  palette[3 * self + 1] == palette[3 * a + 1] &&
                                  palette[3 * self + 2] == palette[3 * a + 2]))
            << a;
        for (int b = 0; b < 256; b += 7)
            ASSERT_EQ(gettrans(static_cast<uint8_t>(a), static_cast<uint8_t>(b)),
                      gettrans(static_cast<uint8_t>(b), static_cast<uint8_t>(a)));
    }
    EXPECT_EQ(gettrans(200, 200), 50);
}

class PaletteFile : public harness::tempdirtest {
  protected:
    void SetUp() override {
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        harness::poweron();
        palette.fill(7);
        for (auto &t : palookup) t.fill(9);
        blackmasklookup.fill(3);
        whitecol = blackcol = browncol = yellowcol = greencol = 77;
    }
    void TearDown() override {
        std::filesystem::current_path(old);
        harness::poweron();
    }
    void writefile(const std::vector<uint8_t> &bytes) {
        std::ofstream("palette.dat", std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(bytes.size()));
    }
    std::filesystem::path old;
};

TEST_F(PaletteFile, ReadsPaletteShadesAndColours) {
    std::vector<uint8_t> bytes(9000, 0);
    for (int i = 0; i < 768; i++) bytes[i] = 30;
    bytes[3 * 17] = bytes[3 * 17 + 1] = bytes[3 * 17 + 2] = 0; // the only black
    for (int i = 0; i < 8192; i++) bytes[768 + i] = static_cast<uint8_t>(i * 13);
    bytes[8960] = 0xEE;
    writefile(bytes);
    loadpalettefile();
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), bytes.begin()));
    for (int s = 0; s < 32; s++)
        for (int c = 0; c < 256; c++)
            ASSERT_EQ(palookup[s][c], static_cast<uint8_t>((256 * s + c) * 13));
    EXPECT_EQ(blackcol, 17);
    EXPECT_EQ(whitecol, 0);
    for (int i = 0; i < 255; i++) EXPECT_EQ(blackmasklookup[i], i);
    EXPECT_EQ(blackmasklookup[255], 17);
}

TEST_F(PaletteFile, ShortFileLeavesTheRestZero) {
    std::vector<uint8_t> bytes(768 + 300, 5);
    writefile(bytes);
    loadpalettefile();
    EXPECT_EQ(palette[767], 5);
    EXPECT_EQ(palookup[1][43], 5);
    EXPECT_EQ(palookup[1][44], 0);
    EXPECT_EQ(palookup[31][255], 0);
    EXPECT_EQ(blackcol, 0);
    EXPECT_EQ(blackmasklookup[255], 0);
}

// A read error in palette.dat or tables.dat is no short file: it ends the start-up.
using PaletteFileDeathTest = PaletteFile;
TEST_F(PaletteFileDeathTest, AReadErrorEndsTheStartUp) {
    writefile(std::vector<uint8_t>(8960, 5));
    std::ofstream("tables.dat", std::ios::binary) << std::string(6400, 'x');
    for (long fault : {1, 2}) {
        EXPECT_EXIT(
            {
                setfilefault(fault, EIO, FAULT_READS);
                loadpalettefile();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_EXIT(
            {
                setfilefault(fault, EIO, FAULT_READS);
                loadtables();
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "");
    }
}

TEST_F(PaletteFile, MissingFileChangesNothing) {
    loadpalettefile();
    EXPECT_EQ(palette[0], 7);
    EXPECT_EQ(palookup[0][0], 9);
    EXPECT_EQ(blackmasklookup[0], 3);
    EXPECT_EQ(blackcol, 77);
}
