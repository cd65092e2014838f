// PCX: run-length pictures of 8 bits in one plane with the 256-colour palette at
// the end; of 1 bit in 1 to 4 planes, or 2 or 4 bits in one, with the header's
// 16-colour palette; and of 8 bits in three planes (red, green, blue) as
// truecolour.
#include "screen/screen.h"
#include "pictures/pcxformat.h"
#include "pictures/picfile.h"
#include "pictures/picture.h"
#include "platform/le.h"

#include <algorithm>
#include <cstring>

namespace {

// The palette is the 768 bytes after the marker that stands 769 bytes before the
// end; without the marker the display palette stays as it was.
void readpcxpalette(picfile &f) {
    const long size = f.size();
    std::array<uint8_t, PCXPALETTEBLOCK> block;
    if (size < PCXHEADERSIZE + PCXPALETTEBLOCK || !f.seek(size - PCXPALETTEBLOCK) ||
        f.read(block.data(), PCXPALETTEBLOCK) < PCXPALETTEBLOCK || block[0] != PCXPALETTEMARK)
        return;
    putpiccolours(block.data() + 1, 256, 3, 0, 1, 2);
}

} // namespace

int loadpcx(const char *filename) {
    picfile f(filename);
    if (f.handle < 0) return picnotopened(filename);
    std::array<uint8_t, PCXHEADERSIZE> head;
    if (f.read(head.data(), PCXHEADERSIZE) < PCXHEADERSIZE ||
        head[PCX_MANUFACTURER] != PCXMANUFACTURER)
        return picrefuse("Not a PCX file");
    if (head[PCX_ENCODING] != 1) return picrefuse("Unpacked PCX: not supported");
    const int bits = head[PCX_BITS], planes = head[PCX_PLANES];
    const bool truecolour = bits == 8 && planes == 3;
    const bool fewcolours =
        (bits == 1 && planes >= 1 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1);
    if (!(bits == 8 && planes == 1) && !truecolour && !fewcolours)
        return picrefuse("%d-bit PCX: not supported", bits * planes);
    const long xmin = leu16(&head[PCX_XMIN]), ymin = leu16(&head[PCX_YMIN]);
    const long xmax = leu16(&head[PCX_XMAX]), ymax = leu16(&head[PCX_YMAX]);
    const long bytesperline = leu16(&head[PCX_BYTESPERLINE]);
    if (xmax < xmin || ymax < ymin) return picrefuse("Bad PCX size");
    const long width = xmax - xmin + 1, height = ymax - ymin + 1;
    if (bytesperline < (width * bits + 7) / 8) return picrefuse("Bad PCX line length");

    if (truecolour) {
        usetruecolour("24-bit");
    } else if (fewcolours) {
        // The header's 16 colours, the first 2^(bits x planes) of them used.  A
        // one-bit picture whose two colours are the same holds no palette, as
        // Pillow writes it: it is black and white.
        const uint8_t *colours = &head[PCX_COLOURS];
        static constexpr std::array<uint8_t, 6> blackwhite = {0, 0, 0, 255, 255, 255};
        if (bits * planes == 1 && std::memcmp(colours, colours + 3, 3) == 0)
            putpiccolours(blackwhite.data(), 2, 3, 0, 1, 2);
        else
            putpiccolours(colours, 16, 3, 0, 1, 2);
    } else {
        readpcxpalette(f);
    }
    xres = width;
    yres = height;
    if (!f.seek(PCXHEADERSIZE)) return 0;

    // Each row holds bytesperline decoded bytes of each plane in turn, its pixels
    // from the first; a run may go on into the next row.  Rows below the virtual
    // screen are not decoded.  The line has room for a whole row and one run past
    // its end.
    static std::array<uint8_t, 4 * 65536 + 64> line;
    const long rowbytes = planes * bytesperline;
    const long shown = std::min(width, PICMAXX);
    const long lastplane = (planes - 1) * bytesperline;
    const int mask = (1 << bits) - 1;
    long carry = 0;
    int carryvalue = 0;
    for (long y = 0; y < std::min(height, picrowlimit()); y++) {
        long x = std::min(carry, rowbytes);
        std::memset(line.data(), carryvalue, size_t(x));
        carry -= x;
        bool ended = false;
        while (x < rowbytes) {
            const int b = f.byte();
            if (b < 0) {
                ended = true;
                break;
            }
            if ((b & PCXRUNMARK) != PCXRUNMARK) {
                line[x++] = uint8_t(b);
                continue;
            }
            const int v = f.byte();
            if (v < 0) {
                ended = true;
                break;
            }
            const long n = b & PCXMAXRUN;
            for (long i = 0; i < n; i++) line[x + i] = uint8_t(v);
            x += n;
            if (x > rowbytes) {
                carry = x - rowbytes;
                carryvalue = v;
            }
        }
        // A pixel whose last plane the file ended before is 0.
        const long whole = ended ? std::clamp((x - lastplane) * 8 / bits, 0L, shown) : shown;
        if (truecolour) {
            for (long i = 0; i < whole; i++)
                picrow[i] = nearest8(line[i], line[bytesperline + i], line[2 * bytesperline + i]);
        } else if (fewcolours) {
            for (long i = 0; i < whole; i++) {
                const long bit = i * bits;
                const int shift = 8 - bits - int(bit % 8);
                int v = 0;
                for (long p = 0; p < planes; p++)
                    v |= (line[p * bytesperline + bit / 8] >> shift & mask) << (p * bits);
                picrow[i] = uint8_t(v);
            }
        } else {
            std::memcpy(picrow.data(), line.data(), size_t(whole));
        }
        std::memset(picrow.data() + whole, 0, size_t(shown - whole));
        putpicrow(y, picrow.data(), shown);
        if (ended) break;
    }
    return 0;
}
