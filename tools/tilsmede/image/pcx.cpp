// PCX: 8-bit one-plane run-length pictures with the 256-colour palette at the end.
#include "display/screen.h"
#include "image/picfile.h"
#include "image/picture.h"
#include "platform/le.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr long HEADER = 128, PALETTEBLOCK = 769;
constexpr int PALETTEMARK = 12;

// The palette is the 768 bytes after the marker that stands 769 bytes before the
// end; without the marker the display palette stays as it was.
void readpcxpalette(picfile &f) {
    const long size = f.size();
    std::array<uint8_t, PALETTEBLOCK> block;
    if (size < HEADER + PALETTEBLOCK || !f.seek(size - PALETTEBLOCK) ||
        f.read(block.data(), PALETTEBLOCK) < PALETTEBLOCK || block[0] != PALETTEMARK)
        return;
    putpiccolours(block.data() + 1, 256, 3, 0, 1, 2);
}

} // namespace

int loadpcx(const char *filename) {
    picfile f(filename);
    if (f.handle < 0) return picnotopened(filename);
    std::array<uint8_t, HEADER> head;
    if (f.read(head.data(), HEADER) < HEADER || head[0] != 10) return picrefuse("Not a PCX file");
    if (head[2] != 1) return picrefuse("Unpacked PCX: not supported");
    const int depth = head[3] * head[65];
    if (head[3] != 8 || head[65] != 1) {
        if (depth == 24) return picrefuse("24-bit PCX: not indexed");
        return picrefuse("%d-bit PCX: not supported", depth);
    }
    const long xmin = leu16(&head[4]), ymin = leu16(&head[6]);
    const long xmax = leu16(&head[8]), ymax = leu16(&head[10]);
    const long bytesperline = leu16(&head[66]);
    if (xmax < xmin || ymax < ymin) return picrefuse("Bad PCX size");
    const long width = xmax - xmin + 1, height = ymax - ymin + 1;
    if (bytesperline < width) return picrefuse("Bad PCX line length");

    readpcxpalette(f);
    xres = width;
    yres = height;
    if (!f.seek(HEADER)) return 0;

    // Each row holds bytesperline decoded bytes, the first width of them pixels;
    // a run may go on into the next row.  Rows below the virtual screen are not
    // decoded.  The line has room for a whole row and one run past its end.
    static std::array<uint8_t, 65536 + 64> line;
    const long shown = std::min(width, PICMAXX);
    long carry = 0;
    int carryvalue = 0;
    for (long y = 0; y < std::min(height, PICMAXY); y++) {
        long x = std::min(carry, bytesperline);
        std::memset(line.data(), carryvalue, size_t(x));
        carry -= x;
        bool ended = false;
        while (x < bytesperline) {
            const int b = f.byte();
            if (b < 0) {
                ended = true;
                break;
            }
            if ((b & 0xC0) != 0xC0) {
                line[x++] = uint8_t(b);
                continue;
            }
            const int v = f.byte();
            if (v < 0) {
                ended = true;
                break;
            }
            const long n = b & 0x3F;
            for (long i = 0; i < n; i++) line[x + i] = uint8_t(v);
            x += n;
            if (x > bytesperline) {
                carry = x - bytesperline;
                carryvalue = v;
            }
        }
        if (ended && x < shown) std::memset(&line[x], 0, size_t(shown - x));
        putpicrow(y, line.data(), shown);
        if (ended) break;
    }
    return 0;
}
