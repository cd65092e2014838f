// The working tile: copy-out, write-back and the pool resize.
#include "core/core.h"
#include "keys_testutil.h"
#include "platform/machine.h"

#include <gtest/gtest.h>
#include <string>
#include <numeric>
#include <vector>

namespace {

// Runs loadwall, savewall and resizetile on a hand-made pool, without an archive. The layout
// helper gives tiles their sizes, places them end to end in the pool and fills them with known
// pixels. A test then loads a tile into buf, changes pixels or xdim and ydim, and saves, checking
// the pool, the offsets in waloff and the save flags. The pool stores a tile column by column, buf
// row by row with BUFPITCH bytes a row. The tile state is global, so each test starts by resetting
// it.
class WallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tilesizx.fill(0);
        tilesizy.fill(0);
        picanm.fill(0);
        numtilefiles = 1;
        curtilefile = 0;
        // One file holding tiles 0 to 255 is loaded, which puts tile 300 of a later test outside
        // it.
        localtilestart[0] = 0;
        localtileend[0] = 255;
        allasksave = 0;
        asksave = 0;
        c = d = 0;
        pool.assign(1 << 20, 0);
        pic = pool.data();
        totpicmem = long(pool.size());
        buf2 = nullptr;
    }
    // The pool dies with the fixture, so pic must not go on pointing into it.
    void TearDown() override { pic = nullptr; }
    // Sets the sizes of some tiles and lays the pool out for them; pixel k of
    // tile t holds t + k.
    void layout(const std::vector<std::array<long, 3>> &tiles) {
        // Tiles not listed keep the size they had, so a second call in the same test adds to the
        // first.
        for (const auto &t : tiles) {
            tilesizx[size_t(t[0])] = int16_t(t[1]);
            tilesizy[size_t(t[0])] = int16_t(t[2]);
        }
        long off = 0;
        // Empty tiles get an offset too: the place where the next tile with pixels starts.
        for (long t = 0; t <= 255; t++) {
            waloff[size_t(t)] = pic + off;
            long s = long(tilesizx[size_t(t)]) * tilesizy[size_t(t)];
            for (long k = 0; k < std::max(s, 0L); k++) pic[off + k] = uint8_t(t + k);
            off += std::max(s, 0L);
        }
        totpicsiz = off;
    }
    std::vector<uint8_t> tilebytes(long t) {
        long s = long(tilesizx[size_t(t)]) * tilesizy[size_t(t)];
        return std::vector<uint8_t>(waloff[size_t(t)], waloff[size_t(t)] + std::max(s, 0L));
    }
    std::vector<uint8_t> pool;
};

TEST_F(WallTest, CopyOutIsColumnByColumn) {
    layout({{4, 2, 3}});
    // With 2 columns of 3, bytes 1 2 3 are the left column and 4 5 6 the right, so the top row
    // reads 1, 4.
    for (int k = 0; k < 6; k++) waloff[4][k] = uint8_t(k + 1);
    // A leftover far outside the 2 x 3 tile: loading must reset the whole buffer to 255, not just
    // the tile's rectangle.
    buf[5000] = 7;
    asksave = 1;
    loadwall(buf.data(), 4);
    EXPECT_EQ(xdim, 2);
    EXPECT_EQ(ydim, 3);
    EXPECT_EQ(asksave, 0);
    const uint8_t rows[3][2] = {{1, 4}, {2, 5}, {3, 6}};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++) EXPECT_EQ(buf[size_t(y * BUFPITCH + x)], rows[y][x]);
    EXPECT_EQ(buf[2], 255);
    EXPECT_EQ(buf[5000], 255);
    EXPECT_EQ(buf[BUFSIZE - 1], 255);
}

TEST_F(WallTest, CursorIsKeptInsideTheTile) {
    struct cursorcase {
        long c, d, x, y, wantc, wantd;
    };
    // The cursor is held between 0 and size - 1 on each axis by itself; an axis of size 0 leaves
    // it at -1, as in the 5 x 0 case, where c stays 3.
    for (const auto &cc : std::vector<cursorcase>{{-5, -5, 4, 4, 0, 0},
                                                  {10, 2, 4, 4, 3, 2},
                                                  {2, 10, 4, 4, 2, 3},
                                                  {3, 3, 0, 0, -1, -1},
                                                  {3, 3, 5, 0, 3, -1}}) {
        layout({{9, cc.x, cc.y}});
        c = cc.c;
        d = cc.d;
        loadwall(buf.data(), 9);
        EXPECT_EQ(c, cc.wantc);
        EXPECT_EQ(d, cc.wantd);
    }
}

