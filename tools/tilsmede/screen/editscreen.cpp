// The edit screen: the information line, the status line and the palette strip in
// the fixed band, the working tile in the window below it, the cursor dot and the
// colour marker, and the panning that keeps the cursor in view.
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr long WINDOWTOP = 16;   // first virtual row of the tile window
constexpr long WINDOWROWS = 240; // tile rows held in the window
constexpr long WINDOWEND = 256;  // first virtual row below it
constexpr long PANSTEP = 56;     // the window moves by this many tile rows

// Where tile pixel (0, 0) lands: small tiles are centred on screen (160, 100) as
// moved by their centre offsets, larger ones start at the top-left corner.
void placement(long dapicnum, long &xoff, long &yoff) {
    if (xdim <= 320 && ydim <= 200) {
        const uint32_t anm = static_cast<uint32_t>(picanm[dapicnum]);
        const long xo = picanmoffset(anm, PICANM_XSHIFT), yo = picanmoffset(anm, PICANM_YSHIFT);
        xoff = 160 - (xdim >> 1) - xo;
        yoff = 100 - (ydim >> 1) - yo;
    } else {
        xoff = 0;
        yoff = 0;
    }
}

// Every colour but the transparent one shows as itself, as the palette's table
// has it once a palette is in use.
bool shownasthemselves() {
    for (int v = 0; v < 255; v++)
        if (blackmasklookup[size_t(v)] != v) return false;
    return true;
}

void drawinfoline() {
    static const char *const anmnames[4] = {"NoAnm:", "Oscil:", "AnmFD:", "AnmBK:"};
    char text[32];
    const uint32_t anm = static_cast<uint32_t>(picanm[picnum]);
    printext256(152, 0, whitecol, blackcol, anmnames[(anm & PICANM_TYPE) >> PICANM_TYPESHIFT]);
    const long frames = anm & PICANM_FRAMES;
    std::snprintf(text, sizeof(text), frames >= 10 ? "%ld" : "%ld ", frames);
    printext256(200, 0, whitecol, blackcol, text);
    if (xdim == 0 && ydim == 0)
        std::snprintf(text, sizeof(text), " -blank-");
    else
        std::snprintf(text, sizeof(text), "%4ld*%-3ld", xdim, ydim);
    printext256(80, 0, whitecol, blackcol, text);
    std::snprintf(text, sizeof(text), "Tile:%-4ld", picnum);
    printext256(0, 0, whitecol, blackcol, text);
}

// The strip's colour at (x, y): the 256 colours in 8 rows of 32, each 3 pixels
// wide and 2 high, from column 224.
uint8_t stripcolour(long x, long y) {
    return static_cast<uint8_t>(32 * (y >> 1) + (x - 224) / 3);
}

} // namespace

void drawmainscreen() {
    clearscreen(0);
    editscreenconfig();
    loadpalette(palette.data());
    // The strip is the same every time: drawn whole, four pixels a write.
    static const auto strip = [] {
        std::array<uint8_t, 96 * 16> s;
        for (long y = 0; y < 16; y++)
            for (long x = 224; x < 320; x++) s[size_t(y * 96 + x - 224)] = stripcolour(x, y);
        return s;
    }();
    writepixelbox(224, 0, 96, 16, strip.data(), 96);
    showall(buf.data());
    uint8_t under = 0;
    if (c >= 0 && c < MAXXDIM && d >= 0 && d < MAXYDIM) under = buf[d * BUFPITCH + c];
    drawdot(static_cast<uint8_t>(under + 16));
    drawcolordot(static_cast<uint8_t>(col + 16));
}

void cleartilewindow() {
    setmapmask(0x0F);
    const long start = (WINDOWTOP * panxdim) >> 2;
    fillvideo(uint32_t(start), blackcol * 0x01010101u, (65536 - start + 3) / 4);
}

// The cross through the centre of the tile display, where a small tile's anchor
// point lies: display row 100 across the 320 columns, four pixels a write, and
// column 160 down the 200 display rows, which all lie in plane 0.
void drawcross(uint8_t dacol) {
    constexpr long CENTREX = 160, CENTREY = 100, DISPLAYW = 320, DISPLAYH = 200;
    if (magnifiedview()) {
        drawmagnifiedcross(dacol);
        return;
    }
    const long across = WINDOWTOP + CENTREY - panyoff;
    if (across >= WINDOWTOP && across < WINDOWEND) {
        setmapmask(0x0F);
        const uint32_t a = static_cast<uint32_t>((across * panxdim) >> 2);
        for (uint32_t x = 0; x < DISPLAYW / 4; x++) writevideo8(a + x, dacol);
    }
    setmapmask(1 << (CENTREX & 3));
    for (long r = 0; r < DISPLAYH; r++) {
        const long vy = WINDOWTOP + r - panyoff;
        if (vy >= WINDOWTOP && vy < WINDOWEND)
            writevideo8(static_cast<uint32_t>((vy * panxdim + CENTREX) >> 2), dacol);
    }
}

