// The tile browser: a grid of thumbnails with a blinking highlight, from which
// the artist picks the tile to edit, and where tiles are swapped, moved in
// ranges, inserted, deleted, marked as registered and counted against the maps.
#include "browser/browser.h"
#include "core/core.h"
#include "screen/screen.h"
#include "pictures/capture.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t REGISTERED = static_cast<int32_t>(PICANM_REGISTERED);

long tilenum = 0;
long movetilenum = -1, movetilenum1 = -1, movetilenum2 = -1;
uint8_t xorcol = 0;
bool tileinfo = false; // the highlighted tile's line below the grid, switched with i

long perrow() {
    return 5 << gettilezoom;
}
long perscreen() {
    return 15 << (2 * gettilezoom);
}

void drawhighlight() {
    long k = tilenum - topleft;
    long w = 64 >> gettilezoom, h = 128 >> gettilezoom;
    long x = (k % perrow()) * w, y = (k / perrow()) * h;
    drawxorbox(x, y, x + w - 1, y + h - 1, xorcol);
}

// The row above the highlighted tile's row at the top, where possible.
void centretopleft() {
    topleft = (tilenum / perrow()) * perrow() - perrow();
    topleft = std::clamp(topleft, 0L, MAXTILES - perscreen());
}

// The highlighted tile's number, size and name on the free rows below the grid,
// as wide as the screen so that it covers what it said before; blank when the
// line is off, as the grid leaves those rows.
void showtileinfo() {
    char name[NAMELEN] = {};
    std::memcpy(name, names[tilenum].data(), strnlen(names[tilenum].data(), NAMELEN - 1));
    char info[80] = {}, line[41];
    if (tileinfo)
        std::snprintf(info, sizeof info, "Tile %ld  %dx%d  %s", tilenum, tilesizx[tilenum],
                      tilesizy[tilenum], name);
    std::snprintf(line, sizeof line, "%-40.40s", info);
    printext256(0, 388, whitecol, 0, line);
}

void unsetmarks() {
    movetilenum = movetilenum1 = movetilenum2 = -1;
}

// Shown over the grid with the highlight taken off meanwhile.
void browsermessage(const char *text) {
    drawhighlight();
    printmessage(text);
    drawhighlight();
}

// Every tile from lo to hi must lie in one archive file, which is then loaded, so
// that no swap moves pool bytes of a file that is not in memory.
bool loadfileofrange(long lo, long hi) {
    if (lo < 0 || hi >= MAXTILES) {
        browsermessage("Range runs past last tile!");
        return false;
    }
    long f = tilefileof(lo);
    if (f < 0 || tilefileof(hi) != f) {
        browsermessage("Tiles not in one art file!");
        return false;
    }
    loadpics(lo);
    return curtilefile == f;
}

void deleteregistered() {
    drawmaskedbox(0, 0, 319, 7, blackcol, 255, 255);
    printext256(0, 0, whitecol, -2, "DELETE ALL REGISTERED TILES NOW?");
    if (!askyesno()) return;
    drawmaskedbox(0, 0, 319, 15, blackcol, 255, 255);
    printext256(0, 0, whitecol, -2, "DELETING!!!  Now you've done it!");
    printext256(0, 8, whitecol, -2, "(Have a nice day)");
    for (long t = 0; t < MAXTILES; t++) {
        if (!(picanm[t] & REGISTERED)) continue;
        // The mark lives in the tile's own file, which must be the loaded one for
        // the change to be saved.
        if (!loadtilefile(t)) continue;
        picanm[t] &= ~REGISTERED;
        allasksave = 1;
        if (tilesizx[t] != 0 || tilesizy[t] != 0)
            if (resizetile(t, tilesizx[t], tilesizy[t], 0, 0) == 0) tilesizx[t] = tilesizy[t] = 0;
    }
    allasksave = 1;
    savepics();
}

void swapmarked() {
    if (movetilenum < 0) {
        movetilenum = tilenum;
        return;
    }
    long a = std::min(tilenum, movetilenum), b = std::max(tilenum, movetilenum);
    if (a == b || loadfileofrange(a, b))
        if (swapwalls(tilenum, movetilenum) == 1) {
            drawtilescreen(topleft);
            drawhighlight();
        }
    unsetmarks();
}

void moverange() {
    if (movetilenum1 >= 0 && movetilenum2 >= 0) {
        if (movetilenum1 > movetilenum2) std::swap(movetilenum1, movetilenum2);
        long len = movetilenum2 - movetilenum1;
        long lo = std::min(movetilenum1, tilenum), hi = std::max(movetilenum2, tilenum + len);
        if (loadfileofrange(lo, hi)) {
            bool moved = false;
            for (long i = movetilenum1; i <= movetilenum2; i++)
                if (swapwalls(i, tilenum + i - movetilenum1) != 0) moved = true;
            if (moved) {
                drawtilescreen(topleft);
                drawhighlight();
            }
        }
    }
    unsetmarks();
}

