// The pointer beyond painting, headless through {point} and {wheel}: the palette,
// the right button and the wheel's zoom on the edit screen, the view dragged; the
// tile browser's clicks, double clicks, wheel and Shift-click marks; the file
// picker's clicks and wheel; the capture box spanned by a drag.  The results are
// read from the saved archive and from shots.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using harness::bytes;

using harness::floordiv;
using harness::rgb6;
const auto at = harness::rgb6at;

// Never 0 or 255, so that no pixel is see-through.
uint8_t pattern(long x, long y) {
    return uint8_t(1 + (x * 7 + y * 13) % 250);
}

std::string click(long x, long y, int button = 1, const char *held = "") {
    const std::string p = std::to_string(x) + " " + std::to_string(y);
    return "{point " + p + " " + std::to_string(button) + held + "}{point " + p + " 0}";
}

// The edit screen: tile 0 is W x H (centred at zoom 1), tile 1 is larger than the
// window, both in the pattern.
constexpr long W = 100, H = 60, BIGW = 600, BIGH = 400;

class PointerEndToEnd : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";
    bytes pal;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(harness::makestarter(set));
        harness::artfile a = harness::emptyart(0, 255);
        settile(a, 0, W, H);
        settile(a, 1, BIGW, BIGH);
        harness::writeart(set / "tiles000.art", a);
        pal = harness::readbytes(set / "palette.dat");
    }
    static void settile(harness::artfile &a, long t, long w, long h) {
        bytes px;
        for (long x = 0; x < w; x++)
            for (long y = 0; y < h; y++) px.push_back(pattern(x, y));
        harness::settile(a, t, w, h, px);
    }
    rgb6 colour(int v) const { return {pal[3 * v], pal[3 * v + 1], pal[3 * v + 2]}; }
    harness::artfile saved() const { return harness::readart(set / "tiles000.art"); }

    // Counts the pixels of the view (rows 0 to rows - 1) that do not show tile pixel
    // (floordiv(x - ox, k), floordiv(y - oy, k)), in the pattern, sampled, leaving
    // out grid lines and the cursor's block at (cx, cy) with its outline.
    long misplaced(const harness::shot &s, long k, long ox, long oy, long w, long h, long cx,
                   long cy, long rows) const {
        long bad = 0;
        for (long y = 0; y < rows; y += 3)
            for (long x = 0; x < 320; x += 5) {
                const long tx = floordiv(x - ox, k), ty = floordiv(y - oy, k);
                if (tx < 0 || tx >= w || ty < 0 || ty >= h) continue;
                if (k >= 4 && (x - ox - tx * k == k - 1 || y - oy - ty * k == k - 1)) continue;
                if (std::labs(tx - cx) <= 1 && std::labs(ty - cy) <= 1) continue;
                if (!(at(s, x, y) == colour(pattern(tx, ty)))) bad++;
            }
        return bad;
    }
};

} // namespace

