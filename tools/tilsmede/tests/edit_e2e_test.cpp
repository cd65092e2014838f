// The edit-mode commands through the real program, headless: key and mouse
// scripts paint, resize, copy and transform regions, fill, shade and trim, then
// quit; the saved archive files are read back byte for byte.
#include "edit_testutil.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using harness::artbytes;
using harness::artfile;
using harness::emptyart;
using harness::readbytes;
using harness::settile;
using harness::writeart;

std::string repeat(const std::string &key, long n) {
    std::string s;
    for (long i = 0; i < n; i++) s += key;
    return s;
}

// Moves the cursor from (fx, fy) to (tx, ty) with arrow keys.
std::string moveto(long fx, long fy, long tx, long ty) {
    return repeat(tx > fx ? "{right}" : "{left}", std::labs(tx - fx)) +
           repeat(ty > fy ? "{down}" : "{up}", std::labs(ty - fy));
}

class EditE2e : public harness::tempdirtest {
  protected:
    const fs::path root = dir / "run", set = dir / "set";
    harness::run last{}; // the last run of the editor

    void SetUp() override { fs::create_directories(root); }

    // The starter set, or an empty directory for a fixture of our own.
    void starter() { harness::makestarter(set); }

    // Runs the editor headless in the set's directory with the script (after the
    // key for the start-up notice); the exit status.
    int run(const std::string &script) {
        std::ofstream(root / "keys.txt", std::ios::binary) << " " << script;
        last = harness::runtilsmede(
            set, {"--headless", "--mute", "--keys-file", (root / "keys.txt").string()});
        return last.status;
    }

    // Archive file `file` as saved, read whole.
    artfile art(int file = 0) {
        char name[20];
        std::snprintf(name, sizeof name, "tiles%03d.art", file);
        const fs::path p = set / name;
        artfile a = harness::readart(p);
        EXPECT_TRUE(a.whole) << p << ": cut short, or bytes after the last tile";
        return a;
    }
};

// Quit, saving the working tile.
const std::string QUIT = "{esc}yy";

TEST_F(EditE2e, KeysPaintInTheChosenColour) {
    starter();
    artfile want = art();
    ASSERT_GE(want.sizx[0], 4);
    const long cx = want.sizx[0] >> 1, cy = want.sizy[0] >> 1;
    // Shift+Down, Shift+Right twice: colour 34; Space paints, Left, Space, Backspace
    // (colour 255), Up, Space
    ASSERT_EQ(run("{shift-down}{shift-right}{shift-right} {left} {bs}{up} " + QUIT), 0) << last;
    want.at(0, cx, cy) = 34;
    want.at(0, cx - 1, cy) = 34;
    want.at(0, cx - 1, cy - 1) = 255;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(want));
}

TEST_F(EditE2e, TrailPaintsAfterEveryMove) {
    starter();
    artfile want = art();
    const long cx = want.sizx[0] >> 1, cy = want.sizy[0] >> 1;
    ASSERT_EQ(run("{shift-down}t{right}{down}T{right}" + QUIT), 0) << last;
    want.at(0, cx, cy) = 32;
    want.at(0, cx + 1, cy) = 32;
    want.at(0, cx + 1, cy + 1) = 32;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(want));
}

TEST_F(EditE2e, MouseStrokesPaintEverySamplePointButTheLast) {
    starter();
    artfile want = art();
    ASSERT_GE(want.sizx[2], 24);
    ASSERT_GE(want.sizy[2], 24);
    // to tile 2 with the cursor where tile 0 left it, then colour 32
    const long cx = want.sizx[0] >> 1, cy = want.sizy[0] >> 1;
    const std::string script = "g{bs}2{enter}{shift-down}"
                               "{mouse 0 0 1}"   // held without motion: nothing
                               "{mouse 12 4 1}"  // 6 right, 2 down
                               "{mouse 1 -6 1}"  // 0 right (1 >> 1), 3 up
                               "{mouse -3 0 0}"  // 2 left (-3 >> 1), released
                               "{mouse 8 8 0}" + // moves without painting
                               QUIT;
    ASSERT_EQ(run(script), 0) << last;
    const std::pair<long, long> painted[] = {
        {0, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 1}, {3, 1}, {4, 1}, {5, 1}, // first segment
        {6, 2}, {6, 1}, {6, 0},                                         // second
    };
    for (auto [x, y] : painted) want.at(2, cx + x, cy + y) = 32;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(want));
}

