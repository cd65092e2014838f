// The file picker: the subdirectories and pictures of a directory in one sorted
// list, a highlight moved with the arrows, Enter to walk into a directory or to
// choose a picture.
#include "pictures/capture.h"

#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr long LISTTOP = 16; // first virtual row of the list area
constexpr long SHOWN = 23;   // entries on the screen at once
constexpr long FIELD = 24;   // characters of one entry's field
constexpr long NAMEAT = 4;   // where the name starts in its field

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
    for (const char *pattern : {"SUBD", "*.BMP", "*.PCX", "*.GIF", "*.PNG"}) getfilenames(pattern);
    sortfilenames();
    return menunamecnt;
}

void clearlistarea() {
    drawmaskedbox(0, LISTTOP, 1024, 256, blackcol, 255, 255);
}

void drawlist(long h) {
    long top = 0;
    if (menunamecnt > SHOWN - 1) top = std::clamp(h - 11, 0L, menunamecnt - SHOWN);
    for (long i = top; i < menunamecnt && i - top < SHOWN; i++) {
        char field[FIELD + 1];
        std::memset(field, ' ', FIELD);
        field[FIELD] = 0;
        if (i == h) std::memcpy(field, "-->", 3);
        const char *name = slotname(i);
        std::memcpy(field + NAMEAT, name, std::min<size_t>(std::strlen(name), FIELD - NAMEAT));
        printext256(panx, pany + LISTTOP - panyoff + 8 * (i - top),
                    isdirectory(i) ? greencol : whitecol, blackcol, field);
    }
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

} // namespace

int getfilenames(const char *pattern) {
    const bool subdirectories = std::strcmp(pattern, "SUBD") == 0;
    longfindentry e{};
    int r = subdirectories ? doslongfindfirst("*.*", ATTR_DIRECTORY, &e)
                           : doslongfindfirst(pattern, 0, &e);
    if (r != 0) return -1;
    for (; r == 0; r = doslongfindnext(&e)) {
        if (subdirectories && !(e.attrib & ATTR_DIRECTORY)) continue;
        if (std::strcmp(e.name, ".") == 0) continue;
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

int menuselect(const char *message) {
    printmessage(message ? message : "Select with arrows&enter.");
    changedir(menupath);
    if (listdirectory() == 0) return -2;
    clearlistarea();
    long h = std::clamp(menuhighlight, 0L, menunamecnt - 1);
    for (;;) {
        drawlist(h);
        int key = getch();
        if (key == 0) {
            key = getch();
            if (key == KEY_LEFT || key == KEY_UP) h = h > 0 ? h - 1 : menunamecnt - 1;
            if (key == KEY_RIGHT || key == KEY_DOWN) h = h < menunamecnt - 1 ? h + 1 : 0;
        } else if (key == 13 && isdirectory(h)) {
            if (enterdirectory(h)) h = 0;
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
