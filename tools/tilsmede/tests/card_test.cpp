// The card model: planes and window, ports, DAC, the picture it shows, the text
// console, the ROM font and the PNG shots.
#include "harness.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The first port picks a register, the second holds its value. The picked index stays selected
// afterwards, so a test can read 0x3C5 directly after a seqset; gcset and crtcset leave theirs
// selected in the same way.
void seqset(int index, int value) {
    outp(0x3C4, index);
    outp(0x3C5, value);
}

void gcset(int index, int value) {
    outp(0x3CE, index);
    outp(0x3CF, value);
}

void crtcset(int index, int value) {
    outp(0x3D4, index);
    outp(0x3D5, value);
}

// Safe to use inside the arguments of crtcset: they are worked out before crtcset writes its own
// index, so the register selected here does not matter there.
int crtcget(int index) {
    outp(0x3D4, index);
    return inp(0x3D5);
}

// The index and the data share port 0x3C0, and a flip-flop decides which a write is. Reading 0x3DA
// first makes the next write the index. Bit 0x20 goes along with the index because the screen is
// blank without it.
void attrset(int index, int value) {
    inp(0x3DA);
    outp(0x3C0, index | 0x20);
    outp(0x3C0, value);
}

// The mode 0x13 the editor sets up, unchained, at the given row pitch.
void unchainedmode(int pitch) {
    setvideomode(0x13);
    // Takes the chain bit out of the 0x0E that the mode set leaves, so that the map mask, not the
    // address, chooses the planes.
    seqset(4, 6);
    // This and the next write switch the display from doubleword to byte addressing, so that it
    // steps through the planes one address for every four pixels.
    crtcset(0x14, 0);
    crtcset(0x17, 0xE3);
    // One unit of the offset register is two addresses in each of four planes, or eight pixels:
    // 1024 gives 0x80, 512 gives 64.
    crtcset(0x13, pitch >> 3);
}

// The line number has ten bits spread over three registers: the low eight in 0x18, bit 8 in bit 4
// of register 7, bit 9 in bit 6 of register 9. The other bits of 7 and 9 are kept. 367 is 0x16F,
// so 0x18 gets 0x6F, register 7 gets its bit set and register 9 gets it cleared.
void setlinecompare(int line) {
    crtcset(0x18, line & 255);
    crtcset(7, (crtcget(7) & ~0x10) | (line >> 8 & 1) << 4);
    crtcset(9, (crtcget(9) & ~0x40) | (line >> 9 & 1) << 6);
}

void editscreen() {
    unchainedmode(1024);
    inp(0x3DA);
    outp(0x3C0, 0x30);
    // 0x71 is the mode's 0x41 with 0x20 among the added bits: that one stops pel panning at the
    // split, so the fixed band does not move sideways with the view.
    outp(0x3C0, 0x71);
    // Clears the protect bit, which locks registers 0-7.
    crtcset(0x11, crtcget(0x11) & 0x7F);
    crtcset(0x15, 0x8E);
    setlinecompare(367);
}

// n counts pixels. The start address gets n / 4 and the panning register the remaining 0 to 3
// pixels, doubled, as 256-colour modes count them. For 1027 that is 1 in 0x0C, 0 in 0x0D and a
// panning of 6.
void setdisplaystart(long n) {
    crtcset(0x0C, n >> 10 & 255);
    crtcset(0x0D, n >> 2 & 255);
    // There is no read of 0x3DA here, so the flip-flop must already expect an index. Or-ing 0x13
    // into the current index keeps the screen bit, and yields register 0x13 only if the old index
    // has no bits outside 0x33, as 0x20, 0x30 and 0x33 have none.
    outp(0x3C0, inp(0x3C0) | 0x13);
    outp(0x3C0, (n & 3) * 2);
}

// DAC entry i gets a colour of its own that is never black, so that a picture's
// pixel tells which index it shows.
void loadidentifyingpalette() {
    // The index is set once; it moves on by itself after every third value. Entry 200 becomes (8,
    // 35, 7), and the green of at least 32 is what keeps each entry from being black.
    outp(0x3C8, 0);
    for (int i = 0; i < 256; i++) {
        outp(0x3C9, i & 63);
        outp(0x3C9, 32 + (i >> 6));
        outp(0x3C9, 7);
    }
}

// Three bytes per pixel, rows without padding. The coordinates are not checked, so they must lie
// inside a picture that has been composed.
const uint8_t *pixelat(const picture &pic, int x, int y) {
    return &pic.rgb[(size_t(y) * pic.width + x) * 3];
}

