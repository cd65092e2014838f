/*
 * Draws the edit screen into an emulated VGA and checks the result at three levels: single pixels
 * of the 1024-wide virtual screen, the composed 320 x 200 picture, and the start address in the
 * registers. Virtual rows 0-15 hold the fixed band, which appears at the bottom of the picture,
 * and rows 16-255 are a window onto the tile. A test sets up a tile with settile, which also
 * places the cursor, and then calls the drawing code. Tile, cursor, panning and lookup tables are
 * globals, so the fixture resets the program before and after each test.
 */
#include "poweron_testutil.h"
#include "core/core.h"
#include "screen/screen.h"
#include "display_testutil.h"
#include "palette/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

using namespace displaytest;

namespace {

class EditScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        harness::poweron();
        seteditormode();
        palette = indexdac();
        // The second term keeps characters 32 apart different. Without it the bytes would repeat
        // every 256, and 'A' would look like 'a'.
        for (int i = 0; i < 1024; i++) textfont[i] = static_cast<uint8_t>(i * 151 + (i >> 3) * 29);
        // Four different colours, so that swapped foreground and background or a wrong line colour
        // shows up.
        whitecol = 0xF0;
        blackcol = 0x05;
        browncol = 0x21;
        yellowcol = 0x44;
        // Entry 255 is left out because copywalltoscreen sets it according to its mode.
        for (int i = 0; i < 255; i++) blackmasklookup[i] = static_cast<uint8_t>(i);
        settile(0, 0);
    }
    void TearDown() override { harness::poweron(); }

    // A tile of the given size in the working buffer, 255 around it, cursor in the middle.
    static void settile(long w, long h) {
        buf.fill(255);
        // Values stay within 0-249, so no tile pixel is the transparent 255 by accident, while
        // those from 240 up make the cursor's +16 wrap past 255. The stride of 1024 limits the
        // width.
        for (long y = 0; y < h; y++)
            for (long x = 0; x < w; x++)
                buf[y * 1024 + x] = static_cast<uint8_t>((x * 7 + y * 3) % 250);
        xdim = w;
        ydim = h;
        c = w >> 1;
        d = h >> 1;
    }

    // The start address counts groups of four pixels, and the attribute register adds the rest in
    // half-pixel units. For offset 16385 the registers hold 0x10 and 0x00, and the panning value 2
    // gives the last pixel.
    static long startoffset() {
        return 4 * (vga.crtc[0x0C] << 8 | vga.crtc[0x0D]) + (vga.attr[0x13] >> 1);
    }

    // Pixel of `text` drawn at `x0` that covers column x of row y (0..7): fg or bg.
    static bool textset(const std::string &text, long x0, long x, long y) {
        // x must lie within the drawn text, so callers test the range first. With x0 = 80, column
        // 93 is bit 5 from the left of the second character.
        const long k = (x - x0) / 8;
        return textfont[static_cast<uint8_t>(text[k]) * 8 + y] & (0x80 >> ((x - x0) % 8));
    }
};

} // namespace

TEST_F(EditScreen, InformationLineStatusLineAndPaletteStrip) {
    struct infocase {
        long tile, w, h;
        int32_t anm;
        const char *name;
        const char *tiletext, *sizetext, *anmtext, *framestext;
    };
    const infocase cases[] = {
        {7, 64, 128, 1 << 6 | 5, "", "Tile:7   ", "  64*128", "Oscil:", "5 "},
        {6143, 8, 8, 3 << 6 | 12, "WALLSTONE", "Tile:6143", "   8*8  ", "AnmBK:", "12"},
        {42, 0, 0, 2 << 6, "", "Tile:42  ", " -blank-", "AnmFD:", "0 "},
        {100, 64, 0, 63, "", "Tile:100 ", "  64*0  ", "NoAnm:", "63"},
    };
    for (const auto &k : cases) {
        picnum = k.tile;
        picanm[k.tile] = k.anm;
        std::strcpy(names[k.tile].data(), k.name);
        settile(k.w, k.h);
        col = 37;
        fillpattern();
        drawmainscreen();
        const struct {
            long x0;
            const char *text;
        } fields[] = {{0, k.tiletext}, {80, k.sizetext}, {152, k.anmtext}, {200, k.framestext}};
        for (long y = 0; y < 16; y++)
            for (long x = 0; x < 1024; x++) {
                // Band pixels outside the fields, the status line and the strip must be 0, even
                // though a pattern was there before.
                int want = 0;
                if (y < 8) {
                    for (const auto &f : fields) {
                        const long len = static_cast<long>(std::strlen(f.text));
                        if (x >= f.x0 && x < f.x0 + 8 * len)
                            want = textset(f.text, f.x0, x, y) ? whitecol : blackcol;
                    }
                } else if (x < 224) {
                    const long len = static_cast<long>(std::strlen(k.name));
                    want = x < 8 * len && textset(k.name, 0, x, y - 8) ? yellowcol : browncol;
                }
                // The strip covers both text lines, so it overrides what was worked out above.
                if (x >= 224 && x < 320) {
                    const long i = (x - 224) / 3, j = y / 2;
                    want = static_cast<int>(32 * j + i);
                    // Colour 37 is shade 5 of row 1, so its mark is column 240 on rows 2 and 3,
                    // drawn as 53.
                    if (32 * j + i == col && x == 225 + 3 * i) want = col + 16;
                }
                ASSERT_EQ(vpix(x, y), want) << k.tile << ": " << x << "," << y;
            }
        // The fixed band on screen rows 184-198, its last row blanked.
        const auto s = compose();
        for (int r = 184; r < 199; r++)
            for (int x = 0; x < 320; x++) ASSERT_EQ(s.at(x, r), vpix(x, r - 184)) << r;
        for (int x = 0; x < 320; x++) ASSERT_EQ(s.at(x, 199), 0);
        EXPECT_EQ(vga.dac, palette);
        picanm[k.tile] = 0;
        names[k.tile].fill(0);
    }
}

