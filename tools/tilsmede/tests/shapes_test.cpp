// The same-colour fill against a breadth-first flood on tiles up to 1024 x 512,
// the ellipse outline against the ideal curve (symmetry, the axis ends, one
// connected outline, every pixel near the curve and the curve near a pixel) and
// exact small boxes, the filled rectangle, and the h, K and e keys with their
// messages.
#include "display_testutil.h"
#include "edit_testutil.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using edittest::point;

class Shapes : public edittest::EditFixture {
  protected:
    void SetUp() override {
        EditFixture::SetUp();
        seteditormode();
        for (int i = 0; i < 1024; i++) textfont[i] = static_cast<uint8_t>(i * 151 + (i >> 3) * 29);
        col = 7;
    }

    // The pixels of the whole buffer that hold colour.
    static std::set<point> painted(uint8_t colour) {
        std::set<point> pts;
        for (long y = 0; y < MAXYDIM; y++)
            for (long x = 0; x < BUFPITCH; x++)
                if (buf[x + y * BUFPITCH] == colour) pts.insert({x, y});
        return pts;
    }

    static std::vector<uint8_t> statuspixels() {
        std::vector<uint8_t> px;
        for (long y = 8; y < 16; y++)
            for (long x = 0; x < 224; x++) px.push_back(displaytest::vpix(x, y));
        return px;
    }
    // The status line reads text, drawn over whatever was there before.
    static void expectmessage(const std::string &text) {
        const std::vector<uint8_t> shown = statuspixels();
        printmessage(text.c_str());
        EXPECT_EQ(shown, statuspixels()) << "the status line should read \"" << text << '"';
        EXPECT_LE(text.size(), 28u) << "longer than the status line";
    }
};

// ---------------------------------------------------------------------------
// Same-colour fill.

// Every pixel 4-connected to the start through pixels of its colour, one pixel
// at a time.
std::vector<uint8_t> sameflood(long x, long y, uint8_t dacol) {
    std::vector<uint8_t> out(buf.begin(), buf.end());
    const uint8_t old = buf[x + y * BUFPITCH];
    if (old == dacol) return out;
    std::vector<bool> seen(BUFSIZE);
    std::deque<point> todo{{x, y}};
    seen[x + y * BUFPITCH] = true;
    while (!todo.empty()) {
        auto [px, py] = todo.front();
        todo.pop_front();
        out[px + py * BUFPITCH] = dacol;
        const point next[] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (auto [nx, ny] : next) {
            if (nx < 0 || ny < 0 || nx >= xdim || ny >= ydim) continue;
            const long i = nx + ny * BUFPITCH;
            if (seen[i] || buf[i] != old) continue;
            seen[i] = true;
            todo.push_back({nx, ny});
        }
    }
    return out;
}

bool bufis(const std::vector<uint8_t> &want) {
    return std::equal(want.begin(), want.end(), buf.begin());
}

TEST_F(Shapes, SameColourFillMatchesABreadthFirstFlood) {
    struct pattern {
        long w, h;
        int colours; // random colours 0 .. colours-1
        int rounds;
    } patterns[] = {{1, 1, 1, 3},      {16, 12, 2, 30}, {40, 30, 3, 30},
                    {7, 50, 2, 30},    {200, 3, 2, 20}, {1024, 512, 2, 3},
                    {1024, 512, 3, 3}, {1024, 1, 2, 5}, {1, 512, 2, 5}};
    std::mt19937 rng(26);
    for (const pattern &p : patterns)
        for (int round = 0; round < p.rounds; round++) {
            buf.fill(99); // beyond the tile: must stay
            xdim = p.w;
            ydim = p.h;
            for (long y = 0; y < ydim; y++)
                for (long x = 0; x < xdim; x++) at(x, y) = uint8_t(rng() % p.colours);
            const long sx = rng() % p.w, sy = rng() % p.h;
            const uint8_t dacol = uint8_t(rng() % (p.colours + 1));
            const auto want = sameflood(sx, sy, dacol);
            const int result = at(sx, sy) == dacol ? -1 : 0;
            EXPECT_EQ(fillsame(sx, sy, dacol), result);
            ASSERT_TRUE(bufis(want)) << p.w << "x" << p.h << " round " << round;
        }
}