bool isblack(const picture &pic, int x, int y) {
    const uint8_t *p = pixelat(pic, x, y);
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

// Undoes loadidentifyingpalette: the low six bits of the index come from red, the top two from
// green, after the shift by two has brought the 8-bit values back to six bits. A black pixel gives
// -2048, which equals no index.
int indexat(const picture &pic, int x, int y) {
    const uint8_t *p = pixelat(pic, x, y);
    return (p[0] >> 2) | ((p[1] >> 2) - 32) << 6;
}

// A pixel value that differs between neighbouring pixels, rows and planes.
uint8_t pattern(long l) {
    // A step of one pixel adds 7 and a step of 1024 adds 13, modulo 256. The last term is 0 inside
    // the 256 KiB and 1 just beyond, so an offset that should wrap has to be masked before it is
    // passed in.
    return uint8_t(l * 7 + (l >> 10) * 13 + (l >> 18));
}

// Every pixel of the 256 KiB of the planes set to the pattern of its offset.
void fillpattern() {
    // Stores into the planes directly, so neither the map mask nor the chain bit has a say: pixel
    // l is in plane l & 3 at address l >> 2.
    for (long l = 0; l < 4 * PLANESIZE; l++) vga.plane[l & 3][l >> 2] = pattern(l);
}

// ---------------------------------------------------------------------------

class CardMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        resetplatform();
        unchainedmode(1024);
    }
};

TEST_F(CardMemory, MapMaskDecidesWhichPlanesAByteReaches) {
    for (int mask = 0; mask < 16; mask++) {
        SCOPED_TRACE(mask);
        // All four planes get 0xAA first, so that a plane outside the mask is seen to keep its
        // byte. With mask 5, planes 0 and 2 end up with 0x55 and the others with 0xAA.
        seqset(2, 0x0F);
        writevideo8(0x1234, 0xAA);
        seqset(2, mask);
        writevideo8(0x1234, 0x55);
        for (int p = 0; p < 4; p++) {
            gcset(4, p);
            EXPECT_EQ(readvideo8(0x1234), mask >> p & 1 ? 0x55 : 0xAA) << "plane " << p;
        }
    }
}

TEST_F(CardMemory, ReadMapSelectsOnePlaneAndAddressesWrap) {
    for (int p = 0; p < 4; p++) {
        seqset(2, 1 << p);
        writevideo8(0x10000 + 77, uint8_t(10 + p)); // the window is 64 KiB
    }
    for (int p = 0; p < 4; p++) {
        gcset(4, p);
        EXPECT_EQ(readvideo8(77), 10 + p);
        // Only the low 16 bits of an address count, so this reads the same byte as address 77.
        EXPECT_EQ(readvideo8(0xFFFF0000u + 77), 10 + p);
    }
    // A small negative offset shifted right lands at the end of the window.
    seqset(2, 0x0F);
    writevideo8(uint32_t(-1), 99);
    EXPECT_EQ(vga.plane[2][0xFFFF], 99);
}

// A long write and a block write of the same four bytes.
TEST_F(CardMemory, LongWritesGoLowestByteFirstAndWrapAtTheWindowEnd) {
    struct testcase {
        uint32_t addr;
        uint8_t mask;
    } cases[] = {{0x100, 0x0F}, {0x201, 0x05}, {0xFFFE, 0x0F}, {0xFFFD, 0x08}};
    // The bytes of 0x44332211 from the lowest up, so both ways of writing must leave the same
    // planes.
    const uint8_t block[4] = {0x11, 0x22, 0x33, 0x44};
    for (bool asblock : {false, true})
        for (auto c : cases) {
            SCOPED_TRACE(c.addr);
            SCOPED_TRACE(asblock ? "block" : "long");
            for (auto &p : vga.plane) p.fill(0);
            seqset(2, c.mask);
            if (asblock)
                writevideoblock(c.addr, block, 4);
            else
                writevideo32(c.addr, 0x44332211);
            // Each byte wraps by itself: from 0xFFFE the first two land at 0xFFFE and 0xFFFF, the
            // last two at 0 and 1. Planes outside the mask must still be zero.
            for (int p = 0; p < 4; p++)
                for (uint32_t i = 0; i < 4; i++)
                    EXPECT_EQ(vga.plane[p][(c.addr + i) & 0xFFFF],
                              c.mask >> p & 1 ? 0x11 * (i + 1) : 0);
            EXPECT_EQ(vga.plane[0][(c.addr + 4) & 0xFFFF], 0);
        }
}

