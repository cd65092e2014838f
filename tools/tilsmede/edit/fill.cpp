// Boundary fill of the working tile: a scan-line fill with a stack of seed
// points, one per run of fillable pixels next to a filled span.
#include "edit/edit.h"

#include "core/core.h"

#include <algorithm>
#include <vector>

// The seed stack; entry 0 is unused, so a top of 0 means empty.  It starts with
// room for 4095 seeds and grows (once, and keeps its size) for areas that need
// more, such as a comb of one-pixel runs across a wide tile.
static std::vector<int16_t> xfillbuf(4096), yfillbuf(4096);

static void pushseed(size_t &top, long x, long y) {
    if (++top == xfillbuf.size()) {
        xfillbuf.resize(2 * top);
        yfillbuf.resize(2 * top);
    }
    xfillbuf[top] = static_cast<int16_t>(x);
    yfillbuf[top] = static_cast<int16_t>(y);
}

int fillregion(long x, long y, uint8_t dacol, uint8_t bound) {
    const long w = std::min(xdim, MAXXDIM), h = std::min(ydim, MAXYDIM);
    if (x < 0 || x >= w || y < 0 || y >= h) return -1;
    auto pixel = [](long px, long py) -> uint8_t & { return buf[px + py * BUFPITCH]; };
    if (pixel(x, y) == bound) return -1;

    size_t top = 0;
    auto push = [&top](long px, long py) { pushseed(top, px, py); };
    // A neighbour pixel starts a new run unless it is bound or already filled.
    auto look = [&](const uint8_t *row, long z, long zz, bool &inrun) {
        const uint8_t t = row[z];
        if (t == bound || t == dacol)
            inrun = false;
        else if (!inrun) {
            push(z, zz);
            inrun = true;
        }
    };

    push(x, y);
    while (top > 0) {
        long z = xfillbuf[top];
        const long zz = yfillbuf[top];
        top--;
        uint8_t *const row = &pixel(0, zz);
        const uint8_t *above = zz > 0 ? row - BUFPITCH : nullptr;
        const uint8_t *below = zz < h - 1 ? row + BUFPITCH : nullptr;
        while (z > 0 && row[z - 1] != bound) z--;
        const long leftz = z;
        bool inabove = false, inbelow = false;
        for (; z < w && row[z] != bound; z++) {
            if (above) look(above, z, zz - 1, inabove);
            if (below) look(below, z, zz + 1, inbelow);
        }
        std::fill(row + leftz, row + z, dacol);
    }
    return 0;
}

// Same-colour fill: the 4-connected area of the start pixel's colour takes
// dacol, one span at a time, with the boundary fill's seed stack.  Only pixels
// of the old colour are pushed, and each is pushed at most once from the row
// above and once from the row below, so the stack never holds more than two
// seeds per pixel of the area; in practice it holds a few per row.
int fillsame(long x, long y, uint8_t dacol) {
    const long w = std::min(xdim, MAXXDIM), h = std::min(ydim, MAXYDIM);
    if (x < 0 || x >= w || y < 0 || y >= h) return -1;
    uint8_t *const tile = buf.data();
    const uint8_t old = tile[x + y * BUFPITCH];
    if (old == dacol) return -1;

    size_t top = 0;
    auto push = [&top](long px, long py) { pushseed(top, px, py); };
    // One seed for each run of the old colour along the span left..right-1 of row.
    auto seeds = [&](const uint8_t *row, long left, long right, long py) {
        bool inrun = false;
        for (long z = left; z < right; z++) {
            if (row[z] != old)
                inrun = false;
            else if (!inrun) {
                push(z, py);
                inrun = true;
            }
        }
    };

    push(x, y);
    while (top > 0) {
        long z = xfillbuf[top];
        const long zz = yfillbuf[top];
        top--;
        uint8_t *const row = tile + zz * BUFPITCH;
        // A seed whose run an earlier span filled.
        if (row[z] != old) continue;
        while (z > 0 && row[z - 1] == old) z--;
        const long left = z;
        while (z < w && row[z] == old) z++;
        std::fill(row + left, row + z, dacol);
        if (zz > 0) seeds(row - BUFPITCH, left, z, zz - 1);
        if (zz < h - 1) seeds(row + BUFPITCH, left, z, zz + 1);
    }
    return 0;
}
