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
void resetpalette(); // the tables and the interface colours back to their power-on values
void loadpalettefile(); // start-up: palette.dat, the text colours, blackmasklookup
void getpaletteconversion();
void getpalookup();
void gettextcolors();
int gettrans(uint8_t dat1, uint8_t dat2);

// Capture script (capture.cpp): re-captures the tiles dapicnum1..dapicnum2 from
// their recorded lines.
void updatescript(long dapicnum1, long dapicnum2);
