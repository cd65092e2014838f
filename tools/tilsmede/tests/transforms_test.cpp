// The region clipboard and the whole-tile transforms: copy and paste bounds,
// mirroring, halving and doubling, the transpose cut to the store, scrolling, and
// the trim with its offset arithmetic.
#include "poweron_testutil.h"
#include "edit_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Arrow scan codes of the PC keyboard. The scroll test also passes 0x47, the Home key, as a code
// that must move nothing.
constexpr uint8_t LEFT = 0x4B, RIGHT = 0x4D, UP = 0x48, DOWN = 0x50;

// The tests press command keys against three pieces of shared state: the tile in buf (xdim by
// ydim), the clipboard in store (markxlen by markylen) and the cursor c, d.
class TransformsClip : public edittest::EditFixture {
  protected:
    void SetUp() override {
        EditFixture::SetUp();
        xdim = 32;
        ydim = 32;
    }

    // The clipboard has the same row pitch as buf whatever its current width, so a resized
    // clipboard still starts each row at a multiple of BUFPITCH.
    uint8_t &clip(long x, long y) { return store[x + y * BUFPITCH]; }
    // Tile pixel value that names its place.
    static uint8_t mark(long x, long y) { return static_cast<uint8_t>(x * 16 + y); }
    // Values are cut to eight bits, so they are distinct only while x and y stay below 16:
    // mark(16, 0) equals mark(0, 0). mark(15, 15) is 255, the transparent value, so regions meant
    // to be opaque must avoid it.
    static void marktile() {
        for (long y = 0; y < ydim; y++)
            for (long x = 0; x < xdim; x++) at(x, y) = mark(x, y);
    }
    // Key '1' records the cursor as the first corner; key '2' takes the cursor as the other corner
    // and copies. The cursor is left on the second corner, so a test that pastes sets c and d
    // again.
    void copy(long x1, long y1, long x2, long y2) {
        c = x1;
        d = y1;
        key('1');
        c = x2;
        d = y2;
        key('2');
    }
};

// Both corners belong to the region: columns 2 to 5 give a width of 5 - 2 + 1 = 4, and equal
// corners give one pixel.
TEST_F(TransformsClip, CopyTakesBothCornersInEitherOrder) {
    marktile();
    struct region {
        long x1, y1, x2, y2, left, top, w, h;
    } regions[] = {
        {2, 3, 5, 4, 2, 3, 4, 2},
        {5, 4, 2, 3, 2, 3, 4, 2},
        {5, 3, 2, 4, 2, 3, 4, 2},
        {6, 6, 6, 6, 6, 6, 1, 1},
    };
    for (const region &r : regions) {
        copy(r.x1, r.y1, r.x2, r.y2);
        ASSERT_EQ(markxlen, r.w);
        ASSERT_EQ(markylen, r.h);
        for (long j = 0; j < r.h; j++)
            for (long i = 0; i < r.w; i++) EXPECT_EQ(clip(i, j), mark(r.left + i, r.top + j));
    }
    // without '1' the region starts at (0, 0); beyond the tile it copies buf as it is
    markx = marky = 0;
    // Columns 0 to 33 make a width of 34 although the tile is 32 wide; column 33 therefore brings
    // along the 255 that buf holds beside the tile.
    c = 33;
    d = 1;
    key('2');
    EXPECT_EQ(markxlen, 34);
    EXPECT_EQ(clip(33, 0), 255);
    EXPECT_EQ(clip(31, 1), mark(31, 1));
}

// Each corner is clamped before the size is worked out: -3 becomes 0 and 2000 becomes MAXXDIM - 1,
// which gives exactly MAXXDIM columns.
TEST_F(TransformsClip, CopyClampsCornersToTheBuffer) {
    markx = -3;
    marky = -1;
    c = 2000;
    d = 900;
    key('2');
    EXPECT_EQ(markxlen, MAXXDIM);
    EXPECT_EQ(markylen, MAXYDIM);
}