TEST_F(WallTest, SameSizeIsWrittenBackInPlace) {
    layout({{3, 4, 4}, {4, 2, 2}, {5, 3, 3}});
    auto waloffs = waloff;
    long size = totpicsiz;
    auto after = tilebytes(5);
    loadwall(buf.data(), 4);
    buf[1] = 200; // (1, 0): the third pool byte
    // 2 writes the tile back without a question, which is why no key is scripted here; 1 asks
    // first and 0 writes nothing.
    asksave = 2;
    EXPECT_EQ(savewall(buf.data(), 4), 0);
    EXPECT_EQ(asksave, 2);
    EXPECT_EQ(allasksave, 1);
    EXPECT_EQ(totpicsiz, size);
    EXPECT_EQ(waloff, waloffs);
    EXPECT_EQ(waloff[4][2], 200);
    EXPECT_EQ(tilebytes(5), after);
}

TEST_F(WallTest, NothingToWriteWhenUnchanged) {
    layout({{4, 2, 2}});
    loadwall(buf.data(), 4);
    buf[0] = 200;
    EXPECT_EQ(savewall(buf.data(), 4), 0);
    EXPECT_EQ(waloff[4][0], 4);
    EXPECT_EQ(allasksave, 0);
}

using keystest::typekeys;

TEST_F(WallTest, QuestionBeforeWritingBack) {
    struct answercase {
        const char *keys;
        bool written;
    };
    // Only y and n in either case answer; other keys are passed over. Special keys arrive as a 0
    // and a second byte, which must not count as an answer: for Alt+2 that byte is 0x79, the code
    // of y.
    for (const auto &ac : std::vector<answercase>{{"y", true},
                                                  {"xqY", true},
                                                  {"n", false},
                                                  {"{esc}{enter}N", false},
                                                  {"{alt-2}n", false},
                                                  {"{alt-n}{up}y", true}}) {
        SCOPED_TRACE(ac.keys);
        allasksave = 0;
        layout({{4, 2, 2}});
        loadwall(buf.data(), 4);
        buf[0] = 200;
        asksave = 1;
        typekeys(ac.keys);
        EXPECT_EQ(savewall(buf.data(), 4), 0);
        // The question ended exactly at the last key, neither earlier nor waiting for more.
        EXPECT_TRUE(scriptexhausted());
        EXPECT_EQ(asksave, 0);
        EXPECT_EQ(waloff[4][0], ac.written ? 200 : 4);
        EXPECT_EQ(allasksave, ac.written ? 1 : 0);
        EXPECT_EQ(buf[0], 200);                // a declined change stays in the buffer
        EXPECT_EQ(savewall(buf.data(), 4), 0); // asked once only
    }
}

TEST_F(WallTest, GrowingMovesTheLaterTiles) {
    layout({{5, 16, 16}, {6, 8, 8}, {200, 3, 1}});
    auto six = tilebytes(6), last = tilebytes(200);
    uint8_t *old6 = waloff[6], *old200 = waloff[200];
    long size = totpicsiz;
    loadwall(buf.data(), 5);
    // savewall takes the new size from xdim and ydim and compares it with the stored one: 32 x 16
    // instead of 16 x 16 is 256 bytes more.
    xdim = 32;
    for (long y = 0; y < 16; y++)
        for (long x = 0; x < 32; x++) buf[size_t(y * BUFPITCH + x)] = uint8_t(x ^ y);
    asksave = 2;
    ASSERT_EQ(savewall(buf.data(), 5), 0);
    EXPECT_EQ(tilesizx[5], 32);
    EXPECT_EQ(totpicsiz, size + 256);
    EXPECT_EQ(waloff[6], old6 + 256);
    EXPECT_EQ(waloff[200], old200 + 256);
    EXPECT_EQ(waloff[5], pic);
    EXPECT_EQ(tilebytes(6), six);
    EXPECT_EQ(tilebytes(200), last);
    // The new height is still 16, so column x starts at x * 16.
    for (long x = 0; x < 32; x++)
        for (long y = 0; y < 16; y++) ASSERT_EQ(waloff[5][x * 16 + y], uint8_t(x ^ y));
}

TEST_F(WallTest, ShrinkingMovesTheLaterTilesDown) {
    struct shrinkcase {
        long newx, newy;
        int32_t anm;
    };
    // The picanm entry is cleared only when both sizes become 0; 0 x 5 has no pixels either but
    // keeps it. For 2 x 3 the later tile moves by 6 - 16 = -10 bytes.
    for (const auto &sc : std::vector<shrinkcase>{{0, 0, 0}, {0, 5, 0x1234}, {2, 3, 0x1234}}) {
        layout({{7, 4, 4}, {8, 2, 2}});
        picanm[7] = 0x1234;
        auto eight = tilebytes(8);
        uint8_t *old8 = waloff[8];
        ASSERT_EQ(resizetile(7, 4, 4, sc.newx, sc.newy), 0);
        long delta = sc.newx * sc.newy - 16;
        EXPECT_EQ(picanm[7], sc.anm);
        EXPECT_EQ(waloff[8], old8 + delta);
        EXPECT_EQ(totpicsiz, 20 + delta);
        EXPECT_EQ(std::vector<uint8_t>(waloff[8], waloff[8] + 4), eight);
        EXPECT_EQ(tilesizx[7], 4); // the caller sets the new size
    }
}

