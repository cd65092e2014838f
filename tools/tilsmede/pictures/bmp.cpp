// BMP: 1-, 4- and 8-bit pictures, uncompressed or run-length coded (RLE8, RLE4),
// and 16-, 24- and 32-bit truecolour ones, uncompressed with their components at
// the usual places or where the header's masks put them, alpha among them;
// bottom-up or top-down, with the Windows or the OS/2 header; and the old 320 x
// 200 layout with a 26-byte header and 256 three-byte colours.
#include "screen/screen.h"
#include "pictures/picfile.h"
#include "pictures/picture.h"
#include "platform/le.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long FILEHEADER = 14;
constexpr int BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

// Where a truecolour pixel keeps red, green, blue and alpha: the bits of its mask
// each, the lowest of them at shift; a component of n bits goes to 8 as v * 255 /
// (2^n - 1).  No alpha mask: every pixel is opaque.
struct component {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 0; // the largest value: the mask shifted down
};

component maskof(uint32_t mask) {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    return {mask, shift, mask >> shift};
}

struct bmpinfo {
    long width = 0, height = 0; // height as stored: negative for top-down
    int bits = 0, compression = BI_RGB;
    long colours = 0;                 // palette entries stored
    int entrysize = 4;                // bytes per palette entry: 4, or 3 with the OS/2 header
    std::array<component, 4> parts{}; // truecolour: red, green, blue, alpha
};

// The picture row that file row j goes to.
long rowof(const bmpinfo &b, long j) {
    return b.height < 0 ? j : b.height - 1 - j;
}

// Pixels 0..n-1 of a row of b.bits-bit pixels, most significant bits first.
void unpackrow(const uint8_t *src, long n, int bits) {
    if (bits == 8) {
        std::memcpy(picrow.data(), src, size_t(n));
        return;
    }
    const int perbyte = 8 / bits, mask = (1 << bits) - 1;
    for (long x = 0; x < n; x++) {
        const int shift = 8 - bits * (1 + int(x % perbyte));
        picrow[x] = uint8_t(src[x / perbyte] >> shift & mask);
    }
}

// Eight bits, the usual width, need no scaling.
uint8_t widen(uint32_t pixel, const component &c) {
    const uint32_t v = (pixel & c.mask) >> c.shift;
    return c.top == 255 ? uint8_t(v) : uint8_t(uint64_t(v) * 255 / c.top);
}

// Pixels 0..n-1 of a row of truecolour pixels of which the first `got` bytes
// were read: each the nearest colour, 255 where it is transparent, and 0 where
// the file ended before it, as a cut indexed row has it.
void truecolourrow(const uint8_t *src, long n, long got, const bmpinfo &b) {
    const long size = b.bits / 8;
    const component &alpha = b.parts[3];
    for (long x = 0; x < n; x++, src += size) {
        if ((x + 1) * size > got) {
            picrow[x] = 0;
            continue;
        }
        uint32_t pixel = 0;
        for (long k = 0; k < size; k++) pixel |= uint32_t(src[k]) << 8 * k;
        if (alpha.mask && (pixel & alpha.mask) == 0)
            picrow[x] = 255;
        else
            picrow[x] = nearest8(widen(pixel, b.parts[0]), widen(pixel, b.parts[1]),
                                 widen(pixel, b.parts[2]));
    }
}

void readrows(picfile &f, const bmpinfo &b, long dataoffset) {
    const long rows = std::labs(b.height);
    const long stride = (b.width * b.bits + 31) / 32 * 4;
    const long shown = std::min(b.width, PICMAXX);
    const long need = (shown * b.bits + 7) / 8;
    const bool truecolour = b.bits > 8;
    // Rows that land below the virtual screen are not read.
    long first = 0, last = rows;
    if (b.height > 0)
        first = std::max(0L, rows - picrowlimit());
    else
        last = std::min(rows, picrowlimit());
    if (!f.seek(dataoffset + first * stride)) return;
    static std::array<uint8_t, PICMAXX * 4> packed;
    for (long j = first; j < last; j++) {
        const long got = f.read(packed.data(), need);
        if (got < need) std::memset(packed.data() + got, 0, size_t(need - got));
        if (truecolour)
            truecolourrow(packed.data(), shown, got, b);
        else
            unpackrow(packed.data(), shown, b.bits);
        putpicrow(rowof(b, j), picrow.data(), shown);
        if (got < need || !f.skip(stride - need)) return;
    }
}