TEST_F(TransformsClip, PasteDropsTransparentPixelsAndWhatFallsOutside) {
    marktile();
    copy(0, 0, 3, 2); // 4 x 3
    clip(1, 1) = 255;
    // 250 occurs nowhere in the clipboard, whose largest mark is 3 * 16 + 2 = 50, so finding it
    // later proves the pixel was not written.
    buf.fill(250);
    c = 30;
    d = 30;
    key('3');
    EXPECT_EQ(at(30, 30), mark(0, 0));
    EXPECT_EQ(at(31, 30), mark(1, 0));
    EXPECT_EQ(at(31, 31), 250) << "clipboard pixel (1, 1) is 255";
    EXPECT_EQ(at(32, 30), 250) << "column 32 is outside the tile";
    EXPECT_EQ(at(30, 32), 250) << "row 32 is outside the tile";
    // This paste fits wholly inside the tile, so (6, 6) can keep its 250 only because clipboard
    // pixel (1, 1) is transparent.
    c = 5;
    d = 5;
    key('3');
    EXPECT_EQ(at(6, 6), 250) << "255 leaves the tile's pixel";
    EXPECT_EQ(at(8, 7), mark(3, 2));
    EXPECT_EQ(asksave, 1);
}

TEST_F(TransformsClip, MirrorsKeepTheMiddleOfAnOddSide) {
    marktile();
    copy(0, 0, 4, 2); // 5 x 3
    key('4');
    for (long j = 0; j < 3; j++)
        for (long i = 0; i < 5; i++) EXPECT_EQ(clip(i, j), mark(4 - i, j));
    // The vertical mirror acts on the result of the horizontal one, so both flips are expected
    // here. Row 1 of 3 and column 2 of 5 map to themselves.
    key('5');
    for (long j = 0; j < 3; j++)
        for (long i = 0; i < 5; i++) EXPECT_EQ(clip(i, j), mark(4 - i, 2 - j));
    EXPECT_EQ(asksave, 0) << "the clipboard commands leave the tile alone";
}

// Odd sizes round up: 7 rows give 4, the last sampled from row 6. A single pixel therefore stays
// one pixel and never halves to nothing.
TEST_F(TransformsClip, HalvingSamplesEverySecondPixel) {
    marktile();
    copy(0, 0, 9, 6); // 10 x 7
    key('/');
    ASSERT_EQ(markxlen, 5);
    ASSERT_EQ(markylen, 4);
    for (long j = 0; j < 4; j++)
        for (long i = 0; i < 5; i++) EXPECT_EQ(clip(i, j), mark(2 * i, 2 * j));
    copy(3, 3, 3, 3);
    key('/');
    EXPECT_EQ(std::make_pair(markxlen, markylen), std::make_pair(1L, 1L));
}

TEST_F(TransformsClip, DoublingMakesBlocksAndStopsAtTheStore) {
    marktile();
    copy(1, 2, 3, 3); // 3 x 2
    key('*');
    ASSERT_EQ(std::make_pair(markxlen, markylen), std::make_pair(6L, 4L));
    // Pixel (5, 3) comes from source pixel (5 / 2, 3 / 2) = (2, 1), which was copied from tile
    // position (3, 3).
    for (long j = 0; j < 4; j++)
        for (long i = 0; i < 6; i++) EXPECT_EQ(clip(i, j), mark(1 + i / 2, 2 + j / 2));

    copy(0, 0, 0, 0);
    key('*');
    EXPECT_EQ(std::make_pair(markxlen, markylen), std::make_pair(2L, 2L));

    // Only the sizes are set, as this case is about the limit: 1200 by 600 would overrun the store
    // in both directions.
    markxlen = 600;
    markylen = 300;
    key('*');
    EXPECT_EQ(std::make_pair(markxlen, markylen), std::make_pair(MAXXDIM, MAXYDIM));
}

TEST_F(TransformsClip, DoublingWritesOnlyWithinTheTileSize) {
    xdim = ydim = 4;
    marktile();
    copy(0, 0, 3, 3);
    // A 4 x 4 clipboard doubles to 8 x 8, but pixels are written only inside the 4 x 4 tile, so
    // this marker must survive.
    clip(4, 0) = 77;
    key('*');
    EXPECT_EQ(clip(4, 0), 77) << "column 4 lies beyond the 4-wide tile";
    EXPECT_EQ(clip(3, 3), mark(1, 1));
}

