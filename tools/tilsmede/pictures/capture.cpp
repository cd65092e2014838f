// The capture box: a flashing rectangle placed on the loaded picture with the
// arrows and the mouse, and the copy of the chosen box into the working tile
// through the colour conversion, grown around the sprite when it is a point.
#include "pictures/capture.h"

#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "pictures/picture.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr char PALETTEPROMPT[] = "Make this the new quarn palette?";

struct box {
    long x1, y1, x2, y2;
};

uint8_t xorcol = 0;

void newxorcol() {
    xorcol = static_cast<uint8_t>(dosrand() & 255);
}

// Drawn by exclusive or: drawing it again in the same colour takes it away.
void drawbox(const box &b) {
    drawxorbox(b.x1, b.y1, b.x2 - 1, b.y2 - 1, xorcol);
}

bool isyesno(int key) {
    return key == 'y' || key == 'Y' || key == 'n' || key == 'N';
}

// The prompt flashes at the top-left of the view until y, Y, n or N; y adopts the
// picture's palette, with the picture kept whatever the adoption draws meanwhile.
int paletteprompt() {
    int key = 0;
    printext256(panxforu, panyforu, xorcol, -2, PALETTEPROMPT);
    while (!isyesno(key)) {
        printext256(panxforu, panyforu, xorcol, -2, PALETTEPROMPT);
        waitretrace();
        newxorcol();
        printext256(panxforu, panyforu, xorcol, -2, PALETTEPROMPT);
        waitretrace();
        if (kbhit()) key = getch();
    }
    printext256(panxforu, panyforu, xorcol, -2, PALETTEPROMPT);
    if (key == 'y' || key == 'Y') {
        static std::vector<uint8_t> picture(4 * 65536);
        savevirtualscreen(picture.data());
        updatepalette();
        // The adoption leaves its old-to-new table in palookupe; a box confirmed
        // next must convert the picture's colours into the palette now current.
        getpaletteconversion();
        restorevirtualscreen(picture.data());
    }
    return key;
}

// The box one arrow step on: moved by a pixel, or with a button held resized by
// its lower right corner.  The point the view follows comes back in (tx, ty).
void arrowstep(box &b, int code, long &tx, long &ty) {
    if (bstatus == 0) {
        if (code == KEY_LEFT && b.x1 > 0) b.x1--, b.x2--;
        if (code == KEY_RIGHT && b.x2 < xres) b.x1++, b.x2++;
        if (code == KEY_UP && b.y1 > 0) b.y1--, b.y2--;
        if (code == KEY_DOWN && b.y2 < yres) b.y1++, b.y2++;
        tx = b.x1;
        ty = b.y1;
    } else {
        if (code == KEY_LEFT && b.x1 + 1 < b.x2) b.x2--;
        if (code == KEY_RIGHT && b.x2 < xres) b.x2++;
        if (code == KEY_UP && b.y1 + 1 < b.y2) b.y2--;
        if (code == KEY_DOWN && b.y2 < yres) b.y2++;
        tx = b.x2 - 1;
        ty = b.y2 - 1;
    }
}

void mousestep(box &b, long &tx, long &ty) {
    if (bstatus == 0) {
        b.x1 += mousx, b.x2 += mousx;
        b.y1 += mousy, b.y2 += mousy;
        // Back inside the picture, the size kept.
        if (b.x1 < 0) b.x2 -= b.x1, b.x1 = 0;
        if (b.x2 > xres) b.x1 -= b.x2 - xres, b.x2 = xres;
        if (b.y1 < 0) b.y2 -= b.y1, b.y1 = 0;
        if (b.y2 > yres) b.y1 -= b.y2 - yres, b.y2 = yres;
        tx = b.x1;
        ty = b.y1;
    } else {
        b.x2 = std::min(std::max(b.x2 + mousx, b.x1 + 1), xres);
        b.y2 = std::min(std::max(b.y2 + mousy, b.y1 + 1), yres);
        tx = b.x2 - 1;
        ty = b.y2 - 1;
    }
}

// The pointer, while it is the cursor: a press and a drag of the left button
// spans the box from the pixel pressed to the one under the pointer, both
// included; a double click inside the box confirms it.  The view stays.
struct pointerbox {
    int16_t buttons = 0;  // at the last poll
    bool held = false;    // the left button went down on the picture
    bool spanned = false; // the pointer has left the pixel pressed since
    long ax = 0, ay = 0;  // the pixel pressed
};

