// palette.dat and tables.dat from any bytes, cut at "#TAB": the start-up loads,
// which change nothing on disk and leave the edit screen's colour map as the
// interface colours say, the palette's conversion to itself, and the edit screen
// drawn in it.  (The adoption's writing is walked by the fault tests.)
#include "program/editor.h"
#include "fuzz/fuzzset.h"

#include <algorithm>
#include <array>

using namespace fuzzset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto fd = lowestfd();
    poweron();
    const poweronatend reset;
    std::vector<bytes> parts = split(data, size, "#TAB", 2);
    writefile("palette.dat", parts[0].data(), parts[0].size());
    if (parts.size() > 1) writefile("tables.dat", parts[1].data(), parts[1].size());
    const files before = ondisk();

    loadtables();
    loadpalettefile();
    check(ondisk() == before, "loading the palette and tables changes nothing on disk");
    for (int i = 0; i < 255; i++)
        check(blackmasklookup[i] == i, "colours 0-254 show as themselves");
    check(blackmasklookup[255] == blackcol, "the transparent colour shows as blackcol");

    // The palette matched against itself: every colour but the transparent one
    // finds one of the same components, the lowest such index.
    palette2 = palette;
    getpaletteconversion();
    check(palookupe[255] == 255, "the transparent colour maps to itself");
    // Each colour's components and index in one number, sorted: a colour's first
    // is its lowest index.
    const auto key = [](int i) {
        return int32_t(palette[3 * i]) << 16 | palette[3 * i + 1] << 8 | palette[3 * i + 2];
    };
    std::array<int64_t, 255> sorted;
    for (int i = 0; i < 255; i++) sorted[size_t(i)] = int64_t(key(i)) << 8 | i;
    std::sort(sorted.begin(), sorted.end());
    int lowest = 0;
    for (size_t k = 0; k < sorted.size(); k++) {
        const int i = int(sorted[k] & 255), j = palookupe[i];
        if (k == 0 || sorted[k] >> 8 != sorted[k - 1] >> 8) lowest = i;
        check(key(j) == key(i), "a colour matched to one of its own components");
        check(j == lowest, "the lowest index of equal colours wins");
    }
    drawmainscreen();
    check(lowestfd() == fd, "no handle left open");
    return 0;
}