TEST_F(TransformsClip, SwapTransposesTheClipboard) {
    marktile();
    copy(0, 0, 2, 1); // 3 x 2
    key('6');
    ASSERT_EQ(std::make_pair(markxlen, markylen), std::make_pair(2L, 3L));
    for (long y = 0; y < 3; y++)
        for (long x = 0; x < 2; x++) EXPECT_EQ(clip(x, y), mark(y, x));
    // the square the tile's size gives is transposed in the store too
    EXPECT_EQ(clip(20, 10), 0xEE);
    EXPECT_EQ(clip(10, 20), 0xEE);
    // The point lies far outside the 2 x 3 clipboard but inside the 32 x 32 square, so its move to
    // (10, 20) shows how far the transpose reaches.
    clip(20, 10) = 1;
    key('6');
    EXPECT_EQ(clip(10, 20), 1);
}

TEST_F(TransformsClip, SwapOfAWideClipboardIsCutToTheStore) {
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    for (long y = 0; y < 3; y++)
        for (long x = 0; x < MAXXDIM; x++) at(x, y) = static_cast<uint8_t>(x * 3 + y);
    copy(0, 0, MAXXDIM - 1, 2); // 1024 x 3
    key('6');
    ASSERT_EQ(std::make_pair(markxlen, markylen), std::make_pair(3L, MAXYDIM));
    for (long y = 0; y < MAXYDIM; y++)
        for (long x = 0; x < 3; x++) ASSERT_EQ(clip(x, y), static_cast<uint8_t>(y * 3 + x));
    // Swapping back does not restore the full width: the columns that did not fit as rows were cut
    // by the first swap, leaving MAXYDIM of them.
    key('6');
    ASSERT_EQ(std::make_pair(markxlen, markylen), std::make_pair(MAXYDIM, 3L));
    for (long y = 0; y < 3; y++)
        for (long x = 0; x < MAXYDIM; x++) ASSERT_EQ(clip(x, y), static_cast<uint8_t>(x * 3 + y));
    // and the clipboard stays usable within the store
    for (const char *k = "6*6/453"; *k; k++) {
        // Swaps, doubling, halving, paste and mirrors follow one another here, and the size must
        // be within the limits after each key, not just at the end.
        key(static_cast<uint8_t>(*k));
        ASSERT_LE(markxlen, MAXXDIM);
        ASSERT_LE(markylen, MAXYDIM);
    }
}

TEST(TransformsScroll, ArrowsMoveThePictureWithWrapAround) {
    struct scroll {
        uint8_t scan;
        long w, h;
        std::string before, after; // row by row
    } cases[] = {
        {LEFT, 4, 1, "abcd", "dabc"},   {RIGHT, 4, 1, "abcd", "bcda"},
        {UP, 2, 3, "abcdef", "efabcd"}, {DOWN, 2, 3, "abcdef", "cdefab"},
        {LEFT, 1, 2, "ab", "ab"},       {0x47, 2, 2, "abcd", "abcd"},
    };
    // The picture moves opposite to the arrow's name: LEFT shifts it one column right and wraps
    // the last column to the front, UP shifts it one row down. A side of length 1 wraps onto
    // itself.
    for (const scroll &s : cases) {
        buf.fill(255);
        xdim = s.w;
        ydim = s.h;
        // The strings are packed without gaps while buf has its own pitch: in a 2-wide tile,
        // character 3 goes to column 1 of row 1.
        for (long i = 0; i < s.w * s.h; i++)
            buf[i % s.w + i / s.w * BUFPITCH] = static_cast<uint8_t>(s.before[i]);
        scrolltile(s.scan);
        std::string got;
        for (long i = 0; i < s.w * s.h; i++) got += char(buf[i % s.w + i / s.w * BUFPITCH]);
        EXPECT_EQ(got, s.after) << int(s.scan);
        EXPECT_EQ(buf[s.w], 255) << "nothing beyond the tile moves";
    }
}

