// The edit screen's magnified view: the working tile at zoom 1, 2, 4 or 8, with a
// grid from zoom 4, alone or repeated around itself, drawn into the top of the tile
// window with the display start fixed there.  The line above the band tells the
// current colour, the zoom and what is on.  The lighting views live here too: the
// tile drawn through a shade table, the strip of its shades beside or below it, and
// the onion skin's ghost under its see-through pixels.
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr long WINDOWTOP = 16;              // first virtual row of the tile window
constexpr long VIEWW = 320, VIEWH = 176;    // the view, above the colour line
constexpr long LINEROW = WINDOWTOP + VIEWH; // the colour line's virtual row
constexpr long LINECELLS = 40;              // characters across the colour line
constexpr long STRIPGAP = 2;                // black between the strip's copies
constexpr std::array<long, 4> STRIPSHADES = {0, 8, 16, 24};
constexpr long ONIONSHADE = 16;    // the ghost is drawn darker, so that it reads as one
constexpr int32_t REGIONFLASH = 5; // timer ticks a colour of the region's outline
constexpr int32_t PASTEFLASH = 9;  // timer ticks the pasted area's outline shows

long copies() {
    return tiledview ? 3 : 1;
}

long tilew() {
    return std::min(xdim, MAXXDIM);
}
long tileh() {
    return std::min(ydim, MAXYDIM);
}

bool gridshown() {
    return editgrid && editzoom >= 4;
}

bool stripon() {
    return shadestrip && tilew() > 0 && tileh() > 0;
}
// The strip runs down the view's right side for a tile taller than wide, else
// across its foot; each copy shows as much of the tile as its cell holds.
bool stripbeside() {
    return tileh() > tilew();
}
long stripcellw() {
    return std::min(tilew() * editzoom, stripbeside() ? 80L : (VIEWW - 3 * STRIPGAP) / 4);
}
long stripcellh() {
    return std::min(tileh() * editzoom, stripbeside() ? (VIEWH - 3 * STRIPGAP) / 4 : 64L);
}

// The part of the view the tile itself takes, the strip's room left out.
long vieww() {
    return stripon() && stripbeside() ? VIEWW - stripcellw() - STRIPGAP : VIEWW;
}
long viewh() {
    return stripon() && !stripbeside() ? VIEWH - stripcellh() - STRIPGAP : VIEWH;
}
// Where a small tile's centre lands.
long viewcx() {
    return vieww() / 2;
}
long viewcy() {
    return viewh() / 2;
}

// Whether the whole picture (every copy) fits the view, so that it is centred.
bool centred() {
    return copies() * tilew() * editzoom <= vieww() && copies() * tileh() * editzoom <= viewh();
}

// The colour each pixel value is shown in at the shade (-1: its own colour), the
// see-through 255 as the last copy's mask mode left it.
std::array<uint8_t, 256> showncolours(long shade) {
    std::array<uint8_t, 256> shown;
    for (int v = 0; v < 255; v++)
        shown[v] = shade >= 0 ? palookup[size_t(shade)][blackmasklookup[v]] : blackmasklookup[v];
    shown[255] = blackmasklookup[255];
    return shown;
}

// The colour the view shows a tile pixel of value v in.
uint8_t displayed(uint8_t v) {
    return shadeview >= 0 && v != 255 ? palookup[size_t(shadeview)][v] : v;
}

// The onion skin's ghost as the pool holds it (column by column), when it lies in
// the loaded archive file.
struct ghostpixels {
    const uint8_t *p = nullptr;
    long w = 0, h = 0;
};
ghostpixels ghostof(long dapicnum) {
    const long g = oniontile(dapicnum);
    if (g < 0 || curtilefile < 0 || tilefileof(g) != curtilefile || tilesizx[g] <= 0 ||
        tilesizy[g] <= 0 || !waloff[g])
        return {};
    return {waloff[g], tilesizx[g], tilesizy[g]};
}

// View position of tile pixel (0, 0): the edited copy, centred by the tile's
// offsets when the picture fits, else at its place in the picture moved by the pan.
void origin(long dapicnum, long &ox, long &oy) {
    const long k = editzoom;
    if (dapicnum == picnum && pinholds()) {
        ox = pinox;
        oy = pinoy;
    } else if (centred()) {
        const uint32_t anm = static_cast<uint32_t>(picanm[dapicnum]);
        ox = viewcx() - ((tilew() * k) >> 1) - picanmoffset(anm, PICANM_XSHIFT) * k;
        oy = viewcy() - ((tileh() * k) >> 1) - picanmoffset(anm, PICANM_YSHIFT) * k;
    } else {
        const long first = tiledview ? 1 : 0; // the edited copy's place among the copies
        ox = (first * tilew() - viewpanx) * k;
        oy = (first * tileh() - viewpany) * k;
    }
}

