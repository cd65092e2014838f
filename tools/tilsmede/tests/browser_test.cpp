// The tile browser's key loop, driven in-process by a key script: moves and
// scrolling, zoom, swaps and range moves, insert and delete, registered marks.
#include "browser/browser.h"
#include "core/core.h"
#include "keys_testutil.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "tileset_testutil.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>

using namespace tilesettest;

namespace {

class Browser : public tileset {
  protected:
    long browse(long from, const char *keys) {
        keystest::typekeys(keys);
        return gettile(from);
    }
    // One archive file holding the whole tile set.
    void wholeset(const std::vector<std::pair<long, tiledef>> &tiles) {
        loadfiles({makeart(0, MAXTILES - 1, tiles)});
    }
    bool permutation() {
        std::vector<int16_t> v(tilookup.begin(), tilookup.end());
        std::sort(v.begin(), v.end());
        for (long i = 0; i < MAXTILES; i++)
            if (v[i] != i) return false;
        return true;
    }
};

struct movecase {
    long zoom, from;
    std::string keys;
    long result, topleft;
};

TEST_F(Browser, MovesScrollAndReturn) {
    std::string ninelefts;
    for (int i = 0; i < 9; i++) ninelefts += "{left}";
    std::string fifteenrights;
    for (int i = 0; i < 15; i++) fifteenrights += "{right}";
    const movecase cases[] = {
        {1, 0, "{enter}", 0, 0},
        {1, 100, "{enter}", 100, 90},
        {0, 6143, "{enter}", 6143, 6129},
        {0, 6143, ninelefts + "{up}{enter}", 6129, 6129},
        {0, 6143, ninelefts + "{up}{up}{enter}", 6124, 6124},
        {1, 50, "{right}{down}{esc}", 50, 40},
        {1, 0, "{left}{up}{pgup}{enter}", 0, 0},
        {1, 6143, "{right}{down}{pgdn}{enter}", 6143, 6084},
        {1, 6134, "{down}{enter}", 6134, 6084},
        {1, 6133, "{down}{enter}", 6143, 6084},
        {1, 0, "{pgdn}{enter}", 60, 10},
        {1, 6100, "{pgdn}{enter}", 6143, 6084},
        {1, 35, "{pgup}{enter}", 0, 0},
        {1, 5, "{pgup}{enter}", 5, 0},
        {1, 59, "{right}{enter}", 60, 40},
        {0, 0, fifteenrights + "{enter}", 15, 5},
        {1, 10, "{left}{left}{left}{left}{left}{left}{left}{left}{left}{left}{left}{enter}", 0, 0},
        {1, 100, "*{enter}", 100, 80},
        {1, 100, "/{enter}", 100, 95},
        {2, 100, "*{enter}", 100, 80},
        {0, 100, "/{enter}", 100, 95},
    };
    wholeset({});
    for (const movecase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "zoom " << c.zoom << " from " << c.from << ": " << c.keys);
        gettilezoom = c.zoom;
        EXPECT_EQ(browse(c.from, c.keys.c_str()), c.result);
        EXPECT_EQ(topleft, c.topleft);
    }
    EXPECT_EQ(panxdim, 1024); // the edit screen's pitch again
}

TEST_F(Browser, SpaceSpaceSwapsAndRangesMoveInEitherOrder) {
    std::vector<std::pair<long, tiledef>> tiles;
    for (long t = 0; t < 30; t++) tiles.push_back({t, {t % 5 + 1, t % 7 + 2}});
    wholeset(tiles);
    auto sizes = [] {
        std::vector<std::pair<int16_t, int16_t>> v;
        for (long t = 0; t < 40; t++) v.push_back({tilesizx[t], tilesizy[t]});
        return v;
    };
    auto before = sizes();

    browse(2, " {right}{right}{right} {enter}"); // 2 <-> 5
    auto after = sizes();
    std::swap(before[2], before[5]);
    EXPECT_EQ(after, before);

    browse(7,
           "1{right}2{right}{right}{right}{right}{right}{right}{right}{right}{right}{right}{right}"
           "{right}3{enter}"); // 7..8 to 20..21
    std::swap(before[7], before[20]);
    std::swap(before[8], before[21]);
    EXPECT_EQ(sizes(), before);

    browse(8,
           "2{left}1{right}{right}{right}{right}{right}{right}{right}{right}{right}{right}{right}"
           "{right}{right}3{enter}"); // the same range marked in reverse moves back
    std::swap(before[7], before[20]);
    std::swap(before[8], before[21]);
    EXPECT_EQ(sizes(), before);
    EXPECT_TRUE(permutation());

    // A second Space on the same tile, and 3 without both ends, do nothing.
    browse(4, "  3 1 3{enter}");
    EXPECT_EQ(sizes(), before);
}