// A string store is the long writes one after another: the whole window of the
// masked planes, or a stretch of it, whatever the planes held, zero or not.
TEST_F(CardMemory, AStringStoreIsItsLongWrites) {
    // count is in longs, so PLANESIZE / 4 covers the window exactly once. The stores at 0xFFF0 and
    // 0xFFFE run over its end: the first puts 16 bytes before it and 16 after, the second splits
    // its first long.
    struct testcase {
        uint32_t addr, value;
        long count;
        uint8_t mask;
        bool pattern;
    } cases[] = {{0, 0, PLANESIZE / 4, 0x0F, true},
                 {0, 0, PLANESIZE / 4, 0x0F, false},
                 {0, 0, PLANESIZE / 4, 0x05, true},
                 {0, 0x01020304, PLANESIZE / 4, 0x0F, false},
                 {8, 0, 100, 0x0F, true},
                 {0xFFF0, 0x0A0B0C0D, 8, 0x0F, true},
                 {100, 0x07070707, 3000, 0x0F, true},
                 {0x1000, 0, 1024, 0x0F, false},
                 {0xFFFE, 0, 2, 0x0F, true}};
    for (const testcase &c : cases) {
        SCOPED_TRACE(c.addr);
        SCOPED_TRACE(c.mask);
        seqset(2, c.mask);
        // Both runs have to start from the same contents, or bytes that the store should leave
        // alone could not be compared.
        const auto start = [&] {
            if (c.pattern)
                fillpattern();
            else
                for (auto &p : vga.plane) p.fill(0);
        };
        start();
        for (long i = 0; i < c.count; i++) writevideo32(c.addr + uint32_t(4 * i), c.value);
        // The single long writes give the expected planes; fillvideo must then match them over all
        // 256 KiB, not just in the stretch it fills.
        const auto want = vga.plane;
        start();
        fillvideo(c.addr, c.value, c.count);
        EXPECT_TRUE(vga.plane == want);
    }
}

TEST_F(CardMemory, ChainedModeSpreadsConsecutiveAddressesOverThePlanes) {
    setvideomode(0x13);
    loadidentifyingpalette();
    // The read map stays at plane 0 throughout, yet the reads below return bytes of all four
    // planes: in chained mode the address picks the plane for reads too.
    gcset(4, 0);
    // Address 321 is plane 1, offset 80; 63999 is the last pixel of the screen.
    for (uint32_t a : {0u, 1u, 2u, 3u, 4u, 321u, 63999u}) {
        writevideo8(a, uint8_t(a * 3 + 1));
        EXPECT_EQ(vga.plane[a & 3][a >> 2], uint8_t(a * 3 + 1));
        EXPECT_EQ(readvideo8(a), uint8_t(a * 3 + 1));
    }
    writevideo32(8, 0x0D0C0B0A);
    EXPECT_EQ(vga.plane[0][2], 0x0A);
    EXPECT_EQ(vga.plane[3][2], 0x0D);
    const uint8_t block[3] = {0x1A, 0x1B, 0x1C};
    // Starts in the middle of a group of four: address 3 is the last plane at offset 0, and
    // addresses 4 and 5 go on in planes 0 and 1 at offset 1.
    writevideoblock(3, block, 3);
    EXPECT_EQ(vga.plane[3][0], 0x1A);
    EXPECT_EQ(vga.plane[0][1], 0x1B);
    EXPECT_EQ(vga.plane[1][1], 0x1C);

    picture pic;
    composepicture(pic);
    ASSERT_EQ(pic.width, 320);
    ASSERT_EQ(pic.height, 200);
    // Pixel (x, y) is address y * 320 + x, so (1, 1) shows the byte written to 321, and (9, 0)
    // further down the second byte of the long written at 8.
    EXPECT_EQ(indexat(pic, 1, 1), uint8_t(321 * 3 + 1));
    EXPECT_EQ(indexat(pic, 319, 199), uint8_t(63999 * 3 + 1));
    EXPECT_EQ(indexat(pic, 9, 0), 0x0B);
}

TEST(CardText, EachGlyphBitShowsTheForegroundAndEveryOtherTheBackground) {
    // The text colours as the card's documentation gives them.
    constexpr uint32_t colours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    resetcard();
    // Every character, and attributes that bring every pair of colours somewhere.
    for (int i = 0; i < 80 * 25; i++)
        vga.text[size_t(i)] = uint16_t((i * 37 % 128) << 8 | (i & 255));
    picture pic;
    composepicture(pic);
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 200);
    const uint8_t *font = romfont8x8();
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 640; x++) {
            // The low byte is the character, the high byte its attribute: foreground in the low
            // four bits, background in the next three. Cell 1 holds 0x2501, character 1 in colour
            // 5 on colour 2. The attributes stay below 128, so the top bit is never set here.
            const uint16_t cell = vga.text[size_t(y / 8 * 80 + x / 8)];
            // The highest bit of a font byte is the leftmost pixel.
            const bool set = font[(cell & 255) * 8 + y % 8] & (0x80 >> x % 8);
            const uint32_t c = colours[set ? cell >> 8 & 15 : cell >> 12 & 7];
            const uint8_t *p = &pic.rgb[size_t(y * 640 + x) * 3];
            ASSERT_EQ(uint32_t(p[0] << 16 | p[1] << 8 | p[2]), c) << x << "," << y;
        }
}

