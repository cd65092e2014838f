// The key help of the edit screen and the tile browser (F1): the keys of the mode
// a page at a time in the program's own font, over whatever was shown, which comes
// back exactly as it was.
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "platform/ports.h"
#include "platform/scancodes.h"

#include <array>
#include <cstdio>
#include <span>
#include <vector>

namespace {

constexpr const char *editkeys[] = {
    "Arrows        move the cursor",
    "Shift+arrows  choose the colour",
    "Pointer       cursor; the left paints",
    "Right button  take the colour under it",
    "Palette click choose that colour",
    "Wheel         zoom in / out at pointer",
    "Middle drag   move a large tile's view",
    "Space+left    drag: the same",
    "Ctrl+Z Ctrl+Y undo / redo",
    "PgUp PgDn     previous / next tile",
    "g             go to a tile by number",
    "v             tile browser",
    "Space         paint the cursor pixel",
    "t             trail: paint as you move",
    "Tab           take the colour under it",
    "Backspace     colour 255 (see-through)",
    "c             replace that colour",
    "f             boundary fill: fills up",
    "              to the current colour",
    "h             fill the colour under it",
    "l             line from last paint or 1",
    "k             box from corner 1 (mark)",
    "K             filled box from corner 1",
    "e             ellipse in the box from 1",
    "j             random spray",
    "\\             cursor to the centre",
    "|             show the cursor position",
    "s             set the tile's size",
    "Delete        empty the tile",
    "Alt+2         make it 32 x 32",
    "o             trim see-through borders",
    "m p           tile to memory / back",
    "r             scroll the tile (arrows)",
    "1 2 3         mark, copy, paste region",
    "4 5 6         flip x, flip y, swap x-y",
    "/ *           halve / double region",
    "8             translucent paste",
    ", . < >       shade the region",
    "] [           smooth / random smooth",
    "' ;           edge / reverse edge shade",
    "+ -           frames / animation type",
    "a             animation preview:",
    "              +/- speed, Enter/Esc ends",
    "` ~           centre offsets (arrows)",
    "n             name: letters, 0-9 and _",
    "u             import a picture",
    "  its list    click; double click opens",
    "              wheel: move the highlight",
    "  its box     drag it corner to corner",
    "              double click in it: take",
    "Alt+U         re-run the capture script",
    "b B F12       export the tile as PCX",
    "Shift+F12     export the tile as PNG",
    "z Z           zoom in / out: 1 2 4 8",
    "#             grid on / off (zoom 4 up)",
    "w             tiled view: 3 x 3 copies",
    "Esc           zoomed: drop the region",
    "Esc           quit (asks first)",
    "Alt+Enter F11 full screen or window",
    "Ctrl+F10      capture the mouse / back",
};

// The lighting views and the palette screen, after the edit screen's own keys.
constexpr const char *lightkeys[] = {
    "d             shade 0 4 .. 28, then off",  "D             strip: shades 0 8 16 24",
    "i             onion skin: before, after",  "Alt+P         the palette screen:",
    "  Arrows Click choose an entry",           "  r g b R G B red, green, blue up, down",
    "  Enter       type red, green, blue",      "  Space f     mark; ramp mark to here",
    "  c v         copy, paste an entry",       "  Ctrl+Z Y    undo / redo a change",
    "  Esc         back; asks to keep changes",
};

constexpr const char *browserkeys[] = {
    "Arrows        move the highlight",       "PgUp PgDn     a screen back / on",
    "Click         highlight the tile",       "Double click  edit the tile",
    "Wheel         scroll by rows",           "Shift+click   mark as Space does",
    "Shift+right   range corner 1, then 2",   "              (framed until the move)",
    "Ctrl+Z Ctrl+Y undo / redo a change",     "Enter         edit the highlighted tile",
    "Esc           back to the tile you had", "* /           smaller / larger pictures",
    "Space Space   swap two tiles",           "1 2 3         range start, end; move it",
    "              to the highlighted tile",  "Insert        insert a blank tile",
    "Delete        delete the tile",          "Alt+R         report: map use counts",
    "Space         report: mark or unmark",   "Delete        report: empty the tile",
    "Alt+D         delete all marked tiles",  "Alt+U         re-capture range 1 to 2",
    "i             tile number, size, name",  "Alt+Enter F11 full screen or window",
    "Ctrl+F10      capture the mouse / back",
};

static_assert(std::size(editkeys) > 0 && std::size(browserkeys) > 0);

// What the help covers up: the four planes and the registers it changes.
struct cardstate {
    std::vector<uint8_t> planes = std::vector<uint8_t>(4 * 65536);
    int linecompare = 0, overflow = 0, maxscanline = 0, starthigh = 0, startlow = 0;
    int pelpanning = 0;
};

int pelpanning() {
    inp(STATUS1);
    outp(ATTRPORT, AC_PALETTEADDRESS | AC_PELPANNING);
    int value = inp(ATTRDATAREAD);
    outp(ATTRPORT, value);
    return value;
}

void setpelpanning(int value) {
    inp(STATUS1);
    outp(ATTRPORT, AC_PALETTEADDRESS | AC_PELPANNING);
    outp(ATTRPORT, value);
}

void savecard(cardstate &s) {
    savevirtualscreen(s.planes.data());
    s.linecompare = crtcread(CRTC_LINECOMPARE);
    s.overflow = crtcread(CRTC_OVERFLOW);
    s.maxscanline = crtcread(CRTC_MAXSCANLINE);
    s.starthigh = crtcread(CRTC_STARTHIGH);
    s.startlow = crtcread(CRTC_STARTLOW);
    s.pelpanning = pelpanning();
}

void restorecard(const cardstate &s) {
    restorevirtualscreen(s.planes.data());
    setmapmask(0x0F);
    crtcwrite(CRTC_LINECOMPARE, s.linecompare);
    crtcwrite(CRTC_OVERFLOW, s.overflow);
    crtcwrite(CRTC_MAXSCANLINE, s.maxscanline);
    crtcwrite(CRTC_STARTHIGH, s.starthigh);
    crtcwrite(CRTC_STARTLOW, s.startlow);
    setpelpanning(s.pelpanning);
}

// The help shows 200 rows, each of them twice.
constexpr long ROWS = 200;

// The top-left 320 columns and ROWS rows of the virtual screen in one colour.
void clearview(uint8_t col) {
    setmapmask(0x0F);
    for (long y = 0; y < ROWS; y++)
        for (long x = 0; x < 320; x += 4)
            writevideo8(static_cast<uint32_t>((y * panxdim + x) >> 2), col);
}

void drawpage(const char *title, std::span<const char *const> keys, long page, long pages,
              long perpage) {
    clearview(blackcol);
    printext256(0, 0, yellowcol, blackcol, title);
    for (long i = 0; i < perpage && page * perpage + i < long(keys.size()); i++)
        printext256(0, 16 + 8 * i, whitecol, blackcol, keys[page * perpage + i]);
    char foot[96]; // cut to the screen's width by printext256
    if (pages > 1) {
        std::snprintf(foot, sizeof foot, "%ld/%ld  PgDn PgUp: more; other keys: back", page + 1,
                      pages);
    } else {
        std::snprintf(foot, sizeof foot, "Any key: back");
    }
    printext256(0, (ROWS / 8 - 1) * 8, yellowcol, blackcol, foot);
}

// Shows the pages until a key other than Page Up or Page Down, then puts the
// screen back as it was.
void helpscreen(const char *title, std::span<const char *const> keys) {
    static cardstate saved;
    savecard(saved);
    // The view from the top-left corner of the virtual screen, no split, every
    // row shown twice: the 400 single rows of the browser would squeeze the lines
    // of text into each other.
    captureconfig();
    crtcwrite(CRTC_MAXSCANLINE, saved.maxscanline | 1);
    const long perpage = ROWS / 8 - 3;
    const long pages = (long(keys.size()) + perpage - 1) / perpage;
    long page = 0;
    for (;;) {
        drawpage(title, keys, page, pages, perpage);
        int key = getch();
        if (key != 0) break;
        int code = getch();
        // A single page says "Any key: back", and means it.
        if (pages == 1) break;
        if (code == KEY_PGDN && page + 1 < pages) {
            page++;
        } else if (code == KEY_PGUP && page > 0) {
            page--;
        } else if (code != KEY_PGDN && code != KEY_PGUP) {
            break;
        }
    }
    restorecard(saved);
}

} // namespace

void edithelp() {
    std::vector<const char *> keys(std::begin(editkeys), std::end(editkeys));
    keys.insert(keys.end(), std::begin(lightkeys), std::end(lightkeys));
    helpscreen("Edit screen keys (F1)", keys);
}

void browserhelp() {
    helpscreen("Tile browser keys (F1)", browserkeys);
}
