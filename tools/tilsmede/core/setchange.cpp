// The start's recovery of a change of the set's files that a kill cut short.
#include "core/core.h"
#include "platform/platform.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

std::string lower(std::string s) {
    for (char &ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

bool endswith(const std::string &s, const char *tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The temporary files the program's saves write in the home directory: an
// archive's ("tiles000.tmp"), names.h's, the journal's, palette.dat's, the
// capture script's and captures', and the starter set's ("names.h.tmp"); and a
// map's ("E1.$$$" beside E1.MAP).
bool setleftover(const std::string &dir, const std::string &leaf) {
    const std::string l = lower(leaf);
    if (endswith(l, ".$$$")) {
        const std::string stem = leaf.substr(0, leaf.size() - 4);
        findentry e;
        const bool map = dosfindfirst((dir + "/" + stem + ".MAP").c_str(), 0, &e) == 0;
        while (map && dosfindnext(&e) == 0) {
        }
        return map;
    }
    if (!endswith(l, ".tmp")) return false;
    const std::string stem = l.substr(0, l.size() - 4);
    for (const char *known : {"names", "namesbak", "palette", "capfil", "names.h", "palette.dat",
                              "tables.dat", "start.map", "tilsmede-pending.txt"})
        if (stem == known) return true;
    if (endswith(stem, ".art")) return true;
    // An archive's, its series and number, or a capture's, capt and its number.
    if (stem.size() != 8) return false;
    for (size_t i = 5; i < 8; i++)
        if (!std::isdigit(static_cast<unsigned char>(stem[i]))) return false;
    return true;
}

} // namespace

int recoverset(std::string &said) {
    return dosrecoverchange(".", setleftover, said);
}
