// The tile browser: thumbnails of the whole set, swaps, range moves, inserts and
// deletes, report mode.
#pragma once

#include <cstdint>

inline long gettilezoom = 1;      // 0, 1 or 2: 5 << zoom tiles per row
inline int16_t tilesreported = 0; // report mode: use counts and registered marks
inline long topleft = 0;          // the tile in the browser's top-left cell
long gettile(long tilenum);
void resetbrowser(); // browser.cpp: no tile highlighted and no marks
void drawtilescreen(long pictopleft);
// Re-captures the recorded tiles lo .. hi from the capture script as one step of
// the set's history (Alt+U).
void recapture(long lo, long hi);