// Halving rounds towards minus infinity, where C++ division rounds towards zero: -3 gives -2, not
// -1.
TEST(TransformsOffsets, FloorOfHalfAndClamp) {
    struct cse {
        long v, half;
    } halves[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {-1, -1}, {-2, -1}, {-3, -2}, {-1024, -512}};
    for (const cse &h : halves) EXPECT_EQ(floorhalf(h.v), h.half) << h.v;

    // The x offset sits in bits 8 to 15 and the y offset in bits 16 to 23, both signed bytes. The
    // other bits are set to a pattern so that a change to them fails the comparison.
    auto anm = [](int xo, int yo) {
        return static_cast<int32_t>(0x8F0000C5u | (uint32_t(uint8_t(xo)) << 8) |
                                    (uint32_t(uint8_t(yo)) << 16));
    };
    // The new offset is the old one minus floorhalf of the move, held to -128 to 127. So 0 with dx
    // -3 gives 2, and 100 with dx -1024 would be 612 and stops at 127.
    struct move {
        int xo, yo;
        long dx, dy;
        int wantx, wanty;
    } moves[] = {
        {0, 0, 2, 0, -1, 0},
        {0, 0, -3, 3, 2, -1},
        {10, -10, 1, -1, 10, -9},
        {-128, 127, 3, -3, -128, 127},
        {100, -100, -1024, 1024, 127, -128},
    };
    for (const move &m : moves)
        EXPECT_EQ(moveoffsets(anm(m.xo, m.yo), m.dx, m.dy), anm(m.wantx, m.wanty))
            << m.xo << " " << m.dx;
}

// The trim as its rules read, one rotation per removed column or row, to check
// the direct form against.
void trimbyrotation(long &w, long &h, long &x, long &y) {
    auto px = [](long i, long j) -> uint8_t & { return buf[i + j * BUFPITCH]; };
    auto colclear = [&](long i) {
        for (long j = 0; j < h; j++)
            if (px(i, j) != 255) return false;
        return true;
    };
    // Rows are judged over the width still left. Once all columns are gone every row counts as
    // clear, so an all-transparent tile loses its height too.
    auto rowclear = [&](long j) {
        for (long i = 0; i < w; i++)
            if (px(i, j) != 255) return false;
        return true;
    };
    // Each ends as leading minus trailing lines removed: 3 clear columns on the left and 1 on the
    // right give x = 2. In an all-clear tile the leading loop takes everything, so x is the full
    // width.
    x = y = 0;
    for (long n = w; n > 0 && colclear(0); n--) {
        x++;
        // The chain of swaps turns columns 0 1 2 3 into 1 2 3 0: the clear column lands at the
        // right end, where the next statement drops it.
        for (long i = 1; i < w; i++)
            for (long j = 0; j < h; j++) std::swap(px(i, j), px((i + 1) % w, j));
        w--;
    }
    for (long n = h; n > 0 && rowclear(0); n--) {
        y++;
        for (long i = 0; i < w; i++)
            for (long j = 1; j < h; j++) std::swap(px(i, j), px(i, (j + 1) % h));
        h--;
    }
    while (w > 0 && colclear(w - 1)) x--, w--;
    while (h > 0 && rowclear(h - 1)) y--, h--;
}

class TransformsTrim : public testing::Test {
  protected:
    void SetUp() override {
        harness::poweron();
        buf.fill(255);
        picnum = 5;
    }
    static void trim(long w, long h) {
        xdim = w;
        ydim = h;
        ch = 'O';
        plainkeys();
    }
};

TEST_F(TransformsTrim, TenWideTileLosesFourColumns) {
    picanm[5] = 0x00000300; // x offset 3
    // Columns 3 to 8 are opaque, which leaves three clear columns on the left and one on the
    // right.
    for (long y = 0; y < 4; y++)
        for (long x = 3; x < 9; x++) buf[x + y * BUFPITCH] = static_cast<uint8_t>(x);
    trim(10, 4);
    EXPECT_EQ(xdim, 6);
    EXPECT_EQ(ydim, 4);
    EXPECT_EQ(picanm[5], 0x00000200) << "x = 3 - 1 = 2 lowers the offset by 1";
    for (long x = 0; x < 6; x++) EXPECT_EQ(buf[x], x + 3);
    for (long x = 6; x < 10; x++) EXPECT_EQ(buf[x], 255);
    // The cursor goes to the middle of the trimmed tile, 6 / 2 and 4 / 2.
    EXPECT_EQ(std::make_pair(c, d), std::make_pair(3L, 2L));
    EXPECT_EQ(asksave, 1);
    EXPECT_EQ(ch, 255);
}

