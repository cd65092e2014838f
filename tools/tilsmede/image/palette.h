// The engine palette and its colour tables, and the nearest-colour searches.
#pragma once

#include <array>
#include <cstdint>

inline std::array<uint8_t, 768> palette{};                  // the engine palette, 6-bit components
inline std::array<uint8_t, 768> palette2{};                 // the picture palette being imported
inline std::array<uint8_t, 256> palookupe{};                // picture colour to engine colour
inline std::array<std::array<uint8_t, 256>, 32> palookup{}; // the 32 shade tables
inline std::array<uint8_t, 256> blackmasklookup{};          // colour as the edit screen shows it
// The interface colours, nearest to their targets in the palette.
inline uint8_t whitecol = 0, blackcol = 0, browncol = 0, yellowcol = 0, greencol = 0;
inline uint8_t *transluc = nullptr; // the 256 x 256 blend table, once allocated

// palette.cpp
void resetpalette(); // the tables and the interface colours back to their power-on values
void loadpalettefile(); // start-up: palette.dat, the text colours, blackmasklookup
void getpaletteconversion();
void getpalookup();
void gettextcolors();
int gettrans(uint8_t dat1, uint8_t dat2);

// Palette adoption: the picture's palette becomes the engine palette and every
// tile is remapped to it.  0, or -1 when nothing was changed.
int updatepalette();
