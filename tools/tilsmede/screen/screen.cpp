// The card as the editor programs it: the unchained 256-colour mode with a
// 1024-pixel virtual screen, the display configurations, the display start, the
// retrace wait, the DAC and the pixel and rectangle primitives.
#include "screen/screen.h"
#include "platform/platform.h"
#include "platform/ports.h"

#include <utility>

namespace {

void seqwrite(int index, int value) {
    outp(SEQINDEX, index);
    outp(SEQDATA, value);
}

void gcwrite(int index, int value) {
    outp(GCINDEX, index);
    outp(GCDATA, value);
}

// Read-modify-write of one CRTC register: the bits of `mask` take those of `bits`.
void crtcmodify(int index, int mask, int bits) {
    // The index port selects the register for both the read and the write below, so nothing may
    // touch that port between them.
    outp(CRTCINDEX, index);
    int value = inp(CRTCDATA);
    outp(CRTCDATA, (value & ~mask) | (bits & mask));
}

// The split line: low 8 bits in Line Compare, bit 8 in Overflow bit 4, bit 9 in
// Maximum Scan Line bit 6.
void setlinecompare(long line) {
    crtcwrite(CRTC_LINECOMPARE, line & 255);
    crtcmodify(CRTC_OVERFLOW, 0x10, ((line >> 8) & 1) << 4);
    crtcmodify(CRTC_MAXSCANLINE, 0x40, ((line >> 9) & 1) << 6);
}

long linear(long x, long y) {
    return y * panxdim + x;
}
// Four neighbouring pixels share one address, one in each plane; the two bits dropped here are the
// plane number.
uint32_t address(long l) {
    return static_cast<uint32_t>(l >> 2);
}

// Needs selectplane first, because it both reads and writes video memory. A second XOR with the
// same colour brings the old pixel back.
void xorpixel(long x, long y, uint8_t col) {
    uint32_t a = address(linear(x, y));
    writevideo8(a, readvideo8(a) ^ col);
}

void selectplane(long x, long y) {
    int plane = linear(x, y) & 3;
    setmapmask(1 << plane);
    setreadmap(plane);
}

} // namespace

void setmapmask(int mask) {
    seqwrite(SEQ_MAPMASK, mask);
}
void setreadmap(int plane) {
    gcwrite(GC_READMAP, plane);
}
int crtcread(int index) {
    outp(CRTCINDEX, index);
    return inp(CRTCDATA);
}
void crtcwrite(int index, int value) {
    outp(CRTCINDEX, index);
    outp(CRTCDATA, value);
}

// Resets variables only and programs no register. The paste rectangle ends at -1, before its start
// at 0, which makes it empty.
void resetdisplay() {
    panxdim = 1024;
    textfont.fill(0);
    panx = pany = panyoff = 0;
    panxforu = panyforu = 0;
    xres = yres = 0;
    statustext[0] = 0;
    statusdrawn = 0;
    editzoom = 1;
    editgrid = true;
    tiledview = false;
    viewpanx = viewpany = 0;
    panheld = false;
    viewpinned = false;
    pinox = pinoy = 0;
    pintile = -1;
    pinw = pinh = pinzoom = 0;
    pintiled = false;
    regionshown = false;
    pastex1 = pastey1 = 0;
    pastex2 = pastey2 = -1;
    pasteuntil = 0;
    markdrawn = false;
    markleft = marktop = markright = markbottom = 0;
    markcolour = 0;
    viewdrawings = 0;
    markview = -1;
    shadeview = -1;
    shadestrip = false;
    onionskin = 0;
}

// The mode set comes first because it reloads the registers changed after it. The pitch of 1024
// pixels is 256 addresses a row, written to the Offset register as 128.
void seteditormode() {
    panxdim = 1024;
    setvideomode(0x13);
    seqwrite(SEQ_MEMORYMODE, 6);
    crtcwrite(CRTC_UNDERLINE, 0);
    crtcwrite(CRTC_MODECONTROL, 0xE3);
    crtcwrite(CRTC_OFFSET, panxdim >> 3);
    clearscreen(0);
}

