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

int savenames() {
    if (needtosavenames == 0) return 0;
    gohome();
    int fil = dosopen("names.h", OPEN_WRITETRUNC);
    if (fil == -1) return -1;
    doswrite(fil, NAMESCOMMENT, sizeof(NAMESCOMMENT) - 1);
    char line[64];
    for (long t = 0; t < MAXTILES; t++) {
        if (names[t][0] == 0) continue;
        doswrite(fil, line, namesline(line, names[t].data(), t));
    }
    dosclose(fil);
    return 0;
}
