// The boundary fill: 4-connectivity, the tile's edges, the start on a boundary
// pixel, and areas that need far more seeds than the stack's first 4095.
#include "poweron_testutil.h"
#include "core/core.h"
#include "edit/edit.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <utility>

namespace {

uint8_t &at(long x, long y) {
    return buf[x + y * BUFPITCH];
}

// What the fill must give: every pixel 4-connected to the start through pixels
// that are not bound, flooded one pixel at a time.
std::array<uint8_t, BUFSIZE> floodreference(long x, long y, uint8_t dacol, uint8_t bound) {
    std::array<uint8_t, BUFSIZE> out = buf;
    if (out[x + y * BUFPITCH] == bound) return out;
    std::vector<bool> seen(BUFSIZE);
    std::deque<std::pair<long, long>> todo{{x, y}};
    seen[x + y * BUFPITCH] = true;
    while (!todo.empty()) {
        auto [px, py] = todo.front();
        todo.pop_front();
        out[px + py * BUFPITCH] = dacol;
        const std::pair<long, long> next[] = {
            {px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (auto [nx, ny] : next) {
            if (nx < 0 || ny < 0 || nx >= xdim || ny >= ydim) continue;
            const long i = nx + ny * BUFPITCH;
            if (seen[i] || buf[i] == bound) continue;
            seen[i] = true;
            todo.push_back({nx, ny});
        }
    }
    return out;
}

class FillRegion : public testing::Test {
  protected:
    void SetUp() override {
        harness::poweron();
        buf.fill(255);
        xdim = 16;
        ydim = 12;
    }
};

TEST_F(FillRegion, MatchesAFourConnectedFlood) {
    struct pattern {
        long w, h;
        int percent; // of boundary pixels
    } patterns[] = {{1, 1, 0}, {16, 12, 0}, {16, 12, 30}, {40, 30, 45}, {7, 50, 55}, {200, 3, 20}};
    std::mt19937 rng(11);
    for (const pattern &p : patterns)
        for (int round = 0; round < 20; round++) {
            buf.fill(99); // beyond the tile: must stay
            xdim = p.w;
            ydim = p.h;
            for (long y = 0; y < ydim; y++)
                for (long x = 0; x < xdim; x++)
                    at(x, y) = long(rng() % 100) < p.percent ? 5 : static_cast<uint8_t>(rng() % 4);
            const long sx = rng() % p.w, sy = rng() % p.h;
            const int result = at(sx, sy) == 5 ? -1 : 0;
            const auto want = floodreference(sx, sy, 5, 5);
            EXPECT_EQ(fillregion(sx, sy, 5, 5), result);
            ASSERT_TRUE(buf == want) << p.w << "x" << p.h << " round " << round;
        }
}

TEST_F(FillRegion, StartOnTheBoundaryChangesNothing) {
    at(3, 3) = 7;
    const auto before = buf;
    EXPECT_EQ(fillregion(3, 3, 7, 7), -1);
    EXPECT_TRUE(buf == before);
    EXPECT_EQ(fillregion(-1, 0, 7, 7), -1);
    EXPECT_EQ(fillregion(0, 12, 7, 7), -1);
    EXPECT_EQ(fillregion(16, 0, 7, 7), -1);
    EXPECT_TRUE(buf == before);
}

TEST_F(FillRegion, WholeTileWithoutBoundaryAndNothingBeyond) {
    at(5, 5) = 0; // 255 and any other colour are filled alike
    EXPECT_EQ(fillregion(0, 0, 7, 7), 0);
    for (long y = 0; y < 13; y++)
        for (long x = 0; x < 17; x++)
            EXPECT_EQ(at(x, y), x < 16 && y < 12 ? 7 : 255) << x << "," << y;
}

TEST_F(FillRegion, DiagonalBoundaryHolds) {
    for (long i = 0; i < 12; i++) at(i, i) = 7;
    EXPECT_EQ(fillregion(15, 0, 7, 7), 0);
    for (long y = 0; y < 12; y++)
        for (long x = 0; x < 16; x++) EXPECT_EQ(at(x, y), x >= y ? 7 : 255) << x << "," << y;
}

TEST_F(FillRegion, DoesNotWrapAroundTheEdges) {
    for (long y = 0; y < 12; y++) at(1, y) = 7;
    fillregion(0, 0, 7, 7);
    for (long y = 0; y < 12; y++) {
        EXPECT_EQ(at(0, y), 7);
        EXPECT_EQ(at(15, y), 255);
    }
}

// Open rows between rows of one-pixel gaps: each open row pushes a seed for
// every gap above and below it, hundreds per row, so the stack passes 4095
// seeds long before the fill is done.
TEST_F(FillRegion, CombAcrossAFullTileNeedsManySeeds) {
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++) at(x, y) = (y & 1) && (x & 1) ? 7 : 3;
    const auto want = floodreference(0, 0, 7, 7);
    EXPECT_EQ(fillregion(0, 0, 7, 7), 0);
    EXPECT_TRUE(buf == want);
    long filled = 0;
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++) filled += at(x, y) == 7;
    EXPECT_EQ(filled, MAXXDIM * MAXYDIM);
}

TEST_F(FillRegion, DitheredTileFillsOnlyItsArea) {
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    // a checkerboard of the boundary colour with open rows every fourth row
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++) at(x, y) = y % 4 != 0 && (x + y) % 2 ? 7 : 1;
    const auto want = floodreference(512, 256, 7, 7);
    fillregion(512, 256, 7, 7);
    EXPECT_TRUE(buf == want);
}

} // namespace