void editscreenconfig() {
    // Reading the status register makes the attribute port take its next write as an index, and
    // the one after as data.
    inp(STATUS1);
    outp(ATTRPORT, AC_PALETTEADDRESS | AC_MODECONTROL);
    outp(ATTRPORT, 0x71);
    crtcmodify(CRTC_RETRACEEND, 0x80, 0);
    crtcwrite(CRTC_BLANKSTART, 0x8E);
    setlinecompare(367);
}

// Halving the pitch to 512 lets 512 rows fit in the same memory, and clearing the row-doubling bit
// shows 400 of them singly.
void browserconfig() {
    statusdrawn = 0;
    setlinecompare(400);
    setdisplaystart(0);
    panxdim = 512;
    crtcmodify(CRTC_MAXSCANLINE, 0x01, 0);
    crtcwrite(CRTC_OFFSET, panxdim >> 3);
}

// Restores the pitch and the doubled rows only; the split line and display start stay as they
// were.
void leavebrowserconfig() {
    panxdim = 1024;
    crtcmodify(CRTC_MAXSCANLINE, 0x01, 1);
    crtcwrite(CRTC_OFFSET, panxdim >> 3);
}

void captureconfig() {
    statusdrawn = 0;
    setlinecompare(400);
    setdisplaystart(0);
}

// Takes a linear pixel position. For 10246 the address is 2561, so the high byte is 10, the low
// byte 1, and the remaining 2 pixels are left to panning.
void setdisplaystart(long n) {
    crtcwrite(CRTC_STARTHIGH, (n >> 10) & 255);
    crtcwrite(CRTC_STARTLOW, (n >> 2) & 255);
    // The attribute index last written is 0x30 or 0x33, so ORing in 0x13 selects
    // the pel panning register and keeps the palette-address bit set.
    int index = inp(ATTRPORT);
    outp(ATTRPORT, index | AC_PELPANNING);
    // Panning counts in half pixels in this mode, hence the doubling: 0, 2, 4 or 6.
    outp(ATTRPORT, (n & 3) * 2);
}

// A retrace already under way is waited out first, so the return comes at the start of one and not
// somewhere within it.
void waitretrace() {
    while (inp(STATUS1) & STATUS1_RETRACE) {
    }
    while (!(inp(STATUS1) & STATUS1_RETRACE)) {
    }
}

// The DAC moves to the next colour by itself after three bytes, so one index write serves all 256.
void loadpalette(const uint8_t *pal) {
    outp(DACWRITEINDEX, 0);
    for (int i = 0; i < 768; i++) outp(DACDATA, pal[i]);
}

void readpalette(uint8_t *pal) {
    outp(DACREADINDEX, 0);
    for (int i = 0; i < 768; i++) pal[i] = static_cast<uint8_t>(inp(DACDATA));
}

void drawpixel(long x, long y, uint8_t col) {
    long l = linear(x, y);
    setmapmask(1 << (l & 3));
    writevideo8(address(l), col);
}

uint8_t readpixel(long x, long y) {
    long l = linear(x, y);
    setreadmap(l & 3);
    return readvideo8(address(l));
}

// With all four planes enabled, each byte written sets four pixels, so 65536 addresses cover the
// whole virtual screen.
void clearscreen(uint8_t col) {
    statusdrawn = 0;
    setmapmask(0x0F);
    fillvideo(0, col * 0x01010101u, 65536 / 4);
}

// Goes plane by plane so the read map changes at most four times for the whole box. With x1 = 6,
// plane 0 starts at column 2 of the box, which is x = 8.
void readpixelbox(long x1, long y1, long w, long h, uint8_t *out, long outpitch) {
    for (int p = 0; p < 4; p++) {
        // The first column of the box that lies in plane p.
        const long first = (p - (linear(x1, y1) & 3)) & 3;
        // A box under four pixels wide has no column in some planes.
        if (first >= w) continue;
        setreadmap(p);
        for (long j = 0; j < h; j++) {
            uint8_t *row = out + j * outpitch;
            uint32_t a = address(linear(x1 + first, y1 + j));
            long i = first;
            // Four pixels of the plane a read while they last.
            for (; i + 12 < w; i += 16, a += 4) {
                const uint32_t v = readvideo32(a);
                row[i] = uint8_t(v);
                row[i + 4] = uint8_t(v >> 8);
                row[i + 8] = uint8_t(v >> 16);
                row[i + 12] = uint8_t(v >> 24);
            }
            for (; i < w; i += 4, a++) row[i] = readvideo8(a);
        }
    }
}

