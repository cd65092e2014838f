// PCX: 8-bit one-plane run-length pictures with the 256-colour palette at the end.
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
    const int depth = head[PCX_BITS] * head[PCX_PLANES];
    if (head[PCX_BITS] != 8 || head[PCX_PLANES] != 1) {
        if (depth == 24) return picrefuse("24-bit PCX: not indexed");
        return picrefuse("%d-bit PCX: not supported", depth);
    }
    const long xmin = leu16(&head[PCX_XMIN]), ymin = leu16(&head[PCX_YMIN]);
    const long xmax = leu16(&head[PCX_XMAX]), ymax = leu16(&head[PCX_YMAX]);
    const long bytesperline = leu16(&head[PCX_BYTESPERLINE]);
    if (xmax < xmin || ymax < ymin) return picrefuse("Bad PCX size");
    const long width = xmax - xmin + 1, height = ymax - ymin + 1;
    if (bytesperline < width) return picrefuse("Bad PCX line length");

    readpcxpalette(f);
    xres = width;
    yres = height;
    if (!f.seek(PCXHEADERSIZE)) return 0;

    // Each row holds bytesperline decoded bytes, the first width of them pixels;
    // a run may go on into the next row.  Rows below the virtual screen are not
    // decoded.  The line has room for a whole row and one run past its end.
    static std::array<uint8_t, 65536 + 64> line;
    const long shown = std::min(width, PICMAXX);
    long carry = 0;
    int carryvalue = 0;
    for (long y = 0; y < std::min(height, picrowlimit()); y++) {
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
