// One screen of the tile browser: thumbnails of consecutive tiles drawn straight
// from the tile pool, bars where one archive file ends and the next begins, and
// in report mode the use counts and the registered marks.
#include "browser/browser.h"
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>

namespace {

void putbyte(long x, long y, uint8_t value) {
    writevideo8((uint32_t)((y * panxdim + x) >> 2), value);
}

// The tile's pixels lie in the pool of the loaded file.
bool pixelsloaded(long n, long w, long h) {
    if (curtilefile < 0 || n < localtilestart[curtilefile] || n > localtileend[curtilefile])
        return false;
    const uint8_t *p = waloff[n];
    return p >= pic && p + w * h <= pic + totpicsiz;
}

// Column by column, one plane selection per screen column, each source row on
// two screen rows.
void drawthumbnail(long n, long x, long y, long z) {
    long w = tilesizx[n], h = tilesizy[n];
    const uint8_t *p = waloff[n];
    long s = 64 >> z;
    if (w <= s && h <= s) {
        for (long i = 0; i < w; i++) {
            setmapmask(1 << ((x + i) & 3));
            const uint8_t *column = p + i * h;
            for (long j = 0; j < h; j++) {
                putbyte(x + i, y + 2 * j, column[j]);
                putbyte(x + i, y + 2 * j + 1, column[j]);
            }
        }
        return;
    }
    long step = ((63 >> z) + std::max(w, h)) >> (6 - z);
    long half = step >> 1;
    for (long i = 0, sx = x; i < w; i += step, sx++) {
        setmapmask(1 << (sx & 3));
        const uint8_t *column = p + i * h;
        for (long j = 0, sy = y; j < h; j += step, sy += 2) {
            putbyte(sx, sy, column[j]);
            if (j + half >= h) break;
            putbyte(sx, sy + 1, column[j + half]);
        }
    }
}

} // namespace

void drawtilescreen(long pictopleft) {
    long z = gettilezoom;
    long perrow = 5 << z, cellw = 64 >> z, cellh = 128 >> z;

    setmapmask(0x0F);
    fillvideo(0, 0, 51200 / 4);

    static std::array<long, MAXTILES> counts;
    if (tilesreported) reportedcounts(counts);
    loadpics(pictopleft);
    for (long k = 0; k < (15 << (2 * z)); k++) {
        long n = pictopleft + k;
        if (n < 0 || n >= MAXTILES) break;
        long x = (k % perrow) * cellw, y = (k / perrow) * cellh;

        long before = curtilefile;
        loadpics(n);
        if (curtilefile != before) {
            if (x > 2) {
                drawxorbox(x - 2, y, x - 1, y + cellh - 1, whitecol);
                drawxorbox(0, y + cellh - 2, x - 3, y + cellh - 1, whitecol);
            }
            if (y > 2) drawxorbox(std::max(x, 2L) - 2, y - 2, 319, y - 1, whitecol);
        }

        long w = tilesizx[n], h = tilesizy[n];
        if (w > 0 && h > 0 && pixelsloaded(n, w, h)) drawthumbnail(n, x, y, z);

        if (tilesreported) {
            if (static_cast<uint32_t>(picanm[n]) & PICANM_REGISTERED) {
                drawmaskedbox(x, y, x + cellw, y + cellh, whitecol, 0x55, 0xAA);
                long lx = x + (32 >> z), ly = y + (64 >> z);
                printext256(lx - 11, ly - 3, blackcol, -1, "Pay");
                printext256(lx - 12, ly - 4, whitecol, -1, "Pay");
            }
            char count[16];
            std::snprintf(count, sizeof(count), "%ld", counts[size_t(n)]);
            printext256(x, y, whitecol, blackcol, count);
        }
    }
}
