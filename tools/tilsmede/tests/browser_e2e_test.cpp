// The tile browser in the real program, run headless on the starter set: moves,
// zoom levels, swaps, range moves, insert and delete, names, and the map files
// following the tiles at the end.
#include "harness.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using harness::bytes;
using harness::readbytes;
using harness::run;

namespace {

// One tile of the archive: its entry and its pixels, column by column, with the
// name and the tile number it had at start-up.
struct tile {
    int16_t w = 0, h = 0;
    int32_t anm = 0;
    bytes pix;
    std::string name;
    int16_t lookup = 0;
};

struct archive {
    int32_t start = 0, end = 0;
    std::vector<tile> tiles;
};

archive readart(const bytes &b) {
    const harness::artfile f = harness::readart(b);
    archive a;
    a.start = f.start;
    a.end = f.end;
    for (long i = 0; i < long(f.pixels.size()); i++)
        a.tiles.push_back(
            tile{f.sizx[i], f.sizy[i], f.anm[i], f.pixels[i], "", int16_t(a.start + i)});
    return a;
}

// The file as a save writes it, numtiles one past the last tile of 2 pixels or more.
bytes writeart(const archive &a) {
    harness::artfile f = harness::emptyart(a.start, a.end);
    f.numtiles = 1;
    for (long t = 0; t < long(a.tiles.size()); t++) {
        const tile &e = a.tiles[t];
        harness::settile(f, a.start + t, e.w, e.h, e.pix, e.anm);
        if (e.w >= 2 || e.h >= 2) f.numtiles = a.start + t + 1;
    }
    return harness::artbytes(f);
}

std::map<long, std::string> readnames(const bytes &b) {
    std::map<long, std::string> m;
    std::istringstream in(std::string(b.begin(), b.end()));
    std::string word, name;
    long num;
    while (in >> word) {
        if (word != "#define") {
            std::getline(in, word);
            continue;
        }
        in >> name >> num;
        m[num] = name;
    }
    return m;
}

std::string writenames(const std::vector<tile> &tiles) {
    std::string s = "//Be careful when changing this file - it is parsed by Vexlor and Quarn.\r\n";
    for (size_t t = 0; t < tiles.size(); t++)
        if (!tiles[t].name.empty())
            s += "#define " + tiles[t].name + " " + std::to_string(t) + "\r\n";
    return s;
}

// The offsets of the tile numbers of a version-7 map.
std::vector<size_t> tilefields(const bytes &m) {
    std::vector<size_t> f;
    size_t pos = 20;
    int n = le16(&m[pos]);
    pos += 2;
    for (int i = 0; i < n; i++, pos += 40) f.push_back(pos + 16), f.push_back(pos + 24);
    n = le16(&m[pos]);
    pos += 2;
    for (int i = 0; i < n; i++, pos += 32) {
        f.push_back(pos + 16);
        if (le16(&m[pos + 14]) & 0x30) f.push_back(pos + 18);
    }
    n = le16(&m[pos]);
    pos += 2;
    for (int i = 0; i < n; i++, pos += 44) f.push_back(pos + 14);
    return f;
}

// The colour of a shot pixel in the palette's 6-bit components.
std::array<int, 3> colourat(const harness::shot &s, long x, long y) {
    const uint8_t *p = s.at(x, y);
    return {p[0] >> 2, p[1] >> 2, p[2] >> 2};
}

class BrowserE2e : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";
    bytes art0, map0, palette;
    archive start;

    void SetUp() override {
        harness::makestarter(set);
        if (HasFatalFailure()) return;
        art0 = readbytes(set / "tiles000.art");
        map0 = readbytes(set / "start.map");
        palette = readbytes(set / "palette.dat");
        ASSERT_GT(art0.size(), 2064u);
        ASSERT_FALSE(map0.empty());
        start = readart(art0);
        auto names = readnames(readbytes(set / "names.h"));
        for (auto &[t, n] : names) start.tiles[t].name = n;
    }
    run play(const std::string &keys) { return harness::playkeys(set, keys); }

