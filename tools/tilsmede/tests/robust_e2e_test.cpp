// Damaged input files: the real program is run on a starter set in which one file
// is cut short, flipped or given absurd sizes, and must end by itself with an
// exit status of its own, no sanitizer report, and the damaged archive left as it
// was unless the run saved changes.
#include "harness.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

namespace fs = std::filesystem;
using harness::bytes;
using harness::readbytes;
using harness::writebytes;

namespace {

constexpr char ART0[] = "tiles000.art", ART1[] = "tiles001.art";

// Scripts that make the program read each kind of file.
constexpr char EDIT[] = " {pgdn}{pgdn}v{pgdn}{esc}{esc}y";       // archive 0, both screens
constexpr char EDIT1[] = " g256{enter}{pgdn}v{pgdn}{esc}{esc}y"; // archive 1, both screens
constexpr char SWAP[] = " v{space}{right}{space}{esc}{esc}yy";   // swap, then renumber maps
constexpr char REPORT[] = " v{alt-r}{pgdn}{esc}{esc}y";          // count the maps' tiles
// The animation preview on tiles 0, 1 and 3, then the browser.
constexpr char ANIM[] =
    " a{wait 300}{esc}{pgdn}a{wait 300}{esc}{pgdn}{pgdn}a{wait 300}{esc}v{pgdn}{esc}{esc}y";

// The damage done to one file.
using damage = std::function<void(bytes &)>;

damage cut(size_t len) {
    return [len](bytes &b) { b.resize(std::min(len, b.size())); };
}
damage word32(size_t at, int32_t v) {
    return [at, v](bytes &b) { setle32(&b[at], v); };
}
damage word16(size_t at, int16_t v) {
    return [at, v](bytes &b) { setle16(&b[at], v); };
}
// count random bytes in [from, to) replaced by random values; the seed makes the
// damage the same on every run.
damage flips(unsigned seed, size_t from, size_t to, int count) {
    return [=](bytes &b) {
        std::mt19937 rng(seed);
        size_t end = std::min(to, b.size());
        for (int i = 0; i < count; i++) b[from + rng() % (end - from)] = uint8_t(rng());
    };
}
damage text(std::string s) {
    return [s](bytes &b) { b.assign(s.begin(), s.end()); };
}
damage both(damage a, damage b) {
    return [a, b](bytes &x) {
        a(x);
        b(x);
    };
}

// Archive offsets of tile t's width, height and attribute word (256 tiles).
constexpr size_t widthat(int t) {
    return 16 + 2 * t;
}
constexpr size_t heightat(int t) {
    return 16 + 512 + 2 * t;
}
constexpr size_t anmat(int t) {
    return 16 + 1024 + 4 * t;
}

// A version-7 map: one sector, one wall, one sprite, each using tile 1.
bytes map7() {
    bytes b(22 + 40 + 2 + 32 + 2 + 44);
    setle32(&b[0], 7);
    setle16(&b[20], 1);
    setle16(&b[22 + 16], 1);
    setle16(&b[22 + 24], 1);
    setle16(&b[62], 1);
    setle16(&b[64 + 14], 0x30);
    setle16(&b[64 + 16], 1);
    setle16(&b[64 + 18], 1);
    setle16(&b[96], 1);
    setle16(&b[98 + 14], 1);
    return b;
}

// An old-format map with one board whose grid is all tile 1 and one sprite.
bytes mapold() {
    bytes b(134 + 14 + 8192 + 18);
    setle16(&b[2], 1);
    setle16(&b[4], 1);
    setle16(&b[6], 1);
    for (size_t k = 0; k < 8192; k += 2) setle16(&b[148 + k], 1);
    setle16(&b[148 + 8192 + 14], 1);
    return b;
}

// A sound archive of the tiles start..end, all empty but the ones given as
// {tile, width, height, attribute word}, each of its pixels its own number.
bytes archive(int32_t start, int32_t end, std::vector<std::array<int32_t, 4>> tiles) {
    harness::artfile a = harness::emptyart(start, end);
    for (auto [t, w, h, anm] : tiles)
        harness::settile(a, t, w, h, bytes(w * h > 0 ? size_t(w * h) : 0, uint8_t(t)), anm);
    return harness::artbytes(a);
}
// One tile per file: every move in the browser crosses files.
bytes onetile() {
    return archive(0, 0, {{0, 8, 8, 0}});
}
// The whole tile set in one file, the last tile animated past the end of the set.
bytes wholeset() {
    return archive(0, 6143, {{0, 8, 8, 0}, {6142, 4, 4, 0xFF}, {6143, 16, 16, 0x3F | 0x80}});
}
// Negative and largest sizes side by side.
bytes oddsizes() {
    return archive(0, 255, {{0, -1, -1, 0}, {1, -3, -5, 0}, {2, 1024, 512, 0}, {3, 2, -4, 0}});
}

struct robustcase {
    const char *name;
    const char *file; // the file damaged (or made) in the starter set
    bytes (*base)();  // the file's sound form when the set has none, else null
    damage harm;
    const char *script;
};

// A failing case is named, not dumped as bytes.
void PrintTo(const robustcase &rc, std::ostream *os) {
    *os << rc.name;
}

const std::vector<robustcase> &cases() {
    static const std::vector<robustcase> all = {
        // The first archive, read by the header scan and the first load.
        {"ArtEmpty", ART0, nullptr, cut(0), EDIT},
        {"ArtCutInHeader", ART0, nullptr, cut(11), EDIT},
        {"ArtCutInWidths", ART0, nullptr, cut(17), EDIT},
        {"ArtCutInAttributes", ART0, nullptr, cut(2000), EDIT},
        {"ArtCutInPixels", ART0, nullptr, cut(2064 + 300), EDIT},
        {"ArtCutLastByte", ART0, nullptr, [](bytes &b) { b.pop_back(); }, EDIT},
        {"ArtVersionZero", ART0, nullptr, word32(0, 0), EDIT},
        {"ArtNumtilesHuge", ART0, nullptr, word32(4, INT32_MAX), EDIT},
        {"ArtStartNegative", ART0, nullptr, word32(8, -5), EDIT},
        {"ArtEndHuge", ART0, nullptr, word32(12, INT32_MAX), EDIT},
        {"ArtEndNegative", ART0, nullptr, word32(12, -1), EDIT},
        {"ArtRangeBackwards", ART0, nullptr, both(word32(8, 300), word32(12, 200)), EDIT},
        {"ArtEndPastTileSet", ART0, nullptr, word32(12, 7000), EDIT},
        {"ArtHugeTile", ART0, nullptr, both(word16(widthat(0), 32767), word16(heightat(0), 32767)),
         EDIT},
        {"ArtBothSizesNegative", ART0, nullptr,
         both(word16(widthat(1), -16), word16(heightat(1), -16)), EDIT},
        {"ArtMinusOneByMinusOne", ART0, nullptr,
         both(word16(widthat(2), -1), word16(heightat(2), -1)), EDIT},
        {"ArtWidthOverBuffer", ART0, nullptr,
         both(word16(widthat(1), 4000), word16(heightat(1), 1)), EDIT},
        {"ArtHeightOverBuffer", ART0, nullptr,
         both(word16(widthat(1), 1), word16(heightat(1), 4000)), EDIT},
        {"ArtWidthNegativeOnly", ART0, nullptr, word16(widthat(2), -32768), EDIT},
        {"ArtBackwardAnimationAtZero", ART0, nullptr, word32(anmat(0), 0x030000FF), ANIM},
        {"ArtAnimationsEverywhere", ART0, nullptr, flips(11, anmat(0), anmat(256), 200), ANIM},
        {"ArtFlippedHeader", ART0, nullptr, flips(1, 0, 16, 3), EDIT},
        {"ArtFlippedSizes", ART0, nullptr, flips(2, 16, 1040, 12), EDIT},
        {"ArtFlippedTables", ART0, nullptr, flips(3, 16, 2064, 40), EDIT},
        {"ArtOneTilePerFile", ART0, onetile, [](bytes &) {},
         " v*{pgdn}{pgdn}{right}{space}{right}{space}{ins}{del}{esc}{esc}yy"},
        {"ArtWholeTileSet", ART0, wholeset, [](bytes &) {},
         " g6143{enter}a{wait 200}{esc}v{up}{space}{right}{space}{esc}{esc}yy"},
        {"ArtOddSizes", ART0, oddsizes, [](bytes &) {},
         " {pgdn}{pgdn}{pgdn}v/{pgdn}{space}{left}{space}{esc}{esc}yy"},
        // A second archive, reached by going to tile 256.
        {"Art1Cut", ART1, nullptr, cut(1000), EDIT1},
        {"Art1Range", ART1, nullptr, word32(8, 250), EDIT1},
        {"Art1Version", ART1, nullptr, word32(0, 2), EDIT1},
        {"Art1FlippedTables", ART1, nullptr, flips(4, 16, 2064, 40), EDIT1},
        // The palette and the font.
        {"PaletteEmpty", "palette.dat", nullptr, cut(0), EDIT},
        {"PaletteCutInColours", "palette.dat", nullptr, cut(100), EDIT},
        {"PaletteCutInShades", "palette.dat", nullptr, cut(1000), EDIT},
        {"PaletteAllOnes", "palette.dat", nullptr, [](bytes &b) { b.assign(b.size(), 0xFF); },
         EDIT},
        {"PaletteFlipped", "palette.dat", nullptr, flips(5, 0, 768, 300), EDIT},
        {"TablesEmpty", "tables.dat", nullptr, cut(0), EDIT},
        {"TablesCutInFont", "tables.dat", nullptr, cut(5400), EDIT},
        {"TablesAllOnes", "tables.dat", nullptr, [](bytes &b) { b.assign(b.size(), 0xFF); }, EDIT},
        // The names header.
        {"NamesLongName", "names.h", nullptr,
         text("#define " + std::string(100000, 'A') + " 3\r\n"), EDIT},
        {"NamesLongNumber", "names.h", nullptr,
         text("#define X " + std::string(5000, '9') + "\r\n"), EDIT},
        {"NamesOutsideTileSet", "names.h", nullptr,
         text("#define A 6144\r\n#define B 65535\r\n#define C 32768\r\n#define D -1\r\n"), EDIT},
        {"NamesNoLineEnds", "names.h", nullptr, text("#define A 1#define B 2#define C"), EDIT},
        {"NamesOnlyHash", "names.h", nullptr, text("#"), EDIT},
        {"NamesBinary", "names.h", nullptr, flips(6, 0, 352, 120), SWAP},
        {"NamesManyLines", "names.h", nullptr,
         [](bytes &b) {
             std::string s;
             for (int i = 0; i < 20000; i++)
                 s += "#define N" + std::to_string(i) + " " + std::to_string(i * 7919 % 70000) +
                      "\r\n";
             b.assign(s.begin(), s.end());
         },
         SWAP},
        // Map files, renumbered after a swap and counted in report mode.
        {"Map7HugeSectors", "start.map", map7, word16(20, INT16_MAX), SWAP},
        {"Map7NegativeSectors", "start.map", map7, word16(20, -1), SWAP},
        {"Map7HugeWalls", "start.map", map7, word16(62, INT16_MAX), REPORT},
        {"Map7NegativeSprites", "start.map", map7, word16(96, INT16_MIN), REPORT},
        {"Map7CutInSector", "start.map", map7, cut(40), SWAP},
        {"Map7CutInCount", "start.map", map7, cut(63), REPORT},
        {"Map7TileNumbers", "start.map", map7,
         both(word16(22 + 16, -1), both(word16(64 + 16, 32767), word16(98 + 14, 6144))), SWAP},
        {"MapOldManyBoards", "OLD.MAP", mapold, word16(4, INT16_MAX), SWAP},
        {"MapOldNegativeBoards", "OLD.MAP", mapold, word16(4, -3), REPORT},
        {"MapOldHugeSprites", "OLD.MAP", mapold, word16(6, INT16_MAX), SWAP},
        {"MapOldNegativeSprites", "OLD.MAP", mapold, word16(6, -2), REPORT},
        {"MapOldCutInGrid", "OLD.MAP", mapold, cut(4000), SWAP},
        {"MapOldFlipped", "OLD.MAP", mapold, flips(7, 0, 8346, 400), REPORT},
        {"MapHeaderOnly", "CUT.MAP", map7, cut(3), SWAP},
    };
    return all;
}

// The sound starter set, with a second archive holding tiles 256-511.
class RobustE2E : public ::testing::TestWithParam<robustcase> {
  protected:
    harness::tempdir tmp;
    const fs::path dir = tmp.path / "set";
    void SetUp() override {
        harness::makestarter(dir);
        if (HasFatalFailure()) return;
        bytes art = readbytes(dir / ART0);
        setle32(&art[8], 256);
        setle32(&art[12], 511);
        writebytes(dir / ART1, art);
    }
};

TEST_P(RobustE2E, EndsCleanlyAndKeepsTheDamagedArchive) {
    const robustcase &rc = GetParam();
    fs::path target = dir / rc.file;
    bytes b = rc.base ? rc.base() : readbytes(target);
    rc.harm(b);
    writebytes(target, b);
    const bytes art0 = readbytes(dir / ART0), art1 = readbytes(dir / ART1);

    harness::run e = harness::playkeys(dir, rc.script, "", 20);

    EXPECT_TRUE(e.status == 0 || e.status == 1 || e.status == 3)
        << "status " << e.status << " (137: killed after 20 s)\n"
        << e.err;
    EXPECT_EQ(e.err.find("Sanitizer"), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find("runtime error:"), std::string::npos) << e.err;
    // Space in the browser moves tiles, the only change these scripts make.
    if (std::string(rc.script).find("{space}") == std::string::npos) {
        EXPECT_TRUE(readbytes(dir / ART0) == art0) << "tiles000.art rewritten";
        EXPECT_TRUE(readbytes(dir / ART1) == art1) << "tiles001.art rewritten";
    }
}

INSTANTIATE_TEST_SUITE_P(Robust, RobustE2E, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
