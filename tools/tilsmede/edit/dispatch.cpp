// The edit-mode dispatcher: the extended keys, the plain keys in their fixed
// order, and the mouse step; with the simple commands of the working tile.
#include "edit/edit.h"

#include "browser/browser.h"
#include "core/core.h"
#include "core/history.h"
#include "screen/screen.h"
#include "pictures/pcxexport.h"
#include "pictures/pngfile.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char nomemory[] = "Not enough memory for that!";

static long tilewidth() {
    return std::min(xdim, MAXXDIM);
}
static long tileheight() {
    return std::min(ydim, MAXYDIM);
}

bool cursoronpixel() {
    return c >= 0 && c < tilewidth() && d >= 0 && d < tileheight();
}

static uint8_t &cursorpixel() {
    return buf[c + d * BUFPITCH];
}

// The cursor marker: the pixel under the cursor drawn 16 colours on.  A cursor
// off the tile (an empty tile) has no marker.
static void erasecursor() {
    if (cursoronpixel()) drawdot(cursorpixel());
}

void showcursor() {
    if (cursoronpixel()) drawdot(static_cast<uint8_t>(cursorpixel() + 16));
}

static void markcolor() {
    drawcolordot(static_cast<uint8_t>(col + 16));
}

void paint() {
    if (!cursoronpixel()) return;
    cursorpixel() = col;
    linex = c;
    liney = d;
    asksave = 1;
}

// ---------------------------------------------------------------------------
// Moving between tiles.

// Makes tilenum the working tile.  When its archive file could not be loaded
// (the previous one could not be saved, or no file can hold it) nothing changes
// and false comes back, with the reason on the status line.
static bool loadtile(long tilenum) {
    loadpics(tilenum);
    if (curtilefile < 0 || tilefileof(tilenum) != curtilefile) return false;
    picnum = tilenum;
    loadwall(buf.data(), picnum);
    undoenter();
    return true;
}

// Stores the working tile (or asks first) and shows tilenum instead.  A tile that
// cannot be stored keeps the artist on it, changes and all.
static void gototile(long tilenum) {
    if (savewall(buf.data(), picnum) != 0) return;
    undoleave();
    if (!loadtile(tilenum)) return;
    showall(buf.data());
    showcursor();
}

static void steptile(long step) {
    long next = picnum + step;
    if (next >= 0 && next < MAXTILES) gototile(next);
}

static void screencapturecommand(int (*capture)()) {
    erasecursor();
    capture();
    showcursor();
}

void extendedkeys() {
    if (keystate & 3) {
        drawcolordot(col);
        if (ch == KEY_LEFT && col > 0) col--;
        if (ch == KEY_RIGHT && col < 255) col++;
        if (ch == KEY_UP && col > 31) col -= 32;
        if (ch == KEY_DOWN && col < 224) col += 32;
        markcolor();
    } else {
        erasecursor();
        if (ch == KEY_LEFT && c > 0) c--;
        if (ch == KEY_RIGHT && c < xdim - 1) c++;
        if (ch == KEY_UP && d > 0) d--;
        if (ch == KEY_DOWN && d < ydim - 1) d++;
        showcursor();
    }
    if (ch == KEY_PGUP) steptile(-1);
    if (ch == KEY_PGDN) steptile(1);
    if (ch == KEY_DELETE) {
        xdim = ydim = 0;
        c = d = 0;
        asksave = 1;
        drawmainscreen();
    }
    if (ch == KEY_ALT2) {
        xdim = ydim = 32;
        c = d = 16;
        asksave = 1;
        drawmainscreen();
    }
    if (ch == KEY_ALTU) runcapturescript();
    if (ch == KEY_F12) screencapturecommand(screencapture);
    if (ch == KEY_SHIFTF12) screencapturecommand(pngcapture);
    if (ch == KEY_F1) edithelp();
    if (ch == KEY_ALTP) paletteedit();
}

// The zoom, the grid and the tiled view, and the edit screen redrawn in them.
static void setview(long zoom, bool grid, bool tiled) {
    editzoom = zoom;
    editgrid = grid;
    tiledview = tiled;
    updatepanning();
    showall(buf.data());
    showcursor();
}

// ---------------------------------------------------------------------------
// Tile memory, spray and colour replacement.

