// A map file from any bytes, in either layout: the report counts its tiles
// without touching it; renumbering by a rotation of the tile numbers and then by
// the inverse rotation gives the original bytes back (a map it cannot take whole
// is left as it was both times), each through a temporary file that is gone
// afterwards.
#include "fuzz/fuzzset.h"

#include <algorithm>
#include <string>

using namespace fuzzset;

namespace {

// Moves every tile by shift places, as the browser's moves would, and renumbers
// the maps with the answer y.
void renumber(long shift) {
    // Position p holds tile p + shift, wrapping round.
    std::copy(STARTNUMBERS.begin() + shift, STARTNUMBERS.end(), tilookup.begin());
    std::copy(STARTNUMBERS.begin(), STARTNUMBERS.begin() + shift, tilookup.end() - shift);
    keyscript keys;
    std::string error;
    parsekeyscript("y", keys, error);
    setkeyscript(std::move(keys));
    updatemaps();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const auto fd = lowestfd();
    poweron();
    const poweronatend reset;
    const long shift = 1 + data[0] % (MAXTILES - 1);
    writefile("A.MAP", data + 1, size - 1);
    const files before = ondisk();

    reportmaps();
    check(ondisk() == before, "the report leaves the map as it was");
    long uses = 0;
    for (long t = 0; t < MAXTILES; t++) {
        check(tilookup2[t] >= 0, "counts are never negative");
        uses += tilookup2[t];
    }
    check(uses <= long(size) / 2, "no more uses than tile-number fields");

    // A map left as it was keeps its renumbering owed in the journal, which the
    // next round would otherwise add to.
    auto nothingleft = [] {
        files now = ondisk();
        if (now.erase(PENDINGFILE)) removefile(PENDINGFILE);
        return now.size() == 1;
    };
    check(survives([shift] { renumber(shift); }), "renumbering ends by itself");
    check(nothingleft(), "no temporary file left after renumbering");
    check(survives([shift] { renumber(MAXTILES - shift); }), "renumbering back ends by itself");
    check(nothingleft(), "no temporary file left after renumbering back");
    check(ondisk() == before, "renumbering and its inverse give the original bytes");
    check(lowestfd() == fd, "no handle left open");
    return 0;
}
