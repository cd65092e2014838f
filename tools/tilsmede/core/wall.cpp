// The working tile: copied out of the pool into the row-major working buffer,
// written back column by column, and the pool room of a tile resized.
#include "core/core.h"
#include "core/services.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace {

bool inloadedfile(long wallnum) {
    return curtilefile >= 0 && wallnum >= localtilestart[curtilefile] &&
           wallnum <= localtileend[curtilefile];
}

} // namespace

// A tile larger than the buffer (only foreign archives hold one) is shown cut to
// 1024 x 512; savewall refuses to store the cut copy, so the tile stays whole.
void storedrows(uint8_t *bufptr, long wallnum, long &width, long &height) {
    long sizx = 0, sizy = 0;
    const uint8_t *p = nullptr;
    if (inloadedfile(wallnum)) {
        sizx = tilesizx[wallnum];
        sizy = tilesizy[wallnum];
        p = waloff[wallnum];
    }
    // In locals: a byte stored through bufptr could be any variable to the compiler,
    // which would read the bounds afresh after every pixel.
    const long w = std::clamp(sizx, 0L, MAXXDIM), h = std::clamp(sizy, 0L, MAXYDIM);
    // Eight columns at a time, each row's eight bytes stored as one: the writes go
    // along the rows instead of striding down a column.  A column of the pool is a
    // full stored column even when cut.
    long x = 0;
    for (; x + 8 <= w; x += 8) {
        const uint8_t *col = p + x * sizy;
        for (long y = 0; y < h; y++) {
            uint8_t eight[8];
            for (long k = 0; k < 8; k++) eight[k] = col[k * sizy + y];
            std::memcpy(bufptr + y * BUFPITCH + x, eight, 8);
        }
    }
    for (; x < w; x++)
        for (long y = 0; y < h; y++) bufptr[y * BUFPITCH + x] = p[x * sizy + y];
    width = w;
    height = h;
}

void storedwall(uint8_t *bufptr, long wallnum, long &width, long &height) {
    std::memset(bufptr, 255, BUFSIZE);
    storedrows(bufptr, wallnum, width, height);
}

void loadwall(uint8_t *bufptr, long wallnum) {
    storedwall(bufptr, wallnum, xdim, ydim);
    asksave = 0;
    if (c < 0) c = 0;
    if (d < 0) d = 0;
    if (c >= xdim) c = xdim - 1;
    if (d >= ydim) d = ydim - 1;
    updatepanning();
}

int savewall(uint8_t *bufptr, long wallnum) {
    if (asksave == 0) return 0;
    bool loaded = inloadedfile(wallnum);
    if (!loaded || tilesizx[wallnum] > MAXXDIM || tilesizy[wallnum] > MAXYDIM || xdim < 0 ||
        xdim > MAXXDIM || ydim < 0 || ydim > MAXYDIM) {
        if (asksave == 1) asksave = 0;
        printmessage(loaded ? "Tile too big to store" : "Tile not in loaded file");
        return -1;
    }
    if (asksave == 1) {
        asksave = 0;
        printmessage("Save current tile?");
        if (!askyesno()) return 0;
    }
    poolchanged();
    if (tilesizx[wallnum] != xdim || tilesizy[wallnum] != ydim) {
        if (resizetile(wallnum, tilesizx[wallnum], tilesizy[wallnum], xdim, ydim) != 0) {
            printmessage("OUT OF MEMORY! (cancelled)");
            return -1;
        }
        tilesizx[wallnum] = int16_t(xdim);
        tilesizy[wallnum] = int16_t(ydim);
    }
    uint8_t *p = waloff[wallnum];
    const long w = xdim, h = ydim; // not read afresh after every byte stored
    for (long x = 0; x < w; x++)
        for (long y = 0; y < h; y++) *p++ = bufptr[y * BUFPITCH + x];
    return 0;
}

int resizetile(long picnume, long oldx, long oldy, long newx, long newy) {
    if (!inloadedfile(picnume)) return -1;
    long delta = tilepixelbytes(newx, newy) - tilepixelbytes(oldx, oldy);
    if (totpicsiz + delta > totpicmem) return -1;
    poolchanges++;
    long off = 0;
    for (long t = localtilestart[curtilefile]; t < picnume; t++)
        off += tilepixelbytes(tilesizx[t], tilesizy[t]);
    // The old size must be what the tile takes, or the move would leave the pool.
    if (off + tilepixelbytes(oldx, oldy) > totpicsiz) return -1;
    if (delta < 0) {
        std::memmove(pic + off, pic + off - delta, size_t(totpicsiz - (off - delta)));
        if (newx == 0 && newy == 0) picanm[picnume] = 0;
    } else if (delta > 0) {
        std::memmove(pic + off + delta, pic + off, size_t(totpicsiz - off));
    }
    for (long t = picnume + 1; t <= localtileend[curtilefile]; t++) waloff[t] += delta;
    totpicsiz += delta;
    return 0;
}
