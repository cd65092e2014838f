// The same-colour fill, the filled rectangle and the ellipse through the real
// program, headless: their messages and undo steps read off the status line in
// screen shots, the saved tile against a model.  The file picker's preview of
// pictures written by Pillow: the shot's pixels against the picture scaled by a
// model, the status line, the reasons for files that cannot be read, and the
// picker's own screen back on a directory.
#include "core/core.h"
#include "edit/edit.h"
#include "colour_testutil.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using harness::artfile;

std::string repeat(const std::string &key, long n) {
    std::string s;
    for (long i = 0; i < n; i++) s += key;
    return s;
}

class ToolsE2e : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";
    harness::run last{};

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(harness::makestarter(set)); }

    int run(const std::string &script) {
        std::ofstream(dir / "keys.txt", std::ios::binary) << " " << script;
        last = harness::runtilsmede(
            set, {"--headless", "--mute", "--keys-file", (dir / "keys.txt").string()});
        return last.status;
    }
    std::string status(const char *shot) {
        return harness::statusline(harness::readshot(dir / shot), set / "tables.dat");
    }
    std::string shot(const char *name) { return "{shot " + (dir / name).string() + "}"; }
};

// Tile 0 as 16 x 12 pixels: colour 1 with a wall of colour 2 at column 5 that
// has a gap at row 8, and an island of colour 1 inside a ring of colour 3.
uint8_t pattern(long x, long y) {
    if (x == 5 && y != 8) return 2;
    if (x >= 10 && x <= 14 && y >= 1 && y <= 5)
        return x == 12 && y == 3 ? 1 : x == 10 || x == 14 || y == 1 || y == 5 ? 3 : 4;
    return 1;
}

TEST_F(ToolsE2e, FillRectangleAndEllipseAreStepsOfTheirOwn) {
    constexpr long W = 16, H = 12;
    artfile a = harness::readart(set / "tiles000.art");
    std::vector<std::vector<uint8_t>> rows(H, std::vector<uint8_t>(W));
    for (long y = 0; y < H; y++)
        for (long x = 0; x < W; x++) rows[y][x] = pattern(x, y);
    harness::settile(a, 0, rows);
    harness::writeart(set / "tiles000.art", a);

    // The cursor starts at the centre (8, 6); Shift+Down makes the colour 32.
    const std::string keys =
        "{shift-down}h" + shot("fill.png") + "{ctrl-z}" + shot("unfill.png") + "{ctrl-y}" +
        repeat("{left}", 6) + repeat("{up}", 4) + "1" + repeat("{right}", 2) + repeat("{down}", 3) +
        "{shift-right}K" + shot("box.png") + "{ctrl-z}" + shot("unbox.png") + "{ctrl-y}" +
        repeat("{right}", 11) + repeat("{down}", 4) + "{shift-right}e" + shot("ellipse.png") +
        "{ctrl-z}" + shot("unellipse.png") + "{ctrl-y}" + shot("redo.png") + "{esc}yy";
    ASSERT_EQ(run(keys), 0) << last;
    EXPECT_EQ(status("fill.png"), "Same-colour fill");
    EXPECT_EQ(status("unfill.png"), "Undo: Same-colour fill");
    EXPECT_EQ(status("box.png"), "Filled box 3x4");
    EXPECT_EQ(status("unbox.png"), "Undo: Filled rectangle");
    EXPECT_EQ(status("ellipse.png"), "Ellipse 14x8");
    EXPECT_EQ(status("unellipse.png"), "Undo: Ellipse");
    EXPECT_EQ(status("redo.png"), "Redo: Ellipse");

    // The model: a flood of colour 1 from (8, 6) through the gap, the island
    // left; the box (2, 2)-(4, 5) in 33; the ellipse (2, 2)-(15, 9) in 34.
    std::vector<std::vector<uint8_t>> want = rows;
    std::deque<std::pair<long, long>> todo{{8, 6}};
    want[6][8] = 32;
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop_front();
        const std::pair<long, long> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (auto [nx, ny] : next)
            if (nx >= 0 && ny >= 0 && nx < W && ny < H && want[ny][nx] == 1)
                want[ny][nx] = 32, todo.push_back({nx, ny});
    }
    EXPECT_EQ(want[3][12], 1) << "the island is not reached";
    EXPECT_EQ(want[0][0], 32) << "the gap in the wall is";
    for (long y = 2; y <= 5; y++)
        for (long x = 2; x <= 4; x++) want[y][x] = 33;
    buf.fill(0);
    xdim = W;
    ydim = H;
    drawellipse(2, 2, 15, 9, 1);
    for (long y = 0; y < H; y++)
        for (long x = 0; x < W; x++)
            if (buf[x + y * BUFPITCH] == 1) want[y][x] = 34;

    const artfile saved = harness::readart(set / "tiles000.art");
    ASSERT_EQ(saved.sizx[0], W);
    ASSERT_EQ(saved.sizy[0], H);
    for (long y = 0; y < H; y++)
        for (long x = 0; x < W; x++) EXPECT_EQ(saved.at(0, x, y), want[y][x]) << x << "," << y;
}

