// The file picker: the subdirectories and pictures of a directory in one sorted
// list, a highlight moved with the arrows, Enter to walk into a directory or to
// choose a picture; or, to choose a folder, the subdirectories alone with the
// directory shown itself as ".".
#include "pictures/capture.h"
#include "pictures/preview.h"

#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr long LISTTOP = 16;   // first virtual row of the list area
constexpr long SHOWN = 23;     // entries on the screen at once
constexpr long FIELD = 24;     // characters of one entry's field
constexpr long WIDEFIELD = 40; // the field when a name does not fit: the screen's width
constexpr long NAMEAT = 4;     // where the name starts in its field
constexpr long SCREENWIDTH = 320;
constexpr long PREVIEWLEAST = 48; // a narrower preview shows only the status line

bool foldersonly = false; // the listing is of directories, "." chosen with Enter

const char *slotname(long i) {
    return menuname[i].data();
}
bool isdirectory(long i) {
    return menuname[i][MENUKIND] == 1;
}

void addentry(const char *name, char kind) {
    if (menunamecnt >= MENUSLOTS) {
        printmessage("Too many files! (max=256)");
        return;
    }
    auto &slot = menuname[menunamecnt++];
    slot.fill(0);
    std::memcpy(slot.data(), name, std::min<size_t>(std::strlen(name), LONGNAMELEN));
    slot[MENUKIND] = kind;
}

// The listing of the current directory, afresh; the number of entries.
long listdirectory() {
    menunamecnt = 0;
    if (foldersonly) {
        addentry(".", 1);
        getfilenames("SUBD");
    } else {
        for (const char *pattern : {"SUBD", "*.BMP", "*.PCX", "*.GIF", "*.PNG"})
            getfilenames(pattern);
    }
    sortfilenames();
    return menunamecnt;
}

bool isthisfolder(long i) {
    return foldersonly && std::strcmp(slotname(i), ".") == 0;
}

// The current directory as the artist's system writes it, its end when it is
// longer than the status line.
void showdirectory() {
    char here[1024];
    hostgetcwd(here, sizeof here);
    const size_t n = std::strlen(here);
    char shown[STATUSCHARS + 1];
    if (n > size_t(STATUSCHARS))
        std::snprintf(shown, sizeof shown, "...%s", here + n - (STATUSCHARS - 3));
    else
        std::snprintf(shown, sizeof shown, "%s", here);
    printmessage(shown);
}

void clearlistarea() {
    drawmaskedbox(0, LISTTOP, 1024, 256, blackcol, 255, 255);
}

// Names that fit 8.3 keep the picker's narrow fields; a listing with a longer
// one takes the screen's width for every field, so that each row covers the last.
long fieldwidth() {
    for (long i = 0; i < menunamecnt; i++)
        if (std::strlen(slotname(i)) > size_t(FIELD - NAMEAT) || isthisfolder(i)) return WIDEFIELD;
    return FIELD;
}

// The first entry shown while entry h is highlighted.
long listtop(long h) {
    return menunamecnt > SHOWN - 1 ? std::clamp(h - 11, 0L, menunamecnt - SHOWN) : 0;
}

void drawlist(long h) {
    const long top = listtop(h);
    const long width = fieldwidth();
    for (long i = top; i < menunamecnt && i - top < SHOWN; i++) {
        char field[WIDEFIELD + 1];
        std::memset(field, ' ', width);
        field[width] = 0;
        if (i == h) std::memcpy(field, "-->", 3);
        const char *name = isthisfolder(i) ? ". (Enter: this folder)" : slotname(i);
        std::memcpy(field + NAMEAT, name, std::min<size_t>(std::strlen(name), width - NAMEAT));
        printext256(panx, pany + LISTTOP - panyoff + 8 * (i - top),
                    isdirectory(i) ? greencol : whitecol, blackcol, field);
    }
}

// Where the preview may go: right of the fields, or with wide fields right of the
// longest name, so that it covers no name.
long previewleft() {
    if (fieldwidth() == FIELD) return 8 * FIELD;
    size_t longest = 0;
    for (long i = 0; i < menunamecnt; i++) longest = std::max(longest, std::strlen(slotname(i)));
    return std::max(8 * FIELD, 8 * (NAMEAT + long(longest) + 1));
}

// The preview of the highlighted picture beside the list, or when names leave no
// room beside it, below a short list; on a directory the picker's own screen.
// The list is drawn again where taking a preview away may have covered it.
void previewentry(long h) {
    bool cleared;
    if (isdirectory(h)) {
        cleared = hidepreview();
    } else {
        const long top = pany + LISTTOP - panyoff, left = previewleft();
        long x = panx + left, y = top, w = SCREENWIDTH - left, rows = SHOWN;
        if (w < PREVIEWLEAST) {
            x = panx;
            w = SCREENWIDTH;
            rows = std::max(SHOWN - menunamecnt, 0L);
            y = top + 8 * (SHOWN - rows);
            if (8 * rows < PREVIEWLEAST) w = 0;
        }
        cleared = showpreview(menupath, slotname(h), x, y, w, 8 * rows);
    }
    if (cleared) drawlist(h);
}

