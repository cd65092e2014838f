// The text form of a set's files for git's diff: one line per tile, colour or
// used tile, so that a change of one tile changes one line.
#include "core/gitset.h"
#include "palette/palette.h"
#include "pictures/pngset.h"
#include "pictures/review.h"
#include "platform/platform.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

__attribute__((format(printf, 2, 3))) void append(std::string &text, const char *fmt, ...) {
    char line[160];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    text.append(line, size_t(std::min(n, int(sizeof line) - 1)));
}

// A number's decimal digits at out, at least width of them with leading zeros, as
// "%0*lu" writes them; their end.  The lines written by the thousand are put
// together with it, without a format to parse.
char *decimal(char *out, unsigned long v, int width = 1) {
    char digits[24];
    int n = 0;
    do digits[n++] = char('0' + v % 10);
    while ((v /= 10) != 0);
    while (n < width) digits[n++] = '0';
    while (n > 0) *out++ = digits[--n];
    return out;
}

// A hash as "%016" PRIx64 writes it.
void appendhash(std::string &text, uint64_t h) {
    char digits[16];
    for (int k = 15; k >= 0; k--, h >>= 4) digits[k] = "0123456789abcdef"[h & 15];
    text.append(digits, sizeof digits);
}

void hashline(std::string &text, const char *what, const uint8_t *data, long n) {
    append(text, "%s %ld bytes %016" PRIx64 "\n", what, n, xxh64(data, n));
}

// The archive's lines, its pixels read a tile at a time after its tables: 0, or
// -1 when a read fails.
int describeart(int fh, long size, const artcontents &a, const std::vector<long> &offsets, long end,
                std::string &text) {
    append(text, "# tilsmede archive: version %d, tiles %d to %d\n", a.version, a.start, a.end);
    append(text, "# tile - width height animation frames speed xoffset yoffset flags xxh64\n");
    std::vector<uint8_t> pixels;
    auto take = [&](long from, long n) {
        pixels.resize(size_t(n));
        return dosseek(fh, from, SEEK_SET) == from && dosread(fh, pixels.data(), n) == n;
    };
    for (long i = 0; i <= a.end - a.start; i++) {
        const size_t k = size_t(i);
        if (a.sizx[k] == 0 && a.sizy[k] == 0 && a.anm[k] == 0) continue;
        if (!take(offsets[k], offsets[k + 1] - offsets[k])) return -1;
        char line[160];
        const long n =
            manifestline(line, sizeof line, a.start + i, "", a.sizx[k], a.sizy[k], a.anm[k]);
        text.append(line, size_t(n - 1));
        text += ' ';
        appendhash(text, xxh64(pixels.data(), long(pixels.size())));
        text += '\n';
    }
    if (end < size) {
        if (!take(end, size - end)) return -1;
        hashline(text, "after the tiles:", pixels.data(), long(pixels.size()));
    }
    return 0;
}

void describepalette(const std::vector<uint8_t> &file, std::string &text) {
    const long size = long(file.size()), colours = long(palette.size());
    const long table = long(palookup[0].size()), tables = long(palookup.size());
    append(text, "# tilsmede palette.dat: index red green blue, then the %ld shade tables\n",
           tables);
    for (long i = 0; i < colours / 3; i++) {
        char line[32];
        char *at = decimal(line, unsigned(i));
        for (long k = 0; k < 3; k++) {
            *at++ = ' ';
            at = decimal(at, file[size_t(3 * i + k)]);
        }
        *at++ = '\n';
        text.append(line, size_t(at - line));
    }
    for (long s = 0; s < tables; s++) {
        const long at = std::min(size, colours + s * table);
        const long n = std::min(size - at, table);
        char what[24];
        std::snprintf(what, sizeof what, "shade %ld:", s);
        hashline(text, what, file.data() + at, n);
    }
    const long rest = std::min(size, colours + tables * table);
    hashline(text, "rest:", file.data() + rest, size - rest);
}

void describemap(const mapsummary &m, std::string &text) {
    if (m.version == 7)
        append(text, "# tilsmede map: version 7, %ld sectors, %ld walls, %ld sprites\n", m.sectors,
               m.walls, m.sprites);
    else
        append(text, "# tilsmede map: old format, %ld boards, %ld sprites\n", m.boards, m.sprites);
    append(text, "# tile uses\n");
    // Most tiles are not used: a block of them passed over with one comparison.
    for (long block = 0; block < MAXTILES; block += NUMBERBLOCK) {
        if (zeroblock(m.uses, block)) continue;
        for (long t = block; t < block + NUMBERBLOCK; t++) {
            if (!m.uses[size_t(t)]) continue;
            char line[40];
            char *at = decimal(line, unsigned(t), 4);
            *at++ = ' ';
            at = decimal(at, (unsigned long)m.uses[size_t(t)]);
            *at++ = '\n';
            text.append(line, size_t(at - line));
        }
    }
}

} // namespace

int describefile(const char *name, std::string &text, std::string &why) {
    text.clear();
    auto unreadable = [&] {
        text.clear();
        why = std::string(name) + ": cannot be read";
        return -1;
    };
    const int fh = dosopen(name, OPEN_READ);
    if (fh < 0) return unreadable();
    struct closer {
        int fh;
        ~closer() { dosclose(fh); }
    } open{fh};
    const long size = dosseek(fh, 0, SEEK_END);
    // The header and the tables first: an archive's pixels are read tile by tile.
    std::vector<uint8_t> file(size_t(std::clamp(size, 0L, 16 + 8 * MAXTILES)));
    if (size < 0 || dosseek(fh, 0, SEEK_SET) != 0 ||
        dosread(fh, file.data(), long(file.size())) != long(file.size()))
        return unreadable();
    artcontents a;
    std::vector<long> offsets;
    long end;
    const char *damage;
    if (artlayout(file, size, a, offsets, end, damage) == 0)
        return describeart(fh, size, a, offsets, end, text) == 0 ? 0 : unreadable();
    // A header of version 1 with a range that fits says archive, whatever follows.
    if (std::strcmp(damage, "it is cut short") == 0 && size >= 16) {
        why = std::string(name) + ": a damaged tile archive (" + damage + ")";
        return -1;
    }
    static mapsummary m;
    if (summarisemap(name, m) == 0) {
        describemap(m, text);
        return 0;
    }
    if (long(file.size()) < size && dosreadall(fh, file) != 0) return unreadable();
    if (ispalette(file)) {
        describepalette(file, text);
        return 0;
    }
    why = std::string(name) + ": neither a tile archive, a palette.dat nor a map";
    return -1;
}
