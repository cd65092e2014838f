// The shade filters: a colour is 32 * row + shade, and these move pixels along
// their shade ramp or from row to row.  Neighbours wrap around the tile, since
// tiles repeat on the engine's surfaces.
#include "edit/edit.h"

#include "core/core.h"
#include "screen/screen.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <utility>

static const char nomemory[] = "Not enough memory for that!";

static uint8_t &pixel(long x, long y) {
    return buf[x + y * BUFPITCH];
}
static uint8_t row(uint8_t colour) {
    return colour >> 5;
}

// The rectangle between the first corner and the cursor, both included, as far
// as it lies in the buffer (it is not cut to the tile's size).
void shaderegion(uint8_t key) {
    if (!cursoronpixel()) return;
    long x1 = markx, y1 = marky, x2 = c, y2 = d;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0L);
    y1 = std::max(y1, 0L);
    x2 = std::min(x2, MAXXDIM - 1);
    y2 = std::min(y2, MAXYDIM - 1);
    for (long y = y1; y <= y2; y++)
        for (long x = x1; x <= x2; x++) {
            uint8_t &p = pixel(x, y);
            if (key == ',' && (p & 31) != 0)
                p--;
            else if (key == '.' && (p & 31) < 31)
                p++;
            else if (key == '<')
                p = static_cast<uint8_t>(p + 224);
            else if (key == '>')
                p = static_cast<uint8_t>(p + 32);
        }
    showall(buf.data());
    asksave = 1;
}

namespace {
// The tile's size and the wrap-around neighbours of a pixel.
struct wrap {
    long w, h;
    long right(long x) const { return x + 1 == w ? 0 : x + 1; }
    long left(long x) const { return x == 0 ? w - 1 : x - 1; }
    long lower(long y) const { return y + 1 == h ? 0 : y + 1; }
    long upper(long y) const { return y == 0 ? h - 1 : y - 1; }
};

wrap tilesize() {
    return {std::min(xdim, MAXXDIM), std::min(ydim, MAXYDIM)};
}
} // namespace

// Each pixel of the cursor's row takes the rounded average of its own shade
// (counted twice) and those of its neighbours in the same row, all read from the
// copy in buf2.  Randomly, each neighbour counts only one time in four.
void smoothshades(bool randomly) {
    if (xdim <= 0 || ydim <= 0) return;
    if (!buf2) {
        printmessage(nomemory);
        return;
    }
    if (!cursoronpixel()) return;
    const wrap t = tilesize();
    const uint8_t k = row(pixel(c, d));
    for (long y = 0; y < t.h; y++) std::memcpy(buf2 + y * BUFPITCH, &pixel(0, y), t.w);
    auto copy = [](long x, long y) { return buf2[x + y * BUFPITCH]; };
    for (long j = 0; j < t.h; j++)
        for (long i = 0; i < t.w; i++) {
            const uint8_t own = copy(i, j);
            if (row(own) != k) continue;
            long sum = 2 * own, n = 2;
            const int r = randomly ? dosrand() : 0;
            const uint8_t around[4] = {copy(t.right(i), j), copy(t.left(i), j), copy(i, t.lower(j)),
                                       copy(i, t.upper(j))};
            for (int s = 0; s < 4; s++)
                if (row(around[s]) == k && ((r >> (2 * s)) & 3) == 0) sum += around[s], n++;
            pixel(i, j) = static_cast<uint8_t>((k << 5) | (((sum + n / 2) / n) & 31));
        }
    showall(buf.data());
    asksave = 1;
}

// Pixels of the cursor's row on the right and lower edges of their area lose
// sign shades per edge, those on the left and upper edges gain them.
void shadeedges(int sign) {
    if (xdim <= 0 || ydim <= 0 || !cursoronpixel()) return;
    const wrap t = tilesize();
    const uint8_t k = row(pixel(c, d));
    for (long j = 0; j < t.h; j++)
        for (long i = 0; i < t.w; i++) {
            if (row(pixel(i, j)) != k) continue;
            long s = pixel(i, j) & 31;
            if (row(pixel(t.right(i), j)) != k) s -= sign;
            if (row(pixel(t.left(i), j)) != k) s += sign;
            if (row(pixel(i, t.lower(j))) != k) s -= sign;
            if (row(pixel(i, t.upper(j))) != k) s += sign;
            pixel(i, j) = static_cast<uint8_t>((k << 5) | std::clamp(s, 0L, 31L));
        }
    showall(buf.data());
    asksave = 1;
}
