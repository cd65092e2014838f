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
// The 256 x 256 blend table: entry a * 256 + b the colour that mixes a and b, 255
// while not searched yet.  Allocated by the first translucent paste.
inline uint8_t *transluc = nullptr;
inline uint8_t translucloaded = 0; // 1 once transluc is allocated and filled with 255
// The palette and shade tables palette.dat holds (the starter set's without one):
// the palette screen's changes are written at the quit when the palette differs.
inline std::array<uint8_t, 768> filepalette{};
inline std::array<std::array<uint8_t, 256>, 32> filepalookup{};

// palette.cpp
void resetpalette(); // the tables and the interface colours back to their power-on values
// Start-up: palette.dat, the text colours, blackmasklookup; -1 when there is no
// palette.dat to read.
int loadpalettefile();
// The text colours and blackmasklookup from the palette in place.
void usepalette();
// The palette and shade tables in place are what palette.dat holds.
void paletteonfile();
// palette.dat's bytes as they stand: 768 of palette, 8192 of shade tables.
constexpr long PALETTEFILESIZE = 768 + 32 * 256;
// palette.dat with the palette and the shade tables at its start, whatever the old
// file held after them copied through, written to tempname by the safe-save path
// and left there for the caller to put in place.  0, or -1 (tempname removed)
// with the reason, naming the file, in why.
int writepalettecopy(const char *tempname, char *why, long whysize);
// The colour of the current palette nearest to red, green, blue (6-bit scale, may
// lie outside 0..63) by the weighted distance 30, 59, 11, the lowest number among
// equally near ones.
int nearestcolour(long red, long green, long blue);
// The same among colours 0..254, for a colour that must not become the
// transparent 255.
int nearestopaque(long red, long green, long blue);
// nearestopaque of every colour of 6-bit components, at red << 12 | green << 6 |
// blue, for the palette preparenearest last saw.
alignas(4096) inline std::array<uint8_t, 1 << 18> nearestmap{};
// Fills nearestmap for the current palette, unless it is filled for it already.
// While the palette stays so, the two searches above look their answers up there.
// Call it after the palette changed, before the searches run on several threads.
void preparenearest();
// Whether nearestmap holds the answers for the current palette.
bool nearestready();
// palookupe: each colour of the picture palette palette2 to its nearest in
// palette, shifted first by the average difference per component between the
// two.  With used (the entries the picture's pixels use), the picture's average
// is that of those entries alone; a picture palette equal to palette is taken
// with no shift.  Without it, the averages of both whole palettes.
void getpaletteconversion(const std::array<bool, 256> *used = nullptr);
// palookupe: each colour of palette2 to its nearest in palette, with no shift.
void getnearestconversion();
void getpalookup();
void gettextcolors();
int gettrans(uint8_t dat1, uint8_t dat2);

// adopt.cpp, with the picture import: the picture palette in palette2 made the
// engine palette, palette.dat rewritten and every tile of every archive file
// remapped, all or nothing.  0, or -1 with the reason on the status line.
int updatepalette();