TEST_F(Browser, RangesPastTheLastTileOrAcrossFilesAreRefused) {
    wholeset({{6140, {4, 4}}, {6142, {2, 2}}});
    auto sizes = tilesizx;
    browse(6140, "1{right}{right}{right}2{left}3{enter}"); // 6140..6143 to 6142..6145
    EXPECT_EQ(tilesizx, sizes);
    EXPECT_EQ(tilookup[6140], 6140);
}

TEST_F(Browser, SwapsAcrossFilesAreRefusedWithinAFileTheFileIsLoadedFirst) {
    loadfiles({makeart(0, 255, {{250, {4, 4}}, {10, {3, 3}}}), makeart(256, 511, {{260, {5, 5}}})});
    bytes file1 = readbytes(dir / "tiles001.art");
    gettilezoom = 1;
    // 250 and 260 on one screen, in files 0 and 1: refused.
    browse(250, " {down} {enter}");
    EXPECT_EQ(tilesizx[250], 4);
    EXPECT_EQ(tilesizx[260], 5);
    EXPECT_TRUE(permutation());
    EXPECT_EQ(tilookup[250], 250);

    // 10 and 250 while the screen's last tile has file 1 loaded: file 0 is loaded
    // for the swap, and saved when the redraw goes on to file 1.
    browse(10, " {pgdn}{pgdn}{pgdn}{pgdn} {enter}");
    EXPECT_EQ(curtilefile, 1);
    bytes file0 = readbytes(dir / "tiles000.art");
    EXPECT_EQ(readart(file0).sizx[10], 4);
    EXPECT_EQ(readart(file0).sizx[250], 3);
    for (long k = 0; k < 16; k++) EXPECT_EQ(file0[2064 + k], pixelof(250, k));
    for (long k = 0; k < 9; k++) EXPECT_EQ(file0[2064 + 16 + k], pixelof(10, k));
    EXPECT_EQ(file0.size(), 2064u + 25);
    EXPECT_EQ(readbytes(dir / "tiles001.art"), file1);
}

TEST_F(Browser, InsertPushesTheFilesTilesOnByOne) {
    loadfiles({makeart(0, 255, {{3, {2, 2}}, {4, {3, 3}}, {255, {4, 4}}}, {{4, 0x42}})});
    std::strcpy(names[3].data(), "THREE");
    std::strcpy(names[4].data(), "FOUR");
    browse(3, "{ins}{enter}");
    EXPECT_EQ(tilesizx[3], 0);
    EXPECT_EQ(names[3][0], 0);
    EXPECT_EQ(tilesizx[4], 2);
    EXPECT_EQ(tilesizx[5], 3);
    EXPECT_EQ(picanm[5], 0x42);
    EXPECT_EQ(std::string(names[5].data()), "FOUR");
    EXPECT_EQ(tilesizx[255], 0); // tile 255 fell off the file
    EXPECT_EQ(tilookup[3], -1);  // the blank stood nowhere at start-up
    EXPECT_EQ(tilookup[4], 3);
    EXPECT_EQ(tilookup[255], 254);
    // Already on disk, the names with the tiles they name.
    EXPECT_EQ(needtosavenames, 0);
    EXPECT_EQ(harness::readtext(dir / "names.h"),
              std::string(NAMESCOMMENT) + "#define THREE 4\r\n#define FOUR 5\r\n");
    bytes file0 = readbytes(dir / "tiles000.art");
    EXPECT_EQ(readart(file0).sizx[4], 2);
    EXPECT_EQ(readart(file0).sizx[5], 3);
    EXPECT_EQ(readart(file0).sizx[255], 0);
    EXPECT_EQ(readart(file0).anm[5], 0x42);
    for (long k = 0; k < 4; k++) EXPECT_EQ(file0[2064 + k], pixelof(3, k));
    for (long k = 0; k < 9; k++) EXPECT_EQ(file0[2064 + 4 + k], pixelof(4, k));
}

