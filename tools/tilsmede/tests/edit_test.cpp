// The edit-mode dispatcher: cursor and colour keys, painting and the trail, tile
// memory, spray, colour replacement, the stroke's sample points, and the safety
// of every pixel command on an empty tile.
#include "edit_testutil.h"
#include "keys_testutil.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t LEFT = 0x4B, RIGHT = 0x4D, UP = 0x48, DOWN = 0x50;

class EditKeys : public edittest::EditFixture {
  protected:
    void SetUp() override {
        EditFixture::SetUp();
        xdim = 8;
        ydim = 6;
        c = 3;
        d = 2;
        col = 7;
    }

    static void extkey(uint8_t scan, uint8_t shift = 0) {
        ch = scan;
        keystate = shift;
        extendedkeys();
        ch = 0;
        plainkeys();
    }
};

TEST_F(EditKeys, CursorKeysStopAtTheTileEdges) {
    struct step {
        long x, y;
        uint8_t scan;
        long wantx, wanty;
    } steps[] = {
        {0, 2, LEFT, 0, 2},  {1, 2, LEFT, 0, 2}, {7, 2, RIGHT, 7, 2},
        {6, 2, RIGHT, 7, 2}, {3, 0, UP, 3, 0},   {3, 1, UP, 3, 0},
        {3, 5, DOWN, 3, 5},  {3, 4, DOWN, 3, 5}, {3, 2, 0x47, 3, 2}, // Home: no cursor key
    };
    for (const step &s : steps) {
        c = s.x;
        d = s.y;
        extkey(s.scan);
        EXPECT_EQ(std::make_pair(c, d), std::make_pair(s.wantx, s.wanty))
            << "from " << s.x << "," << s.y << " key " << int(s.scan);
    }
    xdim = ydim = 0;
    c = d = -1;
    for (uint8_t scan : {LEFT, RIGHT, UP, DOWN}) extkey(scan);
    EXPECT_EQ(std::make_pair(c, d), std::make_pair(-1L, -1L));
}

TEST_F(EditKeys, ShiftArrowsMoveTheColourOnItsGrid) {
    struct step {
        uint8_t from, scan, want;
    } steps[] = {
        {0, LEFT, 0}, {1, LEFT, 0},     {255, RIGHT, 255}, {254, RIGHT, 255}, {31, UP, 31},
        {32, UP, 0},  {224, DOWN, 224}, {223, DOWN, 255},  {100, 0x47, 100}, // another key leaves
                                                                             // it
    };
    for (uint8_t shift : {1, 2, 3})
        for (const step &s : steps) {
            col = s.from;
            c = 3;
            extkey(s.scan, shift);
            EXPECT_EQ(col, s.want) << int(s.from) << " key " << int(s.scan);
            EXPECT_EQ(c, 3) << "the cursor stays";
        }
}

TEST_F(EditKeys, DeleteEmptiesAndAlt2SizesWithoutTouchingPixels) {
    at(20, 20) = 9;
    extkey(0x53);
    EXPECT_EQ(xdim, 0);
    EXPECT_EQ(ydim, 0);
    EXPECT_EQ(std::make_pair(c, d), std::make_pair(0L, 0L));
    EXPECT_EQ(asksave, 1);
    asksave = 0;
    extkey(0x79);
    EXPECT_EQ(xdim, 32);
    EXPECT_EQ(ydim, 32);
    EXPECT_EQ(std::make_pair(c, d), std::make_pair(16L, 16L));
    EXPECT_EQ(asksave, 1);
    EXPECT_EQ(at(20, 20), 9);
}

TEST_F(EditKeys, PageKeysStayInsideTheTileNumbers) {
    picnum = 0;
    extkey(0x49);
    EXPECT_EQ(picnum, 0);
    picnum = MAXTILES - 1;
    extkey(0x51);
    EXPECT_EQ(picnum, MAXTILES - 1);
    picnum = 0;
}

TEST_F(EditKeys, PaintingAndTheTrail) {
    key(' ');
    EXPECT_EQ(at(3, 2), 7);
    EXPECT_EQ(asksave, 1);

    key('t');
    EXPECT_EQ(trailstatus, 1);
    extkey(RIGHT); // the trail paints after the cursor moved
    EXPECT_EQ(at(4, 2), 7);
    // with the trail on, 'c' finds the cursor pixel already in col and Tab keeps col
    at(0, 0) = 255;
    key('c');
    EXPECT_EQ(at(0, 0), 255);
    col = 7;
    key(9);
    EXPECT_EQ(col, 7);
    key('T');
    EXPECT_EQ(trailstatus, 0);
    extkey(RIGHT);
    EXPECT_EQ(at(5, 2), 255);
}

