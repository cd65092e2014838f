// The shade filters: region shading along and across the colour rows, smoothing
// with its rounding and wrap-around, the random smoothing's choices, and edge
// shading.
#include "edit_testutil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

class ShadeFilters : public edittest::EditFixture {
  protected:
    void SetUp() override {
        EditFixture::SetUp();
        xdim = ydim = 8;
    }

    // Fills the tile with colour, sets the cursor on (x, y) and runs the key.
    static void tile(long w, long h, uint8_t colour) {
        xdim = w;
        ydim = h;
        for (long y = 0; y < h; y++)
            for (long x = 0; x < w; x++) at(x, y) = colour;
    }
    static void run(uint8_t k, long x, long y) {
        c = x;
        d = y;
        key(k);
    }
};

TEST_F(ShadeFilters, RegionShadingStepsAndWraps) {
    struct step {
        uint8_t key, from, to;
    } steps[] = {
        {',', 0, 0},     {',', 33, 32},   {',', 255, 254}, {'.', 31, 31},  {'.', 32, 33},
        {'.', 254, 255}, {'<', 255, 223}, {'<', 5, 229},   {'>', 255, 31}, {'>', 250, 26},
    };
    for (const step &s : steps) {
        at(2, 2) = s.from;
        markx = marky = 2;
        run(s.key, 2, 2);
        EXPECT_EQ(at(2, 2), s.to) << s.key << " on " << int(s.from);
    }
    EXPECT_EQ(asksave, 1);
}

TEST_F(ShadeFilters, RegionRunsBetweenTheCornersAndPastTheTile) {
    tile(8, 8, 100);
    at(9, 1) = 100; // beyond the tile's width, inside the region
    markx = 9;
    marky = 3;
    run(',', 6, 1);
    for (long y = 0; y < 8; y++)
        for (long x = 0; x < 10; x++) {
            const bool inside = x >= 6 && x <= 9 && y >= 1 && y <= 3;
            const uint8_t was = x < 8 || (x == 9 && y == 1) ? 100 : 255;
            EXPECT_EQ(at(x, y), inside ? was - 1 : was) << x << "," << y;
        }
}

TEST_F(ShadeFilters, SmoothingRoundsTheWeightedAverage) {
    struct cse {
        uint8_t own;
        std::vector<uint8_t> neighbours; // right, left, lower, upper
        uint8_t want;
    } cases[] = {
        {32 + 10, {200, 200, 200, 200}, 32 + 10},                // no neighbour of its row
        {32 + 10, {32 + 13, 200, 200, 200}, 32 + 11},            // (20 + 13 + 1) / 3
        {32 + 10, {32 + 10, 32 + 12, 200, 200}, 32 + 11},        // 10.5 rounds up
        {32 + 10, {32 + 9, 32 + 10, 200, 200}, 32 + 10},         // 9.75
        {32 + 0, {32 + 31, 32 + 31, 32 + 31, 32 + 31}, 32 + 21}, // (0 + 124 + 3) / 6
        {224 + 31, {255, 224, 200, 200}, 224 + 23},              // 255 takes part in row 7
    };
    for (const cse &k : cases) {
        tile(3, 3, 0);
        at(1, 1) = k.own;
        at(2, 1) = k.neighbours[0];
        at(0, 1) = k.neighbours[1];
        at(1, 2) = k.neighbours[2];
        at(1, 0) = k.neighbours[3];
        run(']', 1, 1);
        EXPECT_EQ(at(1, 1), k.want) << int(k.own);
    }
}