// Mazes that make the most seeds: one-pixel walls of another colour with gaps,
// a comb of one-pixel teeth, a spiral, and a checkerboard, where the fill takes
// only the start pixel.
TEST_F(Shapes, SameColourFillOfMazesAcrossAFullTile) {
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    using shape = uint8_t (*)(long, long);
    const shape shapes[] = {
        [](long x, long y) -> uint8_t { return (y & 1) && (x & 1) ? 7 : 3; },
        [](long x, long y) -> uint8_t { return y % 2 == 1 && x % 64 != (y / 2) % 64 ? 7 : 3; },
        [](long x, long y) -> uint8_t { return x % 2 == 1 && (y + x / 2) % 97 != 0 ? 7 : 3; },
        [](long x, long y) -> uint8_t {
            const long ring = std::min({x, y, MAXXDIM - 1 - x, MAXYDIM - 1 - y});
            return ring % 2 == 1 && !(x == ring && y == ring + 1) ? 7 : 3;
        },
        [](long x, long y) -> uint8_t { return (x + y) % 2 ? 7 : 3; },
    };
    for (shape s : shapes) {
        for (long y = 0; y < ydim; y++)
            for (long x = 0; x < xdim; x++) at(x, y) = s(x, y);
        const auto want = sameflood(0, 0, 9);
        EXPECT_EQ(fillsame(0, 0, 9), 0);
        ASSERT_TRUE(bufis(want));
    }
}

TEST_F(Shapes, SameColourFillKeepsToTheTileAndItsStart) {
    xdim = 16;
    ydim = 12;
    buf.fill(4); // the buffer beyond the tile has the start's colour too
    const auto before = std::vector<uint8_t>(buf.begin(), buf.end());
    EXPECT_EQ(fillsame(3, 3, 4), -1) << "the current colour already";
    EXPECT_EQ(fillsame(-1, 0, 5), -1);
    EXPECT_EQ(fillsame(16, 0, 5), -1);
    EXPECT_EQ(fillsame(0, 12, 5), -1);
    EXPECT_TRUE(bufis(before));
    EXPECT_EQ(fillsame(15, 11, 5), 0);
    for (long y = 0; y < 14; y++)
        for (long x = 0; x < 18; x++)
            EXPECT_EQ(at(x, y), x < 16 && y < 12 ? 5 : 4) << x << "," << y;
}