// Run-length data: runs of one value (RLE4: two alternating values), literal
// runs padded to a 16-bit boundary, end of row, end of picture and jumps.
void readrle(picfile &f, const bmpinfo &b) {
    const long rows = std::labs(b.height);
    const long shown = std::min(b.width, PICMAXX);
    long x = 0, j = 0;
    picrow.fill(0);
    auto put = [&](int v) {
        if (x < shown) picrow[x] = uint8_t(v);
        x++;
    };
    auto endrow = [&] {
        putpicrow(rowof(b, j), picrow.data(), shown);
        picrow.fill(0);
        x = 0;
        j++;
    };
    while (j < rows) {
        const int count = f.byte(), value = f.byte();
        if (value < 0) break;
        if (count > 0) {
            for (int i = 0; i < count; i++)
                put(b.bits == 8 ? value : (i & 1 ? value & 15 : value >> 4));
        } else if (value == 0) {
            endrow();
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            const int dx = f.byte(), dy = f.byte();
            if (dy < 0) break;
            const long tox = x + dx;
            for (int i = 0; i < dy && j < rows; i++) endrow();
            x = tox;
        } else {
            int pair = 0;
            for (int i = 0; i < value; i++) {
                if (b.bits == 8 || !(i & 1)) pair = f.byte();
                if (pair < 0) break;
                put(b.bits == 8 ? pair : (i & 1 ? pair & 15 : pair >> 4));
            }
            const int bytes = b.bits == 8 ? value : (value + 1) / 2;
            if (pair < 0 || (bytes & 1 && f.byte() < 0)) break;
        }
    }
    if (j < rows && x > 0) putpicrow(rowof(b, j), picrow.data(), shown);
}

// The old layout: no field is read, 256 colours and 320 x 200 8-bit pixels from
// the bottom row up.
int loadoldlayout(picfile &f) {
    std::array<uint8_t, 768> colours;
    if (!f.skip(22) || f.read(colours.data(), 768) < 768) return picrefuse("BMP cut short");
    putpiccolours(colours.data(), 256, 3, 2, 1, 0);
    const bmpinfo b{320, 200, 8, BI_RGB, 256, 3};
    xres = 320;
    yres = 200;
    readrows(f, b, FILEHEADER + 12 + 768);
    return 0;
}

} // namespace