TEST_F(EditKeys, CentreCoordinatesAndBackspace) {
    xdim = 9;
    ydim = 5;
    c = d = 0;
    key('\\');
    EXPECT_EQ(std::make_pair(c, d), std::make_pair(4L, 2L));
    key('|');
    EXPECT_STREQ(printbuf, "Coordinates: (4,2)");
    key(8);
    EXPECT_EQ(col, 255);
}

// The fill command marks the tile changed whether or not the fill did anything.
TEST_F(EditKeys, FillFillsTheAreaAndAlwaysMarksTheTileChanged) {
    for (long y = 0; y < ydim; y++) at(5, y) = col; // a wall of col at column 5
    key('f');
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < 9; x++) EXPECT_EQ(at(x, y), x < 6 ? col : 255) << x << "," << y;
    EXPECT_EQ(asksave, 1);

    asksave = 0;
    const auto before = buf;
    key('F'); // the cursor is on col now: nothing to fill
    EXPECT_EQ(buf, before);
    EXPECT_EQ(asksave, 1);
}

TEST_F(EditKeys, TabPicksAndReplaceChangesEveryPixelOfTheColour) {
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++) at(x, y) = static_cast<uint8_t>((x + y) % 3);
    at(9, 0) = at(3, 2); // outside the tile: left alone
    const uint8_t old = at(3, 2);
    key(9);
    EXPECT_EQ(col, old);
    col = 40;
    key('C');
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++)
            EXPECT_EQ(at(x, y), (x + y) % 3 == old ? 40 : (x + y) % 3) << x << "," << y;
    EXPECT_EQ(at(9, 0), old);
    EXPECT_EQ(asksave, 1);
}

TEST_F(EditKeys, TileMemoryCopiesTheTileSizeBothWays) {
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++) at(x, y) = static_cast<uint8_t>(x * 10 + y);
    key('m');
    EXPECT_EQ(store[7 + 5 * BUFPITCH], 75);
    EXPECT_EQ(store[8], 0xEE) << "only the tile is stored";
    at(7, 5) = 1;
    key('P');
    EXPECT_EQ(at(7, 5), 75);
    EXPECT_EQ(asksave, 1);

    // the clipboard shares the store: a restore after a copy writes it over the tile
    markx = marky = 0;
    c = d = 1;
    buf[0] = 200;
    key('2');
    buf[0] = 0;
    key('p');
    EXPECT_EQ(buf[0], 200);
}

TEST_F(EditKeys, WithoutBuf2NothingThatNeedsItChanges) {
    buf2 = nullptr;
    markxlen = markylen = 3;
    at(1, 1) = 40;
    const auto before = buf;
    for (uint8_t k : {'m', 'p', ']', '[', '1', '2', '3', '4', '5', '6', '8', '/', '*'}) {
        c = 1;
        d = 1;
        key(k);
        EXPECT_EQ(buf, before) << k;
        EXPECT_EQ(markxlen, 3) << k;
        EXPECT_EQ(markylen, 3) << k;
        EXPECT_EQ(std::make_pair(markx, marky), std::make_pair(0L, 0L)) << k;
    }
    EXPECT_EQ(asksave, 0);
}

TEST_F(EditKeys, SprayChangesOnlyTheCursorColour) {
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++) at(x, y) = (x + y) & 1 ? 3 : 4;
    c = 0;
    d = 0; // colour 4, visited first
    col = 9;
    key('j');
    long changed = 0;
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++) {
            if ((x + y) & 1) {
                EXPECT_EQ(at(x, y), 3);
            }
            if (at(x, y) == 9) changed++;
        }
    if (at(0, 0) == 4) { // one chance in sixteen per matching pixel
        EXPECT_GT(changed, BUFSIZE / 2 / 32);
        EXPECT_LT(changed, BUFSIZE / 2 / 8);
    } else {
        EXPECT_EQ(changed, 1) << "after the cursor pixel changed nothing else matches";
    }
}

TEST_F(EditKeys, SprayComparesWithTheCursorPixelAsItIsNow) {
    xdim = 16;
    ydim = 16;
    c = 8;
    d = 8;
    col = 9;
    // column by column: once the cursor pixel has become col, no later pixel changes
    for (int tries = 0; tries < 400; tries++) {
        for (long y = 0; y < ydim; y++)
            for (long x = 0; x < xdim; x++) at(x, y) = 4;
        key('j');
        if (at(c, d) != 9) continue;
        for (long x = 0; x < xdim; x++)
            for (long y = 0; y < ydim; y++)
                if (x > c || (x == c && y > d)) {
                    EXPECT_EQ(at(x, y), 4) << x << "," << y;
                }
        return;
    }
    ADD_FAILURE() << "the cursor pixel was never sprayed";
}

