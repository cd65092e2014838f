// The tile browser: a grid of thumbnails with a blinking highlight, from which
// the artist picks the tile to edit, and where tiles are swapped, moved in
// ranges, inserted, deleted, marked as registered and counted against the maps.
#include "browser/browser.h"
#include "core/core.h"
#include "core/history.h"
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
char note[41] = {};    // said below the grid in its place until the next key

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
// line is off, as the grid leaves those rows.  A note takes its place meanwhile.
void showtileinfo() {
    char name[NAMELEN] = {};
    std::memcpy(name, names[tilenum].data(), strnlen(names[tilenum].data(), NAMELEN - 1));
    char info[80] = {}, line[41];
    if (note[0])
        std::snprintf(info, sizeof info, "%s", note);
    else if (tileinfo)
        std::snprintf(info, sizeof info, "Tile %ld  %dx%d  %s", tilenum, tilesizx[tilenum],
                      tilesizy[tilenum], name);
    std::snprintf(line, sizeof line, "%-40.40s", info);
    printext256(0, 388, whitecol, 0, line);
}

// The marks of the swap and of the range's corners.  Those the pointer made are
// framed on their cells inside the highlight's line, over the thumbnails, until
// the move is made or Escape leaves the browser, which drops them; those of the
// keys show as they always did, not at all.
struct markset {
    long swap, first, last;
    bool operator==(const markset &) const = default;
};
markset pointed = {-1, -1, -1}; // the marks as the pointer made them
markset framed = {-1, -1, -1};  // the marks framed on the screen

void unsetmarks() {
    movetilenum = movetilenum1 = movetilenum2 = -1;
    pointed = {-1, -1, -1};
}

void framecell(long t, uint8_t colour) {
    const long k = t - topleft;
    if (t < 0 || k < 0 || k >= perscreen()) return;
    const long w = 64 >> gettilezoom, h = 128 >> gettilezoom;
    const long x1 = (k % perrow()) * w + 1, y1 = (k / perrow()) * h + 1;
    const long x2 = x1 + w - 3, y2 = y1 + h - 3;
    for (long x = x1; x <= x2; x++) {
        drawpixel(x, y1, colour);
        drawpixel(x, y2, colour);
    }
    for (long y = y1; y <= y2; y++) {
        drawpixel(x1, y, colour);
        drawpixel(x2, y, colour);
    }
}

// After every key and pointer step: the frames drawn again over whatever the step
// drew, and when a mark went, the screen drawn without it.  The highlight is on.
void showmarks() {
    auto bypointer = [](long mark, long made) { return mark == made ? mark : -1; };
    const markset now = {bypointer(movetilenum, pointed.swap),
                         bypointer(movetilenum1, pointed.first),
                         bypointer(movetilenum2, pointed.last)};
    if (!(now == framed) && (framed.swap >= 0 || framed.first >= 0 || framed.last >= 0)) {
        drawtilescreen(topleft);
        drawhighlight();
    }
    framed = now;
    framecell(now.first, greencol);
    framecell(now.last, greencol);
    framecell(now.swap, yellowcol);
}

