// A tile set kept in git: the hash its text form names pixels by, what a map file
// holds, and the tile-by-tile merge of one archive or of palette.dat.
#pragma once

#include "core/core.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// XXH64 of the n bytes at data with seed 0, the 64-bit hash of xxHash (as
// `xxhsum -H1` prints it).
uint64_t xxh64(const uint8_t *data, long n);

// palette.dat by its content: at least the palette, every component 0 to 63.
bool ispalette(const std::vector<uint8_t> &file);

// What a map file holds: its layout (7, 1 for the old format of boards, 0 for no
// map), its record counts, and how often it uses each tile.
struct mapsummary {
    long version = 0;
    long sectors = 0, walls = 0, sprites = 0, boards = 0;
    std::array<long, MAXTILES> uses{};
};
// The map file name read, never written: 0, or -1 when it is no map of either
// layout, is cut short or cannot be read.
int summarisemap(const char *name, mapsummary &m);

// The three-way merge of a git merge driver: base, ours and theirs are archives
// of one range (an empty base: the file is new on both sides), or three
// palette.dat files.  Each tile changed on one side takes that side; changed on
// both sides alike it takes either; changed on both differently it keeps ours and
// its number goes to conflicts.  The result replaces ours through the safe save
// when it differs from it.  0 merged, 1 with conflicts (palette.dat changed on
// both sides counts as one, tile -1), 2 refused with ours untouched and the reason
// in why.
int mergesetfile(const char *base, const char *ours, const char *theirs,
                 std::vector<long> &conflicts, std::string &why);
// The header word numtiles a save writes for an archive holding only a's tiles.
long mergednumtiles(const artcontents &a);
