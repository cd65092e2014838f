/*
 * Checks text drawing and the status line by computing each expected pixel straight from the glyph
 * bits in textfont. A typical test fills video memory with a pattern, copies the four planes,
 * draws, then compares what vpix reads with the copy and the glyphs. The copy has to be taken
 * after the fill and before the draw, since it stands for the pixels that drawing must leave alone
 * or invert. Font, colours and pitch are globals shared with the drawing code, so the fixture sets
 * them up for each test.
 */
#include "poweron_testutil.h"
#include "screen/screen.h"
#include "display_testutil.h"
#include "palette/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

using namespace displaytest;

namespace {

class TextOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        harness::poweron();
        seteditormode();
        editscreenconfig();
        // Glyph rows of every shape, the blank and the full row among them.
        for (int i = 0; i < 1024; i++) textfont[i] = static_cast<uint8_t>(i * 151 + (i >> 3) * 29);
        // A full row above an empty one: StatusLine tells text colour from background by reading
        // these two rows of an 'A'.
        textfont['A' * 8] = 0xFF;
        textfont['A' * 8 + 1] = 0x00;
        browncol = 0x21;
        yellowcol = 0x44;
    }
    // Tests here change globals such as panxdim, col and the font, so power-on runs again before
    // another test in the process.
    void TearDown() override { harness::poweron(); }

    // What drawing `text` pixel by pixel must leave, given the planes before.
    static void expectdrawn(const decltype(vgastate::plane) &before, long xpos, long ypos,
                            int16_t fore, int16_t back, const std::string &text) {
        const long len = static_cast<long>(text.size());
        // The margin of two rows and six columns around the text catches pixels drawn outside the
        // cells.
        for (long y = ypos - 2; y < ypos + 10; y++)
            for (long x = xpos - 6; x < xpos + 8 * len + 6; x++) {
                // Neighbouring pixels lie in different planes: at pitch 1024, pixel (41, 30) is l
                // = 30761, so plane 1, offset 7690.
                const long l = y * panxdim + x;
                const uint8_t old = before[l & 3][(l >> 2) & 0xFFFF];
                uint8_t want = old;
                if (y >= ypos && y < ypos + 8 && x >= xpos && x < xpos + 8 * len) {
                    const auto code = static_cast<uint8_t>(text[(x - xpos) / 8]);
                    // Needs codes below 128, as SetUp fills 1024 bytes, 128 glyphs of 8 rows. Bit
                    // 0x80 is the leftmost pixel.
                    const bool set = textfont[code * 8 + (y - ypos)] & (0x80 >> ((x - xpos) % 8));
                    if (set)
                        want = back == -2 ? old ^ static_cast<uint8_t>(fore)
                                          : static_cast<uint8_t>(fore);
                    else if (back >= 0)
                        want = static_cast<uint8_t>(back);
                }
                // A failure leaves only this helper, so the caller's loops go on to the next case.
                ASSERT_EQ(vpix(x, y), want)
                    << "pixel " << x << "," << y << " xpos " << xpos << " backcol " << back;
            }
    }
};

} // namespace

TEST_F(TextOutput, EveryModeAndAlignmentMatchesPixelByPixel) {
    const std::string text = "A0gW~\x7f!";
    // These positions cover all four remainders modulo 4, so text starts in each plane.
    for (long xpos : {40L, 41L, 42L, 43L, 45L, 102L}) {
        for (int16_t back : {int16_t(0), int16_t(0x91), int16_t(-1), int16_t(-7), int16_t(-2)}) {
            fillpattern();
            const auto before = vga.plane;
            // The extra 0x100 must be dropped: the expected colour is the low byte, 0x35.
            printext256(xpos, 30, 0x100 | 0x35, back, text.c_str());
            expectdrawn(before, xpos, 30, 0x35, back, text);
        }
    }
}

TEST_F(TextOutput, UnalignedEqualsShifted) {
    for (long shift = 1; shift < 4; shift++) {
        clearscreen(3);
        printext256(64, 40, 9, 0, "Shift me");
        printext256(64 + shift, 60, 9, 0, "Shift me");
        for (long y = 0; y < 8; y++)
            for (long x = 60; x < 140; x++)
                ASSERT_EQ(vpix(x, 40 + y), vpix(x + shift, 60 + y)) << shift << " " << x;
    }
}

TEST_F(TextOutput, InvertingTwiceRestores) {
    fillpattern();
    const auto before = vga.plane;
    printext256(13, 100, 0x5A, -2, "Tile:12");
    // Without this check, a call that draws nothing would pass the restore test below.
    EXPECT_NE(vga.plane, before);
    printext256(13, 100, 0x5A, -2, "Tile:12");
    EXPECT_EQ(vga.plane, before);

    // Two different strings leave inverted only the pixels set in exactly one glyph.
    clearscreen(0);
    // On a zero screen the first string gives 0 ^ 0xFF = 0xFF; where the second sets the same
    // pixel, 0xFF ^ 0xFF = 0.
    printext256(16, 100, 0xFF, -2, "ab");
    printext256(16, 100, 0xFF, -2, "cd");
    const char *one = "ab", *two = "cd";
    for (long y = 0; y < 8; y++)
        for (long x = 0; x < 16; x++) {
            const uint8_t bit = 0x80 >> (x % 8);
            const bool a = textfont[one[x / 8] * 8 + y] & bit,
                       b = textfont[two[x / 8] * 8 + y] & bit;
            ASSERT_EQ(vpix(16 + x, 100 + y), a != b ? 0xFF : 0) << x << " " << y;
        }
}