void writepixelbox(long x1, long y1, long w, long h, const uint8_t *in, long inpitch) {
    for (int p = 0; p < 4; p++) {
        const long first = (p - (linear(x1, y1) & 3)) & 3;
        if (first >= w) continue;
        setmapmask(1 << p);
        for (long j = 0; j < h; j++) {
            const uint8_t *row = in + j * inpitch;
            uint32_t a = address(linear(x1 + first, y1 + j));
            long i = first;
            // The bound keeps row[i + 12] inside the box; leftover columns go singly. At width 18,
            // plane 0 writes columns 0 to 12 together and 16 alone.
            for (; i + 12 < w; i += 16, a += 4)
                writevideo32(a, row[i] | row[i + 4] << 8 | row[i + 8] << 16 |
                                    static_cast<uint32_t>(row[i + 12]) << 24);
            for (; i < w; i += 4, a++) writevideo8(a, row[i]);
        }
    }
}

// The buffer must hold 262144 bytes, one whole plane after another, the order restorevirtualscreen
// expects.
void savevirtualscreen(uint8_t *out) {
    for (int p = 0; p < 4; p++) {
        setreadmap(p);
        for (uint32_t a = 0; a < 65536; a++) *out++ = readvideo8(a);
    }
}

// Leaves only plane 3 enabled for writing, so a caller that writes to all planes must set the map
// mask again.
void restorevirtualscreen(const uint8_t *in) {
    for (int p = 0; p < 4; p++) {
        setmapmask(1 << p);
        for (uint32_t a = 0; a < 65536; a++) writevideo8(a, *in++);
    }
}

void drawxorbox(long x1, long y1, long x2, long y2, uint8_t col) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    selectplane(x1, y1);
    // The sides stop short of the corner rows, which the top and bottom draw; a corner flipped
    // twice would vanish.
    for (long y = y1 + 1; y < y2; y++) xorpixel(x1, y, col);
    selectplane(x2, y1);
    for (long y = y1 + 1; y < y2; y++) xorpixel(x2, y, col);
    // The top and bottom a plane at a time, x2's plane last.
    for (long s = 3; s >= 0; s--) {
        const long last = x2 - s;
        if (last < x1) continue;
        // Steps back from last by fours without passing x1. From 5 to 14, the passes take 7 and
        // 11, then 8 and 12, then 5, 9 and 13, then 6, 10 and 14.
        const long first = last - (last - x1) / 4 * 4;
        selectplane(first, y1);
        for (long x = first; x <= last; x += 4) {
            xorpixel(x, y1, col);
            xorpixel(x, y2, col);
        }
    }
}

// The right and bottom edges are exclusive, and the width is cut to whole groups of 16 pixels:
// from 16 to 50 fills columns 16 to 47. Rows alternate between mask1 and mask2, so masks 5 and 10
// give a checkerboard, and pixels in masked-out planes keep their colour.
void drawmaskedbox(long x1, long y1, long x2, long y2, uint8_t col, uint8_t mask1, uint8_t mask2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    uint32_t fill = col * 0x01010101u;
    long words = (x2 - x1) >> 4;
    uint8_t masks[2] = {mask1, mask2};
    for (int pass = 0; pass < 2; pass++) {
        setmapmask(masks[pass]);
        for (long y = y1 + pass; y < y2; y += 2) {
            uint32_t a = address(linear(x1, y));
            for (long w = 0; w < words; w++) writevideo32(a + 4 * w, fill);
        }
    }
}