void storetile() {
    for (long y = 0; y < tileheight(); y++)
        std::memcpy(buf2 + y * BUFPITCH, buf.data() + y * BUFPITCH, tilewidth());
}

void restoretile() {
    for (long y = 0; y < tileheight(); y++)
        std::memcpy(buf.data() + y * BUFPITCH, buf2 + y * BUFPITCH, tilewidth());
    showall(buf.data());
    asksave = 1;
}

// Pixels of the cursor pixel's colour take `col` one time in 16.  The colour is
// read afresh at each pixel, so once the cursor pixel itself has changed the rest
// is compared with its new colour.
void spraycolor() {
    if (!cursoronpixel()) return;
    for (long x = 0; x < tilewidth(); x++)
        for (long y = 0; y < tileheight(); y++) {
            uint8_t &p = buf[x + y * BUFPITCH];
            if (p == cursorpixel() && (dosrand() & 15) == 0) p = col;
        }
    showall(buf.data());
    asksave = 1;
}

void replacecolor() {
    if (!cursoronpixel()) return;
    const uint8_t old = cursorpixel();
    for (long y = 0; y < tileheight(); y++)
        for (long x = 0; x < tilewidth(); x++)
            if (buf[x + y * BUFPITCH] == old) buf[x + y * BUFPITCH] = col;
    showall(buf.data());
    asksave = 1;
}

// The 4-connected area of the cursor pixel's colour takes the current colour.
static void samecolourfill() {
    if (!cursoronpixel()) return;
    fillsame(c, d, col);
    showall(buf.data());
    showcursor();
    printmessage("Same-colour fill");
    asksave = 1;
}

void pickcolor() {
    if (!cursoronpixel()) return;
    drawcolordot(col);
    col = cursorpixel();
    markcolor();
    printmessage("Current color updated");
}

// ---------------------------------------------------------------------------
// The number and name prompts.

int numberentry(const char *prompt, long &value, long limit) {
    for (;;) {
        std::snprintf(printbuf, sizeof printbuf, prompt, static_cast<int>(value));
        printmessage(printbuf);
        int key = getch();
        if (key >= '0' && key <= '9') {
            long grown = value * 10 + (key - '0');
            if (grown <= limit) value = grown;
        } else if (key == 8) {
            value /= 10;
        } else if (key == 13 || key == 27) {
            return key;
        }
    }
}

static void sizeentry() {
    long newx = xdim, newy = ydim;
    bool done = numberentry("Xdim: %d_ ", newx, MAXXDIM) == 13;
    if (done) done = numberentry("Ydim: %d_ ", newy, MAXYDIM) == 13;
    if (done) {
        xdim = newx;
        ydim = newy;
        c = xdim >> 1;
        d = ydim >> 1;
        asksave = 1;
        drawmainscreen();
    } else {
        showall(buf.data());
        clearstatusline();
    }
    ch = 255;
}

static void gotoentry() {
    long target = picnum;
    if (numberentry("Goto tile: %d_ ", target, MAXTILES - 1) == 13) {
        gototile(target);
    } else {
        clearstatusline();
    }
    ch = 255;
}

static void showname(const char *text) {
    std::snprintf(printbuf, sizeof printbuf, "Name: %s", text);
    printname(printbuf);
}

// At most this many characters are typed; a longer name from names.h can only be
// shortened.
constexpr long NAMETYPED = 16;

