// The blend the translucent paste should give, worked out apart from the
// program's own tables: the colour nearest to the average of a and b, its
// distance weighted before squaring; the lowest-numbered of equally near ones.
#pragma once

#include <cstdint>

namespace blendtest {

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

} // namespace blendtest
