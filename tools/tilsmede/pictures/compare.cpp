// The picture a reviewer opens: every tile that differs between two versions of
// an archive, the old one beside the new one, under its number and name.
#include "core/gitset.h"
#include "palette/palette.h"
#include "pictures/pngfile.h"
#include "pictures/review.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr long GAP = 8;         // between old and new, between cells and rows
constexpr long LABEL = 8 + 4;   // the label's line of text and the room below it
constexpr long ROWWIDTH = 1024; // rows wrap here, unless a cell is wider
constexpr long SMALLTILE = 64;  // a tile no larger on either side is drawn at 2x

// One archive's bytes and where its tiles lie.
struct version {
    std::vector<uint8_t> file;
    artcontents a;
    std::vector<long> offsets;

    bool holds(long t) const { return t >= a.start && t <= a.end; }
    long width(long t) const { return holds(t) ? a.sizx[size_t(t - a.start)] : 0; }
    long height(long t) const { return holds(t) ? a.sizy[size_t(t - a.start)] : 0; }
    int32_t anm(long t) const { return holds(t) ? a.anm[size_t(t - a.start)] : 0; }
    const uint8_t *pixels(long t) const { return file.data() + offsets[size_t(t - a.start)]; }
    long bytes(long t) const {
        return holds(t) ? offsets[size_t(t - a.start + 1)] - offsets[size_t(t - a.start)] : 0;
    }
    // The picture's side: nothing without pixels (or with two negative sizes).
    bool shown(long t) const { return bytes(t) > 0 && width(t) > 0; }
    long shownwidth(long t) const { return shown(t) ? width(t) : 0; }
    long shownheight(long t) const { return shown(t) ? height(t) : 0; }
};

int readversion(const char *name, version &v, std::string &why) {
    long end;
    const char *damage;
    if (dosreadfile(name, v.file) != 0) {
        why = std::string(name) + ": cannot be read";
        return -1;
    }
    if (artlayout(v.file, long(v.file.size()), v.a, v.offsets, end, damage) != 0) {
        why = std::string(name) + ": " + damage;
        return -1;
    }
    return 0;
}

bool differs(const version &o, const version &n, long t) {
    return o.width(t) != n.width(t) || o.height(t) != n.height(t) || o.anm(t) != n.anm(t) ||
           o.bytes(t) != n.bytes(t) ||
           (o.bytes(t) && std::memcmp(o.pixels(t), n.pixels(t), size_t(o.bytes(t))) != 0);
}

// Where a cell goes and what it holds.
struct cell {
    long tile, scale, x, y, w, h;
    char label[64];
};

void drawtext(std::vector<uint8_t> &px, long pitch, long x, long y, const char *s, uint8_t colour) {
    const uint8_t *font = romfont8x8();
    for (; *s; s++, x += 8)
        for (int row = 0; row < 8; row++) {
            const uint8_t bits = font[uint8_t(*s) * 8 + row];
            for (int b = 0; b < 8; b++)
                if (bits & (0x80 >> b)) px[size_t((y + row) * pitch + x + b)] = colour;
        }
}

// The tile's pixels (column by column) at x, y, each scale x scale.
void drawtile(std::vector<uint8_t> &px, long pitch, long x, long y, const version &v, long t,
              long scale) {
    const long w = v.shownwidth(t), h = v.shownheight(t);
    const uint8_t *p = v.pixels(t);
    for (long i = 0; i < w; i++)
        for (long j = 0; j < h; j++)
            for (long dy = 0; dy < scale; dy++)
                std::memset(&px[size_t((y + j * scale + dy) * pitch + x + i * scale)], p[i * h + j],
                            size_t(scale));
}

std::string besides(const char *name, const char *leaf) {
    const char *slash = std::strrchr(name, '/'), *back = std::strrchr(name, '\\');
    const char *end = std::max(slash ? slash : name - 1, back ? back : name - 1);
    return std::string(name, size_t(end + 1 - name)) + leaf;
}

} // namespace

