// The edit screen's magnified view: the working tile at zoom 1, 2, 4 or 8, with a
// grid from zoom 4, alone or repeated around itself, drawn into the top of the tile
// window with the display start fixed there.  The line above the band tells the
// current colour, the zoom and what is on.
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr long WINDOWTOP = 16;              // first virtual row of the tile window
constexpr long VIEWW = 320, VIEWH = 176;    // the view, above the colour line
constexpr long VIEWCX = 160, VIEWCY = 88;   // where a small tile's centre lands
constexpr long LINEROW = WINDOWTOP + VIEWH; // the colour line's virtual row
constexpr int32_t REGIONFLASH = 5;          // timer ticks a colour of the region's outline
constexpr int32_t PASTEFLASH = 9;           // timer ticks the pasted area's outline shows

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

// Whether the whole picture (every copy) fits the view, so that it is centred.
bool centred() {
    return copies() * tilew() * editzoom <= VIEWW && copies() * tileh() * editzoom <= VIEWH;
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
        ox = VIEWCX - ((tilew() * k) >> 1) - picanmoffset(anm, PICANM_XSHIFT) * k;
        oy = VIEWCY - ((tileh() * k) >> 1) - picanmoffset(anm, PICANM_YSHIFT) * k;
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

// View pixels x0..x1-1, y0..y1-1 (clipped to the view) drawn afresh from bufptr.
void drawviewbox(const uint8_t *bufptr, long dapicnum, uint8_t maskmode, long x0, long y0, long x1,
                 long y1) {
    x0 = std::max(x0, 0L);
    y0 = std::max(y0, 0L);
    x1 = std::min(x1, VIEWW);
    y1 = std::min(y1, VIEWH);
    if (x0 >= x1 || y0 >= y1) return;
    long ox, oy;
    origin(dapicnum, ox, oy);
    blackmasklookup[255] = maskmode == 1 ? blackcol : 255;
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
        for (long x = x0; x < x1; x++) {
            const long tx = column[x];
            if (ty < 0 || tx < 0)
                line[x] = blackcol;
            else if (gridrow || gridcolumn[x])
                line[x] = gridc;
            else
                line[x] = blackmasklookup[row[tx]];
        }
        writepixelbox(x0, WINDOWTOP + y, x1 - x0, 1, line.data() + x0, VIEWW);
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
    if (x >= 0 && x < VIEWW && y >= 0 && y < VIEWH) drawpixel(x, WINDOWTOP + y, v);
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
    return editzoom > 1 || tiledview;
}

void drawcolourline() {
    if (!magnifiedview()) return;
    char text[24];
    std::snprintf(text, sizeof text, "Col %d (%d:%d)", col, col >> 5, col & 31);
    char line[80];
    std::snprintf(line, sizeof line, "%-15sZoom %ld%s%s", text, editzoom,
                  gridshown() ? " Grid" : "", tiledview ? " Tiled" : "");
    std::array<uint8_t, VIEWW * 8> black;
    black.fill(blackcol);
    writepixelbox(0, LINEROW, VIEWW, 8, black.data(), VIEWW);
    printext256(0, LINEROW, whitecol, blackcol, line);
}

void drawmagnified(const uint8_t *bufptr, long dapicnum, uint8_t maskmode) {
    viewdrawings++;
    drawviewbox(bufptr, dapicnum, maskmode, 0, 0, VIEWW, VIEWH);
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
    if (n * tilew() * k > VIEWW)
        viewpanx = std::clamp(c + first * tilew() - VIEWCX / k, 0L, n * tilew() - VIEWW / k);
    if (n * tileh() * k > VIEWH)
        viewpany = std::clamp(d + first * tileh() - VIEWCY / k, 0L, n * tileh() - VIEWH / k);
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
        i1 = floordiv(VIEWW - bx, w) + 1;
        j0 = -floordiv(by + k, h) - 1;
        j1 = floordiv(VIEWH - by, h) + 1;
    }
    for (long j = j0; j <= j1; j++)
        for (long i = i0; i <= i1; i++) drawblock(c, d, i, j);
    const uint8_t under = buf[d * BUFPITCH + c];
    const long bx = ox + c * k, by = oy + d * k;
    if (k == 1) {
        viewpixel(bx, by, dacol);
    } else if (dacol != under) {
        // An outline on the lines around the pixel: the grid's, when it is shown.
        const uint8_t v = contrasting(under);
        long left, top, right, bottom;
        aroundpixels(c, d, c, d, left, top, right, bottom);
        outlinebox(left, top, right, bottom, v);
    }
    return 0;
}

bool magnifiedpointed(long sx, long sy, long &tx, long &ty) {
    if (sy >= VIEWH) return false;
    long ox, oy;
    origin(picnum, ox, oy);
    tx = floordiv(sx - ox, editzoom);
    ty = floordiv(sy - oy, editzoom);
    return true;
}

void drawmagnifiedcross(uint8_t dacol) {
    for (long x = 0; x < VIEWW; x++) viewpixel(x, VIEWCY, dacol);
    for (long y = 0; y < VIEWH; y++) viewpixel(VIEWCX, y, dacol);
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
