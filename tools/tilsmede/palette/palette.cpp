// palette.dat and the nearest-colour searches over the engine palette.  Every
// search runs over the colours in order and keeps only a strictly nearer one, so
// among equally near colours the lowest index wins.
#include "palette/palette.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int RGBSIZE = 768;
constexpr int SHADES = 32;

long sq(long v) {
    return v * v;
}

// The weights of red, green and blue in the distance of the nearest-colour search.
constexpr int WRED = 30, WGREEN = 59, WBLUE = 11;

template <typename T> T weighed(T dr, T dg, T db) {
    return WRED * dr * dr + WGREEN * dg * dg + WBLUE * db * db;
}

// The nearest of colours 0..count-1, searched from colour 0's distance.
int nearestsearch(long red, long green, long blue, int count) {
    long bestdist = weighed<long>(red - palette[0], green - palette[1], blue - palette[2]);
    int best = 0;
    for (int j = 1; j < count; j++) {
        const long dist = weighed<long>(red - palette[3 * j], green - palette[3 * j + 1],
                                        blue - palette[3 * j + 2]);
        if (dist < bestdist) {
            bestdist = dist;
            best = j;
        }
    }
    return best;
}

// nearestmap is filled box by box: the whole colour cube, split in eight down to
// boxes of side 4.  Each box keeps the colours of its parent's that may be the
// nearest to some point of it, in order, and the boxes inside it search only
// those.
constexpr int CUBE = 64, LEAFBOX = 4, OPAQUE = 255;

// The four blues of a row of a leaf box.
using lanes = int32_t __attribute__((vector_size(4 * sizeof(int32_t))));
static_assert(sizeof(lanes) == LEAFBOX * sizeof(int32_t));

std::array<uint8_t, 768> nearestpalette{}; // the palette nearestmap holds
bool nearestfilled = false;

bool nearestcurrent() {
    return nearestfilled && nearestpalette == palette;
}

struct colourlist {
    int n = 0;
    std::array<int32_t, 256> r, g, b, c; // components and colour number
};

// The farthest distance of a component v from lo..lo + side - 1.
int32_t fardist(int32_t v, int32_t lo, int side) {
    return std::max(v - lo, lo + side - 1 - v);
}

// A colour q is dropped when the colour c whose farthest point of the box is
// nearest is strictly nearer than q at every point p of the box.  The difference
// of their distances, the sum over the components of w (q - c) (2 p - c - q), is
// linear in p, so it is largest at a corner, on each axis the end q lies towards.
void keepnear(const colourlist &in, int r0, int g0, int b0, int side, colourlist &out) {
    int32_t bound = INT32_MAX;
    int best = 0;
    for (int q = 0; q < in.n; q++) {
        const int32_t far =
            weighed(fardist(in.r[size_t(q)], r0, side), fardist(in.g[size_t(q)], g0, side),
                    fardist(in.b[size_t(q)], b0, side));
        if (far < bound) {
            bound = far;
            best = q;
        }
    }
    const int32_t cr = in.r[size_t(best)], cg = in.g[size_t(best)], cb = in.b[size_t(best)];
    const int top = side - 1;
    std::array<int32_t, 256> gain;
    for (int q = 0; q < in.n; q++) {
        const int32_t r = in.r[size_t(q)], g = in.g[size_t(q)], b = in.b[size_t(q)];
        const int32_t dr = r - cr, dg = g - cg, db = b - cb;
        gain[size_t(q)] = WRED * dr * (2 * (dr > 0 ? r0 + top : r0) - cr - r) +
                          WGREEN * dg * (2 * (dg > 0 ? g0 + top : g0) - cg - g) +
                          WBLUE * db * (2 * (db > 0 ? b0 + top : b0) - cb - b);
    }
    int n = 0;
    for (int q = 0; q < in.n; q++) {
        out.r[size_t(n)] = in.r[size_t(q)];
        out.g[size_t(n)] = in.g[size_t(q)];
        out.b[size_t(n)] = in.b[size_t(q)];
        out.c[size_t(n)] = in.c[size_t(q)];
        n += gain[size_t(q)] >= 0;
    }
    out.n = n;
}

