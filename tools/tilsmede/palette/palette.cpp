// palette.dat and the nearest-colour searches over the engine palette.  Every
// search runs over all 256 colours in order and keeps only a strictly nearer one,
// so among equally near colours the lowest index wins.
#include "palette/palette.h"
#include "platform/platform.h"

#include <cstring>

namespace {

constexpr int RGBSIZE = 768;
constexpr int SHADES = 32;

long sq(long v) {
    return v * v;
}

} // namespace

void resetpalette() {
    palette.fill(0);
    palette2.fill(0);
    palookupe.fill(0);
    for (auto &s : palookup) s.fill(0);
    blackmasklookup.fill(0);
    whitecol = blackcol = browncol = yellowcol = greencol = 0;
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
    dosread(h, rgb, RGBSIZE);
    std::memcpy(palette.data(), rgb, RGBSIZE);
    uint8_t shades[SHADES * 256] = {};
    dosread(h, shades, sizeof(shades));
    for (int s = 0; s < SHADES; s++) std::memcpy(palookup[s].data(), shades + 256 * s, 256);
    usepalette();
    dosclose(h);
    return 0;
}

int nearestcolour(long red, long green, long blue) {
    long bestdist = 65536;
    int best = 0;
    for (int j = 0; j < 256; j++) {
        const long dist = 30 * sq(red - palette[3 * j]) + 59 * sq(green - palette[3 * j + 1]) +
                          11 * sq(blue - palette[3 * j + 2]);
        if (dist < bestdist) {
            bestdist = dist;
            best = j;
        }
    }
    return best;
}

void getpaletteconversion() {
    long totintens1 = 0, totintens2 = 0;
    for (int i = 0; i < RGBSIZE; i++) {
        totintens1 += palette[i];
        totintens2 += palette2[i];
    }
    // The average brightness difference per component, truncated toward zero.
    const long brichang = (totintens1 - totintens2) / RGBSIZE;
    for (int p = 0; p < 256; p++)
        palookupe[p] = static_cast<uint8_t>(nearestcolour(palette2[3 * p] + brichang,
                                                          palette2[3 * p + 1] + brichang,
                                                          palette2[3 * p + 2] + brichang));
    palookupe[255] = 255;
}

void getpalookup() {
    for (int s = 0; s < SHADES; s++) {
        for (int c = 0; c < 256; c++) {
            const int tr = palette[3 * c] * (31 - s) / 32;
            const int tg = palette[3 * c + 1] * (31 - s) / 32;
            const int tb = palette[3 * c + 2] * (31 - s) / 32;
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
            palookup[s][c] = static_cast<uint8_t>(best);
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