void showall(uint8_t *bufptr) {
    cleartilewindow();
    clearstatusline();
    drawinfoline();
    char name[NAMELEN + 1];
    std::memcpy(name, names[picnum].data(), NAMELEN);
    name[NAMELEN] = 0;
    if (name[0] != 0) printname(name);
    copywalltoscreen(bufptr, picnum, 0);
}

void copywalltoscreen(uint8_t *bufptr, long dapicnum, uint8_t maskmode) {
    if (magnifiedview()) {
        drawmagnified(bufptr, dapicnum, maskmode);
        return;
    }
    long xoff, yoff;
    placement(dapicnum, xoff, yoff);
    // Only rows of the tile itself, and never beyond the working buffer.
    const long lastrow = std::min({panyoff + std::min(ydim, WINDOWROWS), ydim, MAXYDIM});
    const long width = std::min(xdim, MAXXDIM);
    blackmasklookup[255] = maskmode == 1 ? blackcol : 255;
    const auto vy = [&](long j) { return j + yoff + WINDOWTOP - panyoff; };
    const auto drawn = [&](long j) { return vy(j) >= WINDOWTOP && vy(j) < WINDOWEND; };
    // Each plane's pixels of a row are gathered and stored in one write: the same
    // bytes at the same addresses as four at a time would put there.
    if (!shownasthemselves()) {
        for (long p = 0; p < 4; p++) {
            setmapmask(1 << ((p + xoff) & 3));
            for (long j = panyoff; j < lastrow; j++) {
                if (!drawn(j)) continue;
                const uint8_t *row = bufptr + j * BUFPITCH;
                std::array<uint8_t, MAXXDIM / 4> run;
                long n = 0;
                for (long x = p; x < width; x += 4) run[size_t(n++)] = blackmasklookup[row[x]];
                writevideoblock(static_cast<uint32_t>((vy(j) * panxdim + p + xoff) >> 2),
                                run.data(), n);
            }
        }
        return;
    }
    // The palette's colours show as themselves, so a row splits into the planes'
    // pixels in one pass, four at a time, with only the transparent colour replaced;
    // then the planes go to the card one after another, as above.
    static std::array<std::array<uint8_t, WINDOWROWS *(MAXXDIM / 4)>, 4> planes;
    const uint8_t clear = blackmasklookup[255];
    for (long j = panyoff; j < lastrow; j++) {
        if (!drawn(j)) continue;
        const uint8_t *row = bufptr + j * BUFPITCH;
        const size_t at = size_t(j - panyoff) * (MAXXDIM / 4);
        uint8_t *p0 = planes[0].data() + at, *p1 = planes[1].data() + at;
        uint8_t *p2 = planes[2].data() + at, *p3 = planes[3].data() + at;
        long i = 0;
        for (; 4 * i + 4 <= width; i++) {
            const uint8_t v0 = row[4 * i], v1 = row[4 * i + 1];
            const uint8_t v2 = row[4 * i + 2], v3 = row[4 * i + 3];
            p0[i] = v0 == 255 ? clear : v0;
            p1[i] = v1 == 255 ? clear : v1;
            p2[i] = v2 == 255 ? clear : v2;
            p3[i] = v3 == 255 ? clear : v3;
        }
        for (long x = 4 * i; x < width; x++)
            planes[size_t(x & 3)][at + size_t(x >> 2)] = row[x] == 255 ? clear : row[x];
    }
    for (long p = 0; p < 4; p++) {
        setmapmask(1 << ((p + xoff) & 3));
        const long n = width > p ? (width - p + 3) / 4 : 0;
        for (long j = panyoff; j < lastrow; j++)
            if (drawn(j))
                writevideoblock(static_cast<uint32_t>((vy(j) * panxdim + p + xoff) >> 2),
                                planes[size_t(p)].data() + size_t(j - panyoff) * (MAXXDIM / 4), n);
    }
}

int drawdot(uint8_t dacol) {
    if (magnifiedview()) return drawmagnifieddot(dacol);
    updatepanning();
    long xoff, yoff;
    placement(picnum, xoff, yoff);
    if (xdim == 0 && ydim == 0) return -1;
    // A cursor outside the tile, or a tile row outside the window, has no pixel.
    const long vy = d + yoff + WINDOWTOP - panyoff;
    if (c < 0 || c >= xdim || d < 0 || d >= ydim || vy < WINDOWTOP || vy >= WINDOWEND) return -1;
    drawpixel(c + xoff, vy, dacol);
    return 0;
}