void searchleaf(const colourlist &l, int r0, int g0, int b0) {
    auto row = [&](int i, int j) {
        return &nearestmap[size_t((r0 + i) << 12 | (g0 + j) << 6 | b0)];
    };
    if (l.n == 1) {
        for (int i = 0; i < LEAFBOX; i++)
            for (int j = 0; j < LEAFBOX; j++) std::memset(row(i, j), l.c[0], LEAFBOX);
        return;
    }
    // Each colour's distance split by component: blue for the four of a row,
    // red and green for each row.
    std::array<lanes, 256> db;
    std::array<std::array<int32_t, LEAFBOX>, 256> dr, dg;
    const lanes steps = {0, 1, 2, 3};
    for (int q = 0; q < l.n; q++) {
        const lanes e = steps + (b0 - l.b[size_t(q)]);
        db[size_t(q)] = WBLUE * e * e;
        for (int k = 0; k < LEAFBOX; k++) {
            const int32_t er = r0 + k - l.r[size_t(q)], eg = g0 + k - l.g[size_t(q)];
            dr[size_t(q)][size_t(k)] = WRED * er * er;
            dg[size_t(q)][size_t(k)] = WGREEN * eg * eg;
        }
    }
    for (int i = 0; i < LEAFBOX; i++)
        for (int j = 0; j < LEAFBOX; j++) {
            lanes best = lanes{} + INT32_MAX, which = {};
            for (int q = 0; q < l.n; q++) {
                const lanes d =
                    db[size_t(q)] + (dr[size_t(q)][size_t(i)] + dg[size_t(q)][size_t(j)]);
                const lanes nearer = d < best;
                best = (d & nearer) | (best & ~nearer);
                which = ((lanes{} + l.c[size_t(q)]) & nearer) | (which & ~nearer);
            }
            uint8_t *out = row(i, j);
            for (int k = 0; k < LEAFBOX; k++) out[k] = uint8_t(which[k]);
        }
}

void fillbox(const colourlist &in, int r0, int g0, int b0, int side) {
    colourlist near;
    keepnear(in, r0, g0, b0, side, near);
    if (side == LEAFBOX) return searchleaf(near, r0, g0, b0);
    const int half = side / 2;
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 2; k++)
                fillbox(near, r0 + i * half, g0 + j * half, b0 + k * half, half);
}

// The shade tables' search: the plain squared distance over all 256 colours.
int shadesearch(int tr, int tg, int tb) {
    int bestdist = 32767, best = 255;
    for (int k = 0; k < 256; k++) {
        const int dr = tr - palette[3 * k], dg = tg - palette[3 * k + 1],
                  db = tb - palette[3 * k + 2];
        const int dist = dr * dr + dg * dg + db * db;
        if (dist < bestdist) {
            bestdist = dist;
            best = k;
        }
    }
    return best;
}

constexpr int SHORTLANES = 8;
using shorts = int16_t __attribute__((vector_size(SHORTLANES * sizeof(int16_t))));

// shadesearch for a palette of 6-bit components, given by lanes of eight: the
// least distance first, then the lowest colour that has it.
int nearestshade(const std::array<shorts, 256 / SHORTLANES> &pr,
                 const std::array<shorts, 256 / SHORTLANES> &pg,
                 const std::array<shorts, 256 / SHORTLANES> &pb, int tr, int tg, int tb) {
    std::array<shorts, 256 / SHORTLANES> dist;
    shorts least = shorts{} + INT16_MAX;
    for (size_t v = 0; v < dist.size(); v++) {
        const shorts dr = pr[v] - int16_t(tr), dg = pg[v] - int16_t(tg), db = pb[v] - int16_t(tb);
        dist[v] = dr * dr + dg * dg + db * db;
        least = dist[v] < least ? dist[v] : least;
    }
    int16_t m = least[0];
    for (int k = 1; k < SHORTLANES; k++) m = std::min(m, int16_t(least[k]));
    for (size_t v = 0;; v++) {
        const shorts at = dist[v] == m;
        uint64_t any[2];
        std::memcpy(any, &at, sizeof any);
        if ((any[0] | any[1]) == 0) continue;
        for (int k = 0; k < SHORTLANES; k++)
            if (dist[v][k] == m) return int(v) * SHORTLANES + k;
    }
}

