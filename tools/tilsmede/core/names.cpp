// The names header names.h: one "#define NAME N" line per named tile, read at
// start-up and written back at shutdown when a name changed.
#include "core/core.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace {

// Reads the file a byte at a time, through a small buffer.
struct bytereader {
    int handle = -1;
    uint8_t data[4096] = {};
    long len = 0, pos = 0;

    // The next byte, or -1 at the end of the file.
    int next() {
        if (pos == len) {
            len = dosread(handle, data, sizeof(data));
            pos = 0;
            if (len <= 0) {
                len = 0;
                return -1;
            }
        }
        return data[pos++];
    }
};

} // namespace

long namesline(char *out, const char *name, long tilenum) {
    return std::snprintf(out, 64, "#define %.39s %ld\r\n", name, tilenum);
}

int loadnames() {
    int fil = dosopen("names.h", OPEN_READWRITE);
    // A copy that may not be written is still read.
    if (fil == -1) fil = dosopen("names.h", OPEN_READ);
    if (fil == -1) return -1;
    bytereader in;
    in.handle = fil;

    int first;
    do first = in.next();
    while (first != -1 && first != '#');

    while (first == '#' || first == '/') {
        int b;
        do b = in.next();
        while (b > 32);
        if (b == -1) break;

        char name[NAMELEN] = {};
        int len = 0;
        while ((b = in.next()) > 32)
            if (len < NAMELEN - 1) name[len++] = (char)b; // longer names are cut
        if (b == -1) break;

        unsigned long number = 0;
        bool digits = false, linefeed = false;
        while ((b = in.next()) != -1 && b != 13) {
            if (b >= '0' && b <= '9') {
                number = number * 10 + (b - '0');
                digits = true;
            }
            if (b == 10) linefeed = true;
        }
        // A last line that lacks only its CR LF still counts.
        if (b == -1 && (!digits || linefeed)) break;

        int16_t tile = (int16_t)(uint16_t)number;
        if (tile >= 0 && tile < MAXTILES) {
            names[tile] = {};
            std::memcpy(names[tile].data(), name, len);
        }
        if (b == -1) break;

        first = in.next();
        if (first == 10) first = in.next();
    }
    dosclose(fil);
    return 0;
}

// Every named tile's line after the comment line, to tempname, which replaces
// names.h only once it is whole, so a failed write leaves the old names.h as it
// was; with hold it is left for the caller to put in place.
int writenamesfile(const char *tempname, bool hold) {
    int fil = dossavebegin(tempname, "names.h");
    if (fil == -1) return -1;
    constexpr long commentlen = sizeof(NAMESCOMMENT) - 1;
    bool whole = doswrite(fil, NAMESCOMMENT, commentlen) == commentlen;
    char line[64];
    for (long t = 0; t < MAXTILES && whole; t++) {
        if (names[t][0] == 0) continue;
        const long len = namesline(line, names[t].data(), t);
        whole = doswrite(fil, line, len) == len;
    }
    return dossaveend(fil, tempname, hold ? nullptr : "names.h", whole);
}

// Written to a temporary file that replaces names.h only once it is whole, so a
// failed write leaves the old names.h as it was.
int savenames() {
    if (needtosavenames == 0) return 0;
    gohome();
    return writenamesfile("names.tmp", false);
}

int savenamescopy(const char *tempname) {
    return writenamesfile(tempname, true);
}