TEST(CardModeSet, Mode13LeavesTheBiosRegistersAndClearsThePlanes) {
    // A mark to be cleared, since otherwise the planes might have been zero before the mode set.
    vga.plane[1][500] = 1;
    setvideomode(0x13);
    EXPECT_EQ(vga.mode, 0x13);
    EXPECT_EQ(vga.plane[1][500], 0);
    outp(0x3C4, 4);
    // 0x0E has the chain bit on, which unchainedmode takes out.
    EXPECT_EQ(inp(0x3C5), 0x0E);
    EXPECT_EQ(crtcget(0x07), 0x1F);
    EXPECT_EQ(crtcget(0x09), 0x41);
    EXPECT_EQ(crtcget(0x11), 0x8E);
    EXPECT_EQ(crtcget(0x13), 0x28);
    EXPECT_EQ(crtcget(0x15), 0x96);
    EXPECT_EQ(crtcget(0x18), 0xFF);
    EXPECT_EQ(inp(0x3C0), 0x20);
    EXPECT_EQ(vga.attr[0x10], 0x41);
    // The default palette: black, the text colours, then greys up to white.
    outp(0x3C7, 0);
    std::vector<int> pal;
    // Reading runs through the entries by itself, red, green, blue. The values have six bits: the
    // 42 expected for colour 7 is 0xAA once widened to eight.
    for (int i = 0; i < 768; i++) pal.push_back(inp(0x3C9));
    EXPECT_EQ(pal[0] + pal[1] + pal[2], 0);
    EXPECT_EQ(pal[7 * 3], 42);
    EXPECT_EQ(pal[15 * 3], 63);
    EXPECT_EQ(pal[31 * 3 + 1], 63);
    EXPECT_EQ(pal[32 * 3 + 2], 63); // the first hue is blue
    for (int v : pal) EXPECT_LT(v, 64);
}

// ---------------------------------------------------------------------------

class CardPorts : public ::testing::Test {
  protected:
    void SetUp() override {
        resetplatform();
        setvideomode(0x13);
    }
};

TEST_F(CardPorts, RegistersReadBackForReadModifyWrite) {
    crtcset(0x13, 0x80);
    EXPECT_EQ(crtcget(0x13), 0x80);
    outp(0x3D4, 0x13);
    EXPECT_EQ(inp(0x3D4), 0x13);
    seqset(2, 0x0A);
    EXPECT_EQ(inp(0x3C5), 0x0A);
    EXPECT_EQ(inp(0x3C4), 2);
    gcset(4, 3);
    EXPECT_EQ(inp(0x3CF), 3);
    EXPECT_EQ(inp(0x3CE), 4);
}

TEST_F(CardPorts, ProtectBitKeepsTheTimingRegistersButNotTheLineCompareBit) {
    // Mode 0x13 leaves registers 0-7 locked.
    crtcset(0x00, 0x12);
    // 0x5F is the value from the mode set; the write is dropped.
    EXPECT_EQ(crtcget(0x00), 0x5F);
    crtcset(0x07, 0x00);
    // Of the zero written, just bit 4, the ninth bit of the line compare, gets through the lock:
    // 0x1F becomes 0x0F. That is why setlinecompare works whether or not the registers are locked.
    EXPECT_EQ(crtcget(0x07), 0x0F);
    crtcset(0x07, 0x1F);
    EXPECT_EQ(crtcget(0x07), 0x1F);
    crtcset(0x11, crtcget(0x11) & 0x7F);
    crtcset(0x07, 0x05);
    EXPECT_EQ(crtcget(0x07), 0x05);
}