bool incube(long red, long green, long blue) {
    return red >= 0 && red < CUBE && green >= 0 && green < CUBE && blue >= 0 && blue < CUBE;
}

} // namespace

void resetpalette() {
    palette.fill(0);
    palette2.fill(0);
    palookupe.fill(0);
    for (auto &s : palookup) s.fill(0);
    blackmasklookup.fill(0);
    // Only preparenearest writes the map, and says so in nearestfilled.
    if (nearestfilled) clearmemory(nearestmap);
    nearestpalette.fill(0);
    nearestfilled = false;
    whitecol = blackcol = browncol = yellowcol = greencol = 0;
    filepalette.fill(0);
    for (auto &s : filepalookup) s.fill(0);
    if (translucloaded) dosrelease(reinterpret_cast<uintptr_t>(transluc));
    transluc = nullptr;
    translucloaded = 0;
}

void usepalette() {
    gettextcolors();
    for (int i = 0; i < 255; i++) blackmasklookup[i] = static_cast<uint8_t>(i);
    blackmasklookup[255] = blackcol;
}

int loadpalettefile() {
    int h = dosopen("palette.dat", OPEN_READWRITE);
    // A copy that may not be written is still read.
    if (h < 0) h = dosopen("palette.dat", OPEN_READ);
    if (h < 0) return -1;
    uint8_t rgb[RGBSIZE] = {};
    uint8_t shades[SHADES * 256] = {};
    // A file cut short gives what it has; one that cannot be read is no palette
    // to adopt another from.
    if (dosread(h, rgb, RGBSIZE) < 0 || dosread(h, shades, sizeof(shades)) < 0) {
        dosclose(h);
        startupfailed("palette.dat: cannot be read");
    }
    std::memcpy(palette.data(), rgb, RGBSIZE);
    for (int s = 0; s < SHADES; s++) std::memcpy(palookup[s].data(), shades + 256 * s, 256);
    usepalette();
    paletteonfile();
    dosclose(h);
    return 0;
}

void paletteonfile() {
    filepalette = palette;
    filepalookup = palookup;
}

int writepalettecopy(const char *tempname, char *why, long whysize) {
    constexpr char NAME[] = "palette.dat";
    auto fail = [&](const char *fmt, int in) {
        if (in >= 0) dosclose(in);
        std::snprintf(why, size_t(whysize), fmt, NAME);
        return -1;
    };
    const int in = dosopen(NAME, OPEN_READ);
    if (in < 0 && dosexists(NAME)) return fail("Cannot read %s", in);
    const long size = in >= 0 ? dosseek(in, 0, SEEK_END) : 0;
    if (size < 0 || (size > PALETTEFILESIZE && dosseek(in, PALETTEFILESIZE, SEEK_SET) < 0))
        return fail("Cannot read %s", in);
    std::array<uint8_t, PALETTEFILESIZE> head;
    std::memcpy(head.data(), palette.data(), RGBSIZE);
    for (int s = 0; s < SHADES; s++)
        std::memcpy(head.data() + RGBSIZE + 256 * s, palookup[size_t(s)].data(), 256);
    const int out = dossavebegin(tempname, NAME);
    if (out < 0) return fail("Cannot write %s", in);
    bool whole = doswrite(out, head.data(), PALETTEFILESIZE) == PALETTEFILESIZE;
    bool readfault = false;
    // What the file held after the tables goes on as it was, a piece at a time.
    static uint8_t chunk[65536];
    for (long left = size - PALETTEFILESIZE; whole && left > 0;) {
        const long n = std::min(left, long(sizeof chunk));
        const long got = dosread(in, chunk, n);
        readfault = got != n;
        whole = !readfault && doswrite(out, chunk, n) == n;
        left -= n;
        releasetimeslice();
    }
    if (in >= 0) dosclose(in);
    if (dossaveend(out, tempname, nullptr, whole) != 0)
        return fail(readfault ? "Cannot read %s" : "Cannot write %s", -1);
    return 0;
}

