// The manifest of a tile set kept as PNG files: one text line per tile.
#include "pictures/pngset.h"

#include <cstdio>
#include <cstring>

namespace {

// The tenth field, the flags digit, may be left out, so a line carries nine or ten fields.
constexpr int FIELDS = 10;
// The position of a word is the type number stored in the animation bits: parseline shifts the
// index in and manifestline looks the word up by it, so reordering the list changes what stored
// tiles mean.
constexpr const char *ANIMATIONS[] = {"none", "oscillate", "forward", "backward"};

// A slice of the manifest text with no terminating zero, so it is compared by length and holds
// only while that text does.
struct field {
    const uint8_t *text;
    long len;
};

bool is(const field &f, const char *word) {
    return long(std::strlen(word)) == f.len && std::memcmp(f.text, word, size_t(f.len)) == 0;
}

// A decimal number lo..hi, with a minus sign when negative.
bool number(const field &f, long lo, long hi, long &v) {
    long i = 0, sign = 1;
    if (f.len > 0 && f.text[0] == '-') sign = -1, i = 1;
    // This refuses an empty field and a lone minus. Eight characters, sign included, keep the
    // value within 99999999, so v cannot overflow a 32-bit long.
    if (i == f.len || f.len > 8) return false;
    v = 0;
    for (; i < f.len; i++) {
        if (f.text[i] < '0' || f.text[i] > '9') return false;
        v = v * 10 + (f.text[i] - '0');
    }
    v *= sign;
    return v >= lo && v <= hi;
}

bool blank(uint8_t ch) {
    return ch == ' ' || ch == '\t';
}

// One line without its end: 0 with the entry (tile -1 for a comment or blank
// line), or -1 with the reason.
int parseline(const uint8_t *text, long len, manifestentry &e, char *why, long whysize) {
    // e.line fills the first %ld of every message and v the second if there is one, so e.line must
    // be set before parseline is called.
    auto refuse = [&](const char *fmt, long v = 0) {
        std::snprintf(why, size_t(whysize), fmt, e.line, v);
        return -1;
    };
    e.tile = -1;
    field f[FIELDS + 1];
    int n = 0;
    for (long i = 0; i < len;) {
        while (i < len && blank(text[i])) i++;
        if (i == len) break;
        // A # starts a comment only as the first character of the first field; further on it is an
        // ordinary character.
        if (n == 0 && text[i] == '#') return 0;
        const long start = i;
        while (i < len && !blank(text[i])) i++;
        if (n == FIELDS) return refuse("line %ld: more than %ld fields", FIELDS);
        f[n++] = {text + start, i - start};
    }
    if (n == 0) return 0;
    if (n < FIELDS - 1) return refuse("line %ld: %ld fields, want 9 or 10", n);
    long tile, w, h, frames, speed, xoff, yoff, flags = 0;
    if (!number(f[0], 0, MAXTILES - 1, tile))
        return refuse("line %ld: tile number not 0 to %ld", MAXTILES - 1);
    for (long i = 0; i < f[1].len; i++)
        if (f[1].text[i] < 33) return refuse("line %ld: bad name");
    if (f[1].len >= NAMELEN) return refuse("line %ld: name longer than %ld", NAMELEN - 1);
    if (!number(f[2], 0, 99999999, w) || !number(f[3], 0, 99999999, h))
        return refuse("line %ld: size not a number");
    if (w > MAXXDIM || h > MAXYDIM)
        return refuse("line %ld: tile over 1024 x 512 (tile %ld)", tile);
    int type = -1;
    for (int k = 0; k < 4; k++)
        if (is(f[4], ANIMATIONS[k])) type = k;
    if (type < 0) return refuse("line %ld: animation not none, oscillate, forward or backward");
    if (!number(f[5], 0, MAXFRAMES, frames)) return refuse("line %ld: frames not 0 to 63");
    if (!number(f[6], 0, MAXSPEED, speed)) return refuse("line %ld: speed not 0 to 15");
    if (!number(f[7], -128, 127, xoff) || !number(f[8], -128, 127, yoff))
        return refuse("line %ld: offset not -128 to 127");
    if (n == FIELDS) {
        const uint8_t ch = f[9].text[0];
        // Only lower-case letters count: c gives 12, while C gives -1 and is refused. Left out,
        // the flags stay 0.
        flags = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
        if (f[9].len != 1 || flags < 0) return refuse("line %ld: flags not one digit 0 to f");
    }
    // The tile is set only once every field has passed, so a refused line leaves it at -1.
    e.tile = tile;
    std::memset(e.name, 0, sizeof e.name);
    if (!is(f[1], "-")) std::memcpy(e.name, f[1].text, size_t(f[1].len));
    e.width = w;
    e.height = h;
    // The values are shifted in unmasked and rely on the range checks above to stay within their
    // bits.
    const uint32_t word = uint32_t(frames) | uint32_t(type) << PICANM_TYPESHIFT |
                          uint32_t(speed) << PICANM_SPEEDSHIFT |
                          uint32_t(flags) << PICANM_FLAGSSHIFT;
    e.anm =
        int32_t(withpicanmoffset(withpicanmoffset(word, PICANM_XSHIFT, xoff), PICANM_YSHIFT, yoff));
    return 0;
}

} // namespace