// Each click on the palette strip chooses the colour under it, as Shift and the
// arrows would; Space then paints it.  The tile is not painted by the click.
TEST_F(PointerEndToEnd, AClickOnThePaletteChoosesTheColourUnderIt) {
    struct stripcase {
        long x, y;
        int colour;
    } cases[] = {{224, 184, 0},   {226, 185, 0},   {227, 184, 1},  {230, 190, 98},
                 {319, 199, 255}, {318, 198, 255}, {224, 199, 224}};
    std::string keys = " ";
    for (const stripcase &k : cases) keys += click(k.x, k.y) + " {right}";
    const harness::run r = harness::playkeys(set, keys + "{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    const harness::artfile a = saved();
    for (size_t i = 0; i < std::size(cases); i++)
        EXPECT_EQ(a.at(0, W / 2 + long(i), H / 2), cases[i].colour) << i;
    for (long x = 0; x < W; x++)
        for (long y = 0; y < H; y++) {
            if (y == H / 2 && x >= W / 2 && x < W / 2 + long(std::size(cases))) continue;
            ASSERT_EQ(a.at(0, x, y), pattern(x, y)) << x << "," << y;
        }
}

// The right button takes the colour of the pixel under it (and puts the cursor
// there) without painting; the left button paints, the middle one does not.
TEST_F(PointerEndToEnd, TheRightButtonTakesTheColourUnderThePointer) {
    // Tile pixel (x, y) lies at screen (110 + x, 70 + y) at zoom 1.
    const harness::run r =
        harness::playkeys(set, " " + click(120, 80, 2) + "{left} " + click(150, 90, 4) + "{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    const harness::artfile a = saved();
    for (long x = 0; x < W; x++)
        for (long y = 0; y < H; y++)
            ASSERT_EQ(a.at(0, x, y), x == 9 && y == 10 ? pattern(10, 10) : pattern(x, y))
                << x << "," << y;
}

// The wheel zooms through 1, 2, 4 and 8 with the tile pixel under the pointer kept
// under it, within the bounds the view keeps; back at zoom 1 the screen is the
// design's again.
TEST_F(PointerEndToEnd, TheWheelZoomsAroundThePointer) {
    const harness::run r = harness::playkeys(
        set, " {shot a.png}{point 160 100 0}{wheel 1}{shot z2.png}{wheel 1}{shot z4.png}"
             "{wheel 1}{shot z8.png}{wheel 5}{shot z8b.png}{wheel -3}{shot z1.png}{wheel -2}"
             "{shot z1b.png}{point 130 85 0}{wheel 1}{shot off2.png}{wheel 1}{shot off4.png}");
    ASSERT_EQ(r.status, 3) << r;
    const harness::shot one = harness::readshot(set / "a.png");
    ASSERT_TRUE(one.ok());
    // Screen (160, 100) shows tile pixel (50, 30): tile pixel (0, 0) at
    // (160 - 50k, 100 - 30k) at every zoom, all within the view's bounds.
    struct zoomcase {
        const char *file;
        long k, ox, oy, cx, cy;
    } cases[] = {{"z2.png", 2, 60, 40, 50, 30},
                 {"z4.png", 4, -40, -20, 50, 30},
                 {"z8.png", 8, -240, -140, 50, 30},
                 {"z8b.png", 8, -240, -140, 50, 30},
                 {"off2.png", 2, 90, 55, 20, 15},
                 // At zoom 4 the tile is larger than the view both ways: it covers it.
                 {"off4.png", 4, 0, 0, 20, 15}};
    for (const zoomcase &z : cases) {
        SCOPED_TRACE(z.file);
        const harness::shot s = harness::readshot(set / z.file);
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(misplaced(s, z.k, z.ox, z.oy, W, H, z.cx, z.cy, 176), 0);
    }
    for (const char *file : {"z1.png", "z1b.png"}) {
        const harness::shot s = harness::readshot(set / file);
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s.rgb, one.rgb) << file;
    }
}

// The middle button, or the left with the space bar held, drags the view of a
// tile larger than the window, at zoom 1 and magnified; the cursor follows the
// pointer, an arrow within the view keeps it there, nothing is painted.
TEST_F(PointerEndToEnd, AMiddleDragOrSpaceWithTheLeftMovesTheView) {
    // The pointer comes to (100, 100), which takes the cursor there, before the press.
    const std::string middle =
        "{point 90 90 0}{point 100 100 0}{point 100 100 4}{point 60 70 4}{point 60 70 0}";
    const std::string space = "{point 90 90 0}{point 100 100 0}{point 100 100 1 space}"
                              "{point 60 70 1 space}{point 60 70 0}";
    for (const std::string &drag : {middle, space}) {
        SCOPED_TRACE(drag);
        fs::remove(set / "one.png"), fs::remove(set / "two.png"), fs::remove(set / "mag.png");
        // At zoom 1 the cursor at the centre (300, 200) puts tile pixel (140, 108) at the top left;
        // the drag of (-40, -30) moves that to (180, 138).  At zoom 2 around screen
        // (160, 100) = tile (340, 238), tile pixel (0, 0) lies at (-520, -376), and
        // the same drag moves it to (-560, -406).
        const harness::run r = harness::playkeys(
            set, " {pgdn}\\" + drag + "{shot one.png}{right}{shot two.png}{point 160 100 0}" +
                     "{wheel 1}" + drag + "{shot mag.png}{esc}y");
        ASSERT_EQ(r.status, 0) << r;
        const harness::shot one = harness::readshot(set / "one.png");
        const harness::shot two = harness::readshot(set / "two.png");
        const harness::shot mag = harness::readshot(set / "mag.png");
        ASSERT_TRUE(one.ok() && two.ok() && mag.ok());
        EXPECT_EQ(misplaced(one, 1, -180, -138, BIGW, BIGH, 240, 208, 184), 0);
        EXPECT_EQ(misplaced(two, 1, -180, -138, BIGW, BIGH, 241, 208, 184), 0);
        EXPECT_EQ(misplaced(mag, 2, -560, -406, BIGW, BIGH, 310, 238, 176), 0);
        const harness::artfile a = saved();
        for (long x = 0; x < BIGW; x++)
            for (long y = 0; y < BIGH; y++)
                ASSERT_EQ(a.at(1, x, y), pattern(x, y)) << x << "," << y;
    }
}

namespace {

// The tile browser over 40 tiles of 16 x 16, tile t all colour t + 1.  At the
// browser's first zoom its cells are 32 pixels square on the 320 x 200 picture,
// ten to a row.
class BrowserPointerEndToEnd : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(harness::makestarter(set));
        harness::artfile a = harness::emptyart(0, 255);
        for (long t = 0; t < 40; t++) harness::settile(a, t, 16, 16, bytes(256, uint8_t(t + 1)));
        harness::writeart(set / "tiles000.art", a);
    }
    // The pointer's place over tile t's cell with the browser's top row at topleft.
    static long cellx(long t, long topleft = 0) { return ((t - topleft) % 10) * 32 + 16; }
    static long celly(long t, long topleft = 0) { return ((t - topleft) / 10) * 32 + 16; }
    static std::string clicktile(long t, long topleft = 0, int button = 1, const char *held = "") {
        return click(cellx(t, topleft), celly(t, topleft), button, held);
    }
    // Each tile's colour as saved, or -1 for an empty one.
    std::vector<int> colours() const {
        const harness::artfile a = harness::readart(set / "tiles000.art");
        std::vector<int> out;
        for (long t = 0; t < 40; t++) out.push_back(a.sizx[t] > 0 ? a.at(t, 0, 0) : -1);
        return out;
    }
};

} // namespace

