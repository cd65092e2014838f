// A whole tile set as PNG files and a text manifest, and back, from the command
// line: DIR/NNNN.png for every tile with pixels, and DIR/tiles.txt with one line
// per tile:
//
//     NNNN NAME WIDTH HEIGHT ANIMATION FRAMES SPEED XOFFSET YOFFSET FLAGS
//
// NNNN the tile number (0 to 6143, written with four digits), NAME its name in
// names.h or "-" for none, WIDTH 0 to 1024 and HEIGHT 0 to 512, ANIMATION one of
// none, oscillate, forward, backward, FRAMES 0 to 63, SPEED 0 to 15, the centre
// offsets -128 to 127, and FLAGS the attribute word's top four bits as one hex
// digit (8 the registered mark; the others unused, kept as found).  FLAGS may be
// left out (0).  Fields are separated by blanks; blank lines and lines whose
// first character is '#' are comments; lines end in LF or CR LF.
#pragma once

#include "core/core.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char MANIFESTNAME[] = "tiles.txt";

// One tile line of the manifest.
struct manifestentry {
    long tile;
    char name[NAMELEN]; // empty for none
    long width, height;
    int32_t anm; // the attribute word
    long line;   // where it stands in the manifest, from 1
};

// The manifest text, len bytes, into entries in the order of their lines.  0, or
// -1 with the reason in why ("line N: ..."); a tile listed twice is refused.
int parsemanifest(const uint8_t *text, long len, std::vector<manifestentry> &entries, char *why,
                  long whysize);
// The line of one tile, line end included, into out; its length, or -1 when the
// name cannot be written (blank, longer than 39 characters, or "-").
long manifestline(char *out, long size, long tile, const char *name, long width, long height,
                  int32_t anm);

// tilsmede --export-png DIR [FIRST[-LAST]]: the tiles first..last of the set in
// the current directory.  tilsmede --import-png DIR: the manifest's tiles into
// the set.  Both write all or nothing.  0, or -1 with the reason in pngseterror.
int exportpngset(const char *dir, long first, long last);
int importpngset(const char *dir);
inline char pngseterror[320] = {};
// After an import, a line for each picture whose colours were matched to the
// set's palette because its own palette was not the set's; after an export, a
// line for each name written as none because it is no C identifier.
inline std::string pngsetnotice;
