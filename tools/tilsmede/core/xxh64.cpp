// XXH64, the 64-bit hash of xxHash, over bytes in memory.
#include "core/gitset.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t P1 = 11400714785074694791ull, P2 = 14029467366897019727ull,
                   P3 = 1609587929392839161ull, P4 = 9650029242287828579ull,
                   P5 = 2870177450012600261ull;

uint64_t read64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

uint64_t read32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

uint64_t round(uint64_t acc, uint64_t input) {
    return std::rotl(acc + input * P2, 31) * P1;
}

uint64_t mergeround(uint64_t acc, uint64_t v) {
    return (acc ^ round(0, v)) * P1 + P4;
}

} // namespace

uint64_t xxh64(const uint8_t *data, long n) {
    // Counted by index: no pointer is formed past the end, nor from a null one.
    long i = 0;
    uint64_t h;
    if (n >= 32) {
        // Four lanes side by side, so the stripes do not wait on each other.
        uint64_t v1 = P1 + P2, v2 = P2, v3 = 0, v4 = 0 - P1;
        for (; n - i >= 32; i += 32) {
            v1 = round(v1, read64(data + i));
            v2 = round(v2, read64(data + i + 8));
            v3 = round(v3, read64(data + i + 16));
            v4 = round(v4, read64(data + i + 24));
        }
        h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
        h = mergeround(mergeround(mergeround(mergeround(h, v1), v2), v3), v4);
    } else {
        h = P5;
    }
    h += uint64_t(n);
    for (; n - i >= 8; i += 8) h = std::rotl(h ^ round(0, read64(data + i)), 27) * P1 + P4;
    if (n - i >= 4) {
        h = std::rotl(h ^ read32(data + i) * P1, 23) * P2 + P3;
        i += 4;
    }
    for (; i < n; i++) h = std::rotl(h ^ data[i] * P5, 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    return h ^ h >> 32;
}
