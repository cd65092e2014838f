// The browser's thumbnail screen over the card model: scaling steps, the bars
// between archive files and the report-mode labels.
#include "browser/browser.h"
#include "core/core.h"
#include "screen/screen.h"
#include "display_testutil.h"
#include "palette/palette.h"
#include "tileset_testutil.h"

using namespace tilesettest;
using displaytest::vpix;

namespace {

constexpr uint8_t WHITE = 200, BLACK = 3;

class Tilescreen : public tileset {
  protected:
    void SetUp() override {
        tileset::SetUp();
        whitecol = WHITE;
        blackcol = BLACK;
        textfont.fill(0xFF); // every glyph a solid block
        browserconfig();
        displaytest::fillpattern();
    }
    uint8_t src(long t, long i, long j) { return waloff[t][i * tilesizy[t] + j]; }
};

struct thumbcase {
    long zoom, w, h;
    long step;    // 1: unscaled
    long columns; // screen columns drawn
    long pairs;   // row pairs in a full column
};

TEST_F(Tilescreen, ThumbnailsTakeEveryStepthPixelFromTheTopLeft) {
    const thumbcase cases[] = {
        {0, 64, 64, 1, 64, 64}, {0, 65, 10, 2, 33, 5}, {2, 256, 32, 16, 16, 2},
        {0, 200, 1, 4, 50, 1},  {1, 5, 40, 2, 3, 20},  {1, 1024, 512, 32, 32, 16},
        {2, 16, 16, 1, 16, 16}, {2, 17, 3, 2, 9, 2},   {0, 1, 1, 1, 1, 1},
    };
    for (const thumbcase &c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", " << c.w << " x " << c.h);
        resettables();
        loadfiles({makeart(0, 255, {{0, {c.w, c.h}}})});
        gettilezoom = c.zoom;
        drawtilescreen(0);
        long cellw = 64 >> c.zoom, cellh = 128 >> c.zoom;
        long half = c.step >> 1;
        for (long x = 0; x < cellw; x++)
            for (long y = 0; y < cellh; y++) {
                long i = x * c.step,
                     j = (y >> 1) * c.step + ((y & 1) ? (c.step == 1 ? 0 : half) : 0);
                bool drawn = x < c.columns && (y >> 1) < c.pairs && i < c.w && j < c.h &&
                             (y >> 1) * c.step < c.h;
                ASSERT_EQ(vpix(x, y), drawn ? src(0, i, j) : 0) << x << "," << y;
            }
    }
}

TEST_F(Tilescreen, TransparentPixelsShowAsThemselves) {
    loadfiles({makeart(0, 255, {{0, {4, 4}}})});
    std::fill(waloff[0], waloff[0] + 16, 255);
    drawtilescreen(0);
    EXPECT_EQ(vpix(0, 0), 255);
    EXPECT_EQ(vpix(3, 7), 255);
}

TEST_F(Tilescreen, BarsSeparateTheArchiveFiles) {
    loadfiles({makeart(0, 9, {}), makeart(10, 22, {}), makeart(23, 255, {})});
    gettilezoom = 1;
    drawtilescreen(0);
    long white = 0;
    for (long y = 0; y < 400; y++)
        for (long x = 0; x < 320; x++) white += vpix(x, y) == WHITE;
    // Tile 10 starts a row: only the bar along its top.  Tile 23 in the middle of a
    // row: a bar on its left, one under the earlier tiles of its row, one along
    // the top from its cell to the right edge.
    EXPECT_EQ(white, 320 * 2 + 2 * 64 + 94 * 2 + 226 * 2);
    EXPECT_EQ(vpix(0, 62), WHITE);
    EXPECT_EQ(vpix(319, 63), WHITE);
    EXPECT_EQ(vpix(0, 64), 0);
    EXPECT_EQ(vpix(94, 128), WHITE);
    EXPECT_EQ(vpix(95, 191), WHITE);
    EXPECT_EQ(vpix(96, 128), 0);
    EXPECT_EQ(vpix(0, 190), WHITE);
    EXPECT_EQ(vpix(93, 191), WHITE);
    EXPECT_EQ(vpix(93, 127), 0);
    EXPECT_EQ(vpix(94, 126), WHITE);
    EXPECT_EQ(vpix(319, 127), WHITE);
    EXPECT_EQ(curtilefile, 2); // the file of the last tile shown
}

