// names.h from any bytes: loaded, saved and loaded again.  The load leaves the
// file as it was and every name within its 40 characters; a file not read in full
// is kept as names.h.bak; the names saved read back the same, in full, and saving
// them once more gives the same bytes.
#include "fuzz/fuzzset.h"

#include <cstring>

using namespace fuzzset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto fd = lowestfd();
    poweron();
    const tidyafter tidy;
    writefile("names.h", data, size);
    const files before = ondisk();
    loadnames();
    check(ondisk() == before, "loading names.h leaves it as it was");
    // Gathered and tested once: a test per entry is a call for each of the 6144.
    char lastbytes = 0;
    for (const auto &n : names) lastbytes |= n[NAMELEN - 1];
    check(lastbytes == 0, "a name ends within its entry");
    const auto loaded = names;

    needtosavenames = 1;
    check(savenames() == 0, "names.h saved");
    files saved = ondisk();
    const bool partial = namesnotread[0] != 0;
    check(saved.size() == (partial ? 2u : 1u), "no temporary file left beside names.h");
    check(!partial || saved["names.h.bak"] == before.at("names.h"), "names.h.bak is the original");
    saved.erase("names.h.bak");
    removefile("names.h.bak");
    names = {};
    loadnames();
    // Compared whole: entry by entry is a call of memcmp for each of the 6144.
    check(std::memcmp(&names, &loaded, sizeof names) == 0, "saved names read back the same");
    check(namesnotread[0] == 0, "saved names are read in full");
    check(savenames() == 0 && ondisk() == saved, "saving again gives the same bytes");
    check(lowestfd() == fd, "no handle left open");
    return 0;
}