// Up to 320 x 200 the tile starts at 160 - w/2 - xo, 100 - h/2 - yo: the 12 x 7 tile with offsets
// -3 and 5 lands at 157,92. One pixel more in either direction puts it at 0,0 and its offsets are
// ignored.
TEST_F(EditScreen, SmallTilesAreCentredByTheirOffsets) {
    struct placecase {
        long w, h;
        int xo, yo;
        long xoff, yoff;
    };
    const placecase cases[] = {
        {64, 64, 0, 0, 128, 68}, {1, 1, 0, 0, 160, 100},  {13, 5, 0, 0, 154, 98},
        {12, 7, -3, 5, 157, 92}, {17, 200, 0, 0, 152, 0}, {29, 3, 127, -128, 19, 227},
        {320, 200, 0, 0, 0, 0},  {321, 100, 5, 5, 0, 0},  {16, 201, 0, 0, 0, 0},
    };
    for (const auto &k : cases) {
        settile(k.w, k.h);
        // The masks keep the sign bits of a negative offset out of the neighbouring fields.
        picanm[0] = (k.xo & 255) << 8 | (k.yo & 255) << 16;
        buf[0] = 255;
        // A wrong entry is planted here, so the check after the drawing proves that it was set
        // again.
        blackmasklookup[255] = 0;
        fillpattern();
        drawmainscreen();
        for (long y = 16; y < 256; y++)
            for (long x = 0; x < 1024; x++) {
                const long tx = x - k.xoff, ty = y - 16 - k.yoff;
                int want = blackcol;
                if (tx >= 0 && tx < k.w && ty >= 0 && ty < k.h) {
                    want = buf[ty * 1024 + tx];
                    if (tx == c && ty == d) want = (want + 16) & 255;
                }
                ASSERT_EQ(vpix(x, y), want) << k.w << "x" << k.h << " at " << x << "," << y;
            }
        // In the 1 x 1 tile the cursor sits on this pixel and turns 255 into 15, so the check is
        // skipped.
        if (c != 0 || d != 0) {
            EXPECT_EQ(vpix(k.xoff, 16 + k.yoff), 255) << "transparent pixels show as 255";
        }
        EXPECT_EQ(blackmasklookup[255], 255);
    }
    picanm[0] = 0;
}

TEST_F(EditScreen, SmallTilePushedLeftWrapsToTheRowAbove) {
    // xoff = 160 - 160 - 5: the first five columns of each row land at the right end
    // of the virtual row above, everything else where the offset puts it.
    settile(320, 10);
    picanm[0] = 5 << 8;
    fillpattern();
    const auto before = vga.plane;
    copywalltoscreen(buf.data(), 0, 0);
    auto expected = before;
    for (long y = 0; y < 10; y++)
        for (long x = 0; x < 320; x++) {
            // For the first pixel this is 111 * 1024 - 5, which is column 1019 of row 110.
            const long l = (y + 95 + 16) * 1024 + x - 5;
            // Neighbouring pixels lie in different planes: the low two bits pick the plane, the
            // rest the byte in it.
            expected[l & 3][l >> 2] = buf[y * 1024 + x];
        }
    EXPECT_EQ(vga.plane, expected);
    EXPECT_EQ(vpix(1019, 110), buf[0]);
    EXPECT_EQ(vpix(0, 111), buf[5]);
    picanm[0] = 0;
}