// The tile pixel shown at view coordinate v along an axis, or -1 for none.
long tilecoord(long v, long o, long size, long &within) {
    const long k = editzoom;
    const long t = floordiv(v - o, k);
    within = v - o - t * k;
    if (size <= 0) return -1;
    if (tiledview) return ((t % size) + size) % size;
    return t >= 0 && t < size ? t : -1;
}

uint8_t gridcolour() {
    return static_cast<uint8_t>(nearestcolour(14, 14, 16));
}

// View pixels x0..x1-1, y0..y1-1 (clipped to the view) drawn afresh from bufptr:
// through the shade shown, and with the onion skin's ghost, drawn through its own
// shade, under the see-through pixels (not while the mask mode blackens them).
void drawviewbox(const uint8_t *bufptr, long dapicnum, uint8_t maskmode, long x0, long y0, long x1,
                 long y1) {
    x0 = std::max(x0, 0L);
    y0 = std::max(y0, 0L);
    x1 = std::min(x1, vieww());
    y1 = std::min(y1, viewh());
    if (x0 >= x1 || y0 >= y1) return;
    long ox, oy;
    origin(dapicnum, ox, oy);
    blackmasklookup[255] = maskmode == 1 ? blackcol : 255;
    const std::array<uint8_t, 256> shown = showncolours(shadeview);
    const ghostpixels ghost = maskmode == 1 ? ghostpixels{} : ghostof(dapicnum);
    const uint8_t *ghostshade = palookup[ONIONSHADE].data();
    const bool grid = gridshown();
    const uint8_t gridc = grid ? gridcolour() : 0;
    const long last = editzoom - 1;
    std::array<long, VIEWW> column;
    std::array<bool, VIEWW> gridcolumn;
    for (long x = x0; x < x1; x++) {
        long within;
        column[x] = tilecoord(x, ox, tilew(), within);
        gridcolumn[x] = grid && within == last;
    }
    std::array<uint8_t, VIEWW> line;
    for (long y = y0; y < y1; y++) {
        long within;
        const long ty = tilecoord(y, oy, tileh(), within);
        const bool gridrow = grid && within == last;
        const uint8_t *row = bufptr + ty * BUFPITCH;
        const bool ghostrow = ghost.p && ty >= 0 && ty < ghost.h;
        for (long x = x0; x < x1; x++) {
            const long tx = column[x];
            if (ty < 0 || tx < 0) {
                line[x] = blackcol;
            } else if (gridrow || gridcolumn[x]) {
                line[x] = gridc;
            } else {
                const uint8_t v = row[tx];
                const uint8_t g =
                    v == 255 && ghostrow && tx < ghost.w ? ghost.p[tx * ghost.h + ty] : 255;
                line[x] = g != 255 ? ghostshade[g] : shown[v];
            }
        }
        writepixelbox(x0, WINDOWTOP + y, x1 - x0, 1, line.data() + x0, VIEWW);
    }
}

// Where the tile lands along one axis of a strip cell `cell` pixels long: centred when
// it fits, else with the cursor's pixel as near the middle as the tile's edges allow.
long cellorigin(long size, long cell, long cursor) {
    const long k = editzoom, s = size * k;
    if (s <= cell) return (cell - s) / 2;
    return std::clamp(cell / 2 - cursor * k - k / 2, cell - s, 0L);
}

