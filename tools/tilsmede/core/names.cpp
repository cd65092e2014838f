// The names header names.h: one "#define NAME N" line per named tile, read at
// start-up and written back at shutdown when a name changed.
#include "core/core.h"
#include "core/services.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The parse of names.h, over its bytes read whole.  Files with CR LF are parsed
// as the map editor and the game's build parse them; a line may also end at LF
// alone.  Every line that a save from the table would not give back as it stands
// is noted, and the first of them is named.
struct namesparse {
    const uint8_t *data = nullptr;
    long size = 0;
    long pos = 0;
    long unreadat = -1; // where the first line not read in full starts
    const char *why = nullptr;
    long notcat = -1; // where the first name that is no C identifier stands
    long notctile = 0;
    char notcname[NAMELEN] = {};
    std::array<long, MAXTILES> namedat; // where the line naming each tile starts

    // The next byte, or -1 at the end of the file.
    int next() { return pos < size ? data[pos++] : -1; }

    void unread(long at, const char *reason) {
        if (unreadat < 0 || at < unreadat) {
            unreadat = at;
            why = reason;
        }
    }

    // Lines counted by their LFs, or by their CRs in a file without any.
    long lineof(long at) const {
        const uint8_t brk = std::memchr(data, '\n', size_t(size)) ? '\n' : '\r';
        return 1 + long(std::count(data, data + at, brk));
    }

    void run() {
        // Every entry -1, all its bits set: one memset, not a store per tile.
        std::memset(namedat.data(), 0xFF, sizeof namedat);
        int first;
        do first = next();
        while (first != -1 && first != '#');

        while (first == '#' || first == '/') {
            const long start = pos - 1;
            // The first word and exactly one separator after it.
            int b;
            do b = next();
            while (b > 32);
            const bool define =
                pos - 1 - start == 7 && std::memcmp(data + start, "#define", 7) == 0;
            if (b == -1) {
                unread(start, "it ends before its number");
                break;
            }

            char name[NAMELEN] = {};
            long len = 0;
            while ((b = next()) > 32) {
                if (len < NAMELEN - 1) name[len] = char(b); // longer names are cut
                len++;
            }
            if (b == -1) {
                unread(start, "it ends before its number");
                break;
            }

            // The number: every digit up to the line's end, the rest passed over.  An
            // LF after a CR is the rest of a CR LF; only one alone ends the line here.
            unsigned long number = 0;
            bool digits = false, plain = true, past = false, over = false, linefeed = false;
            while ((b = next()) != -1 && b != 13) {
                if (b == 10 && data[pos - 2] != 13) {
                    linefeed = true;
                    break;
                }
                if (b >= '0' && b <= '9') {
                    if (past) plain = false;
                    number = number * 10 + (b - '0');
                    over = over || number >= unsigned(MAXTILES);
                    digits = true;
                } else {
                    past = digits;
                    if (b != ' ' && b != '\t') plain = false;
                }
            }
            // A last line that lacks only its line end still counts.
            if (b == -1 && !digits) {
                unread(start, "it ends before its number");
                break;
            }

            if (!define) {
                unread(start, "it is no #define");
            } else if (len == 0) {
                unread(start, "its name is empty");
            } else if (len > NAMELEN - 1) {
                unread(start, "its name is cut to 39 characters");
            } else if (!digits || !plain) {
                unread(start, "its number is not one number");
            } else if (over) {
                unread(start, "its number is outside 0 to 6143");
            }
            const int16_t tile = (int16_t)(uint16_t)number;
            if (tile >= 0 && tile < MAXTILES) {
                if (namedat[tile] >= 0) unread(namedat[tile], "a later line names its tile");
                namedat[tile] = start;
                names[tile] = {};
                std::memcpy(names[tile].data(), name, size_t(std::min(len, long(NAMELEN - 1))));
                if (len > 0 && notcat < 0 && !cidentifier(names[tile].data())) {
                    notcat = start;
                    notctile = tile;
                    std::memcpy(notcname, names[tile].data(), NAMELEN);
                }
            }
            if (b == -1) break;

            first = next();
            if (first == 10 && !linefeed) first = next();
        }
        // The parse stops at the first line that starts otherwise (or ran into the
        // end of the file above); what follows that line is not read.
        if (first != -1 && first != '#' && first != '/') {
            const long stop = pos - 1;
            for (long k = stop; k < size; k++)
                if (data[k] > 32) {
                    unread(stop, first == 13 || first == 10 ? "a blank line ends the names"
                                                            : "it does not start with #");
                    break;
                }
        }
    }
};

} // namespace