TEST_F(EditScreen, SixtyFourSquareOnScreen) {
    settile(64, 64);
    drawmainscreen();
    const auto s = compose();
    for (int r = 0; r < 184; r++)
        for (int x = 0; x < 320; x++) {
            const bool tile = x >= 128 && x < 192 && r >= 68 && r < 132;
            int want = tile ? buf[(r - 68) * 1024 + x - 128] : blackcol;
            // This pixel holds 70 and shows as 86, so no wrap at 256 is needed.
            if (tile && x - 128 == 32 && r - 68 == 32) want += 16;
            ASSERT_EQ(s.at(x, r), want) << x << "," << r;
        }
}

TEST_F(EditScreen, MaskModeShowsTransparentAsBlack) {
    settile(40, 30);
    for (long x = 0; x < 40; x += 3) buf[5 * 1024 + x] = 255;
    // Mode 1 comes first, so the later modes must put entry 255 back.
    for (uint8_t mode : {uint8_t(1), uint8_t(0), uint8_t(2)}) {
        fillpattern();
        copywalltoscreen(buf.data(), 0, mode);
        for (long x = 0; x < 40; x++) {
            const uint8_t b = buf[5 * 1024 + x];
            const uint8_t want = b == 255 ? (mode == 1 ? blackcol : 255) : b;
            ASSERT_EQ(vpix(140 + x, 16 + 85 + 5), want) << int(mode) << " " << x;
        }
        EXPECT_EQ(blackmasklookup[255], mode == 1 ? blackcol : 255);
    }
}

TEST_F(EditScreen, LargestTileCursorAtTheCorner) {
    settile(1024, 512);
    c = 1023;
    d = 511;
    drawmainscreen();
    // The view stops at the tile's edges: 1024 - 320 = 704 and 512 - 184 = 328. The window has
    // moved by five steps of 56 rows.
    EXPECT_EQ(panx, 704);
    EXPECT_EQ(pany, 328);
    EXPECT_EQ(panyoff, 280);
    EXPECT_EQ(startoffset(), 704 + 64 * 1024);
    // The window holds tile rows 280-511; its last 8 rows keep what they had.
    for (long y = 16; y < 248; y++)
        for (long x = 0; x < 1024; x += 5) {
            int want = buf[(y - 16 + 280) * 1024 + x];
            if (x == 1023 && y - 16 + 280 == 511) want += 16;
            ASSERT_EQ(vpix(x, y), want & 255) << x << "," << y;
        }
    // These rows still show tile rows 232-239, as they stand with the window at offset 0.
    for (long y = 248; y < 256; y++)
        for (long x = 0; x < 1024; x += 7) ASSERT_EQ(vpix(x, y), buf[(y - 16) * 1024 + x]);
    const auto s = compose();
    for (int r = 0; r < 184; r++)
        for (int x = 0; x < 320; x++) {
            int want = buf[(328 + r) * 1024 + 704 + x];
            if (x == 319 && r == 183) want += 16;
            ASSERT_EQ(s.at(x, r), want & 255) << x << "," << r;
        }
}

// A tile above 320 x 200 is panned to keep the cursor at 160,92 of the view, clamped to the tile's
// edges: 500,150 gives 340,58. At 320 x 200 row 199 asks for 107 but stops at 200 - 184 = 16.
TEST_F(EditScreen, PanningRanges) {
    struct pancase {
        long w, h, cx, cy, panx, pany;
    };
    const pancase cases[] = {
        {320, 200, 319, 199, 0, 16}, {320, 200, 0, 0, 0, 0},         {321, 100, 320, 99, 1, 0},
        {321, 100, 100, 50, 0, 0},   {1024, 300, 500, 150, 340, 58}, {64, 64, 63, 63, 0, 0},
    };
    for (const auto &k : cases) {
        settile(k.w, k.h);
        c = k.cx;
        d = k.cy;
        // The window offset outlives a case, so each starts from the top.
        panyoff = 0;
        EXPECT_EQ(drawdot(1), 0);
        EXPECT_EQ(panx, k.panx) << k.w << "x" << k.h;
        EXPECT_EQ(pany, k.pany) << k.w << "x" << k.h;
        EXPECT_EQ(startoffset(), panx + (pany - panyoff + 16) * 1024);
    }
}