using colourtest::engine;
using colourtest::perm;
int stripes(int x, int y) {
    return (x / 5 + 3 * (y / 4)) % 250;
}

const char *const WRITER = R"(
import sys
from PIL import Image
kind, path, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def perm(p): return (p * 7 + 3) % 255
def engine(i): return [(i & 63) << 2, ((i >> 6) * 16 + 5) << 2, (40 - (i & 31)) << 2]
def stripes(x, y): return (x // 5 + 3 * (y // 4)) % 250
data = [stripes(x, y) for y in range(h) for x in range(w)]
if kind in ('RGB', 'deep'):
    im = Image.new('RGB', (w, h))
    im.putdata([tuple(engine(perm(v))) for v in data])
    im.save(path, 'PNG' if kind == 'RGB' else 'BMP')
else:
    pal = []
    for p in range(256): pal += engine(perm(p))
    im = Image.new('P', (w, h))
    im.putpalette(pal)
    im.putdata(data)
    im.save(path, kind)
)";

class PreviewE2e : public ToolsE2e {
  protected:
    void SetUp() override {
        ToolsE2e::SetUp();
        harness::bytes pal = harness::readbytes(set / "palette.dat");
        ASSERT_GE(pal.size(), 768u);
        for (int i = 0; i < 768; i++) pal[i] = uint8_t(engine(i / 3, i % 3));
        harness::writebytes(set / "palette.dat", pal);
        harness::writetext(dir / "writer.py", WRITER);
        fs::create_directories(set / "sub");
        ASSERT_NO_FATAL_FAILURE(picture("PNG", "a.png", 640, 480));
        ASSERT_NO_FATAL_FAILURE(picture("RGB", "b.png", 300, 200));
        ASSERT_NO_FATAL_FAILURE(picture("GIF", "c.gif", 1024, 768));
        ASSERT_NO_FATAL_FAILURE(picture("BMP", "d.bmp", 50, 30));
        ASSERT_NO_FATAL_FAILURE(picture("deep", "deep.bmp", 8, 8));
        fs::create_directories(set / "long");
        ASSERT_NO_FATAL_FAILURE(picture("PNG", "long/a_picture_with_a_long_name.png", 640, 480));
        harness::writetext(set / "e.pcx", "not a picture at all");
    }
    void picture(const char *kind, const char *name, int w, int h) {
        const harness::run r =
            harness::runcommand(dir, {"/usr/bin/python3", (dir / "writer.py").string(), kind,
                                      (set / name).string(), std::to_string(w), std::to_string(h)});
        ASSERT_EQ(r.status, 0) << name << ": " << r;
    }
    // The shot shows engine colour col at (x, y).
    static bool shows(const harness::shot &s, long x, long y, int col) {
        for (int k = 0; k < 3; k++)
            if (s.at(x, y)[k] >> 2 != engine(col, k)) return false;
        return true;
    }
    // The preview of a w x h picture of stripes in the box at (bx, by), bw x bh
    // (by default right of the list's fields: columns 192 to 319, rows 0 to 183):
    // black but for the picture scaled to fit 8 pixels inside it, at its top
    // centre, each pixel the picture pixel under its centre.
    static void expectpreview(const harness::shot &s, long w, long h, const char *what,
                              long bx = 192, long by = 0, long bw = 128, long bh = 184) {
        ASSERT_TRUE(s.ok()) << what;
        const long fitw = bw - 8, fith = bh - 8;
        long ow = w, oh = h;
        if (w > fitw || h > fith) {
            if (w * fith >= h * fitw)
                ow = fitw, oh = std::max(1L, h * fitw / w);
            else
                oh = fith, ow = std::max(1L, w * fith / h);
        }
        const long left = bx + 4 + (fitw - ow) / 2, top = by + 4;
        long wrong = 0;
        for (long y = by; y < by + bh; y++)
            for (long x = bx; x < bx + bw; x++) {
                const bool in = x >= left && x < left + ow && y >= top && y < top + oh;
                const int want = in ? perm(stripes(int((2 * (x - left) + 1) * w / (2 * ow)),
                                                   int((2 * (y - top) + 1) * h / (2 * oh))))
                                    : -1;
                const bool ok = want >= 0 ? shows(s, x, y, want)
                                          : s.at(x, y)[0] == s.at(0, 190)[0] &&
                                                s.at(x, y)[1] == s.at(0, 190)[1] &&
                                                s.at(x, y)[2] == s.at(0, 190)[2];
                wrong += !ok;
            }
        EXPECT_EQ(wrong, 0) << what << ": pixels of the preview box differ";
    }
};

