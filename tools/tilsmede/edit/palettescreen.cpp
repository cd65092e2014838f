// The palette screen: the 256 colours as a grid of 32 across and 8 down, the
// engine's ramps, with the highlighted entry's red, green and blue, changed with
// keys, a ramp filled between two entries and an entry copied to another.  Each
// change is one step of the palette's history.  The tiles keep their colour
// numbers, so every tile drawn with an entry changes with it.  Kept changes give
// new shade tables and interface colours; palette.dat is written at the quit.
#include "edit/edit.h"

#include "core/core.h"
#include "core/history.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "screen/screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr long WINDOWTOP = 16;         // the screen's first virtual row
constexpr long CELLW = 10, CELLH = 16; // one entry's cell
constexpr long COLUMNS = 32, ROWS = 8; // the grid
constexpr long GRIDW = COLUMNS * CELLW, GRIDH = ROWS * CELLH;
constexpr long TEXTTOP = GRIDH + 4, TEXTSTEP = 10; // the lines below the grid
constexpr long MAXLEVEL = 63;

constexpr const char *hints[] = {
    "r g b  R G B  up, down    Enter type",
    "Space mark   f ramp from mark to here",
    "c v copy paste  ^Z ^Y undo  Esc back",
};

struct screenstate {
    long entry = 0; // the highlighted entry
    long mark = -1; // the other end of a ramp, or -1
    bool copied = false;
    std::array<uint8_t, 3> clip{}; // the colour c copied
};

uint8_t *rgb(long entry) {
    return palette.data() + 3 * entry;
}

void textline(long n, const char *text) {
    std::array<uint8_t, GRIDW * 8> black;
    black.fill(blackcol);
    const long y = WINDOWTOP + TEXTTOP + n * TEXTSTEP;
    writepixelbox(0, y, GRIDW, 8, black.data(), GRIDW);
    printext256(0, y, whitecol, blackcol, text);
}

// The ring of a cell inset by `in` pixels, in colour v.
void ring(long entry, long in, uint8_t v) {
    const long x0 = (entry % COLUMNS) * CELLW + in, y0 = WINDOWTOP + (entry / COLUMNS) * CELLH + in;
    const long x1 = x0 + CELLW - 1 - 2 * in, y1 = y0 + CELLH - 1 - 2 * in;
    for (long x = x0; x <= x1; x++) {
        drawpixel(x, y0, v);
        drawpixel(x, y1, v);
    }
    for (long y = y0; y <= y1; y++) {
        drawpixel(x0, y, v);
        drawpixel(x1, y, v);
    }
}

void drawscreen(const screenstate &s) {
    std::array<uint8_t, GRIDW * GRIDH> grid;
    for (long y = 0; y < GRIDH; y++)
        for (long x = 0; x < GRIDW; x++)
            grid[size_t(y * GRIDW + x)] = uint8_t((y / CELLH) * COLUMNS + x / CELLW);
    writepixelbox(0, WINDOWTOP, GRIDW, GRIDH, grid.data(), GRIDW);
    // The mark: a white dot framed in black in its cell's middle.
    if (s.mark >= 0) {
        ring(s.mark, 3, blackcol);
        ring(s.mark, 4, whitecol);
        ring(s.mark, 5, whitecol);
    }
    // The highlight: a white ring inside a black one, seen on any colour.
    ring(s.entry, 0, blackcol);
    ring(s.entry, 1, whitecol);
    char text[96];
    const uint8_t *p = rgb(s.entry);
    std::snprintf(text, sizeof text, "Col %ld (%ld:%ld)  Red %d Green %d Blue %d", s.entry,
                  s.entry >> 5, s.entry & 31, p[0], p[1], p[2]);
    textline(0, text);
    long used = 0;
    if (s.mark >= 0)
        used = std::snprintf(text, sizeof text, "Mark %ld", s.mark);
    else
        used = std::snprintf(text, sizeof text, "Mark -");
    if (s.copied)
        std::snprintf(text + used, sizeof text - size_t(used), "   Copied %d %d %d", s.clip[0],
                      s.clip[1], s.clip[2]);
    textline(1, text);
    for (long i = 0; i < long(std::size(hints)); i++) textline(2 + i, hints[i]);
}

// The palette changed by change as one step named label; no step when nothing
// changed.  The display follows at once.
template <typename F> void changepalette(const char *label, F change) {
    palettestep step;
    step.label = label;
    step.other = palette;
    change();
    if (palette == step.other) return;
    const bool dropped = addpalettestep(std::move(step));
    loadpalette(palette.data());
    std::snprintf(printbuf, sizeof printbuf, "%s%s", label,
                  dropped ? " (oldest undo steps dropped)" : "");
    printmessage(printbuf);
}

// Undo (or redo) of the palette's last step (or the next one).
void undopalette(bool redo) {
    history<palettestep> &h = palettehistory;
    if (redo ? h.done >= h.steps.size() : h.done == 0) {
        printmessage(redo ? "Nothing to redo" : "Nothing to undo");
        return;
    }
    palettestep &step = h.steps[redo ? h.done++ : --h.done];
    std::swap(step.other, palette);
    loadpalette(palette.data());
    std::snprintf(printbuf, sizeof printbuf, "%s: %s", redo ? "Redo" : "Undo", step.label);
    printmessage(printbuf);
}

