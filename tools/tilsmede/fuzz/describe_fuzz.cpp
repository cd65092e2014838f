// tilsmede --describe on one file: whatever it holds, the text form is made or
// refused without writing anything, the same twice, with a reason for a refusal
// and one line per tile of an archive with a size or an attribute word.
#include "fuzz/fuzzset.h"
#include "core/gitset.h"
#include "pictures/review.h"

#include <algorithm>

using namespace fuzzset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto fd = lowestfd();
    poweron();
    const tidyafter tidy;
    writefile("blob", data, size);
    const files before = ondisk();
    std::string text, why, again, whyagain;
    const int r = describefile("blob", text, why);
    check(ondisk() == before, "describing writes nothing");
    check(lowestfd() == fd, "no handle left open");
    check(describefile("blob", again, whyagain) == r && again == text && whyagain == why,
          "the same file gives the same text");
    if (r != 0) {
        check(r == -1 && text.empty() && !why.empty(), "a refusal says why and prints nothing");
        return 0;
    }
    check(!text.empty() && text.back() == '\n' && text[0] == '#', "a heading and whole lines");
    if (text.rfind("# tilsmede archive", 0) == 0) {
        artcontents a;
        std::vector<long> offsets;
        long end;
        const char *damage;
        check(artlayout(bytes(data, data + size), long(size), a, offsets, end, damage) == 0,
              "an archive");
        long tiles = 0;
        for (long i = 0; i <= a.end - a.start; i++)
            tiles += a.sizx[size_t(i)] || a.sizy[size_t(i)] || a.anm[size_t(i)];
        const long lines = long(std::count(text.begin(), text.end(), '\n'));
        check(lines == 2 + tiles + (end < long(size)), "one line per tile");
    }
    return 0;
}