// Enter on the directory entry i: the listing of that directory, or, when it
// cannot be entered or shows nothing, the listing as it was with the reason on
// the status line.  true when the directory changed.
bool enterdirectory(long i) {
    char name[MENUSLOT];
    std::memcpy(name, slotname(i), MENUSLOT);
    char newpath[PATHSIZE];
    if (std::strncmp(name, "..", 2) == 0) {
        std::memcpy(newpath, menupath, PATHSIZE);
        char *cut = std::strrchr(newpath, '\\');
        if (cut) *cut = 0;
    } else if (std::snprintf(newpath, sizeof newpath, "%s\\%s", menupath, name) >=
               int(sizeof newpath)) {
        printmessage("Path too long");
        return false;
    }
    if (doschdir(name) != 0) {
        printmessage("Cannot enter that directory");
        return false;
    }
    if (listdirectory() == 0) {
        changedir(menupath);
        listdirectory();
        printmessage("Cannot list that directory");
        return false;
    }
    std::memcpy(menupath, newpath, PATHSIZE);
    return true;
}

// The pointer over the list: a click highlights the entry under it, a double
// click is Enter on it, the wheel moves the highlight a notch an entry.  Waits
// for a key or a change of the highlight: the key, or -1 to draw the list again.
int16_t pickerbuttons = 0; // the buttons at the last poll

int keyorpointer(long &h) {
    pickerbuttons = bstatus;
    while (!kbhit()) {
        if (moustat != 1) continue;
        readmouse();
        const int16_t pressed = static_cast<int16_t>(bstatus & ~pickerbuttons);
        pickerbuttons = bstatus;
        if (mousz != 0) {
            h = std::clamp(h - mousz, 0L, menunamecnt - 1);
            return -1;
        }
        int16_t px, py;
        if (!mouseposition(&px, &py)) continue;
        const long i = listtop(h) + py / 8;
        if (!(pressed & 1) || py >= 8 * SHOWN || i >= menunamecnt || px >= 8 * fieldwidth())
            continue;
        // The second press of a double click opens what the first highlighted,
        // even when the list moved under the pointer.
        if (doubleclick(px, py)) return 13;
        if (i == h) continue;
        h = i;
        return -1;
    }
    return getch();
}

} // namespace

int getfilenames(const char *pattern) {
    const bool subdirectories = std::strcmp(pattern, "SUBD") == 0;
    longfindentry e{};
    int r = subdirectories ? doslongfindfirst("*.*", ATTR_DIRECTORY, &e)
                           : doslongfindfirst(pattern, 0, &e);
    if (r != 0) return -1;
    for (; r == 0; r = doslongfindnext(&e)) {
        if (subdirectories && !(e.attrib & ATTR_DIRECTORY)) continue;
        // Hidden names (.config, .git) are left out; ".." goes up.
        if (e.name[0] == '.' && std::strcmp(e.name, "..") != 0) continue;
        addentry(e.name, subdirectories ? 1 : 0);
    }
    return 0;
}

void sortfilenames() {
    for (long i = 1; i < menunamecnt; i++)
        for (long j = 0; j < i; j++)
            if (std::strcmp(slotname(i), slotname(j)) < 0) std::swap(menuname[i], menuname[j]);
}

int changedir(const char *path) {
    return doschdir(path[0] ? path : "\\");
}

int recordedname(const char *dapath, const char *dafile, char *out, long size) {
    const size_t homelen = std::strlen(curpath);
    int n;
    if (std::strcmp(dapath, curpath) == 0)
        n = std::snprintf(out, size_t(size), "%s", dafile);
    else if (std::strncmp(dapath, curpath, homelen) == 0 && dapath[homelen] == '\\')
        n = std::snprintf(out, size_t(size), "%s\\%s", dapath + homelen + 1, dafile);
    else
        n = std::snprintf(out, size_t(size), "%s\\%s", dapath, dafile);
    return n >= 0 && n < size ? 0 : -1;
}

namespace {

// The picker's loop.  The status line names the directory shown when it is not
// the home directory, and always while a folder is chosen.
int pick(const char *message) {
    changedir(menupath);
    const bool athome = std::strcmp(menupath, curpath) == 0;
    if (message || (athome && !foldersonly))
        printmessage(message ? message : "Select with arrows&enter.");
    else
        showdirectory();
    if (listdirectory() == 0) return -2;
    clearlistarea();
    resetpreview();
    long h = std::clamp(menuhighlight, 0L, menunamecnt - 1);
    for (;;) {
        drawlist(h);
        previewentry(h);
        int key = keyorpointer(h);
        if (key < 0) continue;
        if (key == 0) {
            key = getch();
            if (key == KEY_LEFT || key == KEY_UP) h = h > 0 ? h - 1 : menunamecnt - 1;
            if (key == KEY_RIGHT || key == KEY_DOWN) h = h < menunamecnt - 1 ? h + 1 : 0;
        } else if (key == 13 && isdirectory(h) && !isthisfolder(h)) {
            if (enterdirectory(h)) {
                h = 0;
                showdirectory();
            }
            h = std::min(h, menunamecnt - 1);
            clearlistarea();
        } else if (key == 13) {
            menuhighlight = h;
            return int(h);
        } else if (key == 27) {
            clearlistarea();
            return -1;
        }
    }
}

} // namespace

int menuselect(const char *message) {
    foldersonly = false;
    return pick(message);
}

int menuselectfolder() {
    foldersonly = true;
    menuhighlight = 0;
    const int chosen = pick(nullptr);
    foldersonly = false;
    menuhighlight = 0;
    return chosen >= 0 ? 0 : -1;
}
