// What a kill may never break, read off a set on disk: every map reference leads
// to the picture it led to before, every name is on its picture, and nothing the
// program writes on its way is left behind.  For the kill walk and the monkey.
#pragma once

#include "harness.h"
#include "platform/le.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace killcheck {

namespace fs = std::filesystem;
using harness::bytes;

// The set's pictures by tile number (size and pixels), names by name, and the
// tile numbers each map refers to, in the order the map holds them.
struct setview {
    std::map<long, bytes> pictures;
    std::map<std::string, long> names;
    std::map<std::string, std::vector<long>> refs;
};

// The tile numbers of a version-7 map: walls' pictures, sectors' floors and
// ceilings, sprites', as the engine's layout holds them.
inline std::vector<long> maprefs(const bytes &m) {
    std::vector<long> refs;
    if (m.size() < 22 || le32(&m[0]) != 7) return refs;
    size_t pos = 20;
    const auto tile = [&](size_t at) {
        if (at + 2 <= m.size()) refs.push_back(le16(&m[at]));
    };
    const auto count = [&] {
        const long n = pos + 2 <= m.size() ? le16(&m[pos]) : 0;
        pos += 2;
        return n;
    };
    for (long i = 0, n = count(); i < n && pos + 40 <= m.size(); i++, pos += 40)
        tile(pos + 16), tile(pos + 24);
    for (long i = 0, n = count(); i < n && pos + 32 <= m.size(); i++, pos += 32) {
        tile(pos + 16);
        if (le16(&m[pos + 14]) & 0x30) tile(pos + 18);
    }
    for (long i = 0, n = count(); i < n && pos + 44 <= m.size(); i++, pos += 44) tile(pos + 14);
    return refs;
}

inline setview viewof(const fs::path &set) {
    setview v;
    for (int f = 0;; f++) {
        char leaf[20];
        std::snprintf(leaf, sizeof leaf, "tiles%03d.art", f);
        if (!fs::exists(set / leaf)) break;
        const harness::artfile a = harness::readart(set / leaf);
        EXPECT_TRUE(a.whole) << leaf;
        for (long t = a.start; t <= a.end && t - a.start < long(a.pixels.size()); t++) {
            bytes p;
            putle16(p, a.sizx[t - a.start]);
            putle16(p, a.sizy[t - a.start]);
            p.insert(p.end(), a.pixels[t - a.start].begin(), a.pixels[t - a.start].end());
            v.pictures[t] = p;
        }
    }
    if (fs::exists(set / "names.h")) {
        const std::string text = harness::readtext(set / "names.h");
        size_t at = 0;
        while ((at = text.find("#define ", at)) != std::string::npos) {
            at += 8;
            const size_t space = text.find(' ', at);
            const std::string name = text.substr(at, space - at);
            v.names[name] = std::strtol(text.c_str() + space + 1, nullptr, 10);
        }
    }
    for (const auto &e : fs::directory_iterator(set)) {
        std::string ext = e.path().extension().string();
        for (char &ch : ext) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (ext == ".MAP")
            v.refs[e.path().filename().string()] = maprefs(harness::readbytes(e.path()));
    }
    return v;
}

// after agrees with before: each name on the picture it named, each map reference
// on the picture it led to (unless that picture is gone from the set, as a deleted
// or repainted tile's is).
inline void expectagree(const setview &before, const setview &after) {
    const auto pictureat = [](const setview &v, long t) {
        const auto it = v.pictures.find(t);
        return it == v.pictures.end() ? bytes() : it->second;
    };
    const auto kept = [&](const bytes &picture) {
        return std::any_of(after.pictures.begin(), after.pictures.end(),
                           [&](const auto &p) { return p.second == picture; });
    };
    for (const auto &[name, t] : after.names) {
        const auto was = before.names.find(name);
        if (was == before.names.end() || !kept(pictureat(before, was->second))) continue;
        EXPECT_EQ(pictureat(after, t), pictureat(before, was->second))
            << name << " is on tile " << t << ", not on its picture (tile " << was->second
            << " before)";
    }
    for (const auto &[map, refs] : before.refs) {
        const auto now = after.refs.find(map);
        ASSERT_NE(now, after.refs.end()) << map << " is gone";
        ASSERT_EQ(now->second.size(), refs.size()) << map;
        for (size_t i = 0; i < refs.size(); i++) {
            const bytes want = pictureat(before, refs[i]);
            if (!kept(want)) continue;
            EXPECT_EQ(pictureat(after, now->second[i]), want)
                << map << " reference " << i << ": tile " << refs[i] << " became " << now->second[i]
                << ", another picture";
        }
    }
}

// Nothing a save writes on its way is left in dir.
inline void expectclean(const fs::path &dir) {
    for (const auto &e : fs::directory_iterator(dir)) {
        const std::string leaf = e.path().filename().string();
        const bool temporary = leaf == "tilsmede-commit.txt" ||
                               (leaf.size() > 4 && (leaf.compare(leaf.size() - 4, 4, ".tmp") == 0 ||
                                                    leaf.compare(leaf.size() - 4, 4, ".$$$") == 0));
        EXPECT_FALSE(temporary) << leaf << " is left in " << dir;
    }
}

} // namespace killcheck
