// Straight lines and rectangle outlines in the current colour.
#include "edit/edit.h"

#include "core/core.h"
#include "screen/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// The bounds are tested for each pixel, so a line with an end off the tile still paints the part
// that crosses it.
static void plot(long x, long y, uint8_t colour) {
    if (x >= 0 && x < std::min(xdim, MAXXDIM) && y >= 0 && y < std::min(ydim, MAXYDIM))
        buf[x + y * BUFPITCH] = colour;
}

// What lies outside the tile is dropped.
void drawline(long x0, long y0, long x1, long y1, uint8_t colour) {
    linepixels(x0, y0, x1, y1, [colour](long x, long y) { plot(x, y, colour); });
}

// The corners may come in any order; each is painted twice, in the same colour.
void drawrectangle(long x0, long y0, long x1, long y1, uint8_t colour) {
    drawline(x0, y0, x1, y0, colour);
    drawline(x1, y0, x1, y1, colour);
    drawline(x1, y1, x0, y1, colour);
    drawline(x0, y1, x0, y0, colour);
}

static void drawn(const char *what, long x0, long y0) {
    std::snprintf(printbuf, sizeof printbuf, "%s (%d,%d)-(%d,%d)", what, static_cast<int>(x0),
                  static_cast<int>(y0), static_cast<int>(c), static_cast<int>(d));
    // The marker goes on after the redraw, which would otherwise paint over it.
    showall(buf.data());
    showcursor();
    printmessage(printbuf);
    asksave = 1;
}

void linecommand() {
    if (!cursoronpixel()) return;
    if (linex < 0) {
        printmessage("Paint a pixel or set 1 first");
        return;
    }
    // The old start is kept for the message, because the start then moves to the cursor so that
    // lines chain: (2,3)-(10,3), then (10,3)-(10,8).
    const long x0 = linex, y0 = liney;
    drawline(x0, y0, c, d, col);
    linex = c;
    liney = d;
    drawn("Line", x0, y0);
}

void rectanglecommand() {
    if (!cursoronpixel()) return;
    // The first corner stays where it is, so the next box starts from it too.
    drawrectangle(markx, marky, c, d, col);
    drawn("Box", markx, marky);
}