TEST_F(CardPorts, AttributeFlipFlopAlternatesAndInputStatusResetsIt) {
    inp(0x3DA);
    outp(0x3C0, 0x30);
    outp(0x3C0, 0x71);
    EXPECT_EQ(inp(0x3C0), 0x30);
    EXPECT_EQ(inp(0x3C1), 0x71);
    EXPECT_EQ(vga.attr[0x10], 0x71);

    // Without a read of 0x3DA the next write is an index again.
    outp(0x3C0, inp(0x3C0) | 0x13);
    outp(0x3C0, 4);
    EXPECT_EQ(inp(0x3C0), 0x33);
    EXPECT_EQ(vga.attr[0x13], 4);

    // Half a pair, then 0x3DA: the following write is an index, not data.
    outp(0x3C0, 0x32);
    inp(0x3DA);
    outp(0x3C0, 0x33);
    outp(0x3C0, 6);
    // Still the mode's value. Without the reset, 0x33 would have been taken as data for register
    // 0x12.
    EXPECT_EQ(vga.attr[0x12], 0x0F);
    EXPECT_EQ(vga.attr[0x13], 6);
}

TEST_F(CardPorts, DacReadsBackWhatWasWrittenSixBitsEach) {
    outp(0x3C8, 0);
    // Values go up to 255 on purpose: the card has to drop the top two bits, as the masks in the
    // checks below do.
    for (int i = 0; i < 768; i++) outp(0x3C9, (i * 37) & 255);
    outp(0x3C7, 0);
    for (int i = 0; i < 768; i++) ASSERT_EQ(inp(0x3C9), (i * 37) & 63) << i;
    // Both indices run on over the end back to entry 0.
    EXPECT_EQ(inp(0x3C9), 0);
    // Entry 255 takes 1, 2 and 3, and the 4 becomes the red of entry 0. That leaves an entry one
    // third written, and setting the read index afterwards must still start at a red value.
    outp(0x3C8, 255);
    for (int v : {1, 2, 3, 4}) outp(0x3C9, v);
    EXPECT_EQ(vga.dac[765], 1);
    EXPECT_EQ(vga.dac[0], 4);
    outp(0x3C7, 2);
    EXPECT_EQ(inp(0x3C9), (6 * 37) & 63);
}

TEST_F(CardPorts, UnknownPortsReadAllOnes) {
    for (int port : {0x3B4, 0x201, 0x378}) EXPECT_EQ(inp(port), 0xFF);
}

// ---------------------------------------------------------------------------

class CardPicture : public ::testing::Test {
  protected:
    // The order matters: the mode set inside editscreen clears the planes and loads a default
    // palette, so the test palette and the pattern come after it.
    void SetUp() override {
        resetplatform();
        editscreen();
        loadidentifyingpalette();
        fillpattern();
    }
    picture pic;
};

TEST_F(CardPicture, SplitShowsTheFixedBandBelowTheViewAndBlanksItsLastRow) {
    for (long start : {0L, 1L, 3L, 704L + 64 * 1024, 5 * 1024L + 2}) {
        SCOPED_TRACE(start);
        setdisplaystart(start);
        composepicture(pic);
        ASSERT_EQ(pic.width, 320);
        ASSERT_EQ(pic.height, 200);
        for (int r : {0, 1, 100, 183})
            for (int s : {0, 1, 2, 3, 4, 159, 318, 319})
                ASSERT_EQ(indexat(pic, s, r), pattern(start + r * 1024L + s)) << r << "," << s;
        for (int r = 184; r <= 198; r++)
            for (int s : {0, 1, 2, 3, 77, 319})
                ASSERT_EQ(indexat(pic, s, r), pattern((r - 184) * 1024L + s)) << r << "," << s;
        for (int s = 0; s < 320; s++) ASSERT_TRUE(isblack(pic, s, 199)) << s;
    }
}

TEST_F(CardPicture, PelPanningReachesTheRowsBelowTheSplitOnlyWithoutPanningMode) {
    setdisplaystart(1024 + 3);
    // 0x51 is 0x71 without bit 0x20, so the panning of 3 now carries on below the split: row 184
    // begins at pixel 3, and pixel 10 of row 190 is pixel 13 of the band's row 6.
    attrset(0x10, 0x51);
    composepicture(pic);
    EXPECT_EQ(indexat(pic, 0, 0), pattern(1024 + 3));
    EXPECT_EQ(indexat(pic, 0, 184), pattern(3));
    EXPECT_EQ(indexat(pic, 10, 190), pattern(6 * 1024 + 13));
}

TEST_F(CardPicture, BrowserConfigurationShowsFourHundredRowsAtHalfThePitch) {
    // The last line is 399, so a compare at 400 is never reached and there is no split.
    setlinecompare(400);
    setdisplaystart(0);
    // One line per row instead of two, which turns 200 rows into 400.
    crtcset(9, crtcget(9) & ~1);
    crtcset(0x13, 64);
    composepicture(pic);
    ASSERT_EQ(pic.height, 400);
    for (int r : {0, 183, 184, 200, 397})
        for (int s : {0, 3, 319}) ASSERT_EQ(indexat(pic, s, r), pattern(r * 512L + s));
    // The blanking start of the edit screen still holds.
    EXPECT_TRUE(isblack(pic, 0, 398));
    EXPECT_TRUE(isblack(pic, 319, 399));
}

