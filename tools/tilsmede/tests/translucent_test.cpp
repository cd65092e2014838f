// The translucent paste in-process: the blend table it fills, checked against the
// nearest-colour rule worked out here, and kept symmetric.
#include "colour_testutil.h"
#include "screen/screen.h"
#include "edit_testutil.h"
#include "palette/palette.h"
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using edittest::EditFixture;

int mix(int a, int b) {
    return colourtest::mix(palette.data(), a, b);
}

class TranslucentPaste : public EditFixture {
  protected:
    void SetUp() override {
        EditFixture::SetUp();
        std::mt19937 rng(5);
        for (auto &v : palette) v = uint8_t(rng() % 64);
        gettextcolors();
        xdim = ydim = 32;
    }
};

TEST_F(TranslucentPaste, FillsASymmetricTableOfTrueBlends) {
    std::mt19937 rng(1);
    for (long y = 0; y < 32; y++)
        for (long x = 0; x < 32; x++) at(x, y) = uint8_t(rng() % 256);
    for (long j = 0; j < 16; j++)
        for (long i = 0; i < 16; i++) store[i + j * BUFPITCH] = uint8_t(rng() % 256);
    markxlen = markylen = 16;
    c = d = 20; // the clipboard's lower right part falls off the tile
    const auto before = buf;
    key('8');
    ASSERT_EQ(translucloaded, 1);
    ASSERT_NE(transluc, nullptr);
    for (long y = 0; y < 32; y++)
        for (long x = 0; x < 32; x++) {
            const bool inclip = x >= 20 && y >= 20;
            const uint8_t b = inclip ? store[(x - 20) + (y - 20) * BUFPITCH] : 255;
            const uint8_t was = before[x + y * BUFPITCH];
            EXPECT_EQ(at(x, y), b != 255 ? mix(was, b) : was) << x << "," << y;
        }
    long filled = 0;
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) {
            const uint8_t t = transluc[a * 256 + b];
            ASSERT_EQ(t, transluc[b * 256 + a]) << a << "," << b;
            if (t != 255) {
                filled++;
                EXPECT_EQ(t, mix(a, b)) << a << "," << b;
            }
        }
    EXPECT_GT(filled, 100);
    EXPECT_EQ(asksave, 1);
}

TEST_F(TranslucentPaste, FirstPasteSaysTheTableIsMadeAfterTheRedraw) {
    const auto font = textfont;
    textfont.fill(0xFF);     // every glyph a solid cell, so any text shows
    markxlen = markylen = 0; // nothing to paste, the table is made all the same
    key('8');
    ASSERT_EQ(translucloaded, 1);
    auto statusholds = [](uint8_t colour) {
        for (long y = 8; y < 16; y++)
            for (long x = 0; x < 224; x++) {
                const long l = y * panxdim + x;
                if (vga.plane[l & 3][l >> 2] == colour) return true;
            }
        return false;
    };
    EXPECT_TRUE(statusholds(yellowcol)) << "the message should stand on the status line";
    clearstatusline();
    key('8');
    EXPECT_FALSE(statusholds(yellowcol)) << "later pastes say nothing";
    textfont = font;
}

// A paste overhanging the right edge of a tile as wide as the buffer's rows: the
// columns past the edge would be the next row's first ones, and stay as they were.
TEST_F(TranslucentPaste, AnOverhangAtTheRightEdgeLeavesTheNextRowAlone) {
    xdim = MAXXDIM;
    ydim = 4;
    for (long y = 0; y < 4; y++)
        for (long x = 0; x < MAXXDIM; x++) at(x, y) = uint8_t((x * 3 + y * 5) % 255);
    for (long j = 0; j < 2; j++)
        for (long i = 0; i < 8; i++) store[i + j * BUFPITCH] = uint8_t(10 + i + j);
    markxlen = 8;
    markylen = 2;
    c = MAXXDIM - 4;
    d = 1;
    const auto before = buf;
    key('8');
    for (long y = 0; y < 4; y++)
        for (long x = 0; x < MAXXDIM; x++) {
            const uint8_t was = before[x + y * BUFPITCH];
            const bool pasted = x >= c && y >= 1 && y <= 2;
            ASSERT_EQ(at(x, y), pasted ? mix(was, 10 + (x - c) + (y - 1)) : was) << x << "," << y;
        }
}

// The power-on reset drops the table with its flag, so that the next paste makes a
// new one for the palette of its time.
TEST_F(TranslucentPaste, PowerOnDropsTheTable) {
    markxlen = markylen = 0;
    key('8');
    ASSERT_EQ(translucloaded, 1);
    harness::poweron();
    EXPECT_EQ(translucloaded, 0);
    EXPECT_EQ(transluc, nullptr);
    SetUp();
    at(0, 0) = 7;
    store[0] = 9;
    markxlen = markylen = 1;
    key('8');
    ASSERT_EQ(translucloaded, 1);
    EXPECT_EQ(at(0, 0), mix(7, 9));
}

} // namespace
