// The region clipboard in buf2 (copy, paste, mirror, swap axes, halve, double)
// and the two whole-tile transforms: scrolling with wrap-around and trimming.
#include "edit/edit.h"

#include "core/core.h"
#include "screen/screen.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

constexpr long SWAPLIMIT = 480; // the square that '6' exchanges in the store

static uint8_t &clip(long x, long y) {
    return buf2[x + y * BUFPITCH];
}
static uint8_t *tilerow(long y) {
    return buf.data() + y * BUFPITCH;
}

void setfirstcorner() {
    markx = linex = c;
    marky = liney = d;
    regionshown = true;
    printmessage("1st point set (2 - copy)");
}

// The rectangle from the first corner to the cursor, both included, as far as it
// lies in the buffer.  It is not cut to the tile's size.
void copyregion() {
    long x1 = markx, y1 = marky, x2 = c, y2 = d;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::clamp(x1, 0L, MAXXDIM - 1);
    x2 = std::clamp(x2, 0L, MAXXDIM - 1);
    y1 = std::clamp(y1, 0L, MAXYDIM - 1);
    y2 = std::clamp(y2, 0L, MAXYDIM - 1);
    markxlen = x2 - x1 + 1;
    markylen = y2 - y1 + 1;
    for (long j = 0; j < markylen; j++) std::memcpy(&clip(0, j), tilerow(y1 + j) + x1, markxlen);
    regionshown = false;
    printmessage("Region copied (3 - paste)");
}

// The clipboard at the cursor; colour 255 and what falls outside the tile are
// left out.
void pasteregion() {
    const long w = std::min(xdim, MAXXDIM), h = std::min(ydim, MAXYDIM);
    for (long j = 0; j < markylen; j++) {
        const long ty = d + j;
        if (ty < 0 || ty >= h) continue;
        for (long i = 0; i < markxlen; i++) {
            const long tx = c + i;
            if (tx < 0 || tx >= w) continue;
            if (clip(i, j) != 255) tilerow(ty)[tx] = clip(i, j);
        }
    }
    showall(buf.data());
    if (markxlen > 0 && markylen > 0) flashpaste(c, d, c + markxlen - 1, d + markylen - 1);
    asksave = 1;
}

void flipregionx() {
    for (long j = 0; j < markylen; j++)
        for (long i = 0; i < markxlen / 2; i++) std::swap(clip(i, j), clip(markxlen - 1 - i, j));
    printmessage("Region flipped x-wise");
}

void flipregiony() {
    for (long j = 0; j < markylen / 2; j++)
        std::swap_ranges(&clip(0, j), &clip(0, j) + markxlen, &clip(0, markylen - 1 - j));
    printmessage("Region flipped y-wise");
}

// Transposes the square of the store that the tile's size gives (at most 480 on
// a side) and the clipboard itself; a clipboard wider than the store is tall is
// cut to 512 rows.
void swapregionaxes() {
    const std::vector<uint8_t> old(buf2, buf2 + BUFSIZE);
    auto was = [&old](long x, long y) { return old[x + y * BUFPITCH]; };
    const long rows = std::min(xdim, SWAPLIMIT), cols = std::min(ydim, SWAPLIMIT);
    for (long i = 0; i < rows; i++)
        for (long j = 0; j < std::min(i, cols); j++) {
            clip(j, i) = was(i, j);
            clip(i, j) = was(j, i);
        }
    const long newx = markylen, newy = std::min(markxlen, MAXYDIM);
    for (long y = 0; y < newy; y++)
        for (long x = 0; x < newx; x++) clip(x, y) = was(y, x);
    markxlen = newx;
    markylen = newy;
    printmessage("X and Y swapped");
}

// Keeps every second pixel of every second row, rounding the size up.
void halveregion() {
    markxlen = (markxlen + 1) / 2;
    markylen = (markylen + 1) / 2;
    for (long i = 0; i < markxlen; i++)
        for (long j = 0; j < markylen; j++) clip(i, j) = clip(2 * i, 2 * j);
    printmessage("Region now half-size");
}

// Every pixel becomes a 2 x 2 block, within the store and the tile's size; done
// from the bottom-right corner so that each source is read before it is
// overwritten.
void doubleregion() {
    markxlen = std::min(2 * markxlen, MAXXDIM);
    markylen = std::min(2 * markylen, MAXYDIM);
    const long w = std::min(xdim, MAXXDIM), h = std::min(ydim, MAXYDIM);
    for (long i = markxlen; i >= 0; i--)
        for (long j = markylen; j >= 0; j--)
            if (i < w && j < h) clip(i, j) = clip(i / 2, j / 2);
    printmessage("Region now double-size");
}