TEST_F(Tilescreen, ClearsTheWholeScreenAndReadsBothFiles) {
    loadfiles({makeart(0, 9, {{9, {16, 16}}}), makeart(10, 255, {{10, {16, 16}}})});
    gettilezoom = 2;
    drawtilescreen(0);
    EXPECT_EQ(vpix(9 * 16, 0), pixelof(9, 0)); // from file 0, no longer loaded
    EXPECT_EQ(vpix(9 * 16 + 5, 3), pixelof(9, 5 * 16 + 1));
    EXPECT_EQ(vpix(10 * 16 + 15, 31), src(10, 15, 15));
    EXPECT_EQ(vpix(319, 399), 0);
    EXPECT_EQ(vpix(200, 390), 0);
}

TEST_F(Tilescreen, ReportModeShowsCountsAndRegisteredMarks) {
    loadfiles({makeart(0, 255, {{2, {8, 8}}}, {{0, int32_t(0x80000000)}})});
    tilookup2[0] = 4;
    tilookup2[1] = 17;
    tilookup2[2] = 0;
    tilesreported = 1;
    gettilezoom = 0;
    drawtilescreen(0);
    // Tile 0, empty and marked: a white checkerboard, the label with its shadow,
    // the count in the corner.
    for (long y = 8; y < 128; y++)
        for (long x = 0; x < 64; x++) {
            bool label = x >= 20 && x < 44 && y >= 60 && y < 68;
            bool shadow = !label && x >= 21 && x < 45 && y >= 61 && y < 69;
            uint8_t expect = label ? WHITE : shadow ? BLACK : ((x ^ y) & 1) == 0 ? WHITE : 0;
            ASSERT_EQ(vpix(x, y), expect) << x << "," << y;
        }
    for (long y = 0; y < 8; y++)
        for (long x = 0; x < 8; x++) ASSERT_EQ(vpix(x, y), WHITE);
    // Tile 1, unmarked: only its count, two characters.
    for (long y = 0; y < 128; y++)
        for (long x = 64; x < 128; x++) ASSERT_EQ(vpix(x, y), x < 80 && y < 8 ? WHITE : 0);
    // Tile 2 keeps its thumbnail below the count.
    EXPECT_EQ(vpix(128, 8), src(2, 0, 4));
}

// The counts are those of the tile now in the cell: after tiles 1 and 2 changed
// places, 17 stands over tile 2 and 0 over tile 1.
TEST_F(Tilescreen, ReportCountsFollowTheTiles) {
    loadfiles({makeart(0, 255, {}, {})});
    for (long i = 0; i < MAXTILES; i++) tilookup[i] = int16_t(i);
    tilookup2[1] = 17;
    tilookup2[2] = 0;
    std::swap(tilookup[1], tilookup[2]);
    tilesreported = 1;
    gettilezoom = 0;
    drawtilescreen(0);
    for (long x = 64; x < 192; x++)
        ASSERT_EQ(vpix(x, 0), (x >= 64 && x < 72) || (x >= 128 && x < 144) ? WHITE : 0) << x;
}

TEST_F(Tilescreen, ThePayLabelOverlapsItsNeighboursAtZoom2) {
    loadfiles({makeart(0, 255, {}, {{1, int32_t(0x80000000)}})});
    tilesreported = 1;
    gettilezoom = 2;
    drawtilescreen(0);
    // The label of tile 1 (cell from x 16) runs from x 12 to 35.
    EXPECT_EQ(vpix(12, 12), WHITE);
    EXPECT_EQ(vpix(35, 19), WHITE);
    EXPECT_EQ(vpix(36, 13), BLACK);
    EXPECT_EQ(vpix(11, 12), 0);
}

} // namespace
