// The magnified edit view: the zoom, the grid and the tiled view, shot headless and
// checked against the zoom-1 shot's tile window magnified here; and the same work at
// every zoom leaving the same archive.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using harness::bytes;

constexpr long W = 100, H = 60; // the tile: centred at zoom 1 and 2, panned from zoom 4

using harness::floordiv;
using harness::rgb6;
const auto at = harness::rgb6at;

class EditViewEndToEnd : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";
    bytes pal;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(harness::makestarter(set));
        writetile();
        pal = harness::readbytes(set / "palette.dat");
    }
    void writetile() {
        harness::artfile a = harness::emptyart(0, 15);
        bytes px;
        for (long x = 0; x < W; x++)
            for (long y = 0; y < H; y++) px.push_back(uint8_t((x * 37 + y * 11 + x * y % 7) & 255));
        harness::settile(a, 0, W, H, px);
        harness::writeart(set / "tiles000.art", a);
    }
    rgb6 colour(int v) const { return {pal[3 * v], pal[3 * v + 1], pal[3 * v + 2]}; }
};

// One shot of the magnified view and what it should show.
struct viewcase {
    const char *file;
    long zoom;
    bool tiled, grid;
    long cx, cy; // the cursor
};

} // namespace

TEST_F(EditViewEndToEnd, ShotsAtEachZoomMagnifyTheZoomOneTileWindow) {
    std::string corner;
    for (long i = 0; i < W / 2 - 1; i++) corner += "{right}";
    for (long i = 0; i < H / 2 - 1; i++) corner += "{down}";
    const std::string keys =
        " {shot a.png}z{shot b.png}z{shot c.png}z{shot d.png}z{shot k.png}#{shot e.png}#" + corner +
        "{shot f.png}w{shot g.png}ZZZ{shot h.png}Zw\\{shot i.png}z{shift-down}" +
        "{shift-right}{shift-right}{shift-right}{shift-right}{shift-right}" + "{shot j.png}{esc}y";
    const harness::run r = harness::playkeys(set, keys);
    ASSERT_EQ(r.status, 0) << r;

    const harness::shot one = harness::readshot(set / "a.png");
    ASSERT_TRUE(one.ok());
    // The tile as the design's screen shows it, the cursor pixel given its own colour.
    const long x1 = 160 - W / 2, y1 = 100 - H / 2;
    std::vector<rgb6> tile(W * H);
    for (long y = 0; y < H; y++)
        for (long x = 0; x < W; x++) tile[y * W + x] = at(one, x1 + x, y1 + y);
    tile[(H / 2) * W + W / 2] = colour((W / 2 * 37 + H / 2 * 11 + W / 2 * (H / 2) % 7) & 255);
    const rgb6 black = at(one, 0, 0);

    const viewcase cases[] = {
        {"b.png", 2, false, true, W / 2, H / 2},  {"c.png", 4, false, true, W / 2, H / 2},
        {"d.png", 8, false, true, W / 2, H / 2},  {"k.png", 8, false, true, W / 2, H / 2},
        {"e.png", 8, false, false, W / 2, H / 2}, {"f.png", 8, false, true, W - 1, H - 1},
        {"g.png", 8, true, true, W - 1, H - 1},   {"h.png", 1, true, true, W - 1, H - 1},
    };
    for (const viewcase &v : cases) {
        SCOPED_TRACE(v.file);
        const harness::shot s = harness::readshot(set / v.file);
        ASSERT_TRUE(s.ok());
        const long k = v.zoom, n = v.tiled ? 3 : 1, first = v.tiled ? 1 : 0;
        // The placement and the pan, by the panning rules on the magnified picture.
        long ox, oy;
        if (n * W * k <= 320 && n * H * k <= 176) {
            ox = 160 - W * k / 2;
            oy = 88 - H * k / 2;
        } else {
            const long px =
                n * W * k > 320 ? std::clamp(v.cx + first * W - 160 / k, 0L, n * W - 320 / k) : 0;
            const long py =
                n * H * k > 176 ? std::clamp(v.cy + first * H - 88 / k, 0L, n * H - 176 / k) : 0;
            ox = (first * W - px) * k;
            oy = (first * H - py) * k;
        }
        const bool grid = v.grid && k >= 4;
        // The cursor's outline, on the lines around its block.
        const long bx = ox + v.cx * k, by = oy + v.cy * k;
        const long ex = bx + k - (grid ? 1 : 0), ey = by + k - (grid ? 1 : 0);
        auto onoutline = [&](long x, long y) {
            return k > 1 && x >= bx - 1 && x <= ex && y >= by - 1 && y <= ey &&
                   (x == bx - 1 || x == ex || y == by - 1 || y == ey);
        };
        long bad = 0, gridpixels = 0;
        rgb6 gridcolour{-1, -1, -1}, outline{-1, -1, -1};
        for (long y = 0; y < 176; y++)
            for (long x = 0; x < 320; x++) {
                const rgb6 got = at(s, x, y);
                if (onoutline(x, y)) {
                    if (outline.r < 0) outline = got;
                    if (!(got == outline) && bad++ < 5)
                        ADD_FAILURE() << "outline " << x << "," << y;
                    continue;
                }
                long tx = floordiv(x - ox, k), ty = floordiv(y - oy, k);
                const bool ongrid = grid && (x - ox - tx * k == k - 1 || y - oy - ty * k == k - 1);
                if (v.tiled) {
                    tx = (tx % W + W) % W;
                    ty = (ty % H + H) % H;
                }
                rgb6 want = black;
                if (tx >= 0 && tx < W && ty >= 0 && ty < H) {
                    if (ongrid) {
                        gridpixels++;
                        if (gridcolour.r < 0) gridcolour = got;
                        want = gridcolour;
                    } else {
                        want = tile[ty * W + tx];
                        if (k == 1 && x == bx && y == by) continue; // the cursor dot
                    }
                }
                if (!(got == want) && bad++ < 5) ADD_FAILURE() << "view pixel " << x << "," << y;
            }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(gridpixels > 0, grid);
        if (grid) {
            EXPECT_LE(gridcolour.r + gridcolour.g + gridcolour.b, 60) << "a dim grid";
        }
        if (k > 1) {
            EXPECT_TRUE(outline == colour(0) || outline == black ||
                        outline.r + outline.g + outline.b > 120)
                << "the outline is black or white";
        }
        // The fixed band is the design's; the line above it tells the colour and zoom.
        for (long y = 184; y < 200; y++)
            for (long x = 0; x < 320; x++) ASSERT_EQ(at(s, x, y), at(one, x, y)) << x << "," << y;
    }

    // The colour line: the current colour with its row and shade, then the zoom and
    // what is on, in the font of tables.dat.
    const bytes tables = harness::readbytes(set / "tables.dat");
    ASSERT_GE(tables.size(), 5376u + 1024u);
    for (const auto &[file, text] : {std::pair{"b.png", "Col 0 (0:0)    Zoom 2"},
                                     {"d.png", "Col 0 (0:0)    Zoom 8 Grid"},
                                     {"k.png", "Col 0 (0:0)    Zoom 8 Grid"}, // z at 8 stays
                                     {"h.png", "Col 0 (0:0)    Zoom 1 Tiled"},
                                     {"j.png", "Col 37 (1:5)   Zoom 2"}}) {
        SCOPED_TRACE(file);
        const harness::shot s = harness::readshot(set / file);
        ASSERT_TRUE(s.ok());
        const std::string line = text;
        long bad = 0;
        for (long y = 0; y < 8; y++)
            for (long x = 0; x < 320; x++) {
                const size_t k = size_t(x / 8);
                const uint8_t ch = k < line.size() ? uint8_t(line[k]) : ' ';
                const bool ink = tables[5376 + ch * 8 + y] & (0x80 >> (x % 8));
                if (ink == (at(s, x, 176 + y) == black) && bad++ < 5)
                    ADD_FAILURE() << "colour line pixel " << x << "," << y;
            }
        EXPECT_EQ(bad, 0);
    }

    // Zoom 1 with the tiled view off is the design's screen again.
    const harness::shot back = harness::readshot(set / "i.png");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.rgb, one.rgb);
}