// The strip: the tile at each of its shades, one copy a cell, in the strip's room
// of the view.
void drawstrip(const uint8_t *bufptr) {
    if (!stripon()) return;
    const bool beside = stripbeside();
    const long k = editzoom, cw = stripcellw(), chh = stripcellh(), n = long(STRIPSHADES.size());
    const long sx = beside ? vieww() : 0, sy = beside ? 0 : viewh();
    const long sw = VIEWW - sx, sh = VIEWH - sy;
    // The cells, centred along the strip.
    const long firstx = beside ? STRIPGAP : (VIEWW - n * cw - (n - 1) * STRIPGAP) / 2;
    const long firsty = beside ? (VIEWH - n * chh - (n - 1) * STRIPGAP) / 2 : STRIPGAP;
    const long stepx = beside ? 0 : cw + STRIPGAP, stepy = beside ? chh + STRIPGAP : 0;
    const long ox = cellorigin(tilew(), cw, std::clamp(c, 0L, tilew() - 1));
    const long oy = cellorigin(tileh(), chh, std::clamp(d, 0L, tileh() - 1));
    std::array<std::array<uint8_t, 256>, STRIPSHADES.size()> shown;
    for (size_t i = 0; i < shown.size(); i++) shown[i] = showncolours(STRIPSHADES[i]);
    std::array<long, VIEWW> column;
    for (long u = 0; u < cw; u++) {
        const long tx = floordiv(u - ox, k);
        column[size_t(u)] = tx < tilew() ? tx : -1;
    }
    std::array<uint8_t, VIEWW> line;
    for (long y = 0; y < sh; y++) {
        std::fill(line.begin(), line.begin() + sw, blackcol);
        for (long i = 0; i < n; i++) {
            const long cx0 = firstx + i * stepx, cy0 = firsty + i * stepy;
            if (y < cy0 || y >= cy0 + chh) continue;
            const long ty = floordiv(y - cy0 - oy, k);
            if (ty < 0 || ty >= tileh()) continue;
            const uint8_t *row = bufptr + ty * BUFPITCH;
            const uint8_t *lookup = shown[size_t(i)].data();
            for (long u = 0; u < cw; u++)
                if (column[size_t(u)] >= 0) line[size_t(cx0 + u)] = lookup[row[column[size_t(u)]]];
        }
        writepixelbox(sx, WINDOWTOP + sy + y, sw, 1, line.data(), VIEWW);
    }
}

// The view rectangle on the lines around tile pixels x1..x2, y1..y2: the grid's,
// when it is shown.
void aroundpixels(long x1, long y1, long x2, long y2, long &left, long &top, long &right,
                  long &bottom) {
    long ox, oy;
    origin(picnum, ox, oy);
    const long k = editzoom, g = gridshown() ? 1 : 0;
    left = ox + x1 * k - 1;
    top = oy + y1 * k - 1;
    right = ox + (x2 + 1) * k - g;
    bottom = oy + (y2 + 1) * k - g;
}

// The block of tile pixel (x, y) of the copy i across and j down from the edited
// one, with the lines around it that the cursor's outline takes, drawn afresh.
void drawblock(long x, long y, long i, long j) {
    long left, top, right, bottom;
    const long k = editzoom;
    aroundpixels(x, y, x, y, left, top, right, bottom);
    left += i * tilew() * k;
    right += i * tilew() * k;
    top += j * tileh() * k;
    bottom += j * tileh() * k;
    drawviewbox(buf.data(), picnum, 0, left, top, right + 1, bottom + 1);
}

// Black or white, whichever stands out more from colour v.
uint8_t contrasting(uint8_t v) {
    const long lum = 30L * palette[3 * v] + 59L * palette[3 * v + 1] + 11L * palette[3 * v + 2];
    return lum > 3150 ? blackcol : whitecol;
}

void viewpixel(long x, long y, uint8_t v) {
    if (x >= 0 && x < vieww() && y >= 0 && y < viewh()) drawpixel(x, WINDOWTOP + y, v);
}

// The outline of a view rectangle, its edges included, drawn in v or, for an
// undrawn outline, drawn afresh from the tile.
void outlinebox(long left, long top, long right, long bottom, int v) {
    if (v < 0) {
        drawviewbox(buf.data(), picnum, 0, left, top, right + 1, top + 1);
        drawviewbox(buf.data(), picnum, 0, left, bottom, right + 1, bottom + 1);
        drawviewbox(buf.data(), picnum, 0, left, top, left + 1, bottom + 1);
        drawviewbox(buf.data(), picnum, 0, right, top, right + 1, bottom + 1);
        return;
    }
    for (long x = left; x <= right; x++) {
        viewpixel(x, top, static_cast<uint8_t>(v));
        viewpixel(x, bottom, static_cast<uint8_t>(v));
    }
    for (long y = top; y <= bottom; y++) {
        viewpixel(left, y, static_cast<uint8_t>(v));
        viewpixel(right, y, static_cast<uint8_t>(v));
    }
}

void erasemark() {
    if (markdrawn) outlinebox(markleft, marktop, markright, markbottom, -1);
    markdrawn = false;
}

// The cursor drawn again over what a mark took of it.
void redrawcursor() {
    if (c >= 0 && c < tilew() && d >= 0 && d < tileh())
        drawmagnifieddot(static_cast<uint8_t>(buf[d * BUFPITCH + c] + 16));
}

// Whether the cursor's block lies wholly in the view.
bool cursorinsight() {
    long ox, oy;
    origin(picnum, ox, oy);
    const long k = editzoom, bx = ox + c * k, by = oy + d * k;
    return bx >= 0 && bx + k <= VIEWW && by >= 0 && by + k <= VIEWH;
}

