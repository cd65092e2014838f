// Colours as the program should choose them, worked out apart from its own
// tables: by the weighted distance (30, 59, 11), the lowest-numbered of equally
// near ones; and the palette the preview tests paint their pictures in.
#pragma once

#include <cstdint>

namespace colourtest {

// The colour of pal nearest to the 6-bit (r, g, b), however far, among its first
// `colours`: 255 of them for an opaque pixel of a truecolour picture.
inline int nearest(const uint8_t *pal, long r, long g, long b, int colours = 256) {
    long best = -1;
    int bestcol = 0;
    for (int j = 0; j < colours; j++) {
        const long dr = r - pal[3 * j], dg = g - pal[3 * j + 1], db = b - pal[3 * j + 2];
        const long d = 30 * dr * dr + 59 * dg * dg + 11 * db * db;
        if (best < 0 || d < best) best = d, bestcol = j;
    }
    return bestcol;
}

// The blend the translucent paste should give: the colour nearest to the average
// of a and b, its distance weighted before squaring.
inline int mix(const uint8_t *pal, int a, int b) {
    long best = -1;
    int bestcol = 0;
    for (int z = 0; z < 256; z++) {
        long dist = 0;
        const long w[3] = {30, 59, 11};
        for (int k = 0; k < 3; k++) {
            const long avg = (pal[3 * a + k] + pal[3 * b + k]) / 2;
            const long e = w[k] * (pal[3 * z + k] - avg);
            dist += e * e;
        }
        if (best < 0 || dist < best) best = dist, bestcol = z;
    }
    return bestcol;
}

// The engine palette of the preview tests: 256 different colours, so that a
// picture colour that is an engine colour is matched to exactly that one; the
// pictures' colour p is engine colour perm(p).
inline int engine(int i, int k) {
    const int rgb[3] = {i & 63, (i >> 6) * 16 + 5, 40 - (i & 31)};
    return rgb[k];
}
inline int perm(int p) {
    return (p * 7 + 3) % 255;
}

} // namespace colourtest