// The same work at zoom 1, at zoom 8 and in the tiled view leaves the same archive:
// fill, painting, the trail, mouse strokes, the region and the offsets.
TEST_F(EditViewEndToEnd, EveryZoomGivesTheSameArchive) {
    const std::string work = "{shift-right}f{shift-down} {right}{right} t{down}{down}{left}t"
                             "{mouse 12 0 1}{mouse 0 8 1}{mouse -6 -2 1}{mouse 0 0 0}"
                             "{mouse -40 -30 0}1{right}{right}{right}{down}{down}2"
                             "{up}{up}{up}{up}{left}3{shift-right}4`{left}{up}{enter}"
                             "{shift-left}{right}j{esc}yy";
    std::vector<bytes> archives;
    for (const std::string prefix : {"", "zzz", "zzzzw#", "w"}) {
        SCOPED_TRACE(prefix);
        writetile();
        const harness::run r = harness::playkeys(set, " " + prefix + work);
        ASSERT_EQ(r.status, 0) << r;
        archives.push_back(harness::readbytes(set / "tiles000.art"));
    }
    for (size_t i = 1; i < archives.size(); i++) EXPECT_EQ(archives[i], archives[0]) << i;
    const harness::artfile a = harness::readart(archives[0]);
    EXPECT_NE(a.pixels[0], bytes()) << "the work changed the tile";
}

