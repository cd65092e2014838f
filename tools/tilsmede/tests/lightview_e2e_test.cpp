// The tile as the engine lights it: the shade preview, the strip of shades and the
// onion skin, shot headless against the zoom-1 shot's tile window mapped through
// the shade tables, and never reaching the archive; and the palette screen, whose
// kept changes give palette.dat the shade tables of the new palette at the quit.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using harness::bytes;

constexpr long W = 100, H = 60; // tile 1: centred at zoom 1 and 2
constexpr long PALSIZE = 768 + 32 * 256;

struct rgb6 {
    int r = 0, g = 0, b = 0;
    bool operator==(const rgb6 &) const = default;
    bool operator<(const rgb6 &o) const { return std::array{r, g, b} < std::array{o.r, o.g, o.b}; }
};

rgb6 at(const harness::shot &s, long x, long y) {
    const uint8_t *p = s.at(x, y);
    return {p[0] >> 2, p[1] >> 2, p[2] >> 2};
}

// The shade tables of a palette, as the engine's tools make them: each colour at
// 31/32 .. 0/32 of its components, rounded down, matched to the palette by plain
// squared distance, the lowest colour among equally near ones.
bytes shadetables(const bytes &pal) {
    bytes out(32 * 256);
    for (int s = 0; s < 32; s++)
        for (int c = 0; c < 256; c++) {
            int t[3];
            for (int k = 0; k < 3; k++) t[k] = pal[size_t(3 * c + k)] * (31 - s) / 32;
            int best = 255, bestdist = 32767;
            for (int j = 0; j < 256; j++) {
                int dist = 0;
                for (int k = 0; k < 3; k++) {
                    const int e = t[k] - pal[size_t(3 * j + k)];
                    dist += e * e;
                }
                if (dist < bestdist) {
                    bestdist = dist;
                    best = j;
                }
            }
            out[size_t(s * 256 + c)] = uint8_t(best);
        }
    return out;
}