TEST(EditStroke, SamplesEachSegmentAtItsManhattanLength) {
    struct segment {
        long sx, sy, ex, ey;
        std::vector<std::pair<long, long>> painted;
    } segments[] = {
        {2, 2, 2, 2, {}},
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 1}}}, // rounding toward zero
        {1, 4, 1, 0, {{1, 4}, {1, 3}, {1, 2}, {1, 1}}},
        {0, 0, 2, 2, {{0, 0}, {1, 1}}},
        {5, 0, 0, 5, {{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}}},
    };
    for (const segment &s : segments) {
        buf.fill(255);
        xdim = ydim = 8;
        col = 1;
        asksave = 0;
        strokesegment(s.sx, s.sy, s.ex, s.ey);
        std::set<std::pair<long, long>> want(s.painted.begin(), s.painted.end()), got;
        for (long y = 0; y < 8; y++)
            for (long x = 0; x < 8; x++)
                if (buf[x + y * BUFPITCH] == 1) got.insert({x, y});
        EXPECT_EQ(got, want) << s.sx << "," << s.sy << " to " << s.ex << "," << s.ey;
        EXPECT_EQ(std::make_pair(c, d), std::make_pair(s.ex, s.ey));
        EXPECT_EQ(asksave, 1);
    }
}

// An empty tile leaves the cursor at -1: no pixel command may reach outside buf
// (the sanitizer build checks the reads), and none changes anything.
TEST_F(EditKeys, PixelCommandsOnAnEmptyTileDoNothing) {
    const char keys[] = " tTjJcC\tfF,.<>][';123456/*\\|oOrR";
    struct shape {
        long xdim, ydim, c, d;
    } shapes[] = {{0, 0, -1, -1}, {5, 0, 4, -1}, {0, 3, -1, 2}};
    for (const shape &s : shapes) {
        buf.fill(255);
        store.assign(BUFSIZE, 7);
        xdim = s.xdim;
        ydim = s.ydim;
        markx = marky = -1;
        markxlen = MAXXDIM;
        markylen = MAXYDIM;
        const auto before = buf;
        for (const char *k = keys; *k; k++) {
            c = s.c;
            d = s.d;
            col = 12;
            key(static_cast<uint8_t>(*k));
            EXPECT_EQ(buf, before) << "key " << *k << " on " << s.xdim << "x" << s.ydim;
            EXPECT_EQ(col, 12) << *k;
        }
        strokesegment(-1, -1, -1, -1);
        strokesegment(s.c, s.d, s.c + 3, s.d + 3);
        EXPECT_EQ(buf, before);
        EXPECT_EQ(fillregion(s.c, s.d, 1, 1), -1);
    }
    trailstatus = 0;
}

// Full clipboard, cursor in the far corner of a full tile: everything stays inside
// the buffer and the store.
TEST_F(EditKeys, RegionCommandsAtTheFarCornerStayInside) {
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    markx = 0;
    marky = 0;
    for (const char *k = "2345/*6634"; *k; k++) {
        c = MAXXDIM - 1;
        d = MAXYDIM - 1;
        key(static_cast<uint8_t>(*k));
        EXPECT_LE(markxlen, MAXXDIM) << *k;
        EXPECT_LE(markylen, MAXYDIM) << *k;
    }
    for (const char *k = ",.<>][';"; *k; k++) key(static_cast<uint8_t>(*k));
}

} // namespace

namespace {

// A pool with no room left: tile 0 is 4 x 4 and the pool holds 32 bytes.
class EditFullPool : public edittest::EditFixture {
  protected:
    std::vector<uint8_t> pool = std::vector<uint8_t>(64, 1);

    void SetUp() override {
        EditFixture::SetUp();
        pic = pool.data();
        totpicmem = 32;
        totpicsiz = 16;
        numtilefiles = 1;
        curtilefile = 0;
        localtilestart[0] = 0;
        localtileend[0] = 255;
        tilesizx[0] = tilesizy[0] = 4;
        for (long t = 0; t < 256; t++) waloff[t] = pic + (t > 0 ? 16 : 0);
        xdim = ydim = 16; // grown: 256 bytes no longer fit
        asksave = 2;      // store without asking
    }
};

TEST_F(EditFullPool, GotoAndBrowserStayOnATileThatCannotBeStored) {
    keystest::typekeys("5{enter}");
    key('g');
    EXPECT_EQ(picnum, 0);
    EXPECT_EQ(xdim, 16);
    EXPECT_EQ(asksave, 2) << "the changes are still there to store";
    EXPECT_EQ(ch, 255);

    key('v'); // would run the browser over the working buffer
    EXPECT_EQ(picnum, 0);
    EXPECT_EQ(xdim, 16);
    EXPECT_EQ(ch, 255);
    EXPECT_EQ(totpicsiz, 16);
}

} // namespace