int nearestcolour(long red, long green, long blue) {
    if (!incube(red, green, blue) || !nearestcurrent()) return nearestsearch(red, green, blue, 256);
    const int m = nearestmap[size_t(red << 12 | green << 6 | blue)];
    // 255 is the last colour, so it is the nearest only when strictly nearer.
    const long to255 = weighed<long>(red - palette[765], green - palette[766], blue - palette[767]);
    const long tom =
        weighed<long>(red - palette[3 * m], green - palette[3 * m + 1], blue - palette[3 * m + 2]);
    return to255 < tom ? 255 : m;
}

int nearestopaque(long red, long green, long blue) {
    if (!incube(red, green, blue) || !nearestcurrent())
        return nearestsearch(red, green, blue, OPAQUE);
    return nearestmap[size_t(red << 12 | green << 6 | blue)];
}

void preparenearest() {
    if (nearestcurrent()) return;
    colourlist all;
    all.n = OPAQUE;
    for (int q = 0; q < OPAQUE; q++) {
        all.r[size_t(q)] = palette[size_t(3 * q)];
        all.g[size_t(q)] = palette[size_t(3 * q + 1)];
        all.b[size_t(q)] = palette[size_t(3 * q + 2)];
        all.c[size_t(q)] = q;
    }
    fillbox(all, 0, 0, 0, CUBE);
    nearestpalette = palette;
    nearestfilled = true;
}

bool nearestready() {
    return nearestcurrent();
}

namespace {

void convertshifted(long shift) {
    // A colour the palette holds is its own nearest, at the lowest number that
    // holds it: those are found in a table open-addressed by the components, and
    // only the rest are searched.
    constexpr int HELDBITS = 9, HELD = 1 << HELDBITS;
    std::array<int32_t, HELD> keys;
    std::array<uint8_t, HELD> lowest;
    keys.fill(-1);
    auto slot = [&](int32_t key) {
        uint32_t h = (uint32_t(key) * 2654435761u) >> (32 - HELDBITS);
        while (keys[h] != key && keys[h] >= 0) h = (h + 1) & (HELD - 1);
        return h;
    };
    for (int q = 0; q < 256; q++) {
        const uint32_t h =
            slot(palette[3 * q] << 16 | palette[3 * q + 1] << 8 | palette[3 * q + 2]);
        if (keys[h] < 0) {
            keys[h] = palette[3 * q] << 16 | palette[3 * q + 1] << 8 | palette[3 * q + 2];
            lowest[h] = uint8_t(q);
        }
    }
    for (int p = 0; p < 256; p++) {
        const long r = palette2[3 * p] + shift, g = palette2[3 * p + 1] + shift,
                   b = palette2[3 * p + 2] + shift;
        const bool bytes = r >= 0 && r < 256 && g >= 0 && g < 256 && b >= 0 && b < 256;
        const uint32_t h = bytes ? slot(int32_t(r << 16 | g << 8 | b)) : 0;
        palookupe[p] = bytes && keys[h] >= 0 ? lowest[h] : uint8_t(nearestcolour(r, g, b));
    }
    palookupe[255] = 255;
}

} // namespace

void getpaletteconversion(const std::array<bool, 256> *used) {
    int64_t totintens1 = 0, totintens2 = 0, n = 0;
    for (int i = 0; i < RGBSIZE; i++) totintens1 += palette[i];
    for (int p = 0; p < 256; p++) {
        if (used && !(*used)[p]) continue;
        totintens2 += palette2[3 * p] + palette2[3 * p + 1] + palette2[3 * p + 2];
        n++;
    }
    // The entries a picture leaves unused (often black padding) say nothing of
    // how bright it is: its used ones stand for all 256.
    if (used && n > 0) totintens2 = totintens2 * 256 / n;
    if (used && (n == 0 || palette2 == palette)) totintens2 = totintens1;
    // The average brightness difference per component, truncated toward zero.
    convertshifted(long((totintens1 - totintens2) / RGBSIZE));
}