// The pointer as the cursor ({point X Y B}): a press paints its pixel, a drag the
// line between the pixels under the pointer, both ends, at zoom 1, 2 and 4;
// beside the tile nothing is painted.
TEST_F(EditViewEndToEnd, ThePointerPaintsThePixelsUnderIt) {
    harness::artfile a = harness::emptyart(0, 15);
    bytes px;
    for (long x = 0; x < W; x++)
        for (long y = 0; y < H; y++) px.push_back(uint8_t(1 + (x + y) % 200));
    harness::settile(a, 0, W, H, px);
    harness::writeart(set / "tiles000.art", a);
    // At zoom 1 tile pixel (x, y) is at picture (110 + x, 70 + y); at zoom 2 its
    // block starts at (60 + 2x, 28 + 2y).
    const harness::run r = harness::playkeys(set, " {point 115 75 1}{point 115 75 0}"
                                                  "{point 120 72 1}{point 140 85 1}{point 140 85 0}"
                                                  "{point 10 10 1}{point 20 12 1}{point 20 12 0}"
                                                  "z{point 61 29 1}{point 61 29 0}"
                                                  "{point 259 147 1}{point 259 147 0}"
                                                  "z{point 100 50 0}{point 101 50 0}"
                                                  "{point 101 50 1}{point 101 50 0}{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    const harness::artfile b = harness::readart(set / "tiles000.art");
    std::vector<std::pair<long, long>> painted;
    for (long x = 0; x < W; x++)
        for (long y = 0; y < H; y++)
            if (b.at(0, x, y) != a.at(0, x, y)) {
                EXPECT_EQ(b.at(0, x, y), 0) << x << "," << y;
                painted.push_back({x, y});
            }
    // At zoom 4 the view is panned to (20, 16) by the cursor at (99, 59), and the
    // pointer moving the cursor leaves it there: (101, 50) is tile pixel (45, 28).
    std::vector<std::pair<long, long>> want{{5, 5}, {0, 0}, {99, 59}, {45, 28}};
    // The line from (10, 2) to (30, 15): one pixel a column, within half a pixel of it.
    for (long x = 10; x <= 30; x++) {
        long found = -1;
        for (const auto &[px, py] : painted)
            if (px == x && py >= 2 && py <= 15) {
                EXPECT_EQ(found, -1) << "two pixels in column " << x;
                found = py;
            }
        const double ideal = 2 + 13.0 * (x - 10) / 20;
        EXPECT_LE(std::abs(found - ideal), 0.5) << "column " << x;
        want.push_back({x, found});
    }
    std::sort(painted.begin(), painted.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(painted, want);
}

// Where the pointer paints nothing: a press one pixel right of the tile's edge,
// and on the way of a drag that leaves the tile, beside it or below the view, and
// comes back elsewhere; the stroke starts afresh where it comes back.
TEST_F(EditViewEndToEnd, ThePointerPaintsNothingOffTheTile) {
    harness::artfile a = harness::emptyart(0, 15);
    harness::settile(a, 0, W, H, bytes(W * H, 7));
    // At zoom 1 tile pixel (x, y) is at picture (110 + x, 70 + y); at zoom 2 its
    // block starts at (60 + 2x, 28 + 2y).
    using pixels = std::vector<std::pair<long, long>>;
    const struct {
        const char *what, *keys;
        pixels painted;
    } cases[] = {
        {"right of the edge", "{point 210 75 1}{point 210 75 0}", {}},
        {"right of the edge at zoom 2", "z{point 260 40 1}{point 260 40 0}", {}},
        {"on the edge", "{point 209 75 1}{point 209 75 0}", {{99, 5}}},
        {"out beside the tile and back",
         "{point 115 75 1}{point 300 75 1}{point 115 100 1}{point 115 100 0}",
         {{5, 5}, {5, 30}}},
        {"out below the view and back",
         "{point 115 75 1}{point 150 190 1}{point 185 100 1}{point 185 100 0}",
         {{5, 5}, {75, 30}}},
        {"out below the view and back at zoom 2",
         "z{point 70 38 1}{point 150 190 1}{point 120 68 1}{point 120 68 0}",
         {{5, 5}, {30, 20}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        harness::writeart(set / "tiles000.art", a);
        const harness::run r = harness::playkeys(set, std::string(" ") + c.keys + "{esc}yy");
        ASSERT_EQ(r.status, 0) << r;
        const harness::artfile b = harness::readart(set / "tiles000.art");
        pixels painted;
        for (long x = 0; x < W; x++)
            for (long y = 0; y < H; y++)
                if (b.pixels.empty() || b.at(0, x, y) != 7) painted.push_back({x, y});
        EXPECT_EQ(painted, c.painted);
    }
}

// The cursor the pointer moves is in sight already: the view stays, so that a
// press paints the pixel under the pointer and not one the view brought there.
TEST_F(EditViewEndToEnd, ThePointerLeavesTheViewWhereItIs) {
    constexpr long WIDE = 400;
    harness::artfile a = harness::emptyart(0, 15);
    harness::settile(a, 0, WIDE, H, bytes(WIDE * H, 7));
    harness::writeart(set / "tiles000.art", a);
    // The cursor at (200, 30) pans the view 40 columns; picture column 11 is then
    // tile column 51.
    const harness::run r = harness::playkeys(
        set, " {point 10 20 0}{point 11 20 0}{point 11 20 1}{point 11 20 0}{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    const harness::artfile b = harness::readart(set / "tiles000.art");
    for (long x = 0; x < WIDE; x++)
        for (long y = 0; y < H; y++)
            ASSERT_EQ(b.at(0, x, y), x == 51 && y == 20 ? 0 : 7) << x << "," << y;
}

// In the offset editor the pointer carries the tile: the offsets follow its motion
// in tile pixels, at zoom 1 and at zoom 2.
TEST_F(EditViewEndToEnd, TheOffsetEditorFollowsThePointer) {
    for (const std::string zoom : {"", "z"}) {
        SCOPED_TRACE(zoom);
        writetile();
        const long k = zoom.empty() ? 1 : 2;
        const std::string to =
            "{point " + std::to_string(100 + 4 * k) + " " + std::to_string(100 - 3 * k) + " 0}";
        const harness::run r =
            harness::playkeys(set, " " + zoom + "`{point 100 100 0}" + to + "{enter}{esc}yy");
        ASSERT_EQ(r.status, 0) << r;
        const harness::artfile a = harness::readart(set / "tiles000.art");
        // The tile moved 4 right and 3 up: its centre offsets are -4 and 3.
        EXPECT_EQ(static_cast<int8_t>((a.anm[0] >> 8) & 255), -4);
        EXPECT_EQ(static_cast<int8_t>((a.anm[0] >> 16) & 255), 3);
    }
}

// The region from the first corner to the cursor flashes over the tile at zoom 4
// until 2 copies it or Escape drops it; a paste's area shows once.  Neither is
// drawn into the tile.
TEST_F(EditViewEndToEnd, TheRegionAndThePasteAreShownOverTheTile) {
    const std::string moves = "{right}{right}{right}{down}{down}";
    harness::run r = harness::playkeys(set, " zz" + moves + "{shot ref.png}{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    writetile();
    r = harness::playkeys(set, " zz1" + moves + "{shot r1.png}{esc}{shot e1.png}" +
                                   "{left}{left}{left}{up}{up}1" + moves +
                                   "{wait 300}{shot r2.png}2{shot r3.png}" +
                                   "{left}{left}{left}{left}{left}{up}3{shot p1.png}{wait 1000}" +
                                   "{shot p2.png}{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    harness::shot s[7];
    const char *names[7] = {"ref.png", "r1.png", "r2.png", "r3.png", "p1.png", "p2.png", "e1.png"};
    for (int i = 0; i < 7; i++) {
        s[i] = harness::readshot(set / names[i]);
        ASSERT_TRUE(s[i].ok()) << names[i];
    }
    // Zoom 4 pans the 100 x 60 tile: tile pixel (x, y) has its block at
    // (4 (x - px), 4 (y - py)) with the pan (px, py) from the cursor (cx, cy).
    using point = std::pair<long, long>;
    auto ring = [](long cx, long cy, long x1, long y1, long x2, long y2) {
        const long px = std::clamp(cx - 40, 0L, W - 80), py = std::clamp(cy - 22, 0L, H - 44);
        std::vector<point> pixels;
        const long l = 4 * (x1 - px) - 1, t = 4 * (y1 - py) - 1;
        const long rr = 4 * (x2 + 1 - px) - 1, b = 4 * (y2 + 1 - py) - 1;
        for (long y = t; y <= b; y++)
            for (long x = l; x <= rr; x++)
                if (x == l || x == rr || y == t || y == b) pixels.push_back({x, y});
        return pixels;
    };
    auto in = [](const std::vector<point> &set) {
        return [&set](point p) { return std::find(set.begin(), set.end(), p) != set.end(); };
    };
    // View pixels that differ between two shots, but for those of `except`.
    auto differ = [](const harness::shot &a, const harness::shot &b, auto except) {
        long n = 0;
        for (long y = 0; y < 176; y++)
            for (long x = 0; x < 320; x++)
                if (!(at(a, x, y) == at(b, x, y)) && !except(point{x, y})) n++;
        return n;
    };
    auto none = [](point) { return false; };
    const long cx = W / 2 + 3, cy = H / 2 + 2;

    // The region (50, 30) to (53, 32): white, then black, over the view of ref; the
    // cursor's outline at its corner stays on top.
    const auto region = ring(cx, cy, W / 2, H / 2, cx, cy);
    const auto cursor = ring(cx, cy, cx, cy, cx, cy);
    const rgb6 white = at(s[1], region[0].first, region[0].second);
    const rgb6 black = at(s[2], region[0].first, region[0].second);
    EXPECT_GT(white.r + white.g + white.b, 120);
    EXPECT_LT(black.r + black.g + black.b, 20);
    for (int i : {1, 2}) {
        SCOPED_TRACE(names[i]);
        for (const point &p : region)
            if (!in(cursor)(p)) {
                EXPECT_EQ(at(s[i], p.first, p.second), i == 1 ? white : black);
            }
        EXPECT_EQ(differ(s[i], s[0], in(region)), 0);
    }
    EXPECT_EQ(differ(s[3], s[0], none), 0) << "2 drops the outline";
    EXPECT_EQ(differ(s[6], s[0], none), 0) << "Escape drops the outline";
    for (long y = 184; y < 200; y++)
        for (long x = 0; x < 320; x++)
            ASSERT_EQ(at(s[6], x, y), at(s[1], x, y)) << "Escape asks nothing";

    // The 4 x 3 clipboard pasted at (48, 31): its area outlined, then not.
    const auto pasted = ring(cx - 5, cy - 1, cx - 5, cy - 1, cx - 2, cy + 1);
    const auto pastecursor = ring(cx - 5, cy - 1, cx - 5, cy - 1, cx - 5, cy - 1);
    for (const point &p : pasted)
        if (!in(pastecursor)(p)) {
            EXPECT_EQ(at(s[4], p.first, p.second), white);
        }
    EXPECT_EQ(differ(s[4], s[5], in(pasted)), 0);
    EXPECT_NE(differ(s[4], s[5], none), 0);
}