int loadbmp(const char *filename) {
    picfile f(filename);
    if (f.handle < 0) return picnotopened(filename);
    // The file header and the info header up to its masks, the last of which
    // ends 56 bytes into it.
    uint8_t head[FILEHEADER + 56] = {};
    if (f.read(head, 4) < 4) return picrefuse("Not a BMP file");
    if (std::memcmp(head, "BMZ\"", 4) == 0) return loadoldlayout(f);
    if (head[0] != 'B' || head[1] != 'M') return picrefuse("Not a BMP file");
    if (f.read(head + 4, FILEHEADER) < FILEHEADER) return picrefuse("BMP cut short");
    const long infosize = le32(head + 14);
    bmpinfo b;
    long headread = 0; // bytes of the info header read
    if (infosize == 12) {
        if (f.read(head + FILEHEADER + 4, 8) < 8) return picrefuse("BMP cut short");
        b.width = leu16(head + 18);
        b.height = leu16(head + 20);
        b.bits = leu16(head + 24);
        b.entrysize = 3;
        headread = 12;
    } else if (infosize >= 40 && infosize < 65536) {
        headread = std::min(infosize, 56L);
        if (f.read(head + FILEHEADER + 4, headread - 4) < headread - 4)
            return picrefuse("BMP cut short");
        b.width = le32(head + 18);
        b.height = le32(head + 22);
        b.bits = leu16(head + 28);
        b.compression = le32(head + 30);
        b.colours = le32(head + 46);
    } else {
        return picrefuse("Unknown BMP header");
    }
    const bool truecolour = b.bits == 16 || b.bits == 24 || b.bits == 32;
    if (!truecolour && b.bits != 1 && b.bits != 4 && b.bits != 8)
        return picrefuse("%d-bit BMP: not supported", b.bits);
    const bool masked = b.compression == BI_BITFIELDS || b.compression == BI_ALPHABITFIELDS;
    if (!(b.compression == BI_RGB || (b.compression == BI_RLE8 && b.bits == 8) ||
          (b.compression == BI_RLE4 && b.bits == 4) || (masked && truecolour)))
        return picrefuse("BMP compression unsupported");
    // Sizes beyond 2^24 only come from damaged headers; they would overflow the
    // row arithmetic.
    if (b.width <= 0 || b.height == 0 || b.width > 1 << 24 || std::labs(b.height) > 1 << 24)
        return picrefuse("Bad BMP size");
    if (!f.skip(infosize - headread)) return picrefuse("BMP cut short");

    // The masks of a longer header lie in it, from its 40th byte (alpha from the
    // 52nd); after a shorter one they follow it.  Without masks the components
    // are 5 bits each in 16 bits and a byte each in 24 or 32, blue lowest.
    long palettestart = FILEHEADER + infosize;
    if (masked) {
        uint8_t *masks = head + FILEHEADER + 40;
        const long count = infosize >= 56 || b.compression == BI_ALPHABITFIELDS ? 4 : 3;
        if (infosize < 52) {
            if (f.read(masks, 4 * count) < 4 * count) return picrefuse("BMP cut short");
            palettestart += 4 * count;
        }
        for (long k = 0; k < count; k++) b.parts[size_t(k)] = maskof(uint32_t(le32(masks + 4 * k)));
        if (!b.parts[0].mask || !b.parts[1].mask || !b.parts[2].mask)
            return picrefuse("Bad BMP colour masks");
    } else if (b.bits == 16) {
        b.parts = {maskof(0x7C00), maskof(0x3E0), maskof(0x1F), {}};
    } else if (truecolour) {
        b.parts = {maskof(0xFF0000), maskof(0xFF00), maskof(0xFF), {}};
    }

    // Pixels at the offset the file header gives, which may end the palette early;
    // a damaged offset that points into the header means right after the palette.
    // A truecolour picture's palette is only a hint for a display of fewer colours.
    if (b.colours <= 0 || b.colours > 256) b.colours = truecolour ? 0 : std::min(256, 1 << b.bits);
    long dataoffset = le32(head + 10);
    if (dataoffset >= palettestart)
        b.colours = std::min(b.colours, (dataoffset - palettestart) / b.entrysize);
    const long palettebytes = b.colours * b.entrysize;
    if (truecolour) {
        usetruecolour(b.bits == 16 ? "16-bit" : b.bits == 24 ? "24-bit" : "32-bit");
    } else {
        std::array<uint8_t, 1024> colours;
        if (f.read(colours.data(), palettebytes) < palettebytes) return picrefuse("BMP cut short");
        putpiccolours(colours.data(), int(b.colours), b.entrysize, 2, 1, 0);
    }
    xres = b.width;
    yres = std::labs(b.height);

    if (dataoffset < palettestart) dataoffset = palettestart + palettebytes;
    if (b.compression == BI_RLE8 || b.compression == BI_RLE4) {
        if (f.seek(dataoffset)) readrle(f, b);
    } else {
        readrows(f, b, dataoffset);
    }
    return 0;
}