TEST_F(TransformsTrim, MoreTrailingThanLeadingRaisesTheOffset) {
    for (long y = 0; y < 2; y++) buf[1 + y * BUFPITCH] = 9;
    trim(5, 2); // one leading, three trailing: x = -2; y = 0
    EXPECT_EQ(xdim, 1);
    EXPECT_EQ((picanm[5] >> 8) & 255, 1);
    buf.fill(255);
    // The first trim left an offset of 1, which would otherwise add to the second result. That one
    // depends on rounding down, as half of -3 counts as -2.
    picanm[5] = 0;
    buf[1] = 9;
    trim(6, 1); // one leading, four trailing: x = -3 raises it by 2
    EXPECT_EQ((picanm[5] >> 8) & 255, 2);
}

TEST_F(TransformsTrim, AllTransparentBecomesEmpty) {
    picanm[5] = static_cast<int32_t>(0x00F0100Au); // x offset 16, y offset -16
    trim(40, 20);
    EXPECT_EQ(std::make_pair(xdim, ydim), std::make_pair(0L, 0L));
    EXPECT_EQ(picanm[5], static_cast<int32_t>(0x00E6FC0Au)) << "16 - 20 = -4, -16 - 10 = -26";
    picanm[5] = static_cast<int32_t>(0x00800000u); // y offset -128: clamped
    trim(3, 300);
    EXPECT_EQ(picanm[5], static_cast<int32_t>(0x0080FF00u));
}

// One zero side is enough to make a tile empty; the key then stays unconsumed in ch, where a
// completed trim sets it to 255.
TEST_F(TransformsTrim, EmptyTileIsLeftAlone) {
    ch = 'o';
    xdim = 0;
    ydim = 7;
    plainkeys();
    EXPECT_EQ(ydim, 7);
    EXPECT_EQ(ch, 'o');
    EXPECT_EQ(asksave, 0);
}

TEST_F(TransformsTrim, MatchesTrimmingOneRotationAtATime) {
    std::srand(7);
    for (int round = 0; round < 60; round++) {
        const long w = 1 + std::rand() % 24, h = 1 + std::rand() % 16;
        // random pixels in and beyond the tile, with transparent borders
        for (long y = 0; y < h + 3; y++)
            for (long x = 0; x < w + 3; x++)
                buf[x + y * BUFPITCH] = std::rand() % 3 ? 255 : static_cast<uint8_t>(std::rand());
        // The borders may span the whole tile, so some rounds can trim everything away.
        const long l = std::rand() % (w + 1), t = std::rand() % (h + 1);
        // The right and bottom limits are drawn afresh for each pixel, so those edges come out
        // ragged and only some of their lines are wholly clear.
        for (long y = 0; y < h; y++)
            for (long x = 0; x < w; x++)
                if (x < l || y < t || x >= w - std::rand() % 3 || y >= h - std::rand() % 2)
                    buf[x + y * BUFPITCH] = 255;
        const auto start = buf;
        long rw = w, rh = h, rx, ry;
        trimbyrotation(rw, rh, rx, ry);
        const auto want = buf;
        buf = start;
        // At most 24 columns or 16 rows go, moving an offset by 12 at most, so these offsets never
        // reach the clamp.
        picanm[5] = 0x00403C00; // x offset 60, y offset 64
        trim(w, h);
        ASSERT_EQ(std::make_pair(xdim, ydim), std::make_pair(rw, rh)) << "round " << round;
        // The whole buffer is compared, so the vacated lines must be 255 and the random pixels
        // beyond the tile must be untouched.
        ASSERT_TRUE(buf == want) << "round " << round;
        ASSERT_EQ(picanm[5], moveoffsets(0x00403C00, rx, ry)) << "round " << round;
    }
}

} // namespace