// The listing: "..", a.png, b.png, c.gif, d.bmp, deep.bmp, e.pcx, long, sub.  A wait
// lets the picker find no key waiting, so that it decodes the highlighted file.
TEST_F(PreviewE2e, ThePickerShowsTheHighlightedPicture) {
    const std::string wait = "{wait 100}";
    const std::string keys = "u" + wait + shot("top.png") +       // ..
                             "{down}" + wait + shot("a.png") +    // PNG, indexed
                             "{down}" + wait + shot("b.png") +    // PNG, RGB
                             "{down}" + wait + shot("c.png") +    // GIF, 1024 x 768
                             "{down}" + wait + shot("d.png") +    // BMP, 1:1
                             "{down}" + wait + shot("deep.png") + // BMP, 24-bit
                             "{down}" + wait + shot("e.png") +    // not a picture
                             "{down}" + wait + shot("sub.png") +  // a directory
                             "{up}{up}{up}{up}{up}{up}{up}" + wait + shot("back.png") +
                             "{down}{down}{down}{down}" + wait + "{enter}e{esc}yy";
    ASSERT_EQ(run(keys), 0) << last;
    EXPECT_EQ(status("top.png"), "Select with arrows&enter.");
    EXPECT_EQ(status("a.png"), "PNG 640x480, indexed");
    EXPECT_EQ(status("b.png"), "PNG 300x200, RGB");
    EXPECT_EQ(status("c.png"), "GIF 1024x768, indexed");
    EXPECT_EQ(status("d.png"), "BMP 50x30, indexed");
    EXPECT_EQ(status("deep.png"), "BMP 8x8, 24-bit");
    EXPECT_EQ(status("e.png"), "Not a PCX file");
    EXPECT_EQ(status("sub.png"), "Select with arrows&enter.");
    const auto top = harness::readshot(dir / "top.png");
    expectpreview(harness::readshot(dir / "a.png"), 640, 480, "a.png");
    expectpreview(harness::readshot(dir / "b.png"), 300, 200, "b.png");
    expectpreview(harness::readshot(dir / "c.png"), 1024, 768, "c.gif");
    expectpreview(harness::readshot(dir / "d.png"), 50, 30, "d.bmp");
    expectpreview(harness::readshot(dir / "deep.png"), 8, 8, "deep.bmp");
    expectpreview(harness::readshot(dir / "e.png"), 0, 0, "e.pcx");
    // On a directory, and back on "..", the picker's own screen, pixel for pixel.
    const auto sub = harness::readshot(dir / "sub.png"), back = harness::readshot(dir / "back.png");
    for (long y = 0; y < 200; y++)
        for (long x = 192; x < 320; x++) {
            ASSERT_TRUE(std::equal(sub.at(x, y), sub.at(x, y) + 3, top.at(x, y))) << x << "," << y;
            ASSERT_TRUE(std::equal(back.at(x, y), back.at(x, y) + 3, top.at(x, y)))
                << x << "," << y;
        }
    EXPECT_EQ(back.rgb, top.rgb);
    // The preview leaves the picture to capture as it was: d.bmp's centre 8 x 8,
    // taken by its nearest colours (e) with no brightness shift.
    const artfile saved = harness::readart(set / "tiles000.art");
    ASSERT_EQ(saved.sizx[0], 8);
    ASSERT_EQ(saved.sizy[0], 8);
    for (long y = 0; y < 8; y++)
        for (long x = 0; x < 8; x++)
            EXPECT_EQ(saved.at(0, x, y), perm(stripes(21 + x, 11 + y))) << x << "," << y;
}

// A name too long to leave room beside the list: the preview goes below a short
// list, the whole width of the screen.
TEST_F(PreviewE2e, BelowAShortListOfLongNames) {
    const std::string keys = "u" + repeat("{down}", 7) + "{enter}{wait 100}" + shot("top.png") +
                             "{down}{wait 100}" + shot("long.png") + "{up}{wait 100}" +
                             shot("back.png") + "{esc}{esc}y";
    ASSERT_EQ(run(keys), 0) << last;
    EXPECT_EQ(status("long.png"), "PNG 640x480, indexed");
    // ".." and the picture on rows 0 to 15; the rest of the 23 rows below them.
    expectpreview(harness::readshot(dir / "long.png"), 640, 480, "long", 0, 16, 320, 168);
    const auto top = harness::readshot(dir / "top.png"), back = harness::readshot(dir / "back.png");
    EXPECT_EQ(back.rgb, top.rgb);
}

} // namespace