// However the blank tile is moved on afterwards, the maps follow the tiles that
// were there at start-up, never the blank.
TEST_F(Browser, MapsFollowTheTilesAnInsertPushedOnNotTheBlank) {
    loadfiles({makeart(0, 255, {{3, {2, 2}}, {9, {3, 3}}})});
    bytes map;
    putle32(map, 7);
    map.resize(20, 0);
    putle16(map, 0);
    putle16(map, 0);
    putle16(map, 2);
    for (long t : {3, 9}) {
        size_t at = map.size();
        map.resize(at + 44, 0);
        map[at + 14] = uint8_t(t);
    }
    writebytes(dir / "A.MAP", map);
    // Insert at 3 (3 goes to 4, 9 to 10), then swap the blank with 10, and the
    // tile now at 4 with 2.
    browse(3, "{ins} {right}{right}{right}{right}{right}{right}{right} "
              "{left}{left}{left}{left}{left}{left} {left}{left} {enter}");
    EXPECT_EQ(tilesizx[2], 2);
    EXPECT_EQ(tilesizx[3], 3);
    EXPECT_EQ(tilesizx[10], 0);
    testing::internal::CaptureStdout();
    keyscript yes;
    std::string error;
    parsekeyscript("y", yes, error);
    setkeyscript(std::move(yes));
    updatemaps();
    testing::internal::GetCapturedStdout();
    bytes got = readbytes(dir / "A.MAP");
    EXPECT_EQ(le16(&got[26 + 14]), 2);
    EXPECT_EQ(le16(&got[26 + 44 + 14]), 3);
}

TEST_F(Browser, DeleteMovesTheFilesTilesBackByOne) {
    loadfiles({makeart(0, 255, {{10, {2, 2}}, {11, {3, 3}}, {12, {1, 5}}}), makeart(256, 511, {})});
    std::strcpy(names[11].data(), "ELEVEN");
    browse(10, "{del}{enter}");
    EXPECT_EQ(tilesizx[10], 3);
    EXPECT_EQ(tilesizy[11], 5);
    EXPECT_EQ(std::string(names[10].data()), "ELEVEN");
    EXPECT_EQ(tilesizx[255], 0);
    EXPECT_EQ(tilookup[10], 11);
    EXPECT_EQ(tilookup[254], 255);
    EXPECT_EQ(tilookup[255], 256); // the entry after the file's range
    bytes file0 = readbytes(dir / "tiles000.art");
    EXPECT_EQ(file0.size(), 2064u + 9 + 5);
    for (long k = 0; k < 9; k++) EXPECT_EQ(file0[2064 + k], pixelof(11, k));
}

// Where no entry follows the file, the deleted tile's own renumbering entry goes
// to the vacated slot: the renumbering stays a permutation.
TEST_F(Browser, DeleteInTheFileThatEndsTheTileSet) {
    wholeset({{10, {2, 2}}, {11, {3, 3}}});
    browse(10, "{del}{enter}");
    EXPECT_EQ(tilesizx[10], 3);
    EXPECT_EQ(tilookup[10], 11);
    EXPECT_EQ(tilookup[6142], 6143);
    EXPECT_EQ(tilookup[6143], 10);
    EXPECT_TRUE(permutation());
    EXPECT_EQ(waloff[6143], pic + totpicsiz);
    EXPECT_EQ(totpicsiz, 9);
}