TEST_F(Shapes, SameColourFillStopsAtDiagonalsAndOtherColours) {
    xdim = 8;
    ydim = 8;
    buf.fill(1);
    for (long i = 0; i < 8; i++) at(i, 7 - i) = 2; // a diagonal of colour 2
    at(1, 1) = 3;                                  // an island
    EXPECT_EQ(fillsame(0, 0, 6), 0);
    for (long y = 0; y < 8; y++)
        for (long x = 0; x < 8; x++) {
            const uint8_t want = x + y == 7 ? 2 : x == 1 && y == 1 ? 3 : x + y < 7 ? 6 : 1;
            EXPECT_EQ(at(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(fillsame(7, 0, 6), 0) << "a diagonal joins nothing: only its own pixel";
    EXPECT_EQ(at(7, 0), 6);
    EXPECT_EQ(at(6, 1), 2);
}

// ---------------------------------------------------------------------------
// Ellipse.

uint8_t &at(long x, long y) {
    return buf[x + y * BUFPITCH];
}

// The outline of the ellipse in the box of w x h pixels at the origin.
std::set<point> ellipse(long w, long h) {
    buf.fill(255);
    xdim = MAXXDIM;
    ydim = MAXYDIM;
    drawellipse(0, 0, w - 1, h - 1, 7);
    std::set<point> pts;
    for (long y = 0; y < h + 2 && y < MAXYDIM; y++)
        for (long x = 0; x < w + 2 && x < MAXXDIM; x++)
            if (at(x, y) == 7) pts.insert({x, y});
    return pts;
}

// Checks an outline of a w x h box against the ideal ellipse through the centres
// of the box's four edge pixels on its axes.
void checkoutline(const std::set<point> &pts, long w, long h) {
    const std::string box = std::to_string(w) + "x" + std::to_string(h);
    ASSERT_FALSE(pts.empty()) << box;
    for (auto [x, y] : pts) {
        ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << box << ": outside the box";
        ASSERT_TRUE(pts.count({w - 1 - x, y}) && pts.count({x, h - 1 - y}))
            << box << ": not symmetric at " << x << "," << y;
    }
    // The ends of both axes: the middle pixel, or both middle pixels of an even side.
    for (long y : {(h - 1) / 2, h / 2}) {
        EXPECT_TRUE(pts.count({0, y})) << box << ": left end";
        EXPECT_TRUE(pts.count({w - 1, y})) << box << ": right end";
    }
    for (long x : {(w - 1) / 2, w / 2}) {
        EXPECT_TRUE(pts.count({x, 0})) << box << ": top end";
        EXPECT_TRUE(pts.count({x, h - 1})) << box << ": bottom end";
    }
    // One piece, through the eight neighbours.
    std::set<point> reached{*pts.begin()};
    std::vector<point> todo{*pts.begin()};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        for (long dy = -1; dy <= 1; dy++)
            for (long dx = -1; dx <= 1; dx++)
                if (pts.count({x + dx, y + dy}) && reached.insert({x + dx, y + dy}).second)
                    todo.push_back({x + dx, y + dy});
    }
    EXPECT_EQ(reached.size(), pts.size()) << box << ": the outline falls apart";
    // The ideal curve, sampled finely: each painted pixel's centre lies within a
    // pixel of it, and each of its points within 1.2 pixels of a painted centre
    // (where the curve runs between two diagonal neighbours).
    const double a = (w - 1) / 2.0, b = (h - 1) / 2.0;
    const long samples = 8 * (w + h);
    std::vector<std::pair<double, double>> curve;
    for (long i = 0; i < samples; i++) {
        const double t = 2 * M_PI * double(i) / double(samples);
        curve.push_back({a + a * std::cos(t), b + b * std::sin(t)});
    }
    for (auto [x, y] : pts) {
        double best = 1e9;
        for (auto [cx, cy] : curve) best = std::min(best, std::hypot(cx - x, cy - y));
        EXPECT_LE(best, 1.0) << box << ": pixel " << x << "," << y << " far from the curve";
    }
    for (auto [cx, cy] : curve) {
        bool near = false;
        for (long y = long(cy) - 1; y <= long(cy) + 2 && !near; y++)
            for (long x = long(cx) - 1; x <= long(cx) + 2 && !near; x++)
                near = pts.count({x, y}) && std::hypot(cx - x, cy - y) <= 1.2;
        EXPECT_TRUE(near) << box << ": no pixel near the curve at " << cx << "," << cy;
    }
}

TEST_F(Shapes, EllipsesOfEverySmallBoxFollowTheCurve) {
    for (long w = 1; w <= 24; w++)
        for (long h = 1; h <= 24; h++) {
            ASSERT_NO_FATAL_FAILURE(checkoutline(ellipse(w, h), w, h));
            if (HasFailure()) return;
        }
}

TEST_F(Shapes, LargeAndThinEllipsesFollowTheCurve) {
    const point boxes[] = {{1024, 512}, {1023, 511}, {512, 512}, {1024, 3}, {3, 512},
                           {1024, 2},   {200, 9},    {9, 200},   {101, 100}};
    for (auto [w, h] : boxes) ASSERT_NO_FATAL_FAILURE(checkoutline(ellipse(w, h), w, h));
}

TEST_F(Shapes, SmallEllipsesExactly) {
    auto column = [](long x, long h) {
        std::set<point> s;
        for (long y = 0; y < h; y++) s.insert({x, y});
        return s;
    };
    auto row = [](long y, long w) {
        std::set<point> s;
        for (long x = 0; x < w; x++) s.insert({x, y});
        return s;
    };
    EXPECT_EQ(ellipse(1, 1), (std::set<point>{{0, 0}}));
    EXPECT_EQ(ellipse(1, 7), column(0, 7));
    EXPECT_EQ(ellipse(6, 1), row(0, 6));
    EXPECT_EQ(ellipse(2, 2), (std::set<point>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    std::set<point> two = column(0, 5);
    two.merge(column(1, 5));
    EXPECT_EQ(ellipse(2, 5), two);
    std::set<point> flat = row(0, 9);
    flat.merge(row(1, 9));
    EXPECT_EQ(ellipse(9, 2), flat);
    EXPECT_EQ(ellipse(3, 3), (std::set<point>{{1, 0}, {0, 1}, {2, 1}, {1, 2}}));
    EXPECT_EQ(ellipse(4, 4),
              (std::set<point>{{1, 0}, {2, 0}, {0, 1}, {3, 1}, {0, 2}, {3, 2}, {1, 3}, {2, 3}}));
    EXPECT_EQ(ellipse(5, 5), (std::set<point>{{1, 0},
                                              {2, 0},
                                              {3, 0},
                                              {0, 1},
                                              {4, 1},
                                              {0, 2},
                                              {4, 2},
                                              {0, 3},
                                              {4, 3},
                                              {1, 4},
                                              {2, 4},
                                              {3, 4}}));
}

TEST_F(Shapes, EllipseCornersInAnyOrderAndCutAtTheTile) {
    const std::set<point> want = ellipse(11, 7);
    for (auto [x0, y0, x1, y1] : std::vector<std::array<long, 4>>{{10, 6, 0, 0}, {0, 6, 10, 0}}) {
        buf.fill(255);
        drawellipse(x0, y0, x1, y1, 7);
        EXPECT_EQ(painted(7), want);
    }
    buf.fill(255);
    xdim = 6;
    ydim = 4;
    drawellipse(0, 0, 10, 6, 7);
    std::set<point> cut;
    for (point p : want)
        if (p.first < 6 && p.second < 4) cut.insert(p);
    EXPECT_EQ(painted(7), cut);
}

// ---------------------------------------------------------------------------
// The keys.

TEST_F(Shapes, FilledRectangleFromTheFirstCornerToTheCursor) {
    xdim = 9;
    ydim = 7;
    buf.fill(3);
    c = 6;
    d = 1;
    key('1');
    c = 2;
    d = 4;
    key('K');
    std::set<point> want;
    for (long y = 1; y <= 4; y++)
        for (long x = 2; x <= 6; x++) want.insert({x, y});
    EXPECT_EQ(painted(7), want);
    EXPECT_EQ(asksave, 1);
    expectmessage("Filled box 5x4");

    // A corner beyond the tile (set on a larger one) is cut at its edge; with no
    // corner set the first corner is the tile's top left, as for k.
    markx = 40;
    marky = 2;
    c = 7;
    d = 6;
    buf.fill(3);
    key('K');
    want.clear();
    for (long y = 2; y <= 6; y++)
        for (long x = 7; x <= 8; x++) want.insert({x, y});
    EXPECT_EQ(painted(7), want);
    harness::poweron();
    buf2 = store.data();
    xdim = 9;
    ydim = 7;
    buf.fill(3);
    c = 1;
    d = 2;
    col = 7;
    key('K');
    EXPECT_EQ(painted(7), (std::set<point>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
}

TEST_F(Shapes, EllipseKeyDrawsInTheRegionBox) {
    const std::set<point> want = ellipse(9, 6);
    xdim = 20;
    ydim = 10;
    buf.fill(3);
    c = 8;
    d = 5;
    key('1');
    c = d = 0;
    key('e');
    EXPECT_EQ(painted(7), want);
    EXPECT_EQ(asksave, 1);
    expectmessage("Ellipse 9x6");
    EXPECT_EQ(linex, 8) << "e leaves the line's start where it was";
}

TEST_F(Shapes, SameColourFillKey) {
    xdim = 10;
    ydim = 4;
    buf.fill(3);
    for (long y = 0; y < 4; y++) at(4, y) = 2; // a wall
    c = 1;
    d = 1;
    key('h');
    for (long y = 0; y < 4; y++)
        for (long x = 0; x < 10; x++) EXPECT_EQ(at(x, y), x < 4 ? 7 : x == 4 ? 2 : 3);
    EXPECT_EQ(asksave, 1);
    expectmessage("Same-colour fill");
}

TEST_F(Shapes, KeysDoNothingOnAnEmptyTile) {
    xdim = ydim = 0;
    c = d = 0;
    buf.fill(3);
    for (uint8_t k : {'h', 'K', 'e'}) key(k);
    EXPECT_TRUE(painted(7).empty());
    EXPECT_EQ(asksave, 0);
}

} // namespace