TEST_F(TextOutput, EmptyStringAndHighCodes) {
    fillpattern();
    const auto before = vga.plane;
    printext256(50, 50, 1, 2, "");
    EXPECT_EQ(vga.plane, before);

    // Codes 128-255 have no glyph: they show as a blank cell.
    printext256(50, 50, 1, -1, "\x80\xff\xc3");
    EXPECT_EQ(vga.plane, before);
    // A solid background still fills the cells of such codes: two characters cover columns 50 to
    // 65.
    printext256(50, 50, 1, 2, "\x80\xff");
    for (long y = 50; y < 58; y++)
        for (long x = 50; x < 66; x++) ASSERT_EQ(vpix(x, y), 2);
}

TEST_F(TextOutput, ClippedAtTheVirtualScreenEdges) {
    const std::string text = "ABCDEFGH";
    for (long pitch : {1024L, 512L}) {
        panxdim = pitch;
        // Four planes of 65536 bytes hold 262144 pixels: 256 rows at pitch 1024, 512 rows at pitch
        // 512.
        const long rows = 262144 / pitch;
        // Past the bottom-right corner, and before the top-left one, where the cut
        // pixels would otherwise land at the end of the row above or of the window.
        const std::pair<long, long> corners[] = {{pitch - 22, rows - 5}, {-13, -3}, {-6, 40}};
        for (const auto &[xpos, ypos] : corners) {
            fillpattern();
            const auto before = vga.plane;
            printext256(xpos, ypos, 0x66, 0x77, text.c_str());
            for (long y = 0; y < rows; y++)
                for (long x = 0; x < pitch; x++) {
                    const long l = y * pitch + x;
                    // Cells keep their place when cut: with xpos -13, screen column 0 shows column
                    // 5 of the second character.
                    const bool cell = x >= xpos && x < xpos + 64 && y >= ypos && y < ypos + 8;
                    int want = before[l & 3][l >> 2];
                    if (cell)
                        want = textfont[text[(x - xpos) / 8] * 8 + y - ypos] &
                                       (0x80 >> ((x - xpos) % 8))
                                   ? 0x66
                                   : 0x77;
                    ASSERT_EQ(vpix(x, y), want)
                        << pitch << " " << xpos << "," << ypos << ": " << x << " " << y;
                }
        }
    }
}

TEST_F(TextOutput, StatusLine) {
    fillpattern();
    auto before = vga.plane;
    // This message fills all 28 cells, so the 11 characters of the next one must also blank the 17
    // cells after them.
    printmessage("Tile in memory (P - restore)");
    printmessage("Quit? (Y/N)");
    for (long y = 0; y < 20; y++)
        for (long x = 0; x < 240; x++) {
            const long l = y * 1024 + x;
            if (y < 8 || y >= 16 || x >= 224) {
                ASSERT_EQ(vpix(x, y), before[l & 3][l >> 2]) << x << " " << y;
                continue;
            }
            const long k = x / 8;
            // The k < 11 test comes first so that the literal is not indexed past its end.
            const bool set = k < 11 && (textfont["Quit? (Y/N)"[k] * 8 + y - 8] & (0x80 >> (x % 8)));
            ASSERT_EQ(vpix(x, y), set ? yellowcol : browncol) << x << " " << y;
        }

    // A message is cut to the line's 28 characters; a long name is not: its cells
    // go on over the palette strip, which the next message gives back.
    const std::string name(40, 'A');
    printmessage(name.c_str());
    EXPECT_EQ(std::string(statustext), name.substr(0, 28));
    for (long y = 8; y < 16; y++)
        for (long x = 224; x < 320; x++)
            ASSERT_EQ(vpix(x, y), before[(y * 1024 + x) & 3][(y * 1024 + x) >> 2]);
    printname(name.c_str());
    // Column 300 is in the 38th cell, beyond the 28 that a message may use.
    EXPECT_EQ(vpix(300, 8), yellowcol);
    EXPECT_EQ(vpix(300, 9), browncol);

    col = 5; // the colour marker lies in the strip's top rows, which the name leaves alone
    clearstatusline();
    for (long y = 8; y < 16; y++)
        for (long x = 0; x < 224; x++) ASSERT_EQ(vpix(x, y), browncol);
    // Each colour is three pixels wide and two rows high, 32 to a row: (230, 9) shows 32 * 4 + 2 =
    // 130. These rows hold colours 128 to 255.
    for (long y = 8; y < 16; y++)
        for (long x = 224; x < 320; x++)
            ASSERT_EQ(vpix(x, y), 32 * (y >> 1) + (x - 224) / 3) << x << " " << y;

    // In the browser's pitch the band lies at the same place of its screen.
    panxdim = 512;
    fillpattern();
    before = vga.plane;
    // An empty message still paints the whole band, 224 by 8 pixels, in the background colour.
    printmessage("");
    for (long y = 0; y < 20; y++)
        for (long x = 0; x < 300; x++) {
            const long l = y * 512 + x;
            const bool band = y >= 8 && y < 16 && x < 224;
            ASSERT_EQ(vpix(x, y), band ? browncol : before[l & 3][l >> 2]) << x << " " << y;
        }
}