void redrawstrip(long x1, long x2) {
    for (long y = 8; y < 16; y++)
        for (long x = x1; x < x2; x++) drawpixel(x, y, x < 320 ? stripcolour(x, y) : 0);
    const long markx = 225 + 3 * (col & 31), marky = 2 * (col >> 5);
    if (markx >= x1 && markx < x2 && marky >= 8) drawcolordot(static_cast<uint8_t>(col + 16));
}

void drawcolordot(uint8_t thecol) {
    const long i = col & 31, j = col >> 5;
    drawpixel(225 + 3 * i, 2 * j, thecol);
    drawpixel(225 + 3 * i, 2 * j + 1, thecol);
    drawcolourline();
}

void updatepanning() {
    if (magnifiedview()) {
        panmagnified();
        return;
    }
    if (panheld) return;
    // A view the pointer dragged stays while the cursor is in it.
    if (!pinholds() || c < panx || c >= panx + 320 || d < pany || d >= pany + 184) {
        viewpinned = false;
        panx = 0;
        pany = 0;
        if (xdim > 320) panx = std::clamp(c - 160, 0L, xdim - 320);
        if (ydim > 184) pany = std::clamp(d - 92, 0L, ydim - 184);
    }
    const long oldpanyoff = panyoff;
    while (panyoff + PANSTEP < pany && panyoff < MAXYDIM) panyoff += PANSTEP;
    while (pany < panyoff && panyoff > 0) panyoff -= PANSTEP;
    setdisplaystart(panx + (pany - panyoff + WINDOWTOP) * panxdim);
    if (panyoff != oldpanyoff) copywalltoscreen(buf.data(), picnum, 0);
}

int pointedpixel(long sx, long sy, long &tx, long &ty) {
    if (xdim <= 0 || ydim <= 0 || sx < 0 || sx >= 320 || sy < 0) return -1;
    if (magnifiedview()) {
        if (!magnifiedpointed(sx, sy, tx, ty)) return -1;
    } else {
        if (sy >= 184) return -1;
        long xoff, yoff;
        placement(picnum, xoff, yoff);
        tx = panx + sx - xoff;
        ty = pany + sy - yoff;
    }
    const long w = std::min(xdim, MAXXDIM), h = std::min(ydim, MAXYDIM);
    const bool on = tx >= 0 && tx < w && ty >= 0 && ty < h;
    tx = std::clamp(tx, 0L, w - 1);
    ty = std::clamp(ty, 0L, h - 1);
    return on ? 1 : 0;
}

void vieworigin(long &ox, long &oy) {
    if (magnifiedview()) {
        magnifiedorigin(ox, oy);
        return;
    }
    placement(picnum, ox, oy);
    ox -= panx;
    oy -= pany;
}

void zoomview(long zoom, long sx, long sy) {
    long ox, oy;
    vieworigin(ox, oy);
    const long k = editzoom;
    const long tx = floordiv(sx - ox, k), ty = floordiv(sy - oy, k);
    // Where in its block the pointer is, scaled with the block.
    const long wx = sx - ox - tx * k, wy = sy - oy - ty * k;
    editzoom = zoom;
    viewpinned = false;
    if (magnifiedview())
        pinmagnified(sx - tx * zoom - wx * zoom / k, sy - ty * zoom - wy * zoom / k, true);
}

void dragview(long dx, long dy) {
    if (xdim <= 0 || ydim <= 0) return;
    if (magnifiedview()) {
        long ox, oy;
        magnifiedorigin(ox, oy);
        pinmagnified(ox + (magnifiedlarger(true) ? dx : 0), oy + (magnifiedlarger(false) ? dy : 0),
                     false);
        drawmagnified(buf.data(), picnum, 0);
        return;
    }
    if (xdim <= 320 && ydim <= 184) return;
    if (xdim > 320) panx = std::clamp(panx - dx, 0L, xdim - 320);
    if (ydim > 184) pany = std::clamp(pany - dy, 0L, ydim - 184);
    viewpinned = true;
    pintile = picnum;
    pinw = std::min(xdim, MAXXDIM);
    pinh = std::min(ydim, MAXYDIM);
    pinzoom = 1;
    pintiled = false;
    // The cursor kept in the view, which follows it.
    c = std::clamp(c, panx, panx + 319);
    d = std::clamp(d, pany, pany + 183);
    updatepanning();
}

void updatepanningforumode(long dax, long day) {
    panxforu = 0;
    panyforu = 0;
    if (xres > 320) panxforu = std::clamp(dax - 160, 0L, xres - 320);
    if (yres > 200) panyforu = std::clamp(day - 100, 0L, yres - 200);
    setdisplaystart(panxforu + panyforu * panxdim);
}