// Left moves every column one place right (the last one to column 0), Right one
// place left; Up moves every row one place down, Down one place up.
void scrolltile(uint8_t scancode) {
    const long w = std::min(xdim, MAXXDIM), h = std::min(ydim, MAXYDIM);
    if (w <= 0 || h <= 0) return;
    if (scancode == KEY_LEFT)
        for (long j = 0; j < h; j++) std::rotate(tilerow(j), tilerow(j) + w - 1, tilerow(j) + w);
    if (scancode == KEY_RIGHT)
        for (long j = 0; j < h; j++) std::rotate(tilerow(j), tilerow(j) + 1, tilerow(j) + w);
    if (scancode == KEY_UP || scancode == KEY_DOWN) {
        const long from = scancode == KEY_UP ? h - 1 : 0;
        std::vector<uint8_t> saved(tilerow(from), tilerow(from) + w);
        if (scancode == KEY_UP) {
            for (long j = h - 1; j > 0; j--) std::memcpy(tilerow(j), tilerow(j - 1), w);
            std::memcpy(tilerow(0), saved.data(), w);
        } else {
            for (long j = 0; j < h - 1; j++) std::memcpy(tilerow(j), tilerow(j + 1), w);
            std::memcpy(tilerow(h - 1), saved.data(), w);
        }
    }
}

// The key read at the prompt stays in `ch` for the commands after this one.
void rotatetile() {
    if (xdim <= 0 || ydim <= 0) return;
    printmessage("Rotate tile (Use arrows)");
    ch = static_cast<uint8_t>(getch());
    if (ch == 0) {
        ch = static_cast<uint8_t>(getch());
        scrolltile(ch);
        showall(buf.data());
    }
    asksave = 1;
    clearstatusline();
}

long floorhalf(long v) {
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

int32_t moveoffsets(int32_t anm, long dx, long dy) {
    auto moved = [](uint32_t field, long delta) {
        const long now = static_cast<int8_t>(field & 255);
        return static_cast<uint32_t>(std::clamp(now - floorhalf(delta), -128L, 127L)) & 255;
    };
    const uint32_t bits = static_cast<uint32_t>(anm);
    const uint32_t xo = moved(bits >> PICANM_XSHIFT, dx), yo = moved(bits >> PICANM_YSHIFT, dy);
    return static_cast<int32_t>(
        withpicanmoffset(withpicanmoffset(bits, PICANM_XSHIFT, xo), PICANM_YSHIFT, yo));
}

// A column or row is transparent when all its pixels within the tile's size are
// 255; one without pixels counts as transparent.
static bool columnclear(long x, long h) {
    for (long y = 0; y < h; y++)
        if (tilerow(y)[x] != 255) return false;
    return true;
}

static bool rowclear(long y, long w) {
    return std::all_of(tilerow(y), tilerow(y) + w, [](uint8_t p) { return p == 255; });
}

// Removes transparent border columns and rows and moves the centre offsets by
// half the net count, so that the anchor point stays on the same pixel.  The
// removed leading columns and rows go past the new size, where they are 255.
void trimtile() {
    if (xdim <= 0 || ydim <= 0) return;
    long w = std::min(xdim, MAXXDIM), h = std::min(ydim, MAXYDIM);
    long lead = 0;
    while (lead < w && columnclear(lead, h)) lead++;
    if (lead > 0)
        for (long j = 0; j < h; j++) {
            std::memmove(tilerow(j), tilerow(j) + lead, w - lead);
            std::memset(tilerow(j) + w - lead, 255, lead);
        }
    long x = lead;
    w -= lead;
    long top = 0;
    while (top < h && rowclear(top, w)) top++;
    if (top > 0) {
        for (long j = 0; j < h - top; j++) std::memcpy(tilerow(j), tilerow(j + top), w);
        for (long j = h - top; j < h; j++) std::memset(tilerow(j), 255, w);
    }
    long y = top;
    h -= top;
    while (w > 0 && columnclear(w - 1, h)) x--, w--;
    while (h > 0 && rowclear(h - 1, w)) y--, h--;
    picanm[picnum] = moveoffsets(picanm[picnum], x, y);
    xdim = w;
    ydim = h;
    c = xdim >> 1;
    d = ydim >> 1;
    asksave = 1;
    drawmainscreen();
    ch = 255;
}
