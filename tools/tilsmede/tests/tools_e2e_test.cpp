// The same-colour fill, the filled rectangle and the ellipse through the real
// program, headless: their messages and undo steps read off the status line in
// screen shots, the saved tile against a model.
#include "core/core.h"
#include "edit/edit.h"
#include "harness.h"

#include <gtest/gtest.h>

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

} // namespace