TEST_F(EditE2e, LinesAndARectangleFromTheirStartPoints) {
    starter();
    artfile want = art();
    ASSERT_EQ(want.sizx[2], 32);
    ASSERT_EQ(want.sizy[2], 32);
    const long cx = want.sizx[0] >> 1, cy = want.sizy[0] >> 1;
    std::string s = "g{bs}2{enter}{shift-down}";                    // tile 2, colour 32
    s += moveto(cx, cy, 3, 4) + " " + moveto(3, 4, 20, 11) + "l";   // from the painted pixel
    s += moveto(20, 11, 28, 2) + "1" + moveto(28, 2, 10, 30) + "l"; // from the later corner
    s += "{bs}" + moveto(10, 30, 1, 20) + "k";                      // in 255, from the corner
    ASSERT_EQ(run(s + QUIT), 0) << last;
    for (auto [x, y] : edittest::modelline(3, 4, 20, 11)) want.at(2, x, y) = 32;
    for (auto [x, y] : edittest::modelline(28, 2, 10, 30)) want.at(2, x, y) = 32;
    for (long x = 1; x <= 28; x++) want.at(2, x, 2) = want.at(2, x, 20) = 255;
    for (long y = 2; y <= 20; y++) want.at(2, 1, y) = want.at(2, 28, y) = 255;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(want));
}

TEST_F(EditE2e, SizeEntryResizesAndMovesTheLaterTiles) {
    starter();
    const artfile before = art();
    artfile want = before;
    // width 8 -> Backspace -> 12; height -> Backspace -> 5
    ASSERT_EQ(run("s{bs}12{enter}{bs}5{enter}" + QUIT), 0) << last;
    std::vector<std::vector<uint8_t>> rows(5, std::vector<uint8_t>(12, 255));
    for (long y = 0; y < 5; y++)
        for (long x = 0; x < before.sizx[0] && x < 12; x++)
            rows[y][x] = before.pixels[0][x * before.sizy[0] + y];
    settile(want, 0, rows, before.anm[0]);
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(want));
}

TEST_F(EditE2e, SizeEntryEscapeKeepsTheTile) {
    starter();
    const std::vector<uint8_t> before = readbytes(set / "tiles000.art");
    ASSERT_EQ(run("s{bs}12{enter}3{esc}{esc}y"), 0) << last;
    EXPECT_EQ(readbytes(set / "tiles000.art"), before);
}

// The clipboard commands as their rules read, on the tile's pixels.
struct board {
    long w = 0, h = 0;
    std::vector<std::vector<uint8_t>> px; // px[y][x]
};

TEST_F(EditE2e, RegionCopyMirrorHalveDoubleAndPaste) {
    starter();
    artfile want = art();
    const long t = 2, w = want.sizx[t], h = want.sizy[t];
    ASSERT_EQ(w, 32);
    ASSERT_EQ(h, 32);
    const long cx = want.sizx[0] >> 1, cy = want.sizy[0] >> 1;
    auto tile = [&](long x, long y) -> uint8_t & { return want.at(t, x, y); };

    board clip;
    auto copy = [&](long x1, long y1, long x2, long y2) {
        clip.w = x2 - x1 + 1;
        clip.h = y2 - y1 + 1;
        clip.px.assign(clip.h, std::vector<uint8_t>(clip.w));
        for (long y = 0; y < clip.h; y++)
            for (long x = 0; x < clip.w; x++) clip.px[y][x] = tile(x1 + x, y1 + y);
    };
    auto paste = [&](long px, long py) {
        for (long y = 0; y < clip.h; y++)
            for (long x = 0; x < clip.w; x++)
                if (px + x < w && py + y < h && clip.px[y][x] != 255)
                    tile(px + x, py + y) = clip.px[y][x];
    };
    auto reshape = [&](long nw, long nh, auto from) {
        board next{nw, nh, std::vector<std::vector<uint8_t>>(nh, std::vector<uint8_t>(nw))};
        for (long y = 0; y < nh; y++)
            for (long x = 0; x < nw; x++) next.px[y][x] = from(x, y);
        clip = next;
    };

    std::string s = "g{bs}2{enter}";
    s += moveto(cx, cy, 1, 2) + "1" + moveto(1, 2, 6, 4) + "2"; // 6 x 3 from (1, 2)
    copy(1, 2, 6, 4);
    s += "4"; // mirror left to right
    reshape(clip.w, clip.h, [old = clip](long x, long y) { return old.px[y][old.w - 1 - x]; });
    s += moveto(6, 4, 20, 20) + "3";
    paste(20, 20);
    s += "5"; // mirror top to bottom
    reshape(clip.w, clip.h, [old = clip](long x, long y) { return old.px[old.h - 1 - y][x]; });
    s += "/"; // 3 x 2
    reshape(3, 2, [old = clip](long x, long y) { return old.px[2 * y][2 * x]; });
    s += moveto(20, 20, 10, 25) + "3";
    paste(10, 25);
    s += "*"; // 6 x 4
    reshape(6, 4, [old = clip](long x, long y) { return old.px[y / 2][x / 2]; });
    s += moveto(10, 25, 28, 29) + "3"; // partly outside the tile
    paste(28, 29);
    s += "6"; // 4 x 6
    reshape(4, 6, [old = clip](long x, long y) { return old.px[x][y]; });
    s += moveto(28, 29, 0, 0) + "3";
    paste(0, 0);

    ASSERT_EQ(run(s + QUIT), 0) << last;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(want));
}

