// The working tile written as a PCX picture: version 5, run-length encoded, 8
// bits per pixel in one plane, the 256-colour palette at the end.
#pragma once

#include <array>
#include <cstdint>

// The header of every export; the size fields are patched in before each file.
constexpr long PCXHEADERSIZE = 128;
extern std::array<uint8_t, PCXHEADERSIZE> pcxheader;

// The working tile (xdim x ydim of buf) with the display palette, as the next
// free captNNNN.pcx of the current directory.  0, or -1; the status line says
// which file was written or why none was.
int screencapture();

// The number of the next capture file of the pattern ("CAPT????.PCX"): the one
// after the greatest in use, or when 9999 is taken the greatest free one; -1
// when none is free.
long nextcapture(const char *pattern);