// The cursor walks down the tile and back. The 240-row window is 56 rows taller than the view, so
// the view can slide that far before the window must be refilled.
TEST_F(EditScreen, WindowRefillsOnlyWhenTheViewLeavesIt) {
    settile(64, 512);
    c = 0;
    d = 0;
    drawmainscreen();
    long refills = 0;
    auto step = [&](long nd) {
        const long old = panyoff, oldpany = pany;
        d = nd;
        // This marker survives unless the window is refilled, which overwrites it with tile row
        // panyoff + 4.
        vpix(1, 20) = 0xEE; // tile column 1 is never the cursor's
        ASSERT_EQ(drawdot(7), 0);
        const bool refilled = vpix(1, 20) != 0xEE;
        ASSERT_EQ(refilled, panyoff != old) << "row " << nd;
        ASSERT_GE(pany - panyoff, 0);
        ASSERT_LE(pany - panyoff, 56);
        if (panyoff != old) {
            refills++;
            ASSERT_EQ(panyoff, old + (pany > oldpany ? 56 : -56)) << "row " << nd;
            if (pany > oldpany)
                ASSERT_GT(pany, old + 56);
            else
                ASSERT_LT(pany, old);
            ASSERT_EQ(vpix(1, 20), buf[(panyoff + 4) * 1024 + 1]);
        }
        ASSERT_EQ(vpix(0, nd - panyoff + 16), 7);
    };
    for (long nd = 1; nd < 512; nd++) step(nd);
    EXPECT_EQ(panyoff, 280);
    // Going down, the view passes offsets 56, 112, 168, 224 and 280, with one refill at each. The
    // way back takes five more.
    EXPECT_EQ(refills, 5);
    for (long nd = 510; nd >= 0; nd--) step(nd);
    EXPECT_EQ(panyoff, 0);
    EXPECT_EQ(refills, 10);
}

TEST_F(EditScreen, CursorOutsideOrBlankDrawsNothing) {
    settile(0, 0);
    fillpattern();
    auto before = vga.plane;
    EXPECT_EQ(drawdot(9), -1);
    drawmainscreen();
    for (long y = 16; y < 256; y++)
        for (long x = 0; x < 1024; x++) ASSERT_EQ(vpix(x, y), blackcol);

    settile(30, 30);
    drawmainscreen();
    // Each position is just outside the 30 x 30 tile on one side; the whole video memory must stay
    // as it was.
    for (auto [cx, cy] :
         {std::pair{-1L, 5L}, std::pair{5L, -1L}, std::pair{30L, 0L}, std::pair{0L, 30L}}) {
        c = cx;
        d = cy;
        before = vga.plane;
        EXPECT_EQ(drawdot(9), -1);
        EXPECT_EQ(vga.plane, before);
    }
    // The last pixel inside is still drawn. The tile starts at 145,85.
    c = 29;
    d = 29;
    EXPECT_EQ(drawdot(9), 0);
    EXPECT_EQ(vpix(145 + 29, 16 + 85 + 29), 9);
}

TEST_F(EditScreen, ShowallReplacesTheMessage) {
    settile(10, 10);
    drawmainscreen();
    printmessage("Quit? (Y/N)");
    showall(buf.data());
    for (long y = 8; y < 16; y++)
        for (long x = 0; x < 224; x++) ASSERT_EQ(vpix(x, y), browncol);
}

TEST_F(EditScreen, ColourMarker) {
    // 0xE5 is 7 * 32 + 5, so its cell covers columns 239-241 on rows 14 and 15, and only the
    // middle column is marked.
    col = 0xE5; // shade 5 of row 7
    drawcolordot(0x99);
    EXPECT_EQ(vpix(240, 14), 0x99);
    EXPECT_EQ(vpix(240, 15), 0x99);
    EXPECT_NE(vpix(240, 13), 0x99);
    EXPECT_NE(vpix(239, 14), 0x99);
}

// The view centres the point at 160,100 and is clamped to the picture: 1000,250 asks for 840,150
// and gets 704,56. A picture no larger than the screen stays at 0,0.
TEST_F(EditScreen, CaptureViewFollowsThePoint) {
    struct ucase {
        long xres, yres, dax, day, x, y;
    };
    const ucase cases[] = {{1024, 256, 1000, 250, 704, 56},
                           {1024, 256, 10, 10, 0, 0},
                           {1024, 256, 500, 130, 340, 30},
                           {320, 200, 300, 190, 0, 0},
                           {200, 100, 150, 90, 0, 0}};
    for (const auto &k : cases) {
        xres = k.xres;
        yres = k.yres;
        updatepanningforumode(k.dax, k.day);
        EXPECT_EQ(panxforu, k.x);
        EXPECT_EQ(panyforu, k.y);
        // No 16 rows are added here, unlike on the edit screen.
        EXPECT_EQ(startoffset(), k.x + k.y * 1024);
    }
    xres = yres = 0;
}