TEST_F(CardPicture, TheLineCompareLineIsTheLastOneFromTheStart) {
    crtcset(9, crtcget(9) & ~1);
    for (int line : {99, 100, 0}) {
        SCOPED_TRACE(line);
        setlinecompare(line);
        setdisplaystart(8 * 1024);
        composepicture(pic);
        ASSERT_EQ(pic.height, 400);
        EXPECT_EQ(indexat(pic, 7, line), pattern((8 + line) * 1024L + 7));
        EXPECT_EQ(indexat(pic, 7, line + 1), pattern(7));
        EXPECT_EQ(indexat(pic, 7, line + 2), pattern(1024 + 7));
    }
}

TEST_F(CardPicture, NoSplitFromLineFourHundredOnAndTheStartWrapsInTheWindow) {
    setlinecompare(400);
    crtcset(0x15, 0x96); // blanking after the last line
    // Row 10 begins at offset 262140, the last four pixels of the planes. Its pixel 0 is still at
    // the end, while pixel 5 has wrapped to offset 1.
    long start = 4L * 65535 - 1024 * 10;
    setdisplaystart(start);
    composepicture(pic);
    for (int r : {0, 9, 10, 11, 199})
        for (int s : {0, 5, 319})
            ASSERT_EQ(indexat(pic, s, r), pattern((start + r * 1024L + s) & (4 * PLANESIZE - 1)));
}

TEST_F(CardPicture, ColoursWidenFromSixToEightBits) {
    struct testcase {
        // The two top bits are repeated at the bottom, v << 2 | v >> 4, so that 63 reaches full
        // 255; 32 gives 128 + 2 = 130.
        uint8_t six, eight;
    } cases[] = {{0, 0}, {1, 4}, {32, 130}, {62, 251}, {63, 255}};
    // Every pixel shows entry 9, so changing that one entry changes both the view and the band
    // below the split.
    for (auto &p : vga.plane) p.fill(9);
    for (auto c : cases) {
        outp(0x3C8, 9);
        outp(0x3C9, c.six), outp(0x3C9, c.six), outp(0x3C9, c.six);
        composepicture(pic);
        EXPECT_EQ(pixelat(pic, 5, 5)[0], c.eight) << int(c.six);
        EXPECT_EQ(pixelat(pic, 5, 190)[2], c.eight) << int(c.six);
    }
}

TEST_F(CardPicture, ClearedPaletteAddressBitBlanksTheScreen) {
    inp(0x3DA);
    // An index without bit 0x20 is enough to blank the screen; no register value changes.
    outp(0x3C0, 0x10);
    composepicture(pic);
    for (int r : {0, 100, 190}) EXPECT_TRUE(isblack(pic, 50, r));
    // The flip-flop now expects data, so this completes the pair with the value register 0x10
    // already had. The next write is an index again and turns the screen back on.
    outp(0x3C0, 0x71);
    outp(0x3C0, 0x30);
    composepicture(pic);
    EXPECT_FALSE(isblack(pic, 50, 100));
}

TEST_F(CardPicture, ChangesToWhatIsShownRaiseTheChangedFlag) {
    // Clears the flag before each action, so that one action cannot pass on the strength of an
    // earlier one.
    auto raises = [](auto action) {
        vga.changed = false;
        action();
        return vga.changed;
    };
    EXPECT_TRUE(raises([] { writevideo8(5, 1); }));
    EXPECT_TRUE(raises([] { writevideo32(5, 1); }));
    EXPECT_TRUE(raises([] { writevideoblock(5, reinterpret_cast<const uint8_t *>("ab"), 2); }));
    EXPECT_TRUE(raises([] { outp(0x3C9, 1); }));
    EXPECT_TRUE(raises([] { crtcset(0x0D, 1); }));
    EXPECT_TRUE(raises([] { attrset(0x13, 2); }));
    // Also puts the card in text mode for the conprintf that follows, which would not reach the
    // text screen in a graphics mode.
    EXPECT_TRUE(raises([] { setvideomode(3); }));
    EXPECT_TRUE(raises([] {
        ::testing::internal::CaptureStdout();
        conprintf("x");
        ::testing::internal::GetCapturedStdout();
    }));
    EXPECT_FALSE(raises([] { readvideo8(5); }));
    EXPECT_FALSE(raises([] { gcset(4, 1); }));
}