TEST_F(ShadeFilters, SmoothingWrapsAroundAndReadsTheCopy) {
    // one row of two pixels: right and left are the other pixel, lower and upper itself
    tile(2, 1, 0);
    at(0, 0) = 32 + 10;
    at(1, 0) = 32 + 20;
    store[5 * BUFPITCH] = 123; // below the tile: not part of the copy
    run(']', 0, 0);
    EXPECT_EQ(at(0, 0), 32 + 13); // (2 * 42 + 2 * 52 + 2 * 42 + 3) / 6 = 45
    EXPECT_EQ(at(1, 0), 32 + 17); // (4 * 52 + 2 * 42 + 3) / 6 = 49, from the copy
    EXPECT_EQ(store[0], 32 + 10) << "the tile is copied into buf2";
    EXPECT_EQ(store[1], 32 + 20);
    EXPECT_EQ(store[2], 0xEE);
    EXPECT_EQ(store[5 * BUFPITCH], 123);

    // the corner pixel's neighbours are across the tile
    tile(5, 4, 0);
    at(0, 0) = 64 + 4;
    at(4, 0) = 64 + 8; // its left neighbour
    at(0, 3) = 64 + 8; // its upper neighbour
    run(']', 0, 0);
    EXPECT_EQ(at(0, 0), 64 + 6); // (8 + 16 + 2) / 4
}

TEST_F(ShadeFilters, RandomSmoothingTakesSomeSameRowNeighbours) {
    // every result is the rounded average over the pixel and a subset of its
    // same-row neighbours; the other-row neighbour never counts
    std::set<int> possible;
    const int same[3] = {31, 31, 20};
    for (int subset = 0; subset < 8; subset++) {
        int sum = 0, n = 2;
        for (int b = 0; b < 3; b++)
            if (subset >> b & 1) sum += same[b], n++;
        possible.insert((sum + n / 2) / n);
    }
    for (int round = 0; round < 200; round++) {
        tile(3, 3, 150);
        at(1, 1) = 32;
        at(2, 1) = 32 + 31;
        at(0, 1) = 32 + 31;
        at(1, 2) = 32 + 20;
        run('[', 1, 1);
        ASSERT_EQ(at(1, 1) >> 5, 1);
        ASSERT_TRUE(possible.count(at(1, 1) & 31)) << int(at(1, 1) & 31);
    }
}

TEST_F(ShadeFilters, EdgeShadingByAreaSide) {
    // a bar of three pixels of row 2 in a field of row 5
    struct cse {
        uint8_t key;
        uint8_t left, middle, right;
    } cases[] = {
        {'\'', 64 + 11, 64 + 10, 64 + 9},
        {';', 64 + 9, 64 + 10, 64 + 11},
    };
    for (const cse &k : cases) {
        tile(6, 4, 160);
        for (long x = 1; x < 4; x++) at(x, 1) = 64 + 10;
        at(5, 3) = 64 + 10; // isolated: its four edges cancel
        run(k.key, 2, 1);
        EXPECT_EQ(at(1, 1), k.left) << k.key;
        EXPECT_EQ(at(2, 1), k.middle) << k.key;
        EXPECT_EQ(at(3, 1), k.right) << k.key;
        EXPECT_EQ(at(5, 3), 64 + 10) << k.key;
        EXPECT_EQ(at(0, 0), 160) << k.key;
    }
}

TEST_F(ShadeFilters, EdgeShadingClampsTheShade) {
    tile(4, 1, 0);
    at(1, 0) = 96 + 0;  // right edge of a bar: lower
    at(0, 0) = 96 + 31; // left edge: higher
    run('\'', 1, 0);
    EXPECT_EQ(at(1, 0), 96);
    EXPECT_EQ(at(0, 0), 96 + 31);
}

TEST_F(ShadeFilters, FiltersNeedATileAndBuf2) {
    tile(4, 4, 40);
    buf2 = nullptr;
    run(']', 1, 1);
    run('[', 1, 1);
    EXPECT_EQ(at(1, 1), 40);
    EXPECT_EQ(asksave, 0);
    buf2 = store.data();
    xdim = 0;
    for (uint8_t k : {']', '[', '\'', ';'}) run(k, 1, 1);
    EXPECT_EQ(asksave, 0);
    EXPECT_EQ(store[0], 0xEE);
}

} // namespace