// One axis of a view the pointer placed: a picture larger than the view covers
// it; a smaller one, where the wheel put it, stays whole in sight.
long pinnedaxis(long o, long size, long view, bool free) {
    const long k = editzoom, extent = copies() * size * k, first = (tiledview ? 1 : 0) * size * k;
    if (extent > view) return std::clamp(o - first, view - extent, 0L) + first;
    return free ? std::clamp(o - first, 0L, view - extent) + first : o;
}

} // namespace

long floordiv(long a, long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

bool magnifiedview() {
    return editzoom > 1 || tiledview || lightingview();
}

bool lightingview() {
    return shadeview >= 0 || shadestrip || onionskin != 0;
}

long oniontile(long tile) {
    if (onionskin == 0 || tile < 0 || tile >= MAXTILES) return -1;
    // The nearest animation holding the tile: a frame count runs on from its tile,
    // or back from it for a backward animation.
    long first = tile, last = tile;
    for (long dist = 0; dist <= MAXFRAMES && first == last; dist++)
        for (const long b : {tile - dist, tile + dist}) {
            if (b < 0 || b >= MAXTILES || first != last) continue;
            const uint32_t anm = static_cast<uint32_t>(picanm[b]);
            const long n = anm & PICANM_FRAMES;
            const bool back = (anm & PICANM_TYPE) >> PICANM_TYPESHIFT == 3;
            const long lo = std::max(back ? b - n : b, 0L);
            const long hi = std::min(back ? b : b + n, MAXTILES - 1);
            if (n > 0 && lo <= tile && tile <= hi && lo < hi) {
                first = lo;
                last = hi;
            }
        }
    const long g = tile + onionskin;
    if (first < last) return g < first ? last : g > last ? first : g;
    return g >= 0 && g < MAXTILES ? g : -1;
}

void drawcolourline() {
    if (!magnifiedview()) return;
    char text[24];
    std::snprintf(text, sizeof text, "Col %d (%d:%d)", col, col >> 5, col & 31);
    char lighting[40] = "";
    long used = 0;
    if (shadeview >= 0) used += std::snprintf(lighting, sizeof lighting, " Shade %ld", shadeview);
    if (onionskin != 0) {
        // The ghost's number, when there is one to show: a tile with pixels in the
        // loaded archive file.
        const long g = ghostof(picnum).p ? oniontile(picnum) : -1;
        if (g >= 0)
            std::snprintf(lighting + used, sizeof lighting - size_t(used), " Onion %ld", g);
        else
            std::snprintf(lighting + used, sizeof lighting - size_t(used), " Onion -");
    }
    char line[96];
    std::snprintf(line, sizeof line, "%-15sZoom %ld%s%s%s", text, editzoom,
                  gridshown() ? " Grid" : "", tiledview ? " Tiled" : "", lighting);
    // Too long for the line with everything on: the short form.
    if (std::strlen(line) > size_t(LINECELLS))
        std::snprintf(line, sizeof line, "C%d Z%ld%s%s%s", col, editzoom,
                      gridshown() ? " Grid" : "", tiledview ? " Tiled" : "", lighting);
    line[LINECELLS] = 0;
    std::array<uint8_t, VIEWW * 8> black;
    black.fill(blackcol);
    writepixelbox(0, LINEROW, VIEWW, 8, black.data(), VIEWW);
    printext256(0, LINEROW, whitecol, blackcol, line);
}

void drawmagnified(const uint8_t *bufptr, long dapicnum, uint8_t maskmode) {
    viewdrawings++;
    drawviewbox(bufptr, dapicnum, maskmode, 0, 0, VIEWW, VIEWH);
    drawstrip(bufptr);
    drawcolourline();
}

bool pinholds() {
    if (viewpinned && (pintile != picnum || pinw != tilew() || pinh != tileh() ||
                       pinzoom != editzoom || pintiled != tiledview))
        viewpinned = false;
    return viewpinned;
}

void magnifiedorigin(long &ox, long &oy) {
    origin(picnum, ox, oy);
}

bool magnifiedlarger(bool across) {
    return across ? copies() * tilew() * editzoom > VIEWW : copies() * tileh() * editzoom > VIEWH;
}

void pinmagnified(long ox, long oy, bool free) {
    pinox = pinnedaxis(ox, tilew(), VIEWW, free);
    pinoy = pinnedaxis(oy, tileh(), VIEWH, free);
    viewpinned = true;
    pintile = picnum;
    pinw = tilew();
    pinh = tileh();
    pinzoom = editzoom;
    pintiled = tiledview;
}

void panmagnified() {
    if (panheld) return;
    bool dropped = false;
    if (pinholds()) {
        if (cursorinsight()) {
            setdisplaystart(WINDOWTOP * panxdim);
            return;
        }
        viewpinned = false;
        dropped = true;
    }
    const long k = editzoom, n = copies();
    const long oldx = viewpanx, oldy = viewpany;
    const long first = tiledview ? 1 : 0;
    viewpanx = viewpany = 0;
    if (n * tilew() * k > vieww())
        viewpanx = std::clamp(c + first * tilew() - viewcx() / k, 0L, n * tilew() - vieww() / k);
    if (n * tileh() * k > viewh())
        viewpany = std::clamp(d + first * tileh() - viewcy() / k, 0L, n * tileh() - viewh() / k);
    setdisplaystart(WINDOWTOP * panxdim);
    if (dropped || viewpanx != oldx || viewpany != oldy) drawmagnified(buf.data(), picnum, 0);
}

int drawmagnifieddot(uint8_t dacol) {
    panmagnified();
    if (xdim == 0 && ydim == 0) return -1;
    if (c < 0 || c >= tilew() || d < 0 || d >= tileh()) return -1;
    long ox, oy;
    origin(picnum, ox, oy);
    const long k = editzoom;
    // Every copy of the pixel in sight shows its colour; the edited one the cursor.
    long i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    if (tiledview) {
        const long w = tilew() * k, h = tileh() * k;
        const long bx = ox + c * k, by = oy + d * k;
        i0 = -floordiv(bx + k, w) - 1;
        i1 = floordiv(vieww() - bx, w) + 1;
        j0 = -floordiv(by + k, h) - 1;
        j1 = floordiv(viewh() - by, h) + 1;
    }
    for (long j = j0; j <= j1; j++)
        for (long i = i0; i <= i1; i++) drawblock(c, d, i, j);
    const uint8_t under = buf[d * BUFPITCH + c];
    const long bx = ox + c * k, by = oy + d * k;
    drawstrip(buf.data());
    if (k == 1) {
        viewpixel(bx, by, dacol);
    } else if (dacol != under) {
        // An outline on the lines around the pixel: the grid's, when it is shown.
        const uint8_t v = contrasting(displayed(under));
        long left, top, right, bottom;
        aroundpixels(c, d, c, d, left, top, right, bottom);
        outlinebox(left, top, right, bottom, v);
    }
    return 0;
}

bool magnifiedpointed(long sx, long sy, long &tx, long &ty) {
    if (sy >= viewh() || sx >= vieww()) return false;
    long ox, oy;
    origin(picnum, ox, oy);
    tx = floordiv(sx - ox, editzoom);
    ty = floordiv(sy - oy, editzoom);
    return true;
}

void drawmagnifiedcross(uint8_t dacol) {
    for (long x = 0; x < vieww(); x++) viewpixel(x, viewcy(), dacol);
    for (long y = 0; y < viewh(); y++) viewpixel(viewcx(), y, dacol);
}

void flashpaste(long x1, long y1, long x2, long y2) {
    pastex1 = x1;
    pastey1 = y1;
    pastex2 = x2;
    pastey2 = y2;
    pasteuntil = markclock + PASTEFLASH;
}

void updatemarks() {
    const bool paste = pastex2 >= 0;
    if (!magnifiedview() || (!regionshown && !paste)) {
        if (markdrawn && magnifiedview() && markview == viewdrawings) {
            erasemark();
            redrawcursor();
        }
        markdrawn = false;
        pastex2 = -1;
        stopmarkclock();
        return;
    }
    startmarkclock();
    if (paste && markclock - pasteuntil >= 0) {
        pastex2 = -1;
        return; // the region, if one is set, from the next pass
    }
    long left, top, right, bottom;
    if (paste)
        aroundpixels(pastex1, pastey1, pastex2, pastey2, left, top, right, bottom);
    else
        aroundpixels(std::min(markx, c), std::min(marky, d), std::max(markx, c), std::max(marky, d),
                     left, top, right, bottom);
    const uint8_t v = paste || (markclock / REGIONFLASH) % 2 == 0 ? whitecol : blackcol;
    if (markview != viewdrawings) markdrawn = false; // the view was drawn afresh
    if (markdrawn && v == markcolour && left == markleft && top == marktop && right == markright &&
        bottom == markbottom)
        return;
    erasemark();
    outlinebox(left, top, right, bottom, v);
    markdrawn = true;
    markleft = left;
    marktop = top;
    markright = right;
    markbottom = bottom;
    markcolour = v;
    redrawcursor();
    markview = viewdrawings;
}