// ---------------------------------------------------------------------------

class CardConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        resetplatform();
        setvideomode(3);
    }
    // The characters of row y without trailing blanks. For a blank row find_last_not_of gives
    // npos, and npos + 1 is 0, so the result is empty.
    static std::string row(int y) {
        std::string s;
        for (int x = 0; x < 80; x++) s += char(vga.text[y * 80 + x] & 255);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // Prints to the console and returns what went to standard output as well. The "%s" keeps a
    // percent sign in the text from being read as a format.
    static std::string printed(const char *text) {
        ::testing::internal::CaptureStdout();
        conprintf("%s", text);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(CardConsole, ModeThreeStartsBlankWithTheCursorHome) {
    // A space in light grey on black.
    for (uint16_t cell : vga.text) ASSERT_EQ(cell, 0x0720);
    EXPECT_EQ(vga.textx, 0);
    EXPECT_EQ(vga.texty, 0);
}

TEST_F(CardConsole, ControlCharactersMoveTheCursor) {
    // Tab stops are eight columns apart: in "a\tb\tc" the c stands in column 16 and leaves the
    // cursor at 17. Backspace moves without erasing: after "abc" two of them lead to column 1,
    // where Y replaces the b.
    struct testcase {
        const char *text;
        const char *row0, *row1;
        int x, y;
    } cases[] = {
        {"AB\nC", "AB", "C", 1, 1},
        {"abc\rX", "Xbc", "", 1, 0},
        {"a\tb\tc", "a       b       c", "", 17, 0},
        {"\t\tz", "                z", "", 17, 0},
        {"abc\b\bY", "aYc", "", 2, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.text);
        setvideomode(3);
        EXPECT_EQ(printed(c.text), c.text);
        EXPECT_EQ(row(0), c.row0);
        EXPECT_EQ(row(1), c.row1);
        EXPECT_EQ(vga.textx, c.x);
        EXPECT_EQ(vga.texty, c.y);
    }
}

TEST_F(CardConsole, TextWrapsAtTheEightiethColumnAndScrollsAtTheBottom) {
    printed(std::string(80, '=').append("w").c_str());
    EXPECT_EQ(row(0), std::string(80, '='));
    EXPECT_EQ(row(1), "w");
    EXPECT_EQ(vga.textx, 1);
    EXPECT_EQ(vga.texty, 1);
    setvideomode(3);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 30; i++) conprintf("line %d\n", i);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(row(0), "line 6");
    EXPECT_EQ(row(23), "line 29");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(vga.texty, 24);
    EXPECT_EQ(vga.text[24 * 80], 0x0720);
}

TEST_F(CardConsole, LongTextIsPrintedWhole) {
    // More than the 2000 cells of the screen, so it must scroll while standard output still
    // receives every character.
    std::string text(3000, 'k');
    EXPECT_EQ(printed(text.c_str()), text);
    EXPECT_EQ(vga.texty, 24);
}

TEST_F(CardConsole, GraphicsModeLeavesTheTextScreenAlone) {
    setvideomode(0x13);
    EXPECT_EQ(printed("hello\n"), "hello\n");
    EXPECT_EQ(row(0), "");
}

TEST_F(CardConsole, TextScreenIsDrawnWithTheRomFont) {
    printed("A");
    vga.text[1] = 0x1E00 | 'g'; // yellow on blue
    picture pic;
    composepicture(pic);
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 200);
    const uint8_t *font = romfont8x8();
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const uint8_t *a = pixelat(pic, x, y), *g = pixelat(pic, 8 + x, y);
            // The shift binds tighter than the &, so this tests the bit of column x from the left.
            bool ona = font['A' * 8 + y] & 0x80 >> x, ong = font['g' * 8 + y] & 0x80 >> x;
            EXPECT_EQ(a[0], ona ? 0xAA : 0);
            EXPECT_EQ(g[0], ong ? 0xFF : 0);
            // Blue tells both colours of the g apart from black: yellow has 0x55 of it, the blue
            // background 0xAA.
            EXPECT_EQ(g[2], ong ? 0x55 : 0xAA);
        }
    EXPECT_TRUE(isblack(pic, 639, 199));
}

// ---------------------------------------------------------------------------

const uint8_t *glyph(int ch) {
    return romfont8x8() + ch * 8;
}

// Whether row r, 0 at the top to 7, has any pixel set.
bool rowset(int ch, int r) {
    return glyph(ch)[r] != 0;
}

