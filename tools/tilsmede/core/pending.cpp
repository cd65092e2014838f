// The renumbering the maps still owe: what this session's moves add to what was
// owed before, and the text file that keeps it on disk (the form is in core.h).
#include "core/core.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long PENDINGMAX = 4 << 20; // far more than 6144 pairs in every group of 64 maps

mapdebt identity() {
    return {{}, STARTNUMBERS};
}

bool changesnothing(const mapdebt &g) {
    return g.to == STARTNUMBERS;
}

// One line's words, split at blanks and tabs.
std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> w;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = line.find_first_of(" \t", at);
        w.push_back(line.substr(at, end - at));
        // For the last word end is npos: substr stops at the line's end, and the next search from
        // npos finds nothing, which ends the loop.
        at = end;
    }
    return w;
}

// A tile number 0 to 6143 in decimal; -1 for anything else.
long tilenumber(const std::string &s) {
    // Four digits at most keep v within 9999, so it can't overflow. "0005" gives 5, while "00005"
    // and "6144" both give -1.
    if (s.empty() || s.size() > 4) return -1;
    long v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
    }
    return v < MAXTILES ? v : -1;
}

// Every tile number's digits, four places with the count that are used.
struct digits {
    std::array<char, 4> d;
    uint8_t n;
};
constexpr std::array<digits, MAXTILES> TILEDIGITS = [] {
    std::array<digits, MAXTILES> all{};
    for (long v = 0; v < MAXTILES; v++) {
        digits &e = all[size_t(v)];
        for (long rest = v; e.n == 0 || rest > 0; rest /= 10) e.n++;
        for (long rest = v, k = e.n; k > 0; rest /= 10) e.d[size_t(--k)] = char('0' + rest % 10);
    }
    return all;
}();

// A tile number's decimal digits at out, as std::to_chars writes them; their end.
// Four bytes are written for a tile number of any length: out has room for them.
char *decimal(char *out, long v) {
    if (v < 0 || v >= MAXTILES) return std::to_chars(out, out + 6, v).ptr;
    const digits &e = TILEDIGITS[size_t(v)];
    std::memcpy(out, e.d.data(), 4);
    return out + e.n;
}

// Why file is refused, naming it and the line: -1.
int refusal(char *why, long whysize, const char *file, const char *what, long line) {
    int n = std::snprintf(why, size_t(whysize), "%s: ", file);
    // Lines count from 1, so 0 marks a complaint about the file as a whole and leaves the number
    // out.
    if (line > 0) n += std::snprintf(why + n, size_t(whysize - n), "line %ld ", line);
    std::snprintf(why + n, size_t(whysize - n), "%s", what);
    return -1;
}

} // namespace

std::vector<mapdebt> renumberingowed() {
    // The new number of each tile of the start-up, from the design's inverse of
    // tilookup; a tile no position holds any more keeps its number.
    std::array<int16_t, MAXTILES> moved = STARTNUMBERS;
    for (long o = 0; o < MAXTILES; o += NUMBERBLOCK) {
        // A block whose positions hold their own tiles gives them their numbers back.
        if (keepsnumbers(tilookup, o)) {
            std::memcpy(&moved[size_t(o)], &STARTNUMBERS[size_t(o)], sizeof(int16_t) * NUMBERBLOCK);
            continue;
        }
        for (long i = o; i < o + NUMBERBLOCK; i++)
            if (tilookup[i] >= 0 && tilookup[i] < MAXTILES) moved[tilookup[i]] = int16_t(i);
    }

    std::vector<mapdebt> owed = mapsowed;
    for (mapdebt &g : owed)
        for (auto &t : g.to) t = moved[t];
    // Every other map owes the moves alone, when no group was owed for them.
    if (std::none_of(owed.begin(), owed.end(), [](const mapdebt &g) { return g.maps.empty(); }))
        owed.push_back({{}, moved});
    std::erase_if(owed, changesnothing);
    return owed;
}

int readrenumbering(const char *file, std::vector<mapdebt> &owed, char *why, long whysize) {
    auto refuse = [&](const char *what, long line = 0) {
        return refusal(why, whysize, file, what, line);
    };
    owed.clear();
    const int fh = dosopen(file, OPEN_READ);
    if (fh < 0) return refuse("cannot be read");
    std::vector<uint8_t> data;
    const long size = dosseek(fh, 0, SEEK_END);
    const bool read = size >= 0 && size <= PENDINGMAX && dosreadall(fh, data) == 0;
    dosclose(fh);
    // Tested before read, which is false for an oversized file too, so that the message gives the
    // real reason.
    if (size > PENDINGMAX) return refuse("is too large for a map renumbering");
    if (!read) return refuse("cannot be read");
    return parserenumbering(data, file, owed, why, whysize);
}