TEST_F(Browser, ReportModeDeleteOnlyEmptiesTheTile) {
    loadfiles({makeart(0, 255, {{10, {2, 2}}, {11, {3, 3}}}, {{10, int32_t(0x80000003)}})});
    tilesreported = 1;
    browse(10, "{del}{enter}");
    EXPECT_EQ(tilesizx[10], 0);
    EXPECT_EQ(picanm[10], 0);
    EXPECT_EQ(tilesizx[11], 3);
    EXPECT_EQ(tilookup[10], 10);
    EXPECT_EQ(readbytes(dir / "tiles000.art").size(), 2064u + 9);
}

TEST_F(Browser, RegisteredMarksAreSavedWithTheirOwnFile) {
    loadfiles({makeart(0, 255, {{250, {4, 4}}}), makeart(256, 511, {})});
    tilesreported = 1;
    gettilezoom = 1;
    // 250 twice (unchanged), 251 once, on a screen that ends in file 1.
    browse(250, "  {right} {enter}");
    EXPECT_EQ(picanm[250], 0);
    EXPECT_EQ(picanm[251], int32_t(0x80000000));
    bytes file0 = readbytes(dir / "tiles000.art");
    EXPECT_EQ(readart(file0).anm[251], int32_t(0x80000000));
    EXPECT_EQ(readart(file0).anm[250], 0);
}

// Alt-U re-captures the marked range, reloads the display palette and keeps its
// place: the screen, the highlight and the marks, put in order.
TEST_F(Browser, AltUKeepsTheMarksInOrderAndReloadsThePalette) {
    std::vector<std::pair<long, tiledef>> tiles;
    for (long t = 0; t < 30; t++) tiles.push_back({t, {t % 5 + 1, t % 7 + 2}});
    wholeset(tiles);
    auto savedpalette = palette;
    for (int i = 0; i < 768; i++) palette[i] = uint8_t(i * 5 % 64);
    vga.dac.fill(0);
    auto sizes = tilesizx;
    gettilezoom = 1;
    // Ends marked 8 then 7; Alt-U; 3 on 20 then moves 7..8 there.
    EXPECT_EQ(browse(8, "1{left}2{alt-u}{right}{right}{right}{right}{right}{right}{right}{right}"
                        "{right}{right}{right}{right}{right}3{enter}"),
              20);
    EXPECT_EQ(vga.dac, palette);
    EXPECT_EQ(topleft, 0);
    std::swap(sizes[7], sizes[20]);
    std::swap(sizes[8], sizes[21]);
    EXPECT_EQ(tilesizx, sizes);
    palette = savedpalette;
}

// Alt-D asks first and takes only y, Y, n or N; yes empties every registered
// tile known to the tables (those of the files loaded so far) and clears every
// mark, each saved with its own file.
TEST_F(Browser, AltDDeletesRegisteredTilesOnlyWhenConfirmed) {
    const int32_t reg = int32_t(0x80000000);
    const std::pair<const char *, bool> cases[] = {{"{alt-d}x{enter}{alt-y}n{enter}", false},
                                                   {"{alt-d}{esc}Y{enter}", true}};
    for (auto [keys, yes] : cases) {
        SCOPED_TRACE(keys);
        resettables();
        loadfiles({makeart(0, 255, {{10, {2, 2}}, {11, {3, 3}}}, {{10, reg | 5}}),
                   makeart(256, 511, {{260, {4, 4}}}, {{261, reg}, {260, reg}})});
        browse(250, keys); // the screen shows both files
        bytes file0 = readbytes(dir / "tiles000.art"), file1 = readbytes(dir / "tiles001.art");
        if (yes) {
            EXPECT_EQ(readart(file0).sizx[10], 0);
            EXPECT_EQ(readart(file0).anm[10], 0);
            EXPECT_EQ(readart(file0).sizx[11], 3);
            EXPECT_EQ(file0.size(), 2064u + 9);
            EXPECT_EQ(readart(file1).sizx[4], 0);
            EXPECT_EQ(readart(file1).anm[4], 0);
            EXPECT_EQ(readart(file1).anm[5], 0);
            EXPECT_EQ(file1.size(), 2064u);
        } else {
            EXPECT_EQ(picanm[10], reg | 5);
            EXPECT_EQ(tilesizx[10], 2);
            EXPECT_EQ(readart(file1).anm[5], reg);
            EXPECT_EQ(file1.size(), 2064u + 16);
        }
    }
}