// What the browser says of its own changes, below the grid, where it covers no
// thumbnail: shown until the next key.
void browsernote(const char *text) {
    std::snprintf(note, sizeof note, "%.40s", text);
    showtileinfo();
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

// ---------------------------------------------------------------------------
// The set's history.  A step is undone through the same functions that made it,
// so that the archives, names.h and the other files' headers follow; the
// renumbering entries it changed are then put back as they were, so that an
// order brought back renumbers no map.

std::array<int16_t, MAXTILES> lookupbefore{};
setstep pending; // the step being made

void beginsetstep(setkind kind, long tile, const char *format, long a = 0, long b = 0, long e = 0) {
    pending = {};
    pending.kind = kind;
    pending.tile = tile;
    char label[64];
    std::snprintf(label, sizeof label, format, a, b, e);
    pending.label = label;
    lookupbefore = tilookup;
}

void endsetstep() {
    for (long t = 0; t < MAXTILES; t++)
        if (tilookup[t] != lookupbefore[t])
            pending.lookup.push_back({int16_t(t), lookupbefore[t], tilookup[t]});
    if (addsetstep(std::move(pending))) browsernote("Oldest undo steps dropped");
}

// A tile the step replaces, kept once, before it changes; its file is loaded.
void keepreplaced(long t) {
    for (const storedtile &k : pending.tiles)
        if (k.tile == t) return;
    pending.tiles.push_back(keeptile(t));
}

bool swaptiles(long a, long b) {
    return (a == b || loadfileofrange(std::min(a, b), std::max(a, b))) && swapwalls(a, b) == 1;
}

void togglemark(long t) {
    picanm[t] ^= REGISTERED;
    poolchanged();
}

// The stored tiles and the set's change places; false when one could not.
bool exchangetiles(setstep &s) {
    bool all = true;
    for (storedtile &k : s.tiles) {
        storedtile now = loadtilefile(k.tile) ? keeptile(k.tile) : storedtile{};
        if (now.tile == k.tile && puttile(k) == 0)
            k = std::move(now);
        else
            all = false;
    }
    savepics();
    return all;
}

// The tile taken out by the step, back in its place after its file made room.
bool putback(const setstep &s, bool room) {
    const bool put = room && puttile(s.tiles[0]) == 0;
    savepics();
    return put;
}

// False when the files kept the step from being applied whole (a file that
// cannot be loaded, a pool without room).
bool applysetstep(setstep &s, bool redo) {
    bool all = true;
    switch (s.kind) {
    case setkind::swaps:
        if (redo)
            for (auto [a, b] : s.swaps) all &= swaptiles(a, b);
        else
            for (auto i = s.swaps.rbegin(); i != s.swaps.rend(); ++i)
                all &= swaptiles(i->first, i->second);
        break;
    case setkind::insert:
        all = redo ? inserttile(s.tile) == 0 : putback(s, deletetile(s.tile, true) == 0);
        break;
    case setkind::remove:
        all = redo ? deletetile(s.tile, true) == 0 : putback(s, inserttile(s.tile) == 0);
        break;
    case setkind::replace:
        all = exchangetiles(s);
        break;
    case setkind::mark:
        all = loadtilefile(s.tile);
        if (all) togglemark(s.tile);
        break;
    }
    for (const auto &[t, before, after] : s.lookup) tilookup[t] = redo ? after : before;
    recount(s);
    return all;
}

void undoset(bool redo) {
    history<setstep> &h = sethistory;
    if (redo ? h.done == h.steps.size() : h.done == 0) {
        browsernote(redo ? "Nothing to redo" : "Nothing to undo");
        return;
    }
    setstep &s = redo ? h.steps[h.done++] : h.steps[--h.done];
    const bool all = applysetstep(s, redo);
    drawtilescreen(topleft);
    drawhighlight();
    char text[80];
    std::snprintf(text, sizeof text, "%s: %s%s", redo ? "Redo" : "Undo", s.label.c_str(),
                  all ? "" : " (in part)");
    browsernote(text);
}

void deleteregistered() {
    drawmaskedbox(0, 0, 319, 7, blackcol, 255, 255);
    printext256(0, 0, whitecol, -2, "DELETE ALL REGISTERED TILES NOW?");
    if (!askyesno()) return;
    drawmaskedbox(0, 0, 319, 15, blackcol, 255, 255);
    printext256(0, 0, whitecol, -2, "DELETING!!!  Now you've done it!");
    printext256(0, 8, whitecol, -2, "(Have a nice day)");
    beginsetstep(setkind::replace, 0, "Delete marked tiles");
    for (long t = 0; t < MAXTILES; t++) {
        if (!(picanm[t] & REGISTERED)) continue;
        // The mark lives in the tile's own file, which must be the loaded one for
        // the change to be saved.
        if (!loadtilefile(t)) continue;
        keepreplaced(t);
        picanm[t] &= ~REGISTERED;
        poolchanged();
        if (tilesizx[t] != 0 || tilesizy[t] != 0)
            if (resizetile(t, tilesizx[t], tilesizy[t], 0, 0) == 0) tilesizx[t] = tilesizy[t] = 0;
    }
    poolchanged();
    savepics();
    if (!pending.tiles.empty()) endsetstep();
}

void swapmarked() {
    if (movetilenum < 0) {
        movetilenum = tilenum;
        return;
    }
    beginsetstep(setkind::swaps, 0, "Swap %ld and %ld", std::min(tilenum, movetilenum),
                 std::max(tilenum, movetilenum));
    if (swaptiles(tilenum, movetilenum)) {
        pending.swaps.push_back({tilenum, movetilenum});
        endsetstep();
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
            beginsetstep(setkind::swaps, 0, "Move %ld-%ld to %ld", movetilenum1, movetilenum2,
                         tilenum);
            for (long i = movetilenum1; i <= movetilenum2; i++)
                if (swapwalls(i, tilenum + i - movetilenum1) != 0)
                    pending.swaps.push_back({i, tilenum + i - movetilenum1});
            if (!pending.swaps.empty()) {
                endsetstep();
                drawtilescreen(topleft);
                drawhighlight();
            }
        }
    }
    unsetmarks();
}

void insertstep(long t) {
    if (!loadtilefile(t)) return;
    beginsetstep(setkind::insert, t, "Insert at %ld", t);
    pending.tiles.push_back(keeptile(localtileend[curtilefile]));
    if (inserttile(t) == 0) endsetstep();
}