void getnearestconversion() {
    convertshifted(0);
}

void getpalookup() {
    // With 6-bit components every distance fits in 16 bits, and all 256 of them
    // are taken eight at a time; a palette.dat may hold larger bytes, searched one
    // colour at a time as they always were, 255 where none is nearer than 32767.
    const bool sixbit =
        std::all_of(palette.begin(), palette.end(), [](uint8_t v) { return v < CUBE; });
    std::array<shorts, 256 / SHORTLANES> pr, pg, pb;
    for (int k = 0; k < 256; k++) {
        pr[size_t(k / SHORTLANES)][k % SHORTLANES] = palette[size_t(3 * k)];
        pg[size_t(k / SHORTLANES)][k % SHORTLANES] = palette[size_t(3 * k + 1)];
        pb[size_t(k / SHORTLANES)][k % SHORTLANES] = palette[size_t(3 * k + 2)];
    }
    // Many shades darken to the same colour: each is searched once, and kept in a
    // table open-addressed by its components (all below 256).
    constexpr int MEMOBITS = 14, MEMO = 1 << MEMOBITS; // room for all 8192
    std::array<int32_t, MEMO> keys;
    std::array<uint8_t, MEMO> found;
    keys.fill(-1);
    for (int s = 0; s < SHADES; s++) {
        for (int c = 0; c < 256; c++) {
            const int tr = palette[3 * c] * (31 - s) / 32;
            const int tg = palette[3 * c + 1] * (31 - s) / 32;
            const int tb = palette[3 * c + 2] * (31 - s) / 32;
            const int32_t key = tr << 16 | tg << 8 | tb;
            uint32_t h = (uint32_t(key) * 2654435761u) >> (32 - MEMOBITS);
            while (keys[h] != key && keys[h] >= 0) h = (h + 1) & (MEMO - 1);
            if (keys[h] < 0) {
                keys[h] = key;
                found[h] = uint8_t(sixbit ? nearestshade(pr, pg, pb, tr, tg, tb)
                                          : shadesearch(tr, tg, tb));
            }
            palookup[s][c] = found[h];
        }
    }
}

void gettextcolors() {
    struct target {
        uint8_t *colour;
        long r, g, b;
    };
    const target targets[5] = {{&whitecol, 48, 48, 48},
                               {&browncol, 32, 16, 12},
                               {&yellowcol, 48, 48, 50},
                               {&greencol, 32, 63, 32},
                               {&blackcol, 0, 0, 0}};
    long bestdist[5];
    uint8_t best[5] = {};
    for (long &b : bestdist) b = 2147483647;
    for (int z = 0; z < 256; z++) {
        for (int t = 0; t < 5; t++) {
            const long dist = sq(palette[3 * z] - targets[t].r) +
                              sq(palette[3 * z + 1] - targets[t].g) +
                              sq(palette[3 * z + 2] - targets[t].b);
            if (dist < bestdist[t]) {
                bestdist[t] = dist;
                best[t] = static_cast<uint8_t>(z);
            }
        }
    }
    for (int t = 0; t < 5; t++) *targets[t].colour = best[t];
}

int gettrans(uint8_t dat1, uint8_t dat2) {
    const long ravg = (palette[3 * dat1] + palette[3 * dat2]) >> 1;
    const long gavg = (palette[3 * dat1 + 1] + palette[3 * dat2 + 1]) >> 1;
    const long bavg = (palette[3 * dat1 + 2] + palette[3 * dat2 + 2]) >> 1;
    long bestdist = 2147483647;
    int best = 0;
    for (int z = 0; z < 256; z++) {
        const long dist = sq(30 * (palette[3 * z] - ravg)) + sq(59 * (palette[3 * z + 1] - gavg)) +
                          sq(11 * (palette[3 * z + 2] - bavg));
        if (dist < bestdist) {
            bestdist = dist;
            best = z;
        }
    }
    return best;
}
