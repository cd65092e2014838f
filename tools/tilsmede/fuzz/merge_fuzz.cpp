// tilsmede --merge on three files cut from the input at each "#ART" (base, ours,
// theirs): refused with ours as it was, or every tile of the result is ours or
// theirs, a conflicting one ours, a tile only theirs changed theirs; the base and
// theirs are never written, no temporary file is left, and merging a file with
// itself changes nothing.
#include "fuzz/fuzzset.h"
#include "core/gitset.h"

using namespace fuzzset;

namespace {

bool sametile(const artcontents &a, const artcontents &b, long i) {
    return a.sizx[size_t(i)] == b.sizx[size_t(i)] && a.sizy[size_t(i)] == b.sizy[size_t(i)] &&
           a.anm[size_t(i)] == b.anm[size_t(i)] && a.pixels[size_t(i)] == b.pixels[size_t(i)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto fd = lowestfd();
    poweron();
    const tidyafter tidy;
    std::vector<bytes> parts = split(data, size, "#ART", 3);
    parts.resize(3);
    writefile("base", parts[0].data(), parts[0].size());
    writefile("ours", parts[1].data(), parts[1].size());
    writefile("theirs", parts[2].data(), parts[2].size());
    files before = ondisk();
    std::vector<long> conflicts;
    std::string why;
    const int r = mergesetfile("base", "ours", "theirs", conflicts, why);
    files after = ondisk();
    check(lowestfd() == fd, "no handle left open");
    check(r >= 0 && r <= 2, "a status of the driver");
    check(after.size() == before.size() && after["base"] == before["base"] &&
              after["theirs"] == before["theirs"],
          "only ours is written, and no temporary file stays");
    if (r == 2) {
        check(after["ours"] == before["ours"] && !why.empty() && conflicts.empty(),
              "a refusal leaves ours and says why");
        return 0;
    }
    check((r == 1) == !conflicts.empty(), "status 1 names the conflicts");
    char reason[200];
    artcontents b, o, t, m;
    if (readartcontents("ours", m, reason, sizeof reason) == 0) {
        writefile("was", parts[1].data(), parts[1].size());
        check(readartcontents("was", o, reason, sizeof reason) == 0 &&
                  readartcontents("theirs", t, reason, sizeof reason) == 0,
              "an archive merged from archives");
        const bool nobase = parts[0].empty();
        if (!nobase)
            check(readartcontents("base", b, reason, sizeof reason) == 0, "a base archive");
        size_t k = 0;
        for (long i = 0; i <= m.end - m.start; i++) {
            const bool conflict = k < conflicts.size() && conflicts[k] == m.start + i;
            k += conflict;
            check(sametile(m, o, i) || sametile(m, t, i), "each tile ours or theirs");
            if (conflict) check(sametile(m, o, i), "a conflict keeps ours");
            if (!nobase && sametile(b, o, i))
                check(sametile(m, t, i), "only theirs changed: theirs");
        }
        check(k == conflicts.size(), "the conflicts in order, each a tile of the range");
    }
    before = ondisk();
    conflicts.clear();
    check(mergesetfile("ours", "ours", "ours", conflicts, why) == 0 && ondisk() == before,
          "a file merged with itself stays as it is");
    return 0;
}
