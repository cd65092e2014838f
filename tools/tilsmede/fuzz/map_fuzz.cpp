// A map file from any bytes, in either layout: the report counts its tiles
// without touching it; renumbering by a few swaps of tiles the input names and
// then by the inverse moves gives the original bytes back (a map it cannot take
// whole is left as it was both times), each through a temporary file that is
// gone afterwards.
#include "fuzz/fuzzset.h"

#include <string>

using namespace fuzzset;

namespace {

// The input's first bytes: four tile numbers, swapped in pairs.
constexpr size_t HEAD = 8;

// Renumbers the maps with the answer y after the browser's moves left position
// p holding tile at[p].
void renumber(const std::array<int16_t, MAXTILES> &at) {
    tilookup = at;
    keyscript keys;
    std::string error;
    parsekeyscript("y", keys, error);
    setkeyscript(std::move(keys));
    updatemaps();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEAD) return 0;
    const auto fd = lowestfd();
    poweron();
    const poweronatend reset;
    // Two swaps, which may share a tile or be none at all: the tiles moved are few,
    // and the input can aim them at the numbers its map holds.
    long t[4];
    for (long k = 0; k < 4; k++) t[k] = (data[2 * k] | data[2 * k + 1] << 8) % MAXTILES;
    // The inverse: the same swaps in the other order.
    std::array<int16_t, MAXTILES> moves = STARTNUMBERS, back = STARTNUMBERS;
    std::swap(moves[size_t(t[0])], moves[size_t(t[1])]);
    std::swap(moves[size_t(t[2])], moves[size_t(t[3])]);
    std::swap(back[size_t(t[2])], back[size_t(t[3])]);
    std::swap(back[size_t(t[0])], back[size_t(t[1])]);
    writefile("A.MAP", data + HEAD, size - HEAD);
    const files before = ondisk();

    reportmaps();
    check(ondisk() == before, "the report leaves the map as it was");
    // A map names few tiles: blocks of counts that are all 0 are passed whole.
    long uses = 0;
    for (long o = 0; o < MAXTILES; o += NUMBERBLOCK) {
        if (zeroblock(tilookup2, o)) continue;
        for (long t = o; t < o + NUMBERBLOCK; t++) {
            check(tilookup2[t] >= 0, "counts are never negative");
            uses += tilookup2[t];
        }
    }
    check(uses <= long(size - HEAD) / 2, "no more uses than tile-number fields");

    // A map left as it was keeps its renumbering owed in the journal, which the
    // next round would otherwise add to.
    auto nothingleft = [] {
        files now = ondisk();
        if (now.erase(PENDINGFILE)) removefile(PENDINGFILE);
        return now.size() == 1;
    };
    check(survives([&] { renumber(moves); }), "renumbering ends by itself");
    check(nothingleft(), "no temporary file left after renumbering");
    check(survives([&] { renumber(back); }), "renumbering back ends by itself");
    check(nothingleft(), "no temporary file left after renumbering back");
    check(ondisk() == before, "renumbering and its inverse give the original bytes");
    check(lowestfd() == fd, "no handle left open");
    return 0;
}