void deletestep(long t, bool closegap) {
    if (!loadtilefile(t)) return;
    beginsetstep(closegap ? setkind::remove : setkind::replace, t,
                 closegap ? "Delete %ld" : "Empty %ld", t);
    pending.tiles.push_back(keeptile(t));
    if (deletetile(t, closegap) == 0) endsetstep();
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
                beginsetstep(setkind::mark, tilenum,
                             picanm[tilenum] & REGISTERED ? "Unmark %ld" : "Mark %ld", tilenum);
                togglemark(tilenum);
                endsetstep();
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
    case KEY_UNDO:
    case KEY_REDO:
        undoset(key == KEY_REDO);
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
    case KEY_ALTR: {
        tilesreported ^= 1;
        const char *unread = tilesreported ? reportmaps() : nullptr;
        drawtilescreen(topleft);
        if (unread) {
            std::snprintf(printbuf, sizeof printbuf, "%s unread: counts incomplete", unread);
            browsernote(printbuf);
        }
        break;
    }
    case KEY_ALTD:
        deleteregistered();
        drawtilescreen(topleft);
        break;
    case KEY_ALTU:
        if (movetilenum1 >= 0 && movetilenum2 >= 0) {
            if (movetilenum1 > movetilenum2) std::swap(movetilenum1, movetilenum2);
            recapture(movetilenum1, movetilenum2);
            loadpalette(palette.data());
            drawtilescreen(topleft);
            showreplaycounts();
        }
        break;
    case KEY_INSERT:
        insertstep(tilenum);
        drawtilescreen(topleft);
        break;
    case KEY_DELETE:
        deletestep(tilenum, !tilesreported);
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

// ---------------------------------------------------------------------------
// The pointer: a click highlights the tile under it, a double click edits it, a
// click with Shift marks it as Space does, one with Shift and the right button
// marks the range's next corner; the wheel scrolls by rows.

int16_t browserbuttons = 0; // the buttons at the last pointer step

// The tile in the cell under picture pixel (px, py), or -1 off the grid.
long pointedtile(long px, long py) {
    const long w = 64 >> gettilezoom, h = 128 >> gettilezoom;
    const long row = 2 * py / h, t = topleft + row * perrow() + px / w;
    if (px < 0 || px >= 320 || py < 0 || row >= perscreen() / perrow() || t >= MAXTILES) return -1;
    return t;
}

void wheelscroll(long rows) {
    const long old = topleft;
    topleft = std::clamp(topleft - rows * perrow(), 0L, MAXTILES - perscreen());
    if (topleft == old) return;
    // The highlight by whole rows onto the screen, its column kept.
    while (tilenum < topleft) tilenum += perrow();
    while (tilenum >= topleft + perscreen()) tilenum -= perrow();
    drawtilescreen(topleft);
    drawhighlight();
}

// One poll of the pointer; false when a double click chose the tile to edit.
bool browserpointer(long &result) {
    readmouse();
    int16_t px, py;
    const int16_t pressed = static_cast<int16_t>(bstatus & ~browserbuttons);
    browserbuttons = bstatus;
    if (mousz != 0) wheelscroll(mousz);
    if (!mouseposition(&px, &py)) return true;
    const long t = pointedtile(px, py);
    if (t < 0 || !(pressed & 3)) return true;
    const bool shift = (*keyflagbyte() & 3) != 0;
    if (pressed & 2) {
        if (!shift) return true;
        if (movetilenum1 < 0 || movetilenum2 >= 0) {
            movetilenum1 = pointed.first = t;
            movetilenum2 = pointed.last = -1;
        } else {
            movetilenum2 = pointed.last = t;
        }
        return true;
    }
    const bool second = doubleclick(px, py);
    if (t != tilenum) {
        drawhighlight();
        tilenum = t;
        drawhighlight();
    }
    if (shift) {
        plainkey(' ', result);
        if (movetilenum >= 0) pointed.swap = movetilenum;
        return true;
    }
    if (second) {
        result = tilenum;
        return false;
    }
    return true;
}

} // namespace

void recapture(long lo, long hi) {
    beginsetstep(setkind::replace, 0, "Re-capture %ld-%ld", lo, hi);
    updatescript(lo, hi, keepreplaced);
    if (!pending.tiles.empty()) endsetstep();
}

void resetbrowser() {
    gettilezoom = 1;
    tilesreported = 0;
    topleft = 0;
    tilenum = 0;
    unsetmarks();
    framed = {-1, -1, -1};
    browserbuttons = 0;
    xorcol = 0;
    clearmemory(lookupbefore);
    pending = {};
    tileinfo = false;
    note[0] = 0;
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

    framed = {-1, -1, -1};
    browserbuttons = bstatus;
    long result = 0;
    for (bool staying = true; staying;) {
        showmarks();
        showtileinfo();
        while (!kbhit()) {
            if (moustat == 1 && !browserpointer(result)) {
                staying = false;
                break;
            }
            showmarks();
            showtileinfo();
            waitretrace();
            drawhighlight();
            xorcol = (uint8_t)(dosrand() & 255);
            waitretrace();
            drawhighlight();
        }
        if (!staying) break;
        int key = getch();
        note[0] = 0;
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