// What a C identifier may hold at position at of it: names.h is compiled into
// the game, so nothing else is typed into a name.
static bool identifierbyte(uint8_t key, long at) {
    const bool letter = (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z') || key == '_';
    return letter || (at > 0 && key >= '0' && key <= '9');
}

// Letters, digits and _ are typed into the name (no digit first), Backspace
// takes the last one back, Enter keeps the name and Escape drops it.  `ch` is
// left at the ending key.
static void nameentry() {
    char *name = names[picnum].data();
    char text[NAMELEN + 2] = {};
    long len = static_cast<long>(strnlen(name, NAMELEN - 1));
    std::memcpy(text, name, len);
    text[len] = '_';
    showname(text);
    do {
        ch = static_cast<uint8_t>(getch());
        if (identifierbyte(ch, len) && len < NAMETYPED) {
            text[len++] = static_cast<char>(ch);
            std::memcpy(text + len, "_ ", 3);
            showname(text);
        } else if (ch == 8 && len > 0) {
            std::memcpy(text + --len, "_ ", 3);
            showname(text);
        }
    } while (ch != 13 && ch != 27);
    if (ch == 13) {
        names[picnum].fill(0);
        std::memcpy(name, text, len);
        needtosavenames = 1;
    }
    clearstatusline();
    char shown[NAMELEN] = {};
    std::memcpy(shown, name, strnlen(name, NAMELEN - 1));
    if (shown[0] != 0) showname(shown);
}

static void browsetiles() {
    ch = 255;
    // The browser works through the working buffer: a tile that cannot be stored
    // would be lost there, so the artist stays on it.
    if (savewall(buf.data(), picnum) != 0) return;
    savepics();
    undoleave();
    long chosen = gettile(picnum);
    if (chosen < 0 || chosen >= MAXTILES || !loadtile(chosen)) loadtile(picnum);
    drawmainscreen();
}

// ---------------------------------------------------------------------------
// The plain keys, in their order.

static bool is(uint8_t lower, uint8_t upper) {
    return ch == lower || ch == upper;
}

// Runs cmd when buf2 is present, else tells that it is missing.
template <typename F> static void withbuf2(F cmd) {
    if (buf2)
        cmd();
    else
        printmessage(nomemory);
}

void plainkeys() {
    // Before every command that takes any key, and before the trail paints.
    if (ch == KEY_UNDO || ch == KEY_REDO) {
        undoedit(ch == KEY_REDO);
        ch = 255;
        return;
    }
    if (is('b', 'B')) screencapturecommand(screencapture);
    if (is('t', 'T')) {
        paint();
        trailstatus = static_cast<uint8_t>(1 - trailstatus);
        printmessage(trailstatus ? "Trail ON" : "Trail OFF");
    }
    if (ch == ' ' || trailstatus == 1) {
        paint();
        // The magnified view shows the new colour at once, in every copy.
        if (magnifiedview()) showcursor();
    }
    if (ch == '\\') {
        erasecursor();
        c = xdim >> 1;
        d = ydim >> 1;
        showcursor();
    }
    if (ch == '|') {
        std::snprintf(printbuf, sizeof printbuf, "Coordinates: (%d,%d)", static_cast<int>(c),
                      static_cast<int>(d));
        printmessage(printbuf);
    }
    if (ch == 8) {
        drawcolordot(col);
        col = 255;
        markcolor();
    }
    if (ch == ',' || ch == '.' || ch == '<' || ch == '>') shaderegion(ch);
    if (is('m', 'M'))
        withbuf2([] {
            storetile();
            printmessage("Tile in memory (P - restore)");
        });
    if (is('p', 'P'))
        withbuf2([] {
            restoretile();
            printmessage("Tile restored from memory");
        });
    if (is('j', 'J')) spraycolor();
    if (ch == ']') smoothshades(false);
    if (ch == '[') smoothshades(true);
    if (ch == '\'') shadeedges(1);
    if (ch == ';') shadeedges(-1);
    // Before r: the rotate prompt passes the second code of an extended key on,
    // and Left's is 'K' (Ctrl+F8's 'e', Alt+F1's 'h').
    if (ch == 'h') samecolourfill();
    if (ch == 'K') filledrectanglecommand();
    if (ch == 'e') ellipsecommand();
    if (is('r', 'R')) rotatetile();
    if (is('c', 'C')) replacecolor();
    if (ch == '1') withbuf2(setfirstcorner);
    if (ch == '2') withbuf2(copyregion);
    if (ch == '3') withbuf2(pasteregion);
    if (ch == '4') withbuf2(flipregionx);
    if (ch == '5') withbuf2(flipregiony);
    if (ch == '6') withbuf2(swapregionaxes);
    if (ch == '8') withbuf2(translucentpaste);
    if (ch == '/') withbuf2(halveregion);
    if (ch == '*') withbuf2(doubleregion);
    if (is('f', 'F') && cursoronpixel()) {
        fillregion(c, d, col, col);
        showall(buf.data());
        printmessage("Flood Fill");
        asksave = 1;
    }
    if (ch == 'l') linecommand();
    if (ch == 'k') rectanglecommand();
    if (ch == 9) pickcolor();
    if (ch == '+') changeframes(1);
    if (ch == '-') changeframes(-1);
    if (is('s', 'S')) sizeentry();
    if (is('g', 'G')) gotoentry();
    if (is('o', 'O')) trimtile();
    if (is('u', 'U')) {
        importpicture();
        ch = 255;
    }
    if (is('v', 'V')) browsetiles();
    if (is('a', 'A')) {
        animationpreview();
        ch = 255;
    }
    if (ch == '`' || ch == '~') {
        editoffsets();
        ch = 255;
    }
    if (is('n', 'N')) nameentry();
    if (ch == 'z') setview(std::min(editzoom * 2, 8L), editgrid, tiledview);
    if (ch == 'Z') setview(std::max(editzoom / 2, 1L), editgrid, tiledview);
    if (ch == '#') setview(editzoom, !editgrid, tiledview);
    if (ch == 'w') setview(editzoom, editgrid, !tiledview);
    if (ch == 'd') stepshadeview();
    if (ch == 'D') toggleshadestrip();
    if (ch == 'i') steponionskin();
    // Escape drops a region shown in the magnified view before it quits.
    if (ch == 27 && regionshown && magnifiedview()) {
        regionshown = false;
        ch = 255;
    }
}

// ---------------------------------------------------------------------------
// The mouse.

void strokesegment(long sx, long sy, long ex, long ey) {
    const long n = std::labs(sx - ex) + std::labs(sy - ey);
    for (long i = 0; i < n; i++) {
        c = sx + (ex - sx) * i / n;
        d = sy + (ey - sy) * i / n;
        if (!cursoronpixel()) continue;
        paint();
        drawdot(col);
    }
    asksave = 1;
    c = ex;
    d = ey;
}

// The line from (x0, y0) to (x1, y1) painted, both ends.
static void strokeline(long x0, long y0, long x1, long y1) {
    linepixels(x0, y0, x1, y1, [](long x, long y) {
        c = x;
        d = y;
        paint();
        drawdot(col);
    });
}

// The pointer as the cursor: over the tile window it puts the cursor on the pixel
// under it, and with a button held paints from pixel to pixel; a press paints the
// one pixel.  A stroke that leaves the tile starts afresh where it comes back.  Where
// the pointer rests when it is first seen it leaves the cursor alone.
static void pointerstep(long px, long py) {
    const bool moved = pointerx >= 0 && (px != pointerx || py != pointery);
    const bool pressed = bstatus != 0 && pointerbuttons == 0;
    const long lastx = pointerx, lasty = pointery;
    const int16_t newly = static_cast<int16_t>(bstatus & ~pointerbuttons);
    pointerx = px;
    pointery = py;
    pointerbuttons = bstatus;
    if (bstatus == 0) strokex = strokey = -1;
    if (pointeractions(px, py, lastx, lasty, newly)) return;
    if (!moved && !pressed) return;
    long tx, ty;
    const int on = pointedpixel(px, py, tx, ty);
    // Off the view, as beside the tile, a stroke ends: it starts afresh where the
    // pointer comes back.
    if (on < 0) {
        strokex = strokey = -1;
        return;
    }
    if (!moved && tx == strokex && ty == strokey) return;
    panheld = true;
    erasecursor();
    if ((bstatus & 1) && on == 1) {
        if (strokex >= 0)
            strokeline(strokex, strokey, tx, ty);
        else
            strokeline(tx, ty, tx, ty);
        strokex = tx;
        strokey = ty;
    } else {
        strokex = strokey = -1;
    }
    c = tx;
    d = ty;
    showcursor();
    panheld = false;
}

void mousestep() {
    readmouse();
    trackstroke();
    int16_t px, py;
    const bool pointing = mouseposition(&px, &py);
    if (pointing) {
        pointerstep(px, py);
        wheelstep(px, py);
    }
    const long sx = c, sy = d;
    if (mousx != 0 || mousy != 0) {
        erasecursor();
        c += mousx;
        d += mousy;
        if (c < 0) c = 0;
        if (c >= xdim) c = xdim - 1;
        if (d < 0) d = 0;
        if (d >= ydim) d = ydim - 1;
        showcursor();
    }
    // A button held with the pointer as the cursor has painted above: only motion
    // of the relative mouse strokes here.
    if (bstatus > 0 && cursoronpixel() && !(pointing && mousx == 0 && mousy == 0))
        strokesegment(sx, sy, c, d);
}