// The tile edited after the browser is the one emptied by Delete: a click and
// Enter, a double click, the wheel's rows, and two clicks too far apart in time.
TEST_F(BrowserPointerEndToEnd, ClicksAndTheWheelChooseTheTile) {
    struct choosecase {
        std::string keys;
        long tile;
    } cases[] = {
        {clicktile(13) + "{enter}", 13},
        {click(cellx(24), celly(24)) + click(cellx(24) + 1, celly(24) + 1), 24},
        {"{wheel -2}" + clicktile(20, 20) + "{enter}", 20},
        {"{wheel -2}{wheel 1}" + clicktile(15, 10) + clicktile(15, 10), 15},
        {"{wheel 3}" + clicktile(1) + "{enter}", 1},
        // A second click half a second later is no double click; Escape keeps tile 0.
        {clicktile(7) + "{wait 600}" + clicktile(7) + "{esc}", 0},
        // The double click is within the cell it began in.
        {click(cellx(5), celly(5)) + click(cellx(5) + 8, celly(5)) + "{esc}", 0},
    };
    for (const choosecase &k : cases) {
        SCOPED_TRACE(k.keys);
        fs::remove_all(set);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        const harness::run r = harness::playkeys(set, " v" + k.keys + "{del}{esc}yy");
        ASSERT_EQ(r.status, 0) << r;
        const std::vector<int> c = colours();
        for (long t = 0; t < 40; t++) EXPECT_EQ(c[t], t == k.tile ? -1 : t + 1) << t;
    }
}

