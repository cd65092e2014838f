// A map renumbering file from any bytes: read, or refused with a reason naming
// the file; one that reads is written back in its documented form, which reads
// as the same groups, and renumbers a map without leaving anything behind.
#include "fuzz/fuzzset.h"

#include <cstring>
#include <string>

using namespace fuzzset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto fd = lowestfd();
    poweron();
    const tidyafter tidy;
    writefile("OWED.TXT", data, size);
    std::vector<mapdebt> owed;
    char why[200] = "";
    if (readrenumbering("OWED.TXT", owed, why, sizeof why) != 0) {
        check(std::strncmp(why, "OWED.TXT: ", 10) == 0, "a refusal names the file");
        check(lowestfd() == fd, "no handle left open");
        return 0;
    }
    // Every number is a tile: read as unsigned, below 6144, so that adding 65536 -
    // 6144 stays below 65536.  Gathered for all and tested once, not 6144 times.
    uint32_t over = 0;
    for (const mapdebt &g : owed)
        for (int16_t t : g.to) over |= (uint32_t(uint16_t(t)) + uint32_t(65536 - MAXTILES)) >> 16;
    check(over == 0, "every number is a tile");
    check(writerenumbering("AGAIN.TXT", owed) == 0, "what reads can be written");
    std::vector<mapdebt> back;
    if (!owed.empty()) {
        check(readrenumbering("AGAIN.TXT", back, why, sizeof why) == 0, "the written form reads");
        check(back == owed, "the written form reads as the same groups");
    }
    // A small version-7 map: one sector of tiles 1 and 2.
    uint8_t map[22 + 40 + 4] = {7};
    map[20] = 1;
    map[22 + 16] = 1;
    map[22 + 24] = 2;
    writefile("A.MAP", map, sizeof map);
    check(survives([&] { renumbermaps(owed, "OWED.TXT"); }), "renumbering ends by itself");
    for (const auto &[name, b] : ondisk())
        check(name == "A.MAP" || name == "AGAIN.TXT" || name == "OWED.TXT",
              "no temporary file left");
    check(lowestfd() == fd, "no handle left open");
    return 0;
}