// Polled every pass: true when a double click confirmed the box.
bool pointerstep(box &b, pointerbox &p) {
    const int16_t pressed = static_cast<int16_t>(bstatus & ~p.buttons);
    p.buttons = bstatus;
    if (!(bstatus & 1)) p.held = false;
    int16_t px, py;
    if (!mouseposition(&px, &py) || xres < 1 || yres < 1) return false;
    const long x = std::clamp(panxforu + px, 0L, xres - 1),
               y = std::clamp(panyforu + py, 0L, yres - 1);
    if (pressed & 1) {
        if (doubleclick(px, py) && x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2) return true;
        p = {bstatus, true, false, x, y};
        return false;
    }
    if (!p.held || (!p.spanned && x == p.ax && y == p.ay)) return false;
    p.spanned = true;
    const box spanned = {std::min(p.ax, x), std::min(p.ay, y), std::max(p.ax, x) + 1,
                         std::max(p.ay, y) + 1};
    if (spanned.x1 == b.x1 && spanned.y1 == b.y1 && spanned.x2 == b.x2 && spanned.y2 == b.y2)
        return false;
    drawbox(b);
    b = spanned;
    drawbox(b);
    return false;
}

// The whole picture as the box, as far as a tile can hold it; the view goes to its
// top-left corner.
void wholepicture(box &b, long &tx, long &ty) {
    b = {0, 0, std::max(std::min(xres, MAXXDIM), 1L), std::max(std::min(yres, MAXYDIM), 1L)};
    tx = ty = 0;
}

// The starting box: the one given, kept on the picture, a recorded point away
// from the edges as an 8 x 8 box around it; with none given the working tile's
// size centred on the picture.
box startbox(long dax1, long day1, long dax2, long day2) {
    box b;
    if (dax1 == NOBOX && (xdim <= 0 || ydim <= 0)) {
        // An empty tile has no size to show: a box of the usual tile size instead.
        constexpr long EMPTYBOX = 32;
        b.x1 = std::max((xres - EMPTYBOX) >> 1, 0L);
        b.y1 = std::max((yres - EMPTYBOX) >> 1, 0L);
        b.x2 = std::min(b.x1 + EMPTYBOX, xres);
        b.y2 = std::min(b.y1 + EMPTYBOX, yres);
        return b;
    }
    if (dax1 == NOBOX) {
        b.x1 = std::max((xres - xdim) >> 1, 0L);
        b.y1 = std::max((yres - ydim) >> 1, 0L);
        b.x2 = std::min(((xres - xdim) >> 1) + xdim, xres);
        b.y2 = std::min(((yres - ydim) >> 1) + ydim, yres);
        return b;
    }
    b.x1 = std::clamp(dax1, 0L, std::max(xres - 1, 0L));
    b.y1 = std::clamp(day1, 0L, std::max(yres - 1, 0L));
    b.x2 = std::clamp(dax2, 0L, xres);
    b.y2 = std::clamp(day2, 0L, yres);
    if (b.x2 <= b.x1 && b.y2 <= b.y1 && 4 < b.x1 && b.x1 < xres - 4 && 4 < b.y1 && b.y1 < yres - 4)
        b = {b.x1 - 4, b.y1 - 4, b.x1 + 4, b.y1 + 4};
    return b;
}

// The second code of an extended key counts too (End's 79 is 'O'), but not for
// e, which came later.
bool endskey(int key, bool extended) {
    return key == 13 || key == 27 || key == 32 || key == 'o' || key == 'O' ||
           (!extended && (key == 'e' || key == 'E'));
}

// Whether column x (rows y1 .. y2 - 1) or row y (columns x1 .. x2 - 1) holds a
// pixel other than the background 255.
bool columnfilled(long x, long y1, long y2) {
    for (long y = y1; y < y2; y++)
        if (readpixel(x, y) != 255) return true;
    return false;
}
bool rowfilled(long y, long x1, long x2) {
    for (long x = x1; x < x2; x++)
        if (readpixel(x, y) != 255) return true;
    return false;
}

