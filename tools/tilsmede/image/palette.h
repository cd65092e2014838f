// The engine palette and its colour tables, and the nearest-colour searches.
#pragma once

#include <array>
#include <cstdint>

inline std::array<uint8_t, 768> palette{};
inline std::array<uint8_t, 768> palette2{};
inline std::array<uint8_t, 256> palookupe{};
inline std::array<std::array<uint8_t, 256>, 32> palookup{};
inline std::array<uint8_t, 256> blackmasklookup{};
inline uint8_t whitecol = 0, blackcol = 0, browncol = 0, yellowcol = 0, greencol = 0;
inline uint8_t *transluc = nullptr;

// palette.cpp
void loadpalettefile(); // start-up: palette.dat, the text colours, blackmasklookup
void getpaletteconversion();
void getpalookup();
void gettextcolors();
int gettrans(uint8_t dat1, uint8_t dat2);

// Palette adoption: the picture's palette becomes the engine palette and every
// tile is remapped to it.  0, or -1 when nothing was changed.
int updatepalette();