TEST_F(WallTest, GrowthIsRefusedPastThePoolEnd) {
    layout({{5, 16, 16}, {6, 8, 8}});
    // The tiles take 256 + 64 = 320 bytes, so the pool ends at 576, just what 32 x 16 and the 8 x
    // 8 tile need.
    totpicmem = totpicsiz + 256;
    auto waloffs = waloff;
    EXPECT_EQ(resizetile(5, 16, 16, 32, 16), 0); // exactly to the end
    EXPECT_EQ(totpicsiz, totpicmem);
    // The old size is the one the last call made, 32 x 16, although tilesizx still says 16, since
    // resizetile leaves the sizes to its caller.
    ASSERT_EQ(resizetile(5, 32, 16, 16, 16), 0);
    EXPECT_EQ(waloff, waloffs);

    loadwall(buf.data(), 5);
    xdim = 33; // one byte too many
    asksave = 2;
    long size = totpicsiz;
    auto six = tilebytes(6);
    // 33 x 16 and the 8 x 8 tile need 592 bytes of 576. The refusal must come before anything is
    // moved, or the checks below would find tile 6 shifted.
    EXPECT_EQ(savewall(buf.data(), 5), -1);
    EXPECT_EQ(totpicsiz, size);
    EXPECT_EQ(tilesizx[5], 16);
    EXPECT_EQ(waloff, waloffs);
    EXPECT_EQ(tilebytes(6), six);
    EXPECT_EQ(allasksave, 1);
}

TEST_F(WallTest, OversizeTileIsShownCutAndNeverStored) {
    std::vector<uint8_t> big(size_t(1100) * 600);
    std::iota(big.begin(), big.end(), 0);
    pool.assign(big.begin(), big.end());
    pool.resize(big.size() + 4096);
    // Taken after the resize, which may move the vector's memory; layout in turn derives the
    // offsets from pic.
    pic = pool.data();
    totpicmem = long(pool.size());
    layout({{2, 1100, 600}, {3, 2, 2}});
    // layout has just written its own pattern over the pixels, so they are put in again.
    std::copy(big.begin(), big.end(), waloff[2]);
    loadwall(buf.data(), 2);
    EXPECT_EQ(xdim, MAXXDIM);
    EXPECT_EQ(ydim, MAXYDIM);
    EXPECT_EQ(buf[0], big[0]);
    EXPECT_EQ(buf[size_t(BUFPITCH + 1)], big[600 + 1]); // (1, 1)
    // The last pixel shown: the cut limits what is copied, but columns in the pool are still 600
    // bytes apart.
    EXPECT_EQ(buf[size_t(511 * BUFPITCH + 1023)], big[size_t(1023 * 600 + 511)]);

    asksave = 2;
    long size = totpicsiz;
    // The buffer holds only a corner of the tile, so writing it back would lose the rest.
    EXPECT_EQ(savewall(buf.data(), 2), -1);
    EXPECT_EQ(tilesizx[2], 1100);
    EXPECT_EQ(totpicsiz, size);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), waloff[2]));
}

TEST_F(WallTest, TilesOutsideTheLoadedFileAreNeverTouched) {
    layout({{4, 2, 2}});
    tilesizx[300] = 8;
    tilesizy[300] = 8;
    // Tiles 0 to 3 are empty, so this is also where tile 4 lies, and a write through it would
    // damage that tile's pixels.
    waloff[300] = pic; // stale, from an earlier load
    c = d = 3;
    loadwall(buf.data(), 300);
    EXPECT_EQ(xdim, 0);
    EXPECT_EQ(c, -1);
    // A size with pixels and a save without a question, so that only the tile's number can stop
    // the write.
    xdim = ydim = 8;
    asksave = 2;
    EXPECT_EQ(savewall(buf.data(), 300), -1);
    EXPECT_EQ(tilebytes(4), (std::vector<uint8_t>{4, 5, 6, 7}));
    EXPECT_EQ(resizetile(300, 8, 8, 0, 0), -1);
    EXPECT_EQ(allasksave, 0);
}

TEST_F(WallTest, ResizeWithAWrongOldSizeIsRefused) {
    layout({{4, 2, 2}});
    long size = totpicsiz;
    // The claimed 4096 bytes exceed the 4 in the whole pool; taking them away would make totpicsiz
    // negative.
    EXPECT_EQ(resizetile(4, 64, 64, 0, 0), -1);
    EXPECT_EQ(totpicsiz, size);
}

} // namespace
