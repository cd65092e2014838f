// Filled rectangles and ellipse outlines between the first corner and the cursor,
// in the current colour.
#include "edit/edit.h"

#include "core/core.h"
#include "screen/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void plot(long x, long y, uint8_t colour) {
    if (x >= 0 && x < std::min(xdim, MAXXDIM) && y >= 0 && y < std::min(ydim, MAXYDIM))
        buf[x + y * BUFPITCH] = colour;
}

// "WHAT WxH" on the status line for the box from the first corner to the cursor,
// with the tile redrawn.
void shapedrawn(const char *what) {
    std::snprintf(printbuf, sizeof printbuf, "%s %dx%d", what,
                  static_cast<int>(std::labs(c - markx) + 1),
                  static_cast<int>(std::labs(d - marky) + 1));
    showall(buf.data());
    showcursor();
    printmessage(printbuf);
    asksave = 1;
}

} // namespace

void fillrectangle(long x0, long y0, long x1, long y1, uint8_t colour) {
    const long left = std::max(std::min(x0, x1), 0L);
    const long right = std::min(std::max(x0, x1), std::min(xdim, MAXXDIM) - 1);
    const long top = std::max(std::min(y0, y1), 0L);
    const long bottom = std::min(std::max(y0, y1), std::min(ydim, MAXYDIM) - 1);
    for (long y = top; y <= bottom; y++)
        if (left <= right) std::fill_n(buf.data() + y * BUFPITCH + left, right - left + 1, colour);
}

// The midpoint algorithm over one quadrant in doubled coordinates, so that a
// box of an even number of pixels, whose centre falls between two pixels, is
// walked like an odd one: (X, Y) is twice the distance of a pixel centre from
// the box's centre, A and B twice the semi-axes, and X, Y keep the parity of A
// and B.  Each step moves one pixel along the faster axis and decides the other
// by the sign of the ellipse's equation at the midpoint between the two
// candidates.  Every point is mirrored into the four quadrants, so the outline
// is symmetric in both axes; the last row is carried out to the end of the axis,
// so both ends of each axis are painted even where the curve runs flat.
void drawellipse(long x0, long y0, long x1, long y1, uint8_t colour) {
    const long cx = x0 + x1, cy = y0 + y1; // twice the centre
    const long long A = std::labs(x1 - x0), B = std::labs(y1 - y0);
    const long long AA = A * A, BB = B * B;
    auto outside = [&](long long X, long long Y) { return BB * X * X + AA * Y * Y - AA * BB; };
    auto plot4 = [&](long long X, long long Y) {
        plot((cx + X) / 2, (cy + Y) / 2, colour);
        plot((cx - X) / 2, (cy + Y) / 2, colour);
        plot((cx + X) / 2, (cy - Y) / 2, colour);
        plot((cx - X) / 2, (cy - Y) / 2, colour);
    };
    const long long endx = A & 1, endy = B & 1; // the smallest X and Y of their parity
    long long X = endx, Y = B;
    plot4(X, Y);
    // Where the curve falls slower than it runs: a step right each time.
    while (X < A && BB * X < AA * Y) {
        X += 2;
        if (Y > endy && outside(X, Y - 1) > 0) Y -= 2;
        plot4(X, Y);
    }
    // Where it falls faster: a step down each time.
    while (Y > endy) {
        Y -= 2;
        if (X < A && outside(X + 1, Y) < 0) X += 2;
        plot4(X, Y);
    }
    while (X < A) {
        X += 2;
        plot4(X, Y);
    }
}

void filledrectanglecommand() {
    if (!cursoronpixel()) return;
    fillrectangle(markx, marky, c, d, col);
    shapedrawn("Filled box");
}

void ellipsecommand() {
    if (!cursoronpixel()) return;
    drawellipse(markx, marky, c, d, col);
    shapedrawn("Ellipse");
}
