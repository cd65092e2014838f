// Lines and rectangle outlines: every line between two points of a small tile
// against a model that rounds each step of the longer axis on its own, the
// clipping at the tile's edge, and the l and k keys with their start points and
// messages.
#include "display_testutil.h"
#include "edit_testutil.h"
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using edittest::modelline;
using edittest::point;

class Lines : public edittest::EditFixture {
  protected:
    static constexpr long W = 9, H = 7;

    void SetUp() override {
        EditFixture::SetUp();
        seteditormode();
        for (int i = 0; i < 1024; i++) textfont[i] = static_cast<uint8_t>(i * 151 + (i >> 3) * 29);
        xdim = W;
        ydim = H;
        col = 7;
    }

    // The pixels of the buffer's first rows and columns (all of it by default)
    // that hold `colour`.
    static std::set<point> painted(uint8_t colour = 7, long rows = MAXYDIM, long cols = BUFPITCH) {
        std::set<point> pts;
        for (long y = 0; y < rows; y++)
            for (long x = 0; x < cols; x++)
                if (buf[x + y * BUFPITCH] == colour) pts.insert({x, y});
        return pts;
    }

    // The status line's pixels, to compare with a message drawn by itself.
    static std::vector<uint8_t> statusline() {
        std::vector<uint8_t> px;
        for (long y = 8; y < 16; y++)
            for (long x = 0; x < 224; x++) px.push_back(displaytest::vpix(x, y));
        return px;
    }
    static void expectmessage(const std::string &text) {
        const std::vector<uint8_t> shown = statusline();
        printmessage(text.c_str());
        EXPECT_EQ(shown, statusline()) << "the status line should read \"" << text << '"';
    }
};

TEST_F(Lines, EveryLineOfTheTileMatchesTheModel) {
    for (long x0 = 0; x0 < W; x0++)
        for (long y0 = 0; y0 < H; y0++)
            for (long x1 = 0; x1 < W; x1++)
                for (long y1 = 0; y1 < H; y1++) {
                    buf.fill(255);
                    drawline(x0, y0, x1, y1, 7);
                    ASSERT_EQ(painted(7, 16, 16), modelline(x0, y0, x1, y1))
                        << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
                }
}

TEST_F(Lines, LinesAndRectanglesAreCutAtTheTileEdge) {
    // from a start left by a larger tile, and a corner beyond the buffer's rows
    const std::pair<point, point> lines[] = {{{40, 30}, {2, 3}}, {{-5, 600}, {8, 0}}};
    for (auto [a, b] : lines) {
        buf.fill(255);
        drawline(a.first, a.second, b.first, b.second, 7);
        std::set<point> want;
        for (point p : modelline(a.first, a.second, b.first, b.second))
            if (p.first >= 0 && p.first < W && p.second >= 0 && p.second < H) want.insert(p);
        EXPECT_EQ(painted(), want);
    }
    buf.fill(255);
    drawrectangle(6, 5, 20, 1, 7);
    EXPECT_EQ(
        painted(),
        (std::set<point>{{6, 1}, {7, 1}, {8, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {7, 5}, {8, 5}}));
}

TEST_F(Lines, LineStartsAtTheLastPaintOrALaterFirstCorner) {
    c = d = 1;
    key('l'); // nothing painted yet: no line
    EXPECT_TRUE(painted().empty());
    EXPECT_EQ(asksave, 0);
    expectmessage("Paint a pixel or set 1 first");

    key(' '); // paints (1, 1)
    c = 7;
    d = 4;
    key('l');
    EXPECT_EQ(painted(), modelline(1, 1, 7, 4));
    EXPECT_EQ(asksave, 1);
    expectmessage("Line (1,1)-(7,4)");

    c = 7;
    d = 0; // the next line goes on from the end of the last
    key('l');
    std::set<point> want = modelline(1, 1, 7, 4);
    want.merge(modelline(7, 4, 7, 0));
    EXPECT_EQ(painted(), want);

    c = d = 0;
    key('1'); // a first corner set after the painting
    c = 8;
    d = 6;
    col = 255; // the see-through colour is drawn like any other
    key('l');
    EXPECT_EQ(painted(255).count({4, 3}), 1u);
    expectmessage("Line (0,0)-(8,6)");

    col = 9;
    c = 2;
    d = 5;
    key(' '); // a paint after the corner wins again
    c = 2;
    d = 0;
    key('l');
    EXPECT_EQ(painted(9), modelline(2, 5, 2, 0));
}

TEST_F(Lines, RectangleFromTheFirstCornerToTheCursor) {
    c = 6;
    d = 1;
    key('1');
    c = 2;
    d = 4;
    col = 255;
    buf.fill(3);
    key('k');
    std::set<point> want;
    for (long x = 2; x <= 6; x++) want.insert({x, 1}), want.insert({x, 4});
    for (long y = 1; y <= 4; y++) want.insert({2, y}), want.insert({6, y});
    std::set<point> got;
    for (long y = 0; y < H; y++)
        for (long x = 0; x < W; x++)
            if (at(x, y) == 255) got.insert({x, y});
    EXPECT_EQ(got, want);
    EXPECT_EQ(asksave, 1);
    expectmessage("Box (6,1)-(2,4)");
    EXPECT_EQ(linex, 6) << "k leaves the line's start where it was";

    // A capital is another key, and an empty tile takes no line.
    buf.fill(3);
    asksave = 0;
    key('L');
    xdim = ydim = 0;
    c = d = -1;
    key('k');
    key('l');
    EXPECT_TRUE(painted(255).empty());
    EXPECT_EQ(asksave, 0);
}

} // namespace