// Shift and a click marks the swap as Space does, Shift and the right button the
// range's corners as 1 and 2 do; these marks are framed on their cells until the
// move is made or Escape leaves the browser, and the thumbnails stay as they were.
TEST_F(BrowserPointerEndToEnd, ShiftClicksMarkTheSwapAndTheRange) {
    const harness::run r = harness::playkeys(
        set, " v{right}{right} {right}1{shot keys.png}{esc}v{shot none.png}" +
                 clicktile(2, 0, 1, " shift") + clicktile(31, 0, 2, " shift") +
                 clicktile(33, 0, 2, " shift") + "{shot marked.png}{esc}v{shot dropped.png}" +
                 clicktile(2, 0, 1, " shift") + clicktile(3, 0, 1, " shift") +
                 "{shot swapped.png}" + clicktile(31, 0, 2, " shift") +
                 clicktile(32, 0, 2, " shift") + clicktile(35) + "3{esc}{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    std::vector<int> want;
    for (long t = 0; t < 40; t++) want.push_back(int(t + 1));
    std::swap(want[2], want[3]);
    std::swap(want[31], want[35]);
    std::swap(want[32], want[36]);
    EXPECT_EQ(colours(), want);

    const harness::shot none = harness::readshot(set / "none.png");
    const harness::shot marked = harness::readshot(set / "marked.png");
    const harness::shot dropped = harness::readshot(set / "dropped.png");
    const harness::shot swapped = harness::readshot(set / "swapped.png");
    ASSERT_TRUE(none.ok() && marked.ok() && dropped.ok() && swapped.ok());
    ASSERT_EQ(dropped.h, 400);
    // The shots are 320 x 400: a cell is 32 x 64 there.  Its frame runs one pixel
    // inside the cell's edge (where the blinking highlight runs); the thumbnail's
    // middle is left alone.
    auto framed = [](const harness::shot &s, long t) {
        const long x = (t % 10) * 32, y = (t / 10) * 64;
        const uint8_t *black = s.at(x + 20, y + 40);
        auto lit = [&](long px, long py) { return !std::equal(black, black + 3, s.at(px, py)); };
        return lit(x + 1, y + 40) && lit(x + 30, y + 40) && lit(x + 20, y + 1) &&
               lit(x + 20, y + 62);
    };
    for (long t : {2L, 31L, 33L}) {
        EXPECT_TRUE(framed(marked, t)) << t;
        EXPECT_FALSE(framed(none, t)) << t;
        EXPECT_FALSE(framed(dropped, t)) << t;
        EXPECT_FALSE(framed(swapped, t)) << t;
        // Inside the frame the thumbnail shows as before.
        EXPECT_TRUE(std::equal(none.at((t % 10) * 32 + 8, (t / 10) * 64 + 16),
                               none.at((t % 10) * 32 + 8, (t / 10) * 64 + 16) + 3,
                               marked.at((t % 10) * 32 + 8, (t / 10) * 64 + 16)))
            << t;
    }
    EXPECT_FALSE(framed(marked, 32));
    // The swap the pointer made is one step of the set's history.
    const harness::run undone =
        harness::playkeys(set, " v" + clicktile(5, 0, 1, " shift") + clicktile(6, 0, 1, " shift") +
                                   "{ctrl-z}{esc}{esc}y");
    ASSERT_EQ(undone.status, 0) << undone;
    EXPECT_EQ(colours(), want);
    // The marks of Space and 1 show as they always did: not at all.
    const harness::shot keys = harness::readshot(set / "keys.png");
    ASSERT_TRUE(keys.ok());
    EXPECT_FALSE(framed(keys, 2));
    EXPECT_FALSE(framed(keys, 3));
}

namespace {

// Pictures of their own sizes, written by ImageMagick, for the file picker and the
// capture box; which one was loaded shows in the size of the tile captured whole.
// The picker lists "..", a.png, b.png, big.png, c.png and sub, eight pixels a row.
class PickerPointerEndToEnd : public PointerEndToEnd {
  protected:
    void SetUp() override {
        PointerEndToEnd::SetUp();
        fs::create_directory(set / "sub");
        struct picturefile {
            const char *name;
            const char *size;
        } files[] = {{"a.png", "10x10"},
                     {"b.png", "20x12"},
                     {"c.png", "30x14"},
                     {"big.png", "200x150"},
                     {"sub/d.png", "40x16"}};
        for (const picturefile &f : files) {
            const harness::run r =
                harness::runcommand(set, {"convert", "-size", f.size, "xc:#3060a0",
                                          "PNG24:" + (set / f.name).string()});
            ASSERT_EQ(r.status, 0) << r;
        }
    }
    static std::string row(long i, bool twice) {
        const std::string one = click(20, 8 * i + 4);
        return twice ? one + one : one;
    }
    // The working tile's size after the keys, saved.
    void captures(const std::string &keys, long w, long h) {
        const harness::run r = harness::playkeys(set, " " + keys + "{esc}yy");
        ASSERT_EQ(r.status, 0) << r;
        const harness::artfile a = saved();
        EXPECT_EQ(a.sizx[0], w);
        EXPECT_EQ(a.sizy[0], h);
    }
};

} // namespace

// A click highlights, a double click opens (a folder too), the wheel moves the
// highlight; the capture box, larger than these pictures, takes them whole.
TEST_F(PickerPointerEndToEnd, ClicksAndTheWheelChooseThePicture) {
    struct pickcase {
        std::string keys;
        long w, h;
    } cases[] = {
        {row(2, false) + "{enter}", 20, 12},
        {row(4, true), 30, 14},
        {row(5, true) + row(1, true), 40, 16},
        {"{wheel -3}{wheel 1}{enter}", 20, 12},
        {row(1, false) + "{wait 600}" + row(1, false) + "{enter}", 10, 10},
    };
    for (const pickcase &k : cases) {
        SCOPED_TRACE(k.keys);
        fs::remove_all(set);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        captures("u" + k.keys + "{enter}", k.w, k.h);
    }
}

// A press and a drag span the box from the pixel pressed to the one under the
// pointer, both included, either way round; Enter or a double click inside the box
// confirms it, a click without a drag leaves it.  An empty tile starts with a box
// of 32 x 32.
TEST_F(PickerPointerEndToEnd, ADragSpansTheCaptureBox) {
    const std::string open = "u" + row(3, true);
    const std::string drag = "{point 10 20 1}{point 40 50 1}{point 70 60 1}{point 70 60 0}";
    const std::string back = "{point 70 60 1}{point 10 20 1}{point 10 20 0}";
    struct boxcase {
        std::string keys;
        long w, h;
    } cases[] = {
        {open + drag + "{enter}", 61, 41},
        {open + back + "{enter}", 61, 41},
        {open + drag + "{wait 600}" + click(30, 30) + click(30, 30), 61, 41},
        {open + drag + "{wait 600}" + click(150, 120) + click(150, 120) + "{enter}", 61, 41},
        {open + click(150, 120) + "{enter}", 100, 60},
        {"{del}" + open + "{enter}", 32, 32},
        // A capture confirmed by the pointer is one step, as any capture.
        {open + drag + "{wait 600}" + click(30, 30) + click(30, 30) + "{ctrl-z}", 100, 60},
    };
    for (const boxcase &k : cases) {
        SCOPED_TRACE(k.keys);
        fs::remove_all(set);
        ASSERT_NO_FATAL_FAILURE(SetUp());
        captures(k.keys, k.w, k.h);
    }
}
