// The tile-by-tile merge of one archive, or of palette.dat, for git.
#include "core/gitset.h"
#include "palette/palette.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>

namespace {

// The index i counts from the archive's start, not from tile 0, so both archives must cover the
// same range; mergesetfile checks that before its loop.
bool sametile(const artcontents &a, const artcontents &b, long i) {
    return a.sizx[i] == b.sizx[i] && a.sizy[i] == b.sizy[i] && a.anm[i] == b.anm[i] &&
           a.pixels[i] == b.pixels[i];
}

int refuse(std::string &why, const char *fmt, const char *name, const char *more = "") {
    char text[400];
    std::snprintf(text, sizeof text, fmt, name, more);
    why = text;
    return 2;
}

// A failed dosstat gives false, so a base that cannot be examined is never taken for an empty one.
bool emptyfile(const char *name) {
    int64_t size, mtime;
    return dosstat(name, size, mtime) == 0 && size == 0;
}

std::string rangeof(const artcontents &a) {
    return std::to_string(a.start) + " to " + std::to_string(a.end);
}

// The merged file goes to a temporary file beside ours before it replaces it.
std::string tempbeside(const char *ours) {
    return std::string(ours) + ".tmp";
}

// The palette merges as a whole: ours stays if theirs changed nothing or made the same change,
// theirs replaces it if only they changed it, and anything else is a conflict.
int mergepalette(const char *base, const char *ours, const char *theirs,
                 const std::vector<uint8_t> &o, std::vector<long> &conflicts, std::string &why) {
    std::vector<uint8_t> t, b;
    if (dosreadfile(theirs, t) != 0) return refuse(why, "%s: cannot read", theirs);
    if (!ispalette(t)) return refuse(why, "%s: not a palette.dat like %s", theirs, ours);
    if (dosreadfile(base, b) != 0) return refuse(why, "%s: cannot read", base);
    // An empty base passes, but equals neither side, so two differing palettes then conflict.
    if (!b.empty() && !ispalette(b))
        return refuse(why, "%s: not a palette.dat like %s", base, ours);
    if (t == b || t == o) return 0;
    if (o == b && dossavewhole(tempbeside(ours).c_str(), ours, t.data(), long(t.size())) != 0)
        return refuse(why, "%s: cannot be written", ours);
    if (o == b) return 0;
    // No tile number fits a palette, so -1 stands for it in the list.
    conflicts.push_back(-1);
    return 1;
}

} // namespace

bool ispalette(const std::vector<uint8_t> &file) {
    // The size test must come first, or the scan could run past the end. Bytes after the palette
    // are not checked.
    return file.size() >= palette.size() &&
           std::all_of(file.begin(), file.begin() + long(palette.size()),
                       [](uint8_t v) { return v <= 63; });
}

long mergednumtiles(const artcontents &a) {
    // Searches down from the end for a tile at least 2 wide or high: with start 256 and tile 300
    // the last such, the result is 301. Tile 0 needs no look, as it would give 1 anyway.
    for (long t = std::min<long>(a.end, 4095); t >= a.start && t > 0; t--) {
        const long i = t - a.start;
        if (a.sizx[i] >= 2 || a.sizy[i] >= 2) return t + 1;
    }
    return 1;
}

// Returns 0 when merged, 1 with conflicts listed, 2 when refused with the reason in why.
// Conflicting tiles keep our version, while the others are still merged and written.
int mergesetfile(const char *base, const char *ours, const char *theirs,
                 std::vector<long> &conflicts, std::string &why) {
    artcontents o, t, b;
    char reason[300];
    if (readartcontents(ours, o, reason, sizeof reason) != 0) {
        // Not an archive: palette.dat, or nothing this merge knows.
        std::vector<uint8_t> whole;
        if (dosreadfile(ours, whole) != 0 || !ispalette(whole)) return refuse(why, "%s", reason);
        return mergepalette(base, ours, theirs, whole, conflicts, why);
    }
    if (readartcontents(theirs, t, reason, sizeof reason) != 0) return refuse(why, "%s", reason);
    if (t.start != o.start || t.end != o.end)
        return refuse(why, "the tile ranges differ: %s here, %s on the other side",
                      rangeof(o).c_str(), rangeof(t).c_str());
    // With an empty base every tile starts as 0 by 0 without pixels, so a tile added on one side
    // only merges without conflict.
    if (emptyfile(base)) {
        b.start = o.start;
        b.end = o.end;
        const size_t n = size_t(o.end - o.start + 1);
        b.sizx.assign(n, 0);
        b.sizy.assign(n, 0);
        b.anm.assign(n, 0);
        b.pixels.assign(n, {});
    } else if (readartcontents(base, b, reason, sizeof reason) != 0) {
        return refuse(why, "%s", reason);
    } else if (b.start != o.start || b.end != o.end) {
        return refuse(why, "the tile ranges differ: %s here, %s in the common ancestor",
                      rangeof(o).c_str(), rangeof(b).c_str());
    }
    bool taken = false;
    for (long i = 0; i <= o.end - o.start; i++) {
        if (sametile(b, t, i) || sametile(o, t, i)) continue;
        if (sametile(b, o, i)) {
            o.sizx[i] = t.sizx[i];
            o.sizy[i] = t.sizy[i];
            o.anm[i] = t.anm[i];
            // The move empties their copy, which is safe only because no later pass looks at this
            // index again.
            o.pixels[i] = std::move(t.pixels[i]);
            taken = true;
        } else {
            conflicts.push_back(o.start + i);
        }
    }
    // Without a tile taken from theirs, our file is not rewritten.
    if (taken) {
        o.numtiles = int32_t(mergednumtiles(o));
        const std::string temp = tempbeside(ours);
        if (writeartcontents(temp.c_str(), ours, o) != 0 || dossaveplace(temp.c_str(), ours) != 0)
            return refuse(why, "%s: cannot be written", ours);
    }
    return conflicts.empty() ? 0 : 1;
}