void level(long entry, int component, int step) {
    const char *names[3][2] = {
        {"Red down", "Red up"}, {"Green down", "Green up"}, {"Blue down", "Blue up"}};
    changepalette(names[component][step > 0], [&] {
        uint8_t &v = rgb(entry)[component];
        v = uint8_t(std::clamp(long(v) + step, 0L, MAXLEVEL));
    });
}

// The three values typed, Enter after each; Escape drops them all.
void typeentry(long entry) {
    static const char *const prompts[3] = {"Red: %d_ ", "Green: %d_ ", "Blue: %d_ "};
    std::array<long, 3> v{};
    for (int i = 0; i < 3; i++)
        if (numberentry(prompts[i], v[size_t(i)], MAXLEVEL) != 13) {
            clearstatusline();
            return;
        }
    clearstatusline();
    changepalette("Colour typed", [&] {
        for (int i = 0; i < 3; i++) rgb(entry)[i] = uint8_t(v[size_t(i)]);
    });
}

// The entries between the mark and the highlighted one take the even steps from
// one end's colour to the other's, each rounded to the nearest level.
void ramp(const screenstate &s) {
    if (s.mark < 0 || std::labs(s.mark - s.entry) < 2) {
        printmessage("Mark one end (Space), then f at the other");
        return;
    }
    const long lo = std::min(s.mark, s.entry), hi = std::max(s.mark, s.entry), n = hi - lo;
    changepalette("Ramp", [&] {
        for (long i = lo + 1; i < hi; i++)
            for (int k = 0; k < 3; k++)
                rgb(i)[k] = uint8_t((rgb(lo)[k] * (hi - i) + rgb(hi)[k] * (i - lo) + n / 2) / n);
    });
}

// Leaving with changes asks whether to keep them.  Kept: the shade tables and
// the interface colours follow the palette (palette.dat's own tables again when it
// is back to what the file holds).  Dropped: the palette goes back to what it was,
// as a step of its own, so that an undo brings the dropped changes back.
void leave(const std::array<uint8_t, 768> &before) {
    if (palette == before) return;
    printmessage("Keep the palette changes? (Y/N)");
    if (askyesno(true) != 1) {
        changepalette("Drop the changes", [&] { palette = before; });
        return;
    }
    if (palette == filepalette)
        palookup = filepalookup;
    else
        getpalookup();
    usepalette();
    if (translucloaded) std::memset(transluc, 255, 256 * 256);
}

} // namespace

void paletteedit() {
    ch = 255;
    const std::array<uint8_t, 768> before = palette;
    screenstate s;
    s.entry = col;
    cleartilewindow();
    clearstatusline();
    setdisplaystart(WINDOWTOP * panxdim);
    drawscreen(s);
    for (;;) {
        while (!kbhit()) {
            readmouse();
            int16_t px, py;
            if ((bstatus & 1) && mouseposition(&px, &py) && px >= 0 && px < GRIDW && py >= 0 &&
                py < GRIDH) {
                const long e = (py / CELLH) * COLUMNS + px / CELLW;
                if (e != s.entry) {
                    s.entry = e;
                    drawscreen(s);
                }
            }
        }
        const int key = getch();
        if (key == 27) break;
        if (key == 0) {
            const int scan = getch();
            if (scan == KEY_LEFT) s.entry = std::max(s.entry - 1, 0L);
            if (scan == KEY_RIGHT) s.entry = std::min(s.entry + 1, 255L);
            if (scan == KEY_UP && s.entry >= COLUMNS) s.entry -= COLUMNS;
            if (scan == KEY_DOWN && s.entry < 256 - COLUMNS) s.entry += COLUMNS;
        }
        for (int k = 0; k < 3; k++) {
            if (key == "rgb"[k]) level(s.entry, k, 1);
            if (key == "RGB"[k]) level(s.entry, k, -1);
        }
        if (key == 13) typeentry(s.entry);
        if (key == ' ') s.mark = s.entry;
        if (key == 'f') ramp(s);
        if (key == 'c') {
            std::memcpy(s.clip.data(), rgb(s.entry), 3);
            s.copied = true;
        }
        if (key == 'v' && s.copied)
            changepalette("Colour pasted", [&] { std::memcpy(rgb(s.entry), s.clip.data(), 3); });
        if (key == KEY_UNDO || key == KEY_REDO) undopalette(key == KEY_REDO);
        drawscreen(s);
    }
    leave(before);
    // The pointer's clicks here paint nothing when the edit screen takes it back.
    int16_t px, py;
    if (mouseposition(&px, &py)) {
        pointerx = px;
        pointery = py;
    }
    pointerbuttons = bstatus;
    drawmainscreen();
    if (palette != filepalette) printmessage("Palette changed: palette.dat is saved at the quit");
}
