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

void hashline(std::string &text, const char *what, const uint8_t *data, long n) {
    append(text, "%s %ld bytes %016" PRIx64 "\n", what, n, xxh64(data, n));
}

void describeart(const std::vector<uint8_t> &file, const artcontents &a,
                 const std::vector<long> &offsets, long end, std::string &text) {
    append(text, "# tilsmede archive: version %d, tiles %d to %d\n", a.version, a.start, a.end);
    append(text, "# tile - width height animation frames speed xoffset yoffset flags xxh64\n");
    for (long i = 0; i <= a.end - a.start; i++) {
        const size_t k = size_t(i);
        if (a.sizx[k] == 0 && a.sizy[k] == 0 && a.anm[k] == 0) continue;
        char line[160];
        const long n =
            manifestline(line, sizeof line, a.start + i, "", a.sizx[k], a.sizy[k], a.anm[k]);
        text.append(line, size_t(n - 1));
        const uint8_t *p = file.data() + offsets[k];
        append(text, " %016" PRIx64 "\n", xxh64(p, offsets[k + 1] - offsets[k]));
    }
    if (end < long(file.size()))
        hashline(text, "after the tiles:", file.data() + end, long(file.size()) - end);
}

void describepalette(const std::vector<uint8_t> &file, std::string &text) {
    const long size = long(file.size()), colours = long(palette.size());
    const long table = long(palookup[0].size()), tables = long(palookup.size());
    append(text, "# tilsmede palette.dat: index red green blue, then the %ld shade tables\n",
           tables);
    for (long i = 0; i < colours / 3; i++)
        append(text, "%ld %u %u %u\n", i, file[size_t(3 * i)], file[size_t(3 * i + 1)],
               file[size_t(3 * i + 2)]);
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
    for (long t = 0; t < MAXTILES; t++)
        if (m.uses[size_t(t)]) append(text, "%04ld %ld\n", t, m.uses[size_t(t)]);
}

} // namespace

int describefile(const char *name, std::string &text, std::string &why) {
    std::vector<uint8_t> file;
    text.clear();
    if (dosreadfile(name, file) != 0) {
        why = std::string(name) + ": cannot be read";
        return -1;
    }
    artcontents a;
    std::vector<long> offsets;
    long end;
    const char *damage;
    if (artlayout(file, a, offsets, end, damage) == 0) {
        describeart(file, a, offsets, end, text);
        return 0;
    }
    // A header of version 1 with a range that fits says archive, whatever follows.
    if (std::strcmp(damage, "it is cut short") == 0 && file.size() >= 16) {
        why = std::string(name) + ": a damaged tile archive (" + damage + ")";
        return -1;
    }
    static mapsummary m;
    if (summarisemap(name, m) == 0) {
        describemap(m, text);
        return 0;
    }
    if (ispalette(file)) {
        describepalette(file, text);
        return 0;
    }
    why = std::string(name) + ": neither a tile archive, a palette.dat nor a map";
    return -1;
}