TEST_F(EditE2e, FillReplacesTheEnclosedArea) {
    starter();
    artfile want = art();
    const long t = 3, w = want.sizx[t], h = want.sizy[t];
    const long cx = want.sizx[0] >> 1, cy = want.sizy[0] >> 1;
    const uint8_t fillcol = 64; // Shift+Down twice
    // the 4-connected area around the cursor of pixels that are not fillcol
    std::vector<bool> seen(w * h);
    std::deque<std::pair<long, long>> todo;
    if (want.at(t, cx, cy) != fillcol) todo.push_back({cx, cy}), seen[cx * h + cy] = true;
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop_front();
        want.at(t, x, y) = fillcol;
        const std::pair<long, long> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (auto [nx, ny] : next)
            if (nx >= 0 && ny >= 0 && nx < w && ny < h && !seen[nx * h + ny] &&
                want.at(t, nx, ny) != fillcol)
                seen[nx * h + ny] = true, todo.push_back({nx, ny});
    }
    ASSERT_EQ(run("g{bs}3{enter}{shift-down}{shift-down}f" + QUIT), 0) << last;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(want));
}

// Fixture files of our own: tiles 0-3 in file 0, tiles 4-7 in file 1.
class EditE2eFixture : public EditE2e {
  protected:
    artfile file0 = emptyart(0, 3), file1 = emptyart(4, 7);

    void SetUp() override {
        EditE2e::SetUp();
        // as a save computes it: one past the last tile of 2 pixels or more seen
        file0.numtiles = 4;
        file1.numtiles = 5;
        fs::create_directories(set);
        // tile 0: shades of row 1 around one pixel of row 6
        settile(file0, 0, {{32 + 10, 200}, {32 + 12, 32 + 3}});
        // tile 1: three transparent columns on the left, one row below; x offset 5,
        // y offset -3, frame count 2
        const uint8_t T = 255;
        settile(file0, 1,
                {{T, T, T, 1, 2, 3}, {T, T, T, 4, 5, 6}, {T, T, T, 7, 8, 9}, {T, T, T, T, T, T}},
                0x00FD0502);
        settile(file0, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        settile(file1, 4, {{11, 12}, {13, 14}});
        writeart(set / "tiles000.art", file0);
        writeart(set / "tiles001.art", file1);
    }
};

TEST_F(EditE2eFixture, SmoothingAveragesWithWrapAround) {
    // the cursor starts on (1, 1), colour 35: row 1
    ASSERT_EQ(run("]" + QUIT), 0) << last;
    settile(file0, 0, {{32 + 11, 200}, {32 + 8, 32 + 8}});
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(file0));
    EXPECT_EQ(readbytes(set / "tiles001.art"), artbytes(file1));
}

TEST_F(EditE2eFixture, EdgeShadingThenRegionShading) {
    // edge shading of row 1: wrapped around the 2 x 2 tile, each pixel's opposite
    // edges cancel and the shades stay; then '1' at (1, 1), the cursor to (0, 0)
    // and '>' moves the whole tile one colour row on
    ASSERT_EQ(run("'1{left}{up}>" + QUIT), 0) << last;
    settile(file0, 0, {{64 + 10, 232}, {64 + 12, 64 + 3}});
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(file0));
}

TEST_F(EditE2eFixture, TrimKeepsTheAnchorPoint) {
    ASSERT_EQ(run("{pgdn}o" + QUIT), 0) << last;
    // three leading columns and one trailing row: x = 3, y = -1; x offset
    // 5 - 1 = 4, y offset -3 - (-1) = -2, frame count kept
    settile(file0, 1, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0x00FE0402);
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(file0));
}