// While no key waits the highlight blinks, in a new colour at every blink, and it
// is shown when the key comes: the outline of the cell holds the last colour.
TEST_F(Browser, HighlightBlinksInNewColoursAndIsShownWhenAKeyComes) {
    wholeset({});
    gettilezoom = 1;
    auto blinks = [&](long ms) {
        std::srand(4321);
        std::vector<uint8_t> colours;
        for (int k = 0; k < 400; k++) colours.push_back(uint8_t(std::rand() & 255));
        std::srand(4321);
        browse(0, ("{wait " + std::to_string(ms) + "}{enter}").c_str());
        // The browser's 512-pixel rows; the cell of tile 0 is 32 x 64.
        auto at = [](long x, long y) { return vga.plane[(y * 512 + x) & 3][(y * 512 + x) >> 2]; };
        uint8_t shown = at(0, 0);
        for (long x = 0; x < 32; x++) {
            EXPECT_EQ(at(x, 0), shown) << x;
            EXPECT_EQ(at(x, 63), shown) << x;
        }
        for (long y = 0; y < 64; y++) {
            EXPECT_EQ(at(0, y), shown) << y;
            EXPECT_EQ(at(31, y), shown) << y;
        }
        EXPECT_EQ(at(1, 1), 0);
        EXPECT_EQ(at(30, 62), 0);
        // One colour at entry and a new one at every blink; the last one shows.
        long n = long(std::find(colours.begin(), colours.end(), shown) - colours.begin());
        EXPECT_LT(n, long(colours.size()));
        return n;
    };
    EXPECT_EQ(blinks(0), 0);
    long some = blinks(100), more = blinks(1000);
    EXPECT_GT(some, 0);
    EXPECT_GT(more, 3 * some);
}

// With i, the row below the grid names the highlighted tile; a shorter line
// covers all of a longer one before it, and i again leaves the row blank.
TEST_F(Browser, InfoLineNamesTheHighlightedTile) {
    wholeset({{5, {64, 32}}, {7, {32, 16}}});
    std::strcpy(names[5].data(), "A_RATHER_LONG_NAME_FOR_A_TILE");
    std::strcpy(names[7].data(), "DOOR");
    whitecol = 0xF0;
    for (int i = 0; i < 1024; i++) textfont[i] = static_cast<uint8_t>(i * 151 + (i >> 3) * 29);
    auto inforow = [] {
        std::vector<uint8_t> px;
        for (long y = 384; y < 400; y++)
            for (long x = 0; x < 320; x++) {
                const long l = y * 512 + x;
                px.push_back(vga.plane[l & 3][(l >> 2) & 0xFFFF]);
            }
        return px;
    };
    struct infocase {
        const char *keys, *text;
    } cases[] = {
        {"{enter}", ""},
        {"i{enter}", "Tile 5  64x32  A_RATHER_LONG_NAME_FOR_A_TILE"},
        {"{right}{right}{enter}", "Tile 7  32x16  DOOR"}, // kept from the last use
        {"{right}{enter}", "Tile 6  0x0  "},
        {"i{enter}", ""},
    };
    for (const infocase &c : cases) {
        browse(5, c.keys);
        const std::vector<uint8_t> shown = inforow();
        // The same text drawn by itself on a cleared row at the browser's pitch.
        panxdim = 512;
        setmapmask(0x0F);
        for (long y = 384; y < 400; y++)
            for (long x = 0; x < 320; x++) drawpixel(x, y, 0);
        char line[41];
        std::snprintf(line, sizeof line, "%-40s", c.text);
        printext256(0, 388, whitecol, 0, line);
        EXPECT_EQ(shown, inforow()) << c.keys;
        leavebrowserconfig();
    }
}

} // namespace