// Entries come out in the order of the lines. The first bad line ends the parse, with the entries
// before it left in the vector.
int parsemanifest(const uint8_t *text, long len, std::vector<manifestentry> &entries, char *why,
                  long whysize) {
    entries.clear();
    // The line each tile was seen on; 0 can mean unseen because lines count from 1. Being static,
    // it must be cleared on each call.
    static std::array<long, MAXTILES> lineof;
    lineof.fill(0);
    manifestentry e{};
    for (long pos = 0, line = 1; pos < len; line++) {
        long end = pos;
        while (end < len && text[end] != '\n') end++;
        // Taken before a carriage return is trimmed from end, so that pos still lands after the
        // newline.
        const long next = end + 1;
        if (end > pos && text[end - 1] == '\r') end--;
        e.line = line;
        if (parseline(text + pos, end - pos, e, why, whysize) != 0) return -1;
        if (e.tile >= 0) {
            if (lineof[e.tile]) {
                std::snprintf(why, size_t(whysize), "line %ld: tile %ld is on line %ld already",
                              line, e.tile, lineof[e.tile]);
                return -1;
            }
            lineof[e.tile] = line;
            entries.push_back(e);
        }
        pos = next;
    }
    return 0;
}

long manifestline(char *out, long size, long tile, const char *name, long width, long height,
                  int32_t anm) {
    const long namelen = long(strnlen(name, NAMELEN));
    // An empty name is written as "-", so a tile really named "-" would read back as nameless and
    // is refused. The length test comes first because strcmp needs the terminator it proves.
    if (namelen >= NAMELEN || std::strcmp(name, "-") == 0) return -1;
    for (long i = 0; i < namelen; i++)
        if (uint8_t(name[i]) < 33) return -1;
    const uint32_t w = uint32_t(anm);
    const int n = std::snprintf(
        out, size_t(size), "%04ld %s %ld %ld %s %u %u %d %d %x\n", tile, namelen ? name : "-",
        width, height, ANIMATIONS[(w & PICANM_TYPE) >> PICANM_TYPESHIFT], w & PICANM_FRAMES,
        (w & PICANM_SPEED) >> PICANM_SPEEDSHIFT, int(picanmoffset(w, PICANM_XSHIFT)),
        int(picanmoffset(w, PICANM_YSHIFT)), w >> PICANM_FLAGSSHIFT);
    // When the line does not fit, snprintf returns the length it needed, so n >= size means out
    // holds a cut line.
    return n >= 0 && n < size ? n : -1;
}
