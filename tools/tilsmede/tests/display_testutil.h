// What the display tests share: the card's planes seen as the virtual screen, and
// the visible picture read back as palette indices.
#pragma once

#include "screen/screen.h"
#include "platform/machine.h"

#include <array>
#include <cstdint>

namespace displaytest {

inline uint8_t &vpix(long x, long y) {
    const long l = y * panxdim + x;
    return vga.plane[l & 3][(l >> 2) & 0xFFFF];
}

// Every byte of every plane different from its neighbours, so that any stray
// write shows.
inline void fillpattern() {
    for (int p = 0; p < 4; p++)
        for (int a = 0; a < PLANESIZE; a++)
            vga.plane[p][a] = static_cast<uint8_t>(a * 7 + p * 61 + 1);
}

// A DAC in which entry i is (i & 63, i >> 6, 0), so that a picture colour names
// its index whatever 6-to-8-bit expansion the picture uses.
inline std::array<uint8_t, 768> indexdac() {
    std::array<uint8_t, 768> pal{};
    for (int i = 0; i < 256; i++) {
        pal[3 * i] = static_cast<uint8_t>(i & 63);
        pal[3 * i + 1] = static_cast<uint8_t>(i >> 6);
    }
    return pal;
}

struct shown {
    picture pic;
    int width() const { return pic.width; }
    int height() const { return pic.height; }
    // The palette index shown at (x, y) under indexdac(); blanked pixels read 0.
    int at(int x, int y) const {
        const uint8_t *p = &pic.rgb[(static_cast<size_t>(y) * pic.width + x) * 3];
        return (p[0] >> 2) | (p[1] >> 2) << 6;
    }
};

inline shown compose() {
    shown s;
    composepicture(s.pic);
    return s;
}

} // namespace displaytest