    std::array<int, 3> colour(int index) const {
        return {palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
    }

    // Every pixel of the grid as the thumbnails of the starter tiles must show it,
    // except the outline of the highlighted cell, whose colour blinks.
    void expectgrid(const fs::path &shot, int zoom, long topleft, long highlighted) {
        const harness::shot p = harness::readshot(shot);
        ASSERT_TRUE(p.ok()) << shot;
        ASSERT_EQ(p.w, 320);
        ASSERT_EQ(p.h, 400);
        long perrow = 5 << zoom, cw = 64 >> zoom, chh = 128 >> zoom, s = 64 >> zoom;
        for (long k = 0; k < (15 << 2 * zoom); k++) {
            long n = topleft + k;
            const tile &t = start.tiles[n];
            long x0 = (k % perrow) * cw, y0 = (k / perrow) * chh;
            long step =
                t.w <= s && t.h <= s ? 1 : ((63 >> zoom) + std::max(t.w, t.h)) >> (6 - zoom);
            for (long y = 0; y < chh; y++)
                for (long x = 0; x < cw; x++) {
                    if (n == highlighted && (x == 0 || y == 0 || x == cw - 1 || y == chh - 1))
                        continue;
                    long i = x * step, j = (y >> 1) * step + (y & 1) * (step >> 1);
                    bool drawn = t.w > 0 && i < t.w && (y >> 1) * step < t.h && j < t.h;
                    int index = drawn ? t.pix[i * t.h + j] : 0;
                    ASSERT_EQ(colourat(p, x0 + x, y0 + y), colour(index))
                        << shot << " tile " << n << " at " << x << "," << y;
                }
        }
        // Below the grid: cleared, and the last two scan lines blanked.
        for (int y = 384; y < 400; y++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(colourat(p, x, y), y < 398 ? colour(0) : (std::array<int, 3>{0, 0, 0}))
                    << x << "," << y;
    }
};

TEST_F(BrowserE2e, ZoomLevelsShowTheirGrids) {
    // Enter at tile 0 (zoom 1), go to tile 12, zoom out twice and in once.
    run r = play(" v{shot z1.png}{down}{right}{right}{shot z1b.png}*{shot z2.png}"
                 "//{shot z0.png}{esc}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    expectgrid(set / "z1.png", 1, 0, 0);
    expectgrid(set / "z1b.png", 1, 0, 12);
    expectgrid(set / "z2.png", 2, 0, 12);
    expectgrid(set / "z0.png", 0, 5, 12); // the row above tile 12's row at the top
    EXPECT_EQ(readbytes(set / "tiles000.art"), art0);
    EXPECT_EQ(r.out.find("Some tiles"), std::string::npos);
    EXPECT_EQ(r.err.find("Some tiles"), std::string::npos);
}

// The help shows its 8-row text on doubled rows, as the edit screen's does,
// not squeezed into the browser's 400 single rows; the grid comes back after it.
TEST_F(BrowserE2e, HelpDoublesItsRows) {
    run r = play(" v{f1}{shot help.png}{esc}{shot back.png}{esc}{f1}"
                 "{shot edithelp.png}{esc}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    const harness::shot help = harness::readshot(set / "help.png"),
                        edithelp = harness::readshot(set / "edithelp.png");
    ASSERT_TRUE(help.ok() && edithelp.ok());
    EXPECT_EQ(help.w, edithelp.w);
    EXPECT_EQ(help.h, edithelp.h);
    EXPECT_EQ(help.h, 200);
    expectgrid(set / "back.png", 1, 0, 0);
}

// The help's pages turn with PgDn and PgUp, past the last one too, and any other key
// leaves them, as their foot says.
TEST_F(BrowserE2e, TheHelpsPagesTurnAndAnyOtherKeyLeaves) {
    run r = play(" v{f1}{pgdn}{pgdn}{esc}{shot back.png}{f1}{pgup}x{shot again.png}{esc}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    expectgrid(set / "back.png", 1, 0, 0);
    expectgrid(set / "again.png", 1, 0, 0);
}

// Undo and redo say what they did on the free rows below the grid, where the tile
// line of i goes, not over the top row of thumbnails; the next key clears it.
TEST_F(BrowserE2e, UndoMessagesGoBelowTheGrid) {
    run r = play(" v{right}{right} {right} {ctrl-z}{shot undo.png}{ctrl-y}{shot redo.png}"
                 "{ctrl-z}{ctrl-z}{shot nothing.png}{right}{shot moved.png}{esc}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    auto textat = [&](const harness::shot &shot, long y) {
        return harness::textat(shot, y, set / "tables.dat");
    };
    const harness::shot undo = harness::readshot(set / "undo.png"),
                        redo = harness::readshot(set / "redo.png"),
                        nothing = harness::readshot(set / "nothing.png");
    ASSERT_TRUE(undo.ok() && redo.ok() && nothing.ok());
    EXPECT_EQ(textat(undo, 388), "Undo: Swap 2 and 3");
    EXPECT_EQ(textat(redo, 388), "Redo: Swap 2 and 3");
    EXPECT_EQ(textat(nothing, 388), "Nothing to undo");
    // Undone twice, the set is as it started: the grid shows it whole, the
    // highlight on tile 4 after the move, and nothing below it.
    expectgrid(set / "moved.png", 1, 0, 4);
    const harness::shot moved = harness::readshot(set / "moved.png");
    for (long y = 0; y < 32; y++)
        for (long x = 0; x < 320; x++)
            if (x < 96 || x >= 160) {
                ASSERT_TRUE(std::equal(undo.at(x, y), undo.at(x, y) + 3, moved.at(x, y)))
                    << x << "," << y;
            }
    EXPECT_EQ(readbytes(set / "tiles000.art"), art0);
}

TEST_F(BrowserE2e, MovedTilesAreFollowedByNamesAndMaps) {
    // Space Space swaps 2 and 5; 1 2 mark 7..8 and 3 on 20 moves them there;
    // Insert on 3; Delete on 13; Enter edits tile 13, whose name
    // PLASMA becomes HELLO.
    run r = play(" v{right}{right} {right}{right}{right} {right}{right}1{right}2"
                 "{down}{right}{right}3{up}{up}{right}{right}{right}{ins}{down}{del}{enter}"
                 "n{bs}{bs}{bs}{bs}{bs}{bs}HELLO{enter}{esc}y"
                 "y");
    ASSERT_EQ(r.status, 0) << r;

    std::vector<tile> t = start.tiles;
    t.push_back(tile{}); // the entry after the file's range
    for (long i = 0; i < long(t.size()); i++) t[i].lookup = int16_t(i);
    std::swap(t[2], t[5]);
    std::swap(t[7], t[20]);
    std::swap(t[8], t[21]);
    for (long i = 255; i > 3; i--) t[i] = t[i - 1];
    t[3] = tile{0, 0, 0, {}, "", -1}; // the blank stood nowhere at start-up
    for (long i = 13; i < 255; i++) t[i] = t[i + 1];
    t[255] = tile{0, 0, 0, {}, "", t[256].lookup};
    t.pop_back();
    t[13].name = "HELLO";

    archive expect = start;
    expect.tiles = t;
    EXPECT_EQ(readbytes(set / "tiles000.art"), writeart(expect));
    bytes names = readbytes(set / "names.h");
    EXPECT_EQ(std::string(names.begin(), names.end()), writenames(t));

    // Every reference follows its tile; the deleted tile 12 and the tile 255
    // pushed out of the file keep their numbers.
    std::map<long, long> to;
    for (long i = 0; i < 256; i++) to[t[i].lookup] = i;
    bytes m = map0;
    for (size_t at : tilefields(map0)) {
        long was = le16(&map0[at]);
        if (to.count(was)) setle16(&m[at], to[was]);
    }
    EXPECT_EQ(readbytes(set / "start.map"), m);
    EXPECT_NE(m, map0);
    EXPECT_NE(r.out.find("Some tiles have been moved around.\nUpdate tilenum's to *.MAP? (Y/N)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Updating start.map...\n"), std::string::npos);
    EXPECT_NE(r.out.find("Tile 12 is gone"), std::string::npos);
    EXPECT_NE(r.out.find("Tile 255 is gone"), std::string::npos);
    EXPECT_NE(r.out.find("MAPS UPDATED.\nDon't forget to recompile - NAMES.H may have changed!\n"),
              std::string::npos);
}

TEST_F(BrowserE2e, AnsweringNoLeavesTheMaps) {
    run r = play(" v{right} {right} {esc}{esc}yn");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(readbytes(set / "start.map"), map0);
    EXPECT_NE(r.out.find("(Y/N)\nMAPS NOT UPDATED.\n"), std::string::npos);
    archive a = readart(readbytes(set / "tiles000.art"));
    EXPECT_EQ(a.tiles[1].pix, start.tiles[2].pix);
    EXPECT_EQ(a.tiles[2].pix, start.tiles[1].pix);
}

TEST_F(BrowserE2e, SwapsAcrossTwoArchiveFilesAreRefused) {
    // Tiles 250 and 260 lie in files 0 and 1: swapping them is refused, a swap
    // within file 0 still works.
    // Page Down four times reaches tile 240; to 250, mark; to 260, swap (refused);
    // back to tiles 1 and 2, swapped.
    std::string keys = " v";
    for (int i = 0; i < 4; i++) keys += "{pgdn}";
    for (int i = 0; i < 10; i++) keys += "{right}";
    keys += " {down} ";
    for (int i = 0; i < 5; i++) keys += "{pgup}";
    keys += "{right} {right} {esc}{esc}yy";
    run r = play(keys);
    ASSERT_EQ(r.status, 0) << r;
    archive a = readart(readbytes(set / "tiles000.art"));
    EXPECT_EQ(a.tiles[1].pix, start.tiles[2].pix);
    EXPECT_EQ(a.tiles[2].pix, start.tiles[1].pix);
    for (long i = 3; i < 256; i++) EXPECT_EQ(a.tiles[i].pix, start.tiles[i].pix) << i;
    EXPECT_NE(r.out.find("Updating start.map"), std::string::npos);
}

TEST_F(BrowserE2e, RegisteredTilesAreDeletedWithAltD) {
    // Report mode, mark tiles 1 and 3 with Space (3 twice more: unchanged), Alt-D, y.
    run r = play(" v{alt-r}{right} {right}{right}   {alt-d}y{esc}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    archive a = readart(readbytes(set / "tiles000.art"));
    EXPECT_EQ(a.tiles[1].w, 0);
    EXPECT_EQ(a.tiles[3].w, 0);
    EXPECT_EQ(a.tiles[3].anm, 0);
    EXPECT_EQ(a.tiles[2].pix, start.tiles[2].pix);
    EXPECT_EQ(a.tiles[4].pix, start.tiles[4].pix);
    EXPECT_EQ(readbytes(set / "start.map"), map0); // no tile moved
}

} // namespace
