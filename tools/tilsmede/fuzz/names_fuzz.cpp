// names.h from any bytes: loaded, saved and loaded again.  The load leaves the
// file as it was and every name within its 40 characters; the names saved read
// back the same, and saving them once more gives the same bytes.
#include "fuzz/fuzzset.h"

using namespace fuzzset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = lowestfd();
    poweron();
    writefile("names.h", data, size);
    const files before = ondisk();
    loadnames();
    check(ondisk() == before, "loading names.h leaves it as it was");
    for (const auto &n : names) check(n[NAMELEN - 1] == 0, "a name ends within its entry");
    const auto loaded = names;

    needtosavenames = 1;
    check(savenames() == 0, "names.h saved");
    const files saved = ondisk();
    check(saved.size() == 1, "no temporary file left beside names.h");
    for (auto &n : names) n.fill(0);
    loadnames();
    check(names == loaded, "saved names read back the same");
    check(savenames() == 0 && ondisk() == saved, "saving again gives the same bytes");
    check(lowestfd() == fd, "no handle left open");
    return 0;
}
