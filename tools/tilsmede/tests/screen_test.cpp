/*
 * Checks the editor's VGA screen code against a model of the card: the tests call the mode and
 * drawing functions, then look at the registers and four planes in vga, at single pixels through
 * vpix, or at the picture that compose builds. Counting pixels row by row, pixel l sits in plane l
 * & 3 at byte l >> 2, and many expected values rest on this. The tests share vga and panxdim, so
 * each sets its mode before it checks anything, through the fixture or by calling seteditormode
 * itself.
 */
#include "poweron_testutil.h"
#include "screen/screen.h"
#include "display_testutil.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace displaytest;

namespace {

// Starts each test from power-on in the edit configuration, with split and blanking set.
// seteditormode comes first because editscreenconfig changes only single bits in some registers
// and keeps the rest.
class ScreenModel : public ::testing::Test {
  protected:
    void SetUp() override {
        harness::poweron();
        seteditormode();
        editscreenconfig();
        const auto dac = indexdac();
        loadpalette(dac.data());
    }
};

} // namespace

TEST(ScreenModeSet, UnchainedWideAndCleared) {
    // The old pattern and the 512-pixel width make the test fail if the mode set forgets to clear
    // memory or to reset panxdim.
    fillpattern();
    panxdim = 512;
    seteditormode();
    EXPECT_EQ(panxdim, 1024);
    EXPECT_EQ(vga.mode, 0x13);
    EXPECT_EQ(vga.seq[4], 6);
    EXPECT_EQ(vga.seq[2] & 15, 15);
    EXPECT_EQ(vga.crtc[0x14], 0);
    EXPECT_EQ(vga.crtc[0x17], 0xE3);
    EXPECT_EQ(vga.crtc[0x13], 128);
    for (const auto &plane : vga.plane)
        for (uint8_t b : plane) ASSERT_EQ(b, 0);
}

TEST(ScreenModeSet, EditScreenConfigurationKeepsOtherBits) {
    seteditormode();
    const uint8_t overflow = vga.crtc[7], maxscan = vga.crtc[9], vrend = vga.crtc[0x11];
    // Half an attribute pair left behind: the read of 0x3DA puts the flip-flop back
    // to "index" before the pair.
    outp(0x3C0, 0x32);
    editscreenconfig();
    EXPECT_EQ(vga.attrindex, 0x30);
    EXPECT_EQ(vga.attr[0x10], 0x71);
    // Bit 7 of this register write-protects registers 0 to 7, so it has to be clear before
    // register 7 can take its new bit.
    EXPECT_EQ(vga.crtc[0x11], vrend & 0x7F);
    EXPECT_EQ(vga.crtc[0x15], 0x8E);
    EXPECT_EQ(vga.crtc[0x18], 0x6F);
    EXPECT_EQ(vga.crtc[7], overflow | 0x10);
    EXPECT_EQ(vga.crtc[9], maxscan & ~0x40);
    EXPECT_FALSE(vga.attrflipdata);
}