class LightViewEndToEnd : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";
    bytes pal;                    // palette.dat
    std::map<rgb6, long> entries; // the lowest entry of each colour but 255's

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(harness::makestarter(set));
        writetiles();
        pal = harness::readbytes(set / "palette.dat");
        ASSERT_GE(pal.size(), size_t(PALSIZE));
        for (long v = 254; v >= 0; v--) entries[colour(v)] = v;
    }
    // Tile 0 and 2 the ghosts around tile 1; tile 1 has a see-through band.
    static uint8_t pixel(long t, long x, long y) {
        if (t == 1 && y >= 20 && y < 30) return 255;
        if (t == 0 && x < 10) return 255;
        return uint8_t((x * 37 + y * 11 + x * y % 7 + t * 50) % 255);
    }
    void writetiles(int32_t anm0 = 0) {
        harness::artfile a = harness::emptyart(0, 15);
        for (long t = 0; t < 3; t++) {
            bytes px;
            for (long x = 0; x < W; x++)
                for (long y = 0; y < H; y++) px.push_back(pixel(t, x, y));
            harness::settile(a, t, W, H, px, t == 0 ? anm0 : 0);
        }
        harness::writeart(set / "tiles000.art", a);
    }
    rgb6 colour(long v) const { return {pal[3 * v], pal[3 * v + 1], pal[3 * v + 2]}; }
    uint8_t shade(long s, long v) const { return pal[size_t(768 + s * 256 + v)]; }
    // The shot's colour mapped through shade s: any entry of that colour will do,
    // since a shade table's entry depends only on the colour's components.
    rgb6 shaded(long s, rgb6 got) const { return colour(shade(s, entries.at(got))); }
    // The text at view row 176 (the colour line) in tables.dat's font, ink not black.
    std::string lineof(const harness::shot &s) const {
        const bytes t = harness::readbytes(set / "tables.dat");
        std::string text;
        const rgb6 black = at(s, 0, 0);
        for (long cell = 0; cell < 40; cell++) {
            uint8_t glyph[8] = {};
            for (long y = 0; y < 8; y++)
                for (long x = 0; x < 8; x++)
                    if (!(at(s, cell * 8 + x, 176 + y) == black)) glyph[y] |= uint8_t(0x80 >> x);
            char found = '?';
            for (int ch = 32; ch < 128; ch++)
                if (std::equal(glyph, glyph + 8, &t[size_t(5376 + ch * 8)])) {
                    found = char(ch);
                    break;
                }
            text += found;
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

// The design's screen places tile 1 at (110, 70); the magnified view at zoom 1 at
// (110, 58), or (110, 27) above the strip.
constexpr long DX = 160 - W / 2, DY = 100 - H / 2;

} // namespace

TEST_F(LightViewEndToEnd, ShadeShotsMapTheZoomOneTileWindowThroughTheShadeTables) {
    const harness::run r = harness::playkeys(
        set, " {pgdn}{shot a.png}d{shot s0.png}ddd{shot s12.png}dddd{shot s28.png}d{shot off.png}"
             "z{shot z2.png}dddd{shot z2s12.png}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    const harness::shot one = harness::readshot(set / "a.png");
    ASSERT_TRUE(one.ok());
    const rgb6 black = at(one, 0, 0);
    // The zoom-1 tile window is the tile in its own colours.
    for (long y = 0; y < H; y++)
        for (long x = 0; x < W; x++)
            if (x != W / 2 || y != H / 2) {
                ASSERT_EQ(at(one, DX + x, DY + y), colour(pixel(1, x, y))) << x << "," << y;
            }

    for (const auto &[file, s] : {std::pair{"s0.png", 0L}, {"s12.png", 12L}, {"s28.png", 28L}}) {
        SCOPED_TRACE(file);
        const harness::shot got = harness::readshot(set / file);
        ASSERT_TRUE(got.ok());
        long bad = 0;
        for (long y = 0; y < 176; y++)
            for (long x = 0; x < 320; x++) {
                const long tx = x - DX, ty = y - (DY - 12);
                rgb6 want = black;
                if (tx >= 0 && tx < W && ty >= 0 && ty < H) {
                    if (tx == W / 2 && ty == H / 2) continue; // the cursor dot
                    const rgb6 design = at(one, DX + tx, DY + ty);
                    // See-through pixels stay as they are shown without a shade.
                    want = pixel(1, tx, ty) == 255 ? design : shaded(s, design);
                }
                if (!(at(got, x, y) == want) && bad++ < 5) ADD_FAILURE() << x << "," << y;
            }
        EXPECT_EQ(bad, 0);
        for (long y = 184; y < 200; y++)
            for (long x = 0; x < 320; x++) ASSERT_EQ(at(got, x, y), at(one, x, y)) << "the band";
        EXPECT_EQ(lineof(got), "Col 0 (0:0)    Zoom 1 Shade " + std::to_string(s));
    }
    const harness::shot off = harness::readshot(set / "off.png");
    EXPECT_EQ(off.rgb, one.rgb) << "past shade 28 the design's screen again";

    // At zoom 2 the shaded view is the unshaded one mapped, but for the cursor's outline.
    const harness::shot z2 = harness::readshot(set / "z2.png");
    const harness::shot z2s = harness::readshot(set / "z2s12.png");
    ASSERT_TRUE(z2.ok() && z2s.ok());
    const long bx = 160 - W + W, by = 88 - H + H; // the cursor's block
    long bad = 0;
    for (long y = 0; y < 176; y++)
        for (long x = 0; x < 320; x++) {
            if (x >= bx - 1 && x <= bx + 2 && y >= by - 1 && y <= by + 2) continue;
            const long tx = (x - (160 - W)) / 2, ty = (y - (88 - H)) / 2;
            const bool on = x >= 160 - W && tx < W && y >= 88 - H && ty < H;
            const rgb6 was = at(z2, x, y);
            const rgb6 want = !on || pixel(1, tx, ty) == 255 ? was : shaded(12, was);
            if (!(at(z2s, x, y) == want) && bad++ < 5) ADD_FAILURE() << "zoom 2 " << x << "," << y;
        }
    EXPECT_EQ(bad, 0);
}

// The strip below the tile at zoom 1: four cells of 78 x 60 at x = 1, 81, 161 and
// 241 from view row 116, each the tile from column 11 on (the cursor's column 50
// in the middle) at shades 0, 8, 16 and 24, and painting shows in every copy.
TEST_F(LightViewEndToEnd, TheStripShowsTheTileAtFourShadesAndFollowsThePainting) {
    const harness::run r =
        harness::playkeys(set, " {pgdn}{shot a.png}D{shot st1.png} {shot st2.png}D{shot off.png}"
                               "{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    const harness::shot one = harness::readshot(set / "a.png");
    ASSERT_TRUE(one.ok());
    const rgb6 black = at(one, 0, 0);
    for (const char *file : {"st1.png", "st2.png"}) {
        SCOPED_TRACE(file);
        const bool painted = file[2] == '2';
        const harness::shot got = harness::readshot(set / file);
        ASSERT_TRUE(got.ok());
        long bad = 0;
        for (long y = 0; y < 176; y++)
            for (long x = 0; x < 320; x++) {
                rgb6 want = black;
                long tx = -1, ty = -1, s = -1;
                if (y < 114) {
                    tx = x - DX, ty = y - 27;
                    if (tx == W / 2 && ty == H / 2) continue; // the cursor dot
                } else if (y >= 116 && x >= 1 && (x - 1) % 80 < 78) {
                    tx = (x - 1) % 80 + 11, ty = y - 116, s = (x - 1) / 80 * 8;
                }
                if (tx >= 0 && tx < W && ty >= 0 && ty < H) {
                    const bool cursor = tx == W / 2 && ty == H / 2;
                    // The strip's copies show the cursor's pixel in its colour.
                    const rgb6 own = !cursor   ? at(one, DX + tx, DY + ty)
                                     : painted ? colour(0)
                                               : colour(pixel(1, tx, ty));
                    want = s < 0 || pixel(1, tx, ty) == 255 ? own : shaded(s, own);
                }
                if (!(at(got, x, y) == want) && bad++ < 5) ADD_FAILURE() << x << "," << y;
            }
        EXPECT_EQ(bad, 0);
    }
    EXPECT_EQ(harness::readshot(set / "off.png").rgb.size(), one.rgb.size());
}

// The ghost under tile 1's see-through band: tile 0, then tile 2, through shade 16;
// it follows PgUp and PgDn, and within an animation it wraps round its frames.
TEST_F(LightViewEndToEnd, TheOnionSkinShowsTheNeighbourUnderTheSeeThroughPixels) {
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "frames 0 to 2" : "no animation");
        // Tiles 0 to 2 an animation of tile 0: from tile 2, the next frame is tile 0.
        writetiles(animated ? 2 : 0);
        const harness::run r = harness::playkeys(
            set, " {pgdn}{shot a.png}d{shot s.png}dddddddd{shot a2.png}i{shot prev.png}"
                 "i{shot next.png}{pgdn}{shot next2.png}i{shot off.png}{esc}y");
        ASSERT_EQ(r.status, 0) << r;
        const harness::shot one = harness::readshot(set / "a.png");
        ASSERT_TRUE(one.ok());
        EXPECT_EQ(harness::readshot(set / "a2.png").rgb, one.rgb);
        struct shotcase {
            const char *file;
            long tile, ghost; // the working tile and its ghost, or -1
        };
        const shotcase cases[] = {
            {"prev.png", 1, 0}, {"next.png", 1, 2}, {"next2.png", 2, animated ? 0 : 3}};
        for (const shotcase &v : cases) {
            SCOPED_TRACE(v.file);
            const harness::shot got = harness::readshot(set / v.file);
            ASSERT_TRUE(got.ok());
            long bad = 0;
            for (long y = 0; y < H; y++)
                for (long x = 0; x < W; x++) {
                    if (x == W / 2 && y == H / 2) continue;
                    const uint8_t own = pixel(v.tile, x, y);
                    // Tile 3 is empty: no ghost.
                    const uint8_t g = v.ghost >= 0 && v.ghost < 3 ? pixel(v.ghost, x, y) : 255;
                    const rgb6 want = own == 255 && g != 255 ? colour(shade(16, g)) : colour(own);
                    if (!(at(got, DX + x, DY - 12 + y) == want) && bad++ < 5)
                        ADD_FAILURE() << x << "," << y;
                }
            EXPECT_EQ(bad, 0);
            // An empty tile is no ghost.
            EXPECT_EQ(lineof(got), "Col 0 (0:0)    Zoom 1 Onion " +
                                       (v.ghost < 3 ? std::to_string(v.ghost) : "-"));
        }
        const harness::shot off = harness::readshot(set / "off.png");
        ASSERT_TRUE(off.ok());
        EXPECT_EQ(at(off, DX, DY + 20), colour(pixel(2, 0, 20))) << "off: the design's screen";
    }
}

// The same work with and without the lighting views leaves the same archive: fill,
// painting, the trail, mouse strokes, the region and the offsets.  Neither the
// shade, the strip nor the ghost is drawn into the tile.
TEST_F(LightViewEndToEnd, TheLightingViewsGiveTheSameArchive) {
    const std::string work = "{shift-right}f{shift-down} {right}{right} t{down}{down}{left}t"
                             "{mouse 12 0 1}{mouse 0 8 1}{mouse -6 -2 1}{mouse 0 0 0}"
                             "{mouse -40 -30 0}1{right}{right}{right}{down}{down}2"
                             "{up}{up}{up}{up}{left}3{shift-right}4`{left}{up}{enter}"
                             "{shift-left}{right}j{pgdn}y{shift-right}f{pgup}y{esc}yy";
    std::vector<bytes> archives;
    for (const std::string prefix : {"", "ddd", "D", "ii", "i", "dDi", "zzzDdi"}) {
        SCOPED_TRACE(prefix);
        writetiles();
        const harness::run r = harness::playkeys(set, " {pgdn}" + prefix + work);
        ASSERT_EQ(r.status, 0) << r;
        archives.push_back(harness::readbytes(set / "tiles000.art"));
        EXPECT_EQ(harness::readbytes(set / "palette.dat"), pal);
    }
    for (size_t i = 1; i < archives.size(); i++) EXPECT_EQ(archives[i], archives[0]) << i;
    const harness::artfile a = harness::readart(archives[0]);
    bytes before;
    for (long x = 0; x < W; x++)
        for (long y = 0; y < H; y++) before.push_back(pixel(1, x, y));
    EXPECT_NE(a.pixels[1], before) << "the work changed the tile";
}

// ---------------------------------------------------------------------------
// The palette screen.

class PaletteScreenEndToEnd : public LightViewEndToEnd {
  protected:
    void SetUp() override {
        LightViewEndToEnd::SetUp();
        // What palette.dat holds after the tables stays as it is.
        for (int i = 0; i < 300; i++) pal.push_back(uint8_t(i * 7));
        harness::writebytes(set / "palette.dat", pal);
    }
    bytes palettenow() const { return harness::readbytes(set / "palette.dat"); }
};

// Kept changes reach palette.dat at the quit, with the shade tables of the new
// palette and the rest of the file as it was; the tiles keep their numbers.
TEST_F(PaletteScreenEndToEnd, KeptChangesGiveTheShadeTablesOfTheNewPalette) {
    // Entry 1 (Shift+Right chose it as the colour) a step at a time, entry 5 typed;
    // the clicked entry 69 takes entry 5's colour; entries 8 to 16 a ramp.
    // From entry 69 to entry 8: 61 steps left.
    std::string go;
    for (int i = 0; i < 61; i++) go += "{left}";
    const std::string ramp = " {right}{right}{right}{right}{right}{right}{right}{right}f";
    const bytes art = harness::readbytes(set / "tiles000.art");
    const harness::run r = harness::playkeys(
        set, " {pgdn}{shift-right}{alt-p}rrrGGb{right}{right}{right}{right}"
             "{enter}10{enter}20{enter}30{enter}c{point 55 40 1}{point 55 40 0}v" +
                 go + ramp + "{esc}y{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    bytes want(pal.begin(), pal.begin() + 768);
    auto set3 = [&](long e, int r6, int g6, int b6) {
        want[size_t(3 * e)] = uint8_t(r6);
        want[size_t(3 * e + 1)] = uint8_t(g6);
        want[size_t(3 * e + 2)] = uint8_t(b6);
    };
    set3(1, std::min(pal[3] + 3, 63), std::max(pal[4] - 2, 0), std::min(pal[5] + 1, 63));
    set3(5, 10, 20, 30);
    set3(69, 10, 20, 30);
    for (long e = 9; e < 16; e++)
        for (int k = 0; k < 3; k++)
            want[size_t(3 * e + k)] =
                uint8_t((pal[size_t(24 + k)] * (16 - e) + pal[size_t(48 + k)] * (e - 8) + 4) / 8);
    const bytes got = palettenow();
    ASSERT_EQ(got.size(), pal.size());
    EXPECT_EQ(bytes(got.begin(), got.begin() + 768), want);
    EXPECT_EQ(bytes(got.begin() + 768, got.begin() + PALSIZE), shadetables(want));
    EXPECT_EQ(bytes(got.begin() + PALSIZE, got.end()), bytes(pal.begin() + PALSIZE, pal.end()));
    EXPECT_EQ(harness::readbytes(set / "tiles000.art"), art) << "the tiles keep their numbers";
}

// Undo takes the palette back, also over a visit whose changes were kept, and a
// palette back as palette.dat holds it leaves the file alone; changes dropped at
// the question, or not yet saved by a quit, never reach it.
TEST_F(PaletteScreenEndToEnd, UndoAndDroppedChangesLeavePaletteDatAsItWas) {
    struct runcase {
        const char *keys;
        int status;
        bool changed;
    };
    const runcase cases[] = {
        {"{alt-p}rrrGG{ctrl-z}{ctrl-z}{ctrl-z}{ctrl-z}{ctrl-z}{esc}{esc}y", 0, false},
        {"{alt-p}rrr{esc}y{alt-p}{ctrl-z}{ctrl-z}{ctrl-z}{esc}y{esc}y", 0, false},
        {"{alt-p}rrr{esc}n{esc}y", 0, false},
        {"{alt-p}rrr{esc}y", 3, false}, // the script ends: no quit, no save
        {"{alt-p}rrr{esc}n{alt-p}{ctrl-z}{esc}y{esc}y", 0, true}, // the drop undone
        {"{alt-p}rr{ctrl-z}{ctrl-z}{ctrl-y}{esc}y{esc}y", 0, true},
    };
    for (const runcase &c : cases) {
        SCOPED_TRACE(c.keys);
        harness::writebytes(set / "palette.dat", pal);
        const harness::run r = harness::playkeys(set, std::string(" ") + c.keys);
        ASSERT_EQ(r.status, c.status) << r;
        const bytes got = palettenow();
        if (!c.changed) {
            EXPECT_EQ(got, pal);
            continue;
        }
        ASSERT_EQ(got.size(), pal.size());
        EXPECT_NE(got[0], pal[0]);
        EXPECT_EQ(bytes(got.begin() + 1, got.begin() + 768),
                  bytes(pal.begin() + 1, pal.begin() + 768));
        EXPECT_EQ(bytes(got.begin() + 768, got.begin() + PALSIZE),
                  shadetables(bytes(got.begin(), got.begin() + 768)));
    }
}

// The screen: the grid of 32 x 8 cells of 10 x 16 pixels in the palette's colours,
// the changed entry at once in its new colour, its values on the line below.
TEST_F(PaletteScreenEndToEnd, TheScreenShowsTheGridAndTheEntry) {
    const harness::run r =
        harness::playkeys(set, " {alt-p}{right}{down}{enter}1{enter}2{enter}3{enter}{shot p.png}"
                               "{esc}n{shot back.png}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    const harness::shot s = harness::readshot(set / "p.png");
    ASSERT_TRUE(s.ok());
    for (long e = 0; e < 256; e++) {
        const rgb6 want = e == 33 ? rgb6{1, 2, 3} : colour(e);
        ASSERT_EQ(at(s, (e % 32) * 10 + 5, (e / 32) * 16 + 8), want) << e;
    }
    // The highlight: a white ring inside a black one around entry 33.
    const rgb6 white = at(s, 10 + 1, 16 + 8), black = at(s, 10, 16 + 8);
    EXPECT_GT(white.r + white.g + white.b, 120);
    EXPECT_LT(black.r + black.g + black.b, 20);
    // The entry's line, in tables.dat's font, at view row 132.
    const bytes t = harness::readbytes(set / "tables.dat");
    const std::string line = "Col 33 (1:1)  Red 1 Green 2 Blue 3";
    const rgb6 ground = at(s, 319, 132);
    long bad = 0;
    for (long y = 0; y < 8; y++)
        for (long x = 0; x < 320; x++) {
            const size_t k = size_t(x / 8);
            const uint8_t ch = k < line.size() ? uint8_t(line[k]) : ' ';
            const bool ink = t[size_t(5376 + ch * 8 + y)] & (0x80 >> (x % 8));
            if (ink == (at(s, x, 132 + y) == ground) && bad++ < 5)
                ADD_FAILURE() << "line pixel " << x << "," << y;
        }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(harness::statusline(s, set / "tables.dat"), "Colour typed");
    EXPECT_EQ(palettenow(), pal);
}

// Kept changes choose the interface colours anew: with the entry the text was
// drawn in made black, the information line is drawn in the entry now nearest to
// the text colour's target.
TEST_F(PaletteScreenEndToEnd, KeptChangesChooseTheInterfaceColoursAnew) {
    auto nearestwhite = [](const bytes &p) {
        long best = 0, bestdist = 2147483647;
        for (long j = 0; j < 256; j++) {
            long dist = 0;
            for (int k = 0; k < 3; k++)
                dist += (48 - p[size_t(3 * j + k)]) * (48 - p[size_t(3 * j + k)]);
            if (dist < bestdist) {
                bestdist = dist;
                best = j;
            }
        }
        return best;
    };
    const long white = nearestwhite(pal);
    bytes now = pal;
    now[size_t(3 * white)] = now[size_t(3 * white + 1)] = now[size_t(3 * white + 2)] = 0;
    const long newwhite = nearestwhite(now);
    ASSERT_NE(newwhite, white);
    std::string go;
    for (long i = 0; i < white; i++) go += "{right}";
    const harness::run r = harness::playkeys(
        set, " {alt-p}" + go + "{enter}0{enter}0{enter}0{enter}{esc}y{shot s.png}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    const harness::shot s = harness::readshot(set / "s.png");
    ASSERT_TRUE(s.ok());
    // "Tile:" at the band's first row: its ink in the new text colour.
    const rgb6 ground = at(s, 76, 184);
    long ink = 0;
    for (long y = 184; y < 192; y++)
        for (long x = 0; x < 40; x++) {
            const rgb6 v = at(s, x, y);
            if (v == ground) continue;
            ink++;
            ASSERT_EQ(v, (rgb6{now[size_t(3 * newwhite)], now[size_t(3 * newwhite + 1)],
                               now[size_t(3 * newwhite + 2)]}))
                << x << "," << y;
        }
    EXPECT_GT(ink, 20);
}