int parserenumbering(const std::vector<uint8_t> &data, const char *file, std::vector<mapdebt> &owed,
                     char *why, long whysize) {
    auto refuse = [&](const char *what, long line = 0) {
        return refusal(why, whysize, file, what, line);
    };
    // Groups are built in a local list and handed over only at the end, so a refused text leaves
    // owed empty, never half filled.
    owed.clear();
    std::vector<mapdebt> groups{identity()}; // the first for every other map
    // Runs parallel to groups: the same index serves both, so each new group must be added to
    // both.
    std::vector<std::vector<bool>> listed{std::vector<bool>(MAXTILES)};
    size_t current = 0;
    long lineno = 0;
    for (size_t at = 0; at < data.size();) {
        size_t end = at;
        while (end < data.size() && data[end] != '\n') end++;
        std::string line(data.begin() + long(at), data.begin() + long(end));
        at = end + 1;
        lineno++;
        // Must come before the control character test, which would otherwise refuse every line
        // ending in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::any_of(line.begin(), line.end(),
                        [](char ch) { return (uint8_t(ch) < ' ' && ch != '\t') || ch == 127; }))
            return refuse("holds a control character", lineno);
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "maps") {
            // Goes back to the first group, so pairs for the unnamed maps may also follow those of
            // a named group.
            if (w.size() == 2 && w[1] == "*") {
                current = 0;
                continue;
            }
            if (w.size() < 2) return refuse("names no map", lineno);
            mapdebt g = identity();
            for (size_t k = 1; k < w.size(); k++) {
                // A map in two groups would have two renumberings. Names are compared exactly,
                // case included.
                for (const mapdebt &o : groups)
                    if (std::count(o.maps.begin(), o.maps.end(), w[k]))
                        return refuse(("names " + w[k] + " a second time").c_str(), lineno);
                if (w[k] == "*") return refuse("mixes \"*\" with map names", lineno);
                // g isn't in groups yet, so the search above can't see a name repeated within this
                // line.
                if (std::count(w.begin() + 1, w.begin() + long(k), w[k]))
                    return refuse(("names " + w[k] + " a second time").c_str(), lineno);
                g.maps.push_back(w[k]);
            }
            current = groups.size();
            groups.push_back(std::move(g));
            listed.emplace_back(MAXTILES);
            continue;
        }
        // A line without exactly two words gets -1 here and so the same refusal as a bad number.
        const long from = w.size() == 2 ? tilenumber(w[0]) : -1;
        const long to = w.size() == 2 ? tilenumber(w[1]) : -1;
        if (from < 0 || to < 0) return refuse("is not a pair of tile numbers 0 to 6143", lineno);
        // The table alone can't show this: after "5 5", to[5] looks untouched, yet a later "5 7"
        // must still be refused.
        if (listed[current][from]) return refuse("gives a tile a second number", lineno);
        listed[current][from] = true;
        groups[current].to[from] = int16_t(to);
    }
    std::erase_if(groups, changesnothing);
    owed = std::move(groups);
    return 0;
}

int writerenumbering(const char *file, const std::vector<mapdebt> &owed) {
    // Owing nothing is kept as having no file, so a file that is already absent counts as success.
    if (owed.empty()) return dosexists(file) && dosremove(file) != 0 ? -1 : 0;
    const std::string text = renumberingtext(owed);
    const std::string temp = std::string(file) + ".tmp";
    return dossavewhole(temp.c_str(), file, text.data(), long(text.size()));
}

std::string renumberingtext(const std::vector<mapdebt> &owed) {
    std::string text = std::string(PENDINGHEAD) + "\n";
    // Every other map's group first, where it needs no "maps" line.
    std::vector<const mapdebt *> order;
    for (const mapdebt &g : owed)
        if (g.maps.empty()) order.push_back(&g);
    for (const mapdebt &g : owed)
        if (!g.maps.empty()) order.push_back(&g);
    for (const mapdebt *g : order) {
        if (!g->maps.empty()) {
            text += "maps";
            for (const std::string &m : g->maps) text += " " + m;
            text += "\n";
        }
        // Written straight into the text, with room for a block's lines at a time:
        // a whole set renumbered is 6144 lines.
        size_t at = text.size();
        for (long o = 0; o < MAXTILES; o++) {
            if (o % NUMBERBLOCK == 0) {
                if (keepsnumbers(g->to, o)) {
                    o += NUMBERBLOCK - 1;
                    continue;
                }
                text.resize(at + size_t(NUMBERBLOCK) * 12);
            }
            if (g->to[o] == o) continue;
            at = size_t(decimal(&text[at], o) - text.data());
            text[at++] = ' ';
            at = size_t(decimal(&text[at], g->to[o]) - text.data());
            text[at++] = '\n';
        }
        text.resize(at);
    }
    return text;
}

int journalchange(savechange &change, const char *file, const std::vector<mapdebt> &owed) {
    if (owed.empty()) {
        changeremove(change, file);
        return 0;
    }
    const std::string text = renumberingtext(owed);
    const std::string temp = std::string(file) + ".tmp";
    if (dossavewhole(temp.c_str(), file, text.data(), long(text.size()), true) != 0) return -1;
    changeput(change, temp, file);
    return 0;
}

int pendingchange(savechange &change, std::vector<mapdebt> &owed) {
    gohome();
    owed = renumberingowed();
    if (owed == pendingondisk) return 0;
    return journalchange(change, PENDINGFILE, owed);
}