long comparearchives(const char *oldname, const char *newname, const char *outname,
                     std::string &why) {
    static version o, n;
    if (readversion(oldname, o, why) != 0 || readversion(newname, n, why) != 0) return -1;
    std::vector<long> changed;
    for (long t = std::min(o.a.start, n.a.start); t <= std::max(o.a.end, n.a.end); t++)
        if (differs(o, n, t)) changed.push_back(t);
    if (changed.empty()) return 0;

    // The set's palette and names when they are there; one there but unreadable
    // is an error, not a picture in the wrong colours or without its names.
    const std::string palfile = besides(newname, "palette.dat");
    const std::string namesfile = besides(newname, "names.h");
    std::vector<uint8_t> pal;
    if (!dosexists(palfile.c_str())) {
        usestarterpalette();
    } else if (dosreadfile(palfile.c_str(), pal) != 0 || !ispalette(pal)) {
        why = palfile + ": cannot be read as a palette";
        return -1;
    } else {
        std::memcpy(palette.data(), pal.data(), palette.size());
    }
    if (dosexists(namesfile.c_str()) && loadnames(namesfile.c_str()) != 0) {
        why = namesfile + ": cannot be read";
        return -1;
    }
    const uint8_t background = uint8_t(nearestcolour(8, 8, 8)),
                  ink = uint8_t(nearestcolour(63, 63, 63));

    // Cells left to right, rows wrapped; rows widen while the picture would be too high.
    std::vector<cell> cells;
    long width = ROWWIDTH, height = 0;
    for (long t : changed) {
        cell c{};
        c.tile = t;
        const long w = std::max(o.shownwidth(t), n.shownwidth(t));
        const long h = std::max(o.shownheight(t), n.shownheight(t));
        c.scale = w <= SMALLTILE && h <= SMALLTILE ? 2 : 1;
        std::snprintf(c.label, sizeof c.label, "%ld %s", t, names[size_t(t)].data());
        c.w = std::max(long(std::strlen(c.label)) * 8,
                       (o.shownwidth(t) + n.shownwidth(t)) * c.scale + GAP);
        c.h = LABEL + h * c.scale;
        width = std::max(width, c.w + 2 * GAP);
        cells.push_back(c);
    }
    for (;;) {
        long x = GAP, y = GAP, rowh = 0;
        for (cell &c : cells) {
            if (x > GAP && x + c.w + GAP > width) {
                x = GAP;
                y += rowh + GAP;
                rowh = 0;
            }
            c.x = x;
            c.y = y;
            x += c.w + GAP;
            rowh = std::max(rowh, c.h);
        }
        height = y + rowh + GAP;
        if (height <= PNGMAXSIDE || width >= PNGMAXSIDE) break;
        width = std::min(PNGMAXSIDE, width * 2);
    }
    // No wider than its widest row.
    long used = 0;
    for (const cell &c : cells) used = std::max(used, c.x + c.w + GAP);
    width = used;
    if (height > PNGMAXSIDE) {
        why = "too many tiles differ for one picture";
        return -1;
    }

    std::vector<uint8_t> px(size_t(width * height), background);
    for (const cell &c : cells) {
        drawtext(px, width, c.x, c.y, c.label, ink);
        drawtile(px, width, c.x, c.y + LABEL, o, c.tile, c.scale);
        drawtile(px, width, c.x + o.shownwidth(c.tile) * c.scale + GAP, c.y + LABEL, n, c.tile,
                 c.scale);
    }
    std::vector<uint8_t> png;
    const std::string temp = std::string(outname) + ".tmp";
    if (encodepng(png, px.data(), width, width, height, palette.data()) != 0 ||
        dossavewhole(temp.c_str(), outname, png.data(), long(png.size())) != 0) {
        why = std::string(outname) + ": cannot be written";
        return -1;
    }
    return long(changed.size());
}
