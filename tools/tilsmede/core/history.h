// Undo histories: the working tile's steps for each tile number and the tile
// set's steps, kept together under one memory bound by dropping the oldest first.
#pragma once

#include "core/core.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint8_t KEY_UNDO = 26, KEY_REDO = 25; // the key bytes of Ctrl+Z and Ctrl+Y
constexpr long HISTORYLIMIT = 64L << 20;        // bytes all histories together may hold

// A stretch of one row of the working buffer.  Its bytes lie in its step's block,
// after those of the stretches before it.
struct rowspan {
    int16_t y = 0, x = 0;
    int32_t len = 0;
};

// One step of the edit screen.  It holds the other side of everything it
// changed: undo and redo exchange that with the working tile, so that after an
// undo the same step holds what the redo puts back.
struct tilestep {
    uint64_t seq = 0;
    long bytes = 0;
    const char *label = "";
    long xdim = 0, ydim = 0;
    int32_t anm = 0;
    std::array<char, NAMELEN> name{};
    long beforec = 0, befored = 0, afterc = 0, afterd = 0; // the cursor on either side
    std::vector<rowspan> rows;
    std::vector<uint8_t> pixels; // the stretches' bytes in one block: one allocation a step
};

// A tile of the set as stored, for the steps that take tiles out of it.
struct storedtile {
    long tile = 0;
    int16_t sizx = 0, sizy = 0;
    int32_t anm = 0;
    std::array<char, NAMELEN> name{};
    std::vector<uint8_t> pixels; // column by column, as the pool holds them
};

// The tile of the loaded file as it stands, and a stored tile put back in its
// place through its file (loaded first) and the pool; 0, or -1 when the file
// cannot be loaded or the pool has no room.
storedtile keeptile(long t);
int puttile(const storedtile &s);

// What a step of the tile browser did.
enum class setkind {
    swaps,   // the swaps, in the order they were made
    insert,  // a blank tile at `tile`; tiles[0] is the one pushed off its file's end
    remove,  // the tile at `tile` deleted, the rest moved back; tiles[0] is the tile
    replace, // the tiles were replaced in place; tiles holds the other side
    mark,    // the registered mark of `tile` toggled
};

struct setstep {
    uint64_t seq = 0;
    long bytes = 0;
    std::string label;
    setkind kind = setkind::swaps;
    long tile = 0;
    std::vector<std::pair<long, long>> swaps;
    std::vector<storedtile> tiles;
    // The renumbering entries the step changed: index, before, after.
    std::vector<std::array<int16_t, 3>> lookup;
};

// A step of the palette screen: the whole palette on its other side, exchanged
// with the palette by its undo and its redo.
struct palettestep {
    uint64_t seq = 0;
    long bytes = 0;
    const char *label = "";
    std::array<uint8_t, 768> other{};
};

// steps[0 .. done) can be undone, steps[done ..) redone.
template <typename T> struct history {
    std::vector<T> steps;
    size_t done = 0;
};

struct tilehistory : history<tilestep> {
    uint64_t endhash = 0; // the tile as it was left, to know it again on coming back
};

// The table is never destroyed: at the end of the program its memory goes back to
// the system whole, and a run that made no step never touches its pages.
template <typename T> union lasting {
    T value;
    constexpr lasting() : value{} {}
    ~lasting() {}
};
constinit inline lasting<std::array<tilehistory, MAXTILES>> tilehistorytable;
inline std::array<tilehistory, MAXTILES> &tilehistories = tilehistorytable.value;
inline history<setstep> sethistory{};
inline history<palettestep> palettehistory{}; // kept only in memory, not in the recovery record
inline long historybytes = 0;                 // what all steps hold
inline long historylimit = HISTORYLIMIT;
inline uint64_t historyseq = 0;     // numbers the steps in the order they were made
inline bool historydropped = false; // steps were dropped for the bound

// Every history empty, the bound back to its default.
void resethistory();
// The tile as it was left (its endhash), to know it again on coming back.
void settileend(long tile, uint64_t hash);
// The step joins the tile's (or the set's) history, dropping the steps that could
// have been redone, and the oldest steps of all go while the bound is passed.
// True the first time steps are dropped, for the caller to say so.
bool addtilestep(long tile, tilestep &&s);
bool addsetstep(setstep &&s);
bool addpalettestep(palettestep &&s);
// The bytes a step holds, counted against the bound.
long stepbytes(const tilestep &s);
long stepbytes(const setstep &s);
long stepbytes(const palettestep &s);
// The step's bytes counted anew after it changed in an undo or a redo.
void recount(tilestep &s);
void recount(setstep &s);
// The tile's history emptied.
void clearhistory(long tile);
// An empty block with room for n bytes, for a new step's pixels: one that a dropped
// step left when there is one, so that a history at its bound reuses its memory
// instead of asking the system for fresh pages at every step.
std::vector<uint8_t> stepblock(size_t n);
// The bytes of the block stepblock would give for n bytes when a dropped step (or
// a reset) left it, or null when the block would be a fresh one: the step's bytes
// can be written there before the block is taken.
uint8_t *spareroom(size_t n);
// The block stepblock gives for n bytes, holding the n bytes at `bytes`; no copy
// is made when they were written in place, in the room spareroom gave.
std::vector<uint8_t> stepblock(size_t n, const uint8_t *bytes);

// The hash of the working tile picnum as p (rows BUFPITCH apart, w x h), with its
// attribute word and name: a history's end, to know the tile again by.
uint64_t statehash(const uint8_t *p, long w, long h);

// Every history as bytes, for the recovery record, and back.  Little-endian:
// the step counter (8 bytes); the count of tiles with a history (4), each with
// its number (2), its done count and step count (4 each), its end hash (8) and
// its steps; then the set's done count and step count (4 each) and its steps.
// A tile step: its number (8), label (a 2-byte length and the text), size,
// attribute word, name (40 bytes), the cursor on either side (4 each) and its row
// stretches (a count, then y, x and a 4-byte length with the bytes).  A set step:
// its number, label, kind (1), tile (4), swaps (a count of pairs), tiles (a count
// of stored tiles: number, sizes, attribute word, name, pixels) and renumbering
// entries (a count of three 2-byte values).
void savehistories(std::vector<uint8_t> &out);
// The histories read back in place of the ones held; 0, or -1 (and every history
// empty) when the bytes do not read as histories.
int loadhistories(const std::vector<uint8_t> &in);