// The box grown from the point (x1, y1) over the sprite around it, within the
// w x h picture.  x2 and y2 are the box's last column and row while it grows; a
// side scan leaves out the side's last pixel.
box growbox(long x1, long y1, long w, long h) {
    x1 = std::min(x1, std::max(w - 2, 0L));
    y1 = std::min(y1, std::max(h - 2, 0L));
    long x2 = std::min(x1 + 1, w - 1), y2 = std::min(y1 + 1, h - 1);
    for (bool grew = true; grew;) {
        grew = false;
        if (x1 > 0 && columnfilled(x1 - 1, y1, y2)) x1--, grew = true;
        if (x2 < w - 1 && columnfilled(x2 + 1, y1, y2)) x2++, grew = true;
        if (y1 > 0 && rowfilled(y1 - 1, x1, x2)) y1--, grew = true;
        if (y2 < h - 1 && rowfilled(y2 + 1, x1, x2)) y2++, grew = true;
    }
    return {x1, y1, x2 + 1, y2 + 1};
}

} // namespace

int selectbox(long &dax1, long &day1, long &dax2, long &day2) {
    captureconfig();
    xres = std::min(xres, PICMAXX);
    yres = std::min(yres, PICMAXY);
    box b = startbox(dax1, day1, dax2, day2);
    xdim = std::max(xdim, 1L);
    ydim = std::max(ydim, 1L);
    long tx = (b.x1 + b.x2) >> 1, ty = (b.y1 + b.y2) >> 1;
    newxorcol();
    drawbox(b);
    updatepanningforumode(tx, ty);

    int key = 0;
    bool extended = false;
    pointerbox pointer{bstatus};
    while (!endskey(key, extended)) {
        if (!kbhit()) {
            drawbox(b);
            waitretrace();
            newxorcol();
            drawbox(b);
            waitretrace();
        } else {
            key = getch();
            extended = key == 0;
            if (key == 'p' || key == 'P') {
                drawbox(b);
                key = paletteprompt();
                drawbox(b);
            } else if (key == 0) {
                drawbox(b);
                key = getch();
                arrowstep(b, key, tx, ty);
                drawbox(b);
            } else if (key == 'w') {
                drawbox(b);
                wholepicture(b, tx, ty);
                drawbox(b);
            }
        }
        if (moustat == 1) {
            readmouse();
            if (pointerstep(b, pointer) && !endskey(key, extended)) key = 13;
            if (mousx != 0 || mousy != 0) {
                drawbox(b);
                mousestep(b, tx, ty);
                drawbox(b);
            }
        }
        updatepanningforumode(tx, ty);
    }
    drawbox(b);

    if (key == 27) return 0;
    if (key == 'o' || key == 'O') {
        b.x1 = b.x2 = (b.x1 + b.x2) >> 1;
        b.y1 = b.y2 = (b.y1 + b.y2) >> 1;
    }
    if (key == 32)
        for (int i = 0; i < 256; i++) palookupe[i] = static_cast<uint8_t>(i);
    if (!extended && (key == 'e' || key == 'E')) getnearestconversion();
    dax1 = b.x1;
    day1 = b.y1;
    dax2 = b.x2;
    day2 = b.y2;
    return 1;
}

int captureit(long x1, long y1, long x2, long y2, long datilenum, const char *dafilename,
              uint8_t capfilmode) {
    capfilerror[0] = 0;
    if (capfilmode == 1) recordcapture(datilenum, dafilename, x1, y1, x2, y2);

    // Boxes from the script may lie anywhere: only the picture's own pixels on
    // the virtual screen are read.
    const long w = std::min({xres, panxdim, PICMAXX}),
               h = std::min({yres, 262144 / panxdim, PICMAXY});
    if (w < 1 || h < 1) return -1;
    box b;
    if (x2 <= x1 || y2 <= y1) {
        b = growbox(std::clamp(x1, 0L, w - 1), std::clamp(y1, 0L, h - 1), w, h);
    } else {
        b = {std::max(x1, 0L), std::max(y1, 0L), std::min(x2, w), std::min(y2, h)};
        if (b.x2 <= b.x1 || b.y2 <= b.y1) return -1;
    }

    xdim = b.x2 - b.x1;
    ydim = b.y2 - b.y1;
    c = xdim >> 1;
    d = ydim >> 1;
    // Transparent outside the new tile, as after loading a tile.
    std::memset(buf.data(), 255, BUFSIZE);
    readpixelbox(b.x1, b.y1, xdim, ydim, buf.data(), BUFPITCH);
    for (long j = 0; j < ydim; j++) {
        uint8_t *row = buf.data() + j * BUFPITCH;
        for (long i = 0; i < xdim; i++) row[i] = palookupe[row[i]];
    }
    asksave = 1;
    return 0;
}