bool cidentifier(const char *name) {
    auto letter = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
    };
    if (!letter(name[0])) return false;
    for (const char *p = name + 1; *p; p++)
        if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
    return true;
}

long namesline(char *out, const char *name, long tilenum) {
    return std::snprintf(out, 64, "#define %.39s %ld\r\n", name, tilenum);
}

int loadnames(const char *file) {
    int fil = dosopen(file, OPEN_READWRITE);
    // A copy that may not be written is still read.
    if (fil == -1) fil = dosopen(file, OPEN_READ);
    if (fil == -1) return -1;
    std::vector<uint8_t> text;
    const int read = dosreadall(fil, text);
    dosclose(fil);
    if (read != 0) return -1;

    static namesparse parse;
    parse.data = text.data();
    parse.size = long(text.size());
    parse.pos = 0;
    parse.unreadat = -1;
    parse.notcat = -1;
    parse.run();
    namesnotread[0] = 0;
    namesnotc[0] = 0;
    if (parse.notcat >= 0)
        std::snprintf(namesnotc, sizeof namesnotc, "names.h: line %ld names tile %ld %s",
                      parse.lineof(parse.notcat), parse.notctile, parse.notcname);
    namesoriginal.clear();
    if (parse.unreadat >= 0) {
        std::snprintf(namesnotread, sizeof namesnotread,
                      "names.h: line %ld is not read in full (%s)", parse.lineof(parse.unreadat),
                      parse.why);
        namesoriginal = std::move(text);
    }
    return 0;
}

namespace {

// The names.h that a partial parse left unread, kept beside it as names.h.bak the
// first time it would be written over.  0, or -1.
int keepnamesoriginal() {
    if (namesoriginal.empty()) return 0;
    if (dossavewhole("namesbak.tmp", "names.h.bak", namesoriginal.data(),
                     long(namesoriginal.size())) != 0)
        return -1;
    namesoriginal.clear();
    namesoriginal.shrink_to_fit();
    return 0;
}

// Every named tile's line after the comment line, to tempname, which replaces
// names.h only once it is whole, so a failed write leaves the old names.h as it
// was; with hold it is left for the caller to put in place.
int writenamesfile(const char *tempname, bool hold) {
    if (keepnamesoriginal() != 0) return -1;
    // The whole file in one block, written with one call.
    std::string text = NAMESCOMMENT;
    char line[64];
    // Most tiles have no name and not a byte set in their entry: a block of those
    // passed over with one comparison.
    for (long block = 0; block < MAXTILES; block += NUMBERBLOCK) {
        if (zeroblock(names, block)) continue;
        for (long t = block; t < block + NUMBERBLOCK; t++)
            if (names[t][0] != 0) text.append(line, size_t(namesline(line, names[t].data(), t)));
    }
    int fil = dossavebegin(tempname, "names.h");
    if (fil == -1) return -1;
    const bool whole = doswrite(fil, text.data(), long(text.size())) == long(text.size());
    return dossaveend(fil, tempname, hold ? nullptr : "names.h", whole);
}

} // namespace

int savenames() {
    if (needtosavenames == 0) return 0;
    gohome();
    if (writenamesfile("names.tmp", false) == 0) return 0;
    if (!namesoriginal.empty()) {
        printmessage("Cannot write names.h.bak");
    } else {
        char why[80];
        printmessage(notsaved("names.h", why, sizeof why));
    }
    return -1;
}

int savenamescopy(const char *tempname) {
    return writenamesfile(tempname, true);
}