void redraw() {
    drawtilescreen(topleft);
    drawhighlight();
}

// A plain key; false when it leaves the browser.
bool plainkey(int key, long &result) {
    switch (key) {
    case 27:
        result = -1;
        return false;
    case 13:
        result = tilenum;
        return false;
    case '*':
        if (gettilezoom < 2) {
            gettilezoom++;
            centretopleft();
            redraw();
        }
        break;
    case '/':
        if (gettilezoom > 0) {
            gettilezoom--;
            centretopleft();
            redraw();
        }
        break;
    case ' ':
        if (tilesreported) {
            // Loaded first, so that the change is saved with the tile's own file.
            if (loadtilefile(tilenum)) {
                picanm[tilenum] ^= REGISTERED;
                allasksave = 1;
            }
            redraw();
        } else {
            swapmarked();
        }
        break;
    case 'i':
        tileinfo = !tileinfo;
        break;
    case '1':
        movetilenum1 = tilenum;
        break;
    case '2':
        movetilenum2 = tilenum;
        break;
    case '3':
        moverange();
        break;
    }
    return true;
}

// An extended key, with the highlight taken off.
void extendedkey(int key) {
    long row = perrow();
    switch (key) {
    case KEY_LEFT:
        if (tilenum > 0) tilenum--;
        break;
    case KEY_RIGHT:
        if (tilenum < MAXTILES - 1) tilenum++;
        break;
    case KEY_UP:
        if (tilenum >= row) tilenum -= row;
        break;
    case KEY_DOWN:
        if (tilenum < MAXTILES - row) tilenum += row;
        break;
    case KEY_PGUP:
        if (tilenum >= row) tilenum = std::max(tilenum - perscreen(), 0L);
        break;
    case KEY_PGDN:
        if (tilenum < MAXTILES - row) tilenum = std::min(tilenum + perscreen(), MAXTILES - 1);
        break;
    case KEY_ALTR:
        tilesreported ^= 1;
        if (tilesreported) reportmaps();
        drawtilescreen(topleft);
        break;
    case KEY_ALTD:
        deleteregistered();
        drawtilescreen(topleft);
        break;
    case KEY_ALTU:
        if (movetilenum1 >= 0 && movetilenum2 >= 0) {
            if (movetilenum1 > movetilenum2) std::swap(movetilenum1, movetilenum2);
            updatescript(movetilenum1, movetilenum2);
            loadpalette(palette.data());
            drawtilescreen(topleft);
            showreplaycounts();
        }
        break;
    case KEY_INSERT:
        inserttile(tilenum);
        drawtilescreen(topleft);
        break;
    case KEY_DELETE:
        deletetile(tilenum, !tilesreported);
        drawtilescreen(topleft);
        break;
    case KEY_F1:
        browserhelp();
        break;
    }
}

void scroll() {
    if (tilenum < topleft) {
        while (tilenum < topleft) topleft -= perrow();
        topleft = std::max(topleft, 0L);
        drawtilescreen(topleft);
    } else if (tilenum >= topleft + perscreen()) {
        while (tilenum >= topleft + perscreen()) topleft += perrow();
        topleft = std::min(topleft, MAXTILES - perscreen());
        drawtilescreen(topleft);
    }
}

} // namespace

void resetbrowser() {
    gettilezoom = 1;
    tilesreported = 0;
    topleft = 0;
    tilenum = 0;
    unsetmarks();
    xorcol = 0;
    tileinfo = false;
}

long gettile(long datilenum) {
    browserconfig();
    long otilenum = datilenum;
    tilenum = std::clamp(datilenum, 0L, MAXTILES - 1);
    unsetmarks();
    centretopleft();
    drawtilescreen(topleft);
    xorcol = (uint8_t)(dosrand() & 255);
    drawhighlight();

    long result = 0;
    for (;;) {
        showtileinfo();
        while (!kbhit()) {
            waitretrace();
            drawhighlight();
            xorcol = (uint8_t)(dosrand() & 255);
            waitretrace();
            drawhighlight();
        }
        int key = getch();
        if (key != 0) {
            if (!plainkey(key, result)) break;
            continue;
        }
        int code = getch();
        drawhighlight();
        extendedkey(code);
        scroll();
        drawhighlight();
    }
    leavebrowserconfig();
    return result < 0 ? otilenum : result;
}