TEST_F(ScreenModel, SplitShowsTheFixedBandWhateverTheStart) {
    for (long y = 0; y < 256; y++)
        for (long x = 0; x < 1024; x++)
            vpix(x, y) = static_cast<uint8_t>(1 + (x * 3 + y * 5) % 250);
    // Starts 0 to 3 try each pixel panning; from column 704 the 320 columns just reach column
    // 1023.
    for (long start : {0L, 1L, 2L, 3L, 704L + 64 * 1024, 117L + 40 * 1024}) {
        setdisplaystart(start);
        const auto s = compose();
        ASSERT_EQ(s.width(), 320);
        ASSERT_EQ(s.height(), 200);
        for (int r = 0; r < 184; r++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(s.at(x, r),
                          vpix((start + r * 1024 + x) % 1024, (start + r * 1024 + x) / 1024))
                    << start << " " << r << " " << x;
        // Below the split the card restarts at address 0 and ignores the panning, so start has no
        // part in the expected value.
        for (int r = 184; r < 199; r++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(s.at(x, r), vpix(x, r - 184)) << start << " " << r;
        for (int x = 0; x < 320; x++) ASSERT_EQ(s.at(x, 199), 0) << "virtual row 15 is blanked";
    }
}

TEST_F(ScreenModel, DisplayStartRegisters) {
    for (long n : {0L, 5L, 704L + 64 * 1024, 262143L}) {
        setdisplaystart(n);
        // The start is a pixel number: 704 + 64 * 1024 = 66240 is byte 16560 = 0x40B0, so these
        // two registers get 0x40 and 0xB0. The low two bits become the panning, doubled because a
        // 256-colour pixel takes two panning steps.
        EXPECT_EQ(vga.crtc[0x0C], (n >> 10) & 255) << n;
        EXPECT_EQ(vga.crtc[0x0D], (n >> 2) & 255) << n;
        EXPECT_EQ(vga.attr[0x13], (n & 3) * 2) << n;
        EXPECT_EQ(vga.attrindex, 0x33) << n;
        EXPECT_FALSE(vga.attrflipdata) << n;
    }
}

TEST_F(ScreenModel, BrowserAndCaptureConfigurations) {
    for (long y = 0; y < 512; y++)
        for (long x = 0; x < 512; x++) {
            const long l = y * 512 + x;
            // Written straight into the planes with 512-pixel rows, since panxdim is still 1024
            // here: (5, 1) is l = 517, plane 1, byte 129.
            vga.plane[l & 3][l >> 2] = static_cast<uint8_t>(1 + (x + 3 * y) % 200);
        }
    setdisplaystart(704 + 64 * 1024);
    browserconfig();
    EXPECT_EQ(panxdim, 512);
    EXPECT_EQ(vga.crtc[0x13], 64);
    EXPECT_EQ(vga.crtc[9] & 1, 0);
    auto s = compose();
    ASSERT_EQ(s.height(), 400);
    // The pattern has to run on through row 368 and beyond, which also shows that the split is
    // gone and that the display start is back at 0.
    for (int r = 0; r < 398; r++)
        for (int x = 0; x < 320; x++) ASSERT_EQ(s.at(x, r), 1 + (x + 3 * r) % 200) << r << " " << x;

    leavebrowserconfig();
    EXPECT_EQ(panxdim, 1024);
    EXPECT_EQ(vga.crtc[0x13], 128);
    EXPECT_EQ(vga.crtc[9] & 1, 1);
    EXPECT_EQ(vga.crtc[0x18], 0x90);

    setdisplaystart(12345);
    captureconfig();
    EXPECT_EQ(panxdim, 1024);
    s = compose();
    ASSERT_EQ(s.height(), 200);
    // Row 184 must show virtual row 184, not row 0: neither the split nor the start of 12345 may
    // remain.
    for (int r = 0; r < 199; r++)
        for (int x = 0; x < 320; x++) ASSERT_EQ(s.at(x, r), vpix(x, r)) << r << " " << x;
}

TEST_F(ScreenModel, PaletteReadsBackAndRetraceWaitEnds) {
    std::array<uint8_t, 768> pal{}, back{};
    for (int i = 0; i < 768; i++) pal[i] = static_cast<uint8_t>((i * 11) & 63);
    loadpalette(pal.data());
    readpalette(back.data());
    EXPECT_EQ(pal, back);
    EXPECT_EQ(vga.dac, pal);
    waitretrace();
    SUCCEED();
}

TEST_F(ScreenModel, SinglePixelsUseTheirPlane) {
    fillpattern();
    const auto before = vga.plane;
    drawpixel(5, 3, 0xAB);
    EXPECT_EQ(vga.plane[1][(3 * 1024 + 5) >> 2], 0xAB);
    // Counted over all four planes, so that a write with too many planes enabled shows up.
    int changed = 0;
    for (int p = 0; p < 4; p++)
        for (int a = 0; a < PLANESIZE; a++) changed += vga.plane[p][a] != before[p][a];
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(readpixel(5, 3), 0xAB);
    EXPECT_EQ(vga.gc[4], 1);
    EXPECT_EQ(readpixel(6, 3), vpix(6, 3));
    // A small negative column lands at the right end of the row above.
    drawpixel(-1, 2, 0x5C);
    // 2 * 1024 - 1 = 2047, which is column 1023 of row 1.
    EXPECT_EQ(vpix(1023, 1), 0x5C);
    EXPECT_EQ(readpixel(-1, 2), 0x5C);

    clearscreen(9);
    for (const auto &plane : vga.plane)
        for (uint8_t b : plane) ASSERT_EQ(b, 9);
}

TEST_F(ScreenModel, XorBoxOutlines) {
    struct boxcase {
        long x1, y1, x2, y2;
    };
    const boxcase cases[] = {{10, 20, 50, 60}, {50, 60, 10, 20}, {3, 5, 4, 9}, {7, 7, 7, 30}};
    for (const auto &b : cases) {
        fillpattern();
        const auto before = vga.plane;
        drawxorbox(b.x1, b.y1, b.x2, b.y2, 0x3C);
        const long x1 = std::min(b.x1, b.x2), x2 = std::max(b.x1, b.x2);
        const long y1 = std::min(b.y1, b.y2), y2 = std::max(b.y1, b.y2);
        for (long y = 0; y < 80; y++)
            for (long x = 0; x < 80; x++) {
                const long l = y * 1024 + x;
                const uint8_t old = before[l & 3][l >> 2];
                const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
                // For {7, 7, 7, 30} only (7, 7) and (7, 30) end up inverted; rows 8 to 29 are
                // inverted by both sides and come back to their old value.
                bool edge = inside && (x == x1 || x == x2 || y == y1 || y == y2);
                // Coinciding left and right columns invert their middle rows twice.
                if (x1 == x2 && y != y1 && y != y2) edge = false;
                ASSERT_EQ(vpix(x, y), edge ? old ^ 0x3C : old) << x << " " << y;
            }
        drawxorbox(b.x1, b.y1, b.x2, b.y2, 0x3C);
        EXPECT_EQ(vga.plane, before);
    }
    // Coinciding top and bottom rows: the row is inverted twice.
    fillpattern();
    const auto before = vga.plane;
    drawxorbox(10, 40, 90, 40, 0x77);
    EXPECT_EQ(vga.plane, before);
}

TEST_F(ScreenModel, MaskedBoxWidthIsWholeSixteens) {
    fillpattern();
    auto before = vga.plane;
    drawmaskedbox(0, 0, 319, 7, 0xE1, 255, 255);
    for (long y = 0; y < 10; y++)
        for (long x = 0; x < 400; x++) {
            const long l = y * 1024 + x;
            // The second corner is exclusive, so row 7 stays, and the width of 319 is cut to 19 *
            // 16 = 304 columns.
            const bool filled = y < 7 && x < 304;
            ASSERT_EQ(vpix(x, y), filled ? 0xE1 : before[l & 3][l >> 2]) << x << " " << y;
        }

    fillpattern();
    before = vga.plane;
    drawmaskedbox(100, 100, 115, 140, 0xE1, 255, 255);
    drawmaskedbox(115, 140, 100, 100, 0xE1, 255, 255);
    EXPECT_EQ(vga.plane, before) << "narrower than 16 pixels";
}

TEST_F(ScreenModel, MaskedBoxCheckerboard) {
    fillpattern();
    const auto before = vga.plane;
    // Corners swapped, x1 not a multiple of 4: the span starts at 200.
    drawmaskedbox(235, 54, 202, 50, 0x42, 0x55, 0xAA);
    for (long y = 48; y < 56; y++)
        for (long x = 190; x < 250; x++) {
            const long l = y * 1024 + x;
            const bool row = y >= 50 && y < 54, span = x >= 200 && x < 232;
            // The two masks alternate by row, counted from the upper edge at 50: 0x55 selects
            // planes 0 and 2, the even columns, on rows 50 and 52, and 0xAA the odd columns on
            // rows 51 and 53.
            const bool plane = ((y - 50) % 2 == 0) ? (x % 2 == 0) : (x % 2 == 1);
            ASSERT_EQ(vpix(x, y), row && span && plane ? 0x42 : before[l & 3][l >> 2])
                << x << " " << y;
        }
}

// A box read plane by plane holds what single-pixel reads give, at any start
// column and width, also at the end of the window where the 32-bit reads wrap;
// nothing beside the box in the output is written.
TEST(ScreenBoxRead, MatchesSinglePixelReads) {
    seteditormode();
    fillpattern();
    // The box at 1001, 250 ends exactly at column 1023 of row 255, the last pixel of the window.
    const struct {
        long x1, y1, w, h;
    } cases[] = {
        {0, 0, 1024, 256}, {3, 7, 1, 1}, {5, 10, 17, 3}, {1001, 250, 23, 6}, {2, 0, 30, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.w << "x" << c.h);
        // Three spare bytes follow each output row; they must keep the 0xAB they were filled with.
        const long pitch = c.w + 3;
        std::vector<uint8_t> out(size_t(pitch * c.h), 0xAB);
        readpixelbox(c.x1, c.y1, c.w, c.h, out.data(), pitch);
        for (long j = 0; j < c.h; j++)
            for (long i = 0; i < pitch; i++)
                ASSERT_EQ(out[size_t(j * pitch + i)],
                          i < c.w ? readpixel(c.x1 + i, c.y1 + j) : 0xAB)
                    << i << "," << j;
    }
    // A read at 65532 is the last that fits in the window; those at 65533 and 65535 run past its
    // end.
    for (uint32_t a : {0u, 100u, 65532u, 65533u, 65535u}) {
        outp(0x3CE, 4);
        outp(0x3CF, 2);
        uint32_t want = 0;
        // Built from the highest byte down, so the byte at a ends up lowest, as in a little-endian
        // 32-bit read.
        for (int i = 3; i >= 0; i--) want = want << 8 | readvideo8(a + uint32_t(i));
        EXPECT_EQ(readvideo32(a), want) << a;
    }
}
