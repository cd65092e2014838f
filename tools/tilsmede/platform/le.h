// Little-endian fields, as every file the program reads or writes stores them.
// Reads take a pointer to at least 2 or 4 bytes; writes either fill such a place
// or append to a byte vector.
#pragma once

#include <cstdint>
#include <vector>

inline int16_t le16(const uint8_t *p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
inline uint16_t leu16(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline int32_t le32(const uint8_t *p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

constexpr void setle16(uint8_t *p, long v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(uint32_t(v) >> 8);
}
inline void setle32(uint8_t *p, long v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(uint32_t(v) >> 8 * i);
}

inline void putle16(std::vector<uint8_t> &out, long v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(uint32_t(v) >> 8));
}
inline void putle32(std::vector<uint8_t> &out, long v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(v) >> 8 * i));
}