TEST_F(EditE2eFixture, RotatePromptScrollsAndPassesItsKeyOn) {
    // R Left scrolls; R then 'c' replaces the colour under the cursor (4) with
    // col 0 in the same pass; R then Escape opens the quit prompt
    ASSERT_EQ(run("g{bs}3{enter}R{left}Rc" + std::string("R") + QUIT), 0) << last;
    // after Left: 3 1 2 / 6 4 5 / 9 7 8; the cursor (1, 1) is on 4 now
    settile(file0, 3, {{3, 1, 2}, {6, 0, 5}, {9, 7, 8}});
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(file0));
}

TEST_F(EditE2eFixture, PageDownAcrossTheEndOfAnArchiveFile) {
    // to tile 3, colour 33, paint (1, 1); Page Down asks for tile 3, then file 0 is
    // written without a question and file 1 loaded; paint tile 4's (1, 1)
    ASSERT_EQ(run("g{bs}3{enter}{shift-down}{shift-right} {pgdn}y " + QUIT), 0) << last;
    file0.at(3, 1, 1) = 33;
    file1.at(4, 1, 1) = 33;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(file0));
    EXPECT_EQ(readbytes(set / "tiles001.art"), artbytes(file1));
}

TEST_F(EditE2eFixture, PageUpBackIntoTheFirstFileAndDeclinedSave) {
    // paint tile 4 and decline its save at Page Up, then paint tile 3 and decline
    // at the quit: neither file is written
    ASSERT_EQ(run("g{bs}4{enter}{shift-down} {pgup}n{shift-right} {esc}yn"), 0) << last;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(file0));
    EXPECT_EQ(readbytes(set / "tiles001.art"), artbytes(file1));
}

TEST_F(EditE2eFixture, NameEntryStopsAtSixteenAndEscapeOpensTheQuitPrompt) {
    // the 17th character is dropped, then Backspace and Z; the second entry ends
    // with Escape, which leaves the name and opens the quit prompt
    ASSERT_EQ(run("nABCDEFGHIJKLMNOPQ{bs}Z{enter}n{bs}{bs}{esc}y"), 0) << last;
    const std::vector<uint8_t> b = readbytes(set / "names.h");
    const std::string text(b.begin(), b.end());
    EXPECT_NE(text.find("#define ABCDEFGHIJKLMNOZ 0"), std::string::npos) << text;
}

// names.h is compiled into the game: the entry takes what a C identifier may
// hold, and no digit first.
TEST_F(EditE2eFixture, NameEntryTakesOnlyWhatACIdentifierHolds) {
    ASSERT_EQ(run("n9my.tile-2 \"x/{enter}{esc}y"), 0) << last;
    const std::vector<uint8_t> b = readbytes(set / "names.h");
    const std::string text(b.begin(), b.end());
    EXPECT_NE(text.find("#define mytile2x 0\r\n"), std::string::npos) << text;
    ASSERT_EQ(run("n{bs}{bs}{bs}{bs}{bs}{bs}{bs}{bs}_7{enter}{esc}y"), 0) << last;
    const std::vector<uint8_t> again = readbytes(set / "names.h");
    EXPECT_NE(std::string(again.begin(), again.end()).find("#define _7 0\r\n"), std::string::npos);
}

TEST_F(EditE2eFixture, NumberEntriesDropDigitsPastTheirLimits) {
    // width: 1025 is dropped, 1024 taken; height: 513 dropped, 512 taken; goto:
    // 6144 is dropped, three Backspaces clear 614, and Alt+N's scan code 0x31
    // counts as the digit 1; then Space paints tile 1 in colour 0 where the
    // cursor comes back inside it, at (5, 3)
    ASSERT_EQ(run("s{bs}10254{enter}{bs}5132{enter}g{bs}6144{bs}{bs}{bs}{alt-n}{enter}y " + QUIT),
              0)
        << last;
    std::vector<std::vector<uint8_t>> rows(512, std::vector<uint8_t>(1024, 255));
    rows[0][0] = 32 + 10;
    rows[0][1] = 200;
    rows[1][0] = 32 + 12;
    rows[1][1] = 32 + 3;
    settile(file0, 0, rows);
    file0.at(1, 5, 3) = 0;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(file0));
}

TEST_F(EditE2eFixture, EmptyTileCommandsChangeNothing) {
    // tile 2 is empty: the cursor is off the tile for every pixel command
    const std::string keys = " tTjcf,.<>][';\t2 3olk{mouse 6 6 1}{mouse 6 6 0}";
    // the paste sets asksave although it writes nothing: Page Up asks
    ASSERT_EQ(run("g{bs}2{enter}" + keys + "{pgup}y{pgdn}{esc}y"), 0) << last;
    EXPECT_EQ(readbytes(set / "tiles000.art"), artbytes(file0));
}

} // namespace