TEST(CardFont, EveryPrintableCharacterHasItsOwnGlyph) {
    for (int r = 0; r < 8; r++) EXPECT_EQ(glyph(' ')[r], 0);
    for (int a = 33; a < 127; a++) {
        EXPECT_NE(std::memcmp(glyph(a), glyph(' '), 8), 0) << char(a);
        // Starting at a + 1 compares each pair once.
        for (int b = a + 1; b < 127; b++)
            EXPECT_NE(std::memcmp(glyph(a), glyph(b), 8), 0) << char(a) << char(b);
    }
}

TEST(CardFont, LettersShareTheirBaselineAndLeaveRoomAround) {
    const std::string descenders = "gjpqy,;_";
    for (int ch = 33; ch < 127; ch++) {
        SCOPED_TRACE(std::string(1, char(ch)));
        // The last column keeps neighbouring characters apart.
        for (int r = 0; r < 8; r++) EXPECT_EQ(glyph(ch)[r] & 1, 0);
        // The bottom row is used by exactly the characters in the list: a descender missing from
        // it fails as much as a letter that hangs too low.
        EXPECT_EQ(rowset(ch, 7), descenders.find(char(ch)) != std::string::npos);
        if (std::isupper(ch) || std::isdigit(ch)) {
            EXPECT_TRUE(rowset(ch, 0));
            EXPECT_TRUE(rowset(ch, 6));
        }
    }
    for (char ch : std::string("acemnorsuvwxz")) {
        SCOPED_TRACE(std::string(1, ch));
        // These small letters fill rows 2 to 6, so they share the baseline of the capitals, which
        // start at row 0.
        EXPECT_FALSE(rowset(ch, 0) || rowset(ch, 1));
        EXPECT_TRUE(rowset(ch, 2));
        EXPECT_TRUE(rowset(ch, 6));
    }
}

TEST(CardFont, BlocksAndBoxLinesJoinTheirNeighbours) {
    for (int r = 0; r < 8; r++) EXPECT_EQ(glyph(219)[r], 0xFF);
    EXPECT_EQ(glyph(196)[3], 0xFF);
    // The vertical line is the column of bit 0x10 in every row, top to bottom, and the cross and
    // the corner must use the same column to meet it.
    for (int r = 0; r < 8; r++) EXPECT_EQ(glyph(179)[r], 0x10);
    EXPECT_EQ(glyph(197)[0], 0x10);
    EXPECT_EQ(glyph(197)[3], 0xFF);
    EXPECT_EQ(glyph(218)[0], 0);
    // The corner's arm runs from that column to the right edge and so fills the last column, which
    // the printable characters leave empty.
    EXPECT_EQ(glyph(218)[3], 0x1F);
    EXPECT_EQ(glyph(218)[7], 0x10);
}

// ---------------------------------------------------------------------------

class CardShot : public harness::tempdirtest {
  protected:
    void SetUp() override { resetplatform(); }
};

TEST_F(CardShot, PngReadsBackAsTheSamePicture) {
    // The 3 by 1 picture has rows of 9 bytes, so padding rows to a multiple of four would show.
    for (auto [w, h] : {std::pair{320, 200}, {640, 200}, {3, 1}}) {
        picture pic;
        pic.width = w, pic.height = h;
        for (int i = 0; i < w * h * 3; i++) pic.rgb.push_back(uint8_t(i * 31 + i / 7));
        std::string name = (dir / "shot.png").string();
        ASSERT_EQ(writepng(name.c_str(), pic), 0);

        png_image image{};
        // libpng wants the version set and the rest of the structure zero before reading begins.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, name.c_str()));
        // The format has to be chosen before PNG_IMAGE_SIZE, which works out the buffer from it
        // and from the width and height just read.
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means rows packed without gaps, as in pic.rgb, so the two can be
        // compared directly.
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
        EXPECT_EQ(int(image.width), w);
        EXPECT_EQ(int(image.height), h);
        EXPECT_EQ(back, pic.rgb);
    }
}

TEST_F(CardShot, FailuresAreReported) {
    picture pic;
    EXPECT_EQ(writepng((dir / "empty.png").c_str(), pic), -1);
    pic.width = 2, pic.height = 2;
    // One byte short of the 2 * 2 * 3 = 12 that the size calls for.
    pic.rgb.assign(11, 0);
    EXPECT_EQ(writepng((dir / "short.png").c_str(), pic), -1);
    pic.rgb.assign(12, 0);
    EXPECT_EQ(writepng((dir / "missing" / "x.png").c_str(), pic), -1);
    // The same picture that just failed, so the missing directory was the reason there.
    EXPECT_EQ(writepng((dir / "fine.png").c_str(), pic), 0);
}

} // namespace
