// The working tile written as a PCX picture: version 5, run-length encoded, 8
// bits per pixel in one plane, the 256-colour palette at the end.
#pragma once

#include "pictures/pcxformat.h"

#include <array>
#include <cstdint>
#include <vector>

// The header of every export; the size fields are patched in before each file.
extern std::array<uint8_t, PCXHEADERSIZE> pcxheader;

// The working tile (xdim x ydim of buf) with the display palette, as the next
// free captNNNN.pcx of the current directory.  0, or -1; the status line says
// which file was written or why none was.
int screencapture();

// The number of the next capture file of the pattern ("CAPT????.PCX"): the one
// after the greatest in use, or when 9999 is taken the greatest free one; -1
// when none is free.
long nextcapture(const char *pattern);

// The next free capture file of the extension ("pcx", "png") in name, and its
// temporary name, both of 32 bytes; -1 with the reason shown when none is free.
int capturename(const char *ext, char *name, char *tempname);
// out written as name through tempname by the safe-save path; the status line
// says "Saved NAME" or why not.  0, or -1.
int savecapture(const char *name, const char *tempname, const std::vector<uint8_t> &out);
