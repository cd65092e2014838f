// Map renumbering and the use counts of the report mode, over both layouts of
// map files.
#include "core/core.h"
#include "keys_testutil.h"
#include "platform/machine.h"
#include "tileset_testutil.h"

#include <cerrno>
#include <functional>
#include <map>
#include <set>

using namespace tilesettest;

extern std::string lastmessage;

namespace {

// A map file with every byte known, and where its tile-number fields are.
struct mapimage {
    bytes data;
    std::vector<size_t> tilefields;  // renumbered and counted
    std::vector<size_t> quietfields; // overpicnum of walls without bit 4 or 5
};

struct rng {
    uint32_t s;
    uint8_t byte() {
        s = s * 1103515245 + 12345;
        return uint8_t(s >> 16);
    }
};

void fill(bytes &b, size_t n, rng &r) {
    for (size_t i = 0; i < n; i++) b.push_back(r.byte());
}

// Version 7: random bytes everywhere but in the counts and the tile numbers.
mapimage version7(const std::vector<long> &tiles, int sectors, int walls, int sprites,
                  uint32_t seed = 1) {
    rng r{seed};
    mapimage m;
    bytes &b = m.data;
    putle32(b, 7);
    fill(b, 16, r);
    size_t k = 0;
    auto tile = [&](size_t at) {
        setle16(&b[at], tiles[k++ % tiles.size()]);
        m.tilefields.push_back(at);
    };
    putle16(b, sectors);
    for (int i = 0; i < sectors; i++) {
        size_t at = b.size();
        fill(b, 40, r);
        tile(at + 16);
        tile(at + 24);
    }
    putle16(b, walls);
    for (int i = 0; i < walls; i++) {
        size_t at = b.size();
        fill(b, 32, r);
        int16_t cstat = int16_t(le16(&b[at + 14]) & ~0x30);
        cstat |= (i % 4) << 4; // none, bit 4, bit 5, both
        setle16(&b[at + 14], cstat);
        tile(at + 16);
        if (i % 4) {
            tile(at + 18);
        } else {
            setle16(&b[at + 18], tiles[k++ % tiles.size()]);
            m.quietfields.push_back(at + 18);
        }
    }
    putle16(b, sprites);
    for (int i = 0; i < sprites; i++) {
        size_t at = b.size();
        fill(b, 44, r);
        tile(at + 14);
    }
    fill(b, 30, r); // whatever follows is not read
    return m;
}

// Old format: boards of a 4096-entry grid and 18-byte sprites.
mapimage oldformat(const std::vector<long> &tiles, const std::vector<int> &sprites,
                   long claimedboards = -1) {
    rng r{7};
    mapimage m;
    bytes &b = m.data;
    fill(b, 2, r);
    putle16(b, 1);
    putle16(b, claimedboards < 0 ? long(sprites.size()) : claimedboards);
    for (int j = 0; j < 64; j++) putle16(b, j < int(sprites.size()) ? sprites[j] : 0x7777);
    size_t k = 0;
    for (int n : sprites) {
        fill(b, 14, r);
        for (int i = 0; i < 4096; i++) {
            m.tilefields.push_back(b.size());
            putle16(b, tiles[k++ % tiles.size()]);
        }
        for (int i = 0; i < n; i++) {
            size_t at = b.size();
            fill(b, 18, r);
            setle16(&b[at + 14], tiles[k++ % tiles.size()]);
            m.tilefields.push_back(at + 14);
        }
    }
    fill(b, 10, r);
    return m;
}

class Maps : public tileset {
  protected:
    // updatemaps answered by the keys; what it printed.  Every key is read.
    std::string updatewith(const char *keys) {
        keystest::typekeys(keys);
        testing::internal::CaptureStdout();
        updatemaps();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(scriptexhausted());
        return out;
    }
    // tilookup2 as updatemaps builds it: the inverse of tilookup.
    void swapped(long a, long b) {
        for (long i = 0; i < MAXTILES; i++) tilookup2[i] = int16_t(i);
        std::swap(tilookup2[a], tilookup2[b]);
    }
    // What the file must hold after renumbering through tilookup2.
    bytes renumbered(const mapimage &m) {
        bytes e = m.data;
        for (size_t at : m.tilefields) {
            int16_t t = le16(&e[at]);
            if (t >= 0 && t < MAXTILES && tilookup2[t] >= 0) setle16(&e[at], tilookup2[t]);
        }
        return e;
    }
};

TEST_F(Maps, Version7FollowsTheSwapAndKeepsEveryOtherByte) {
    mapimage m = version7({5, 9, 3, 5, 9, 100, 6143, 0}, 13, 17, 11);
    writebytes(dir / "A.MAP", m.data);
    swapped(5, 9);
    updatemapfile("A.MAP");
    bytes got = readbytes(dir / "A.MAP");
    EXPECT_EQ(got, renumbered(m));
    for (size_t at : m.tilefields) {
        int16_t was = le16(&m.data[at]), now = le16(&got[at]);
        EXPECT_EQ(now, was == 5 ? 9 : was == 9 ? 5 : was) << at;
    }
}

TEST_F(Maps, OverpicnumFollowsOnlyWithBit4Or5) {
    mapimage m = version7({5}, 0, 8, 0);
    writebytes(dir / "A.MAP", m.data);
    swapped(5, 9);
    updatemapfile("A.MAP");
    bytes got = readbytes(dir / "A.MAP");
    ASSERT_EQ(m.quietfields.size(), 2u);
    for (size_t at : m.quietfields) EXPECT_EQ(le16(&got[at]), 5);
    EXPECT_EQ(got, renumbered(m));
}

TEST_F(Maps, OldFormatGridsAndSpritesFollow) {
    mapimage m = oldformat({5, 9, 1, 2, 3}, {3, 0, 5});
    writebytes(dir / "OLD.MAP", m.data);
    swapped(5, 9);
    updatemapfile("OLD.MAP");
    EXPECT_EQ(readbytes(dir / "OLD.MAP"), renumbered(m));
    EXPECT_EQ(nummaps, 3);
    EXPECT_EQ(numsprites[2], 5);
}

TEST_F(Maps, NumbersOutsideTheTileSetAndGoneTilesStayAsTheyAre) {
    mapimage m = version7({-1, 6144, 32767, -32768, 5, 77}, 6, 6, 6);
    mapimage o = oldformat({-1, 6144, 5, 77}, {2});
    writebytes(dir / "A.MAP", m.data);
    writebytes(dir / "B.MAP", o.data);
    swapped(5, 9);
    tilookup2[77] = -1; // no position holds tile 77 any more
    updatemapfile("A.MAP");
    updatemapfile("B.MAP");
    bytes a = readbytes(dir / "A.MAP");
    EXPECT_EQ(a, renumbered(m));
    std::set<int16_t> seen;
    for (size_t at : m.tilefields) seen.insert(le16(&a[at]));
    EXPECT_EQ(seen, (std::set<int16_t>{-1, 6144, 32767, -32768, 9, 77}));
    EXPECT_EQ(readbytes(dir / "B.MAP"), renumbered(o));
}

TEST_F(Maps, OtherFilesAreLeftUntouched) {
    bytes v6 = version7({5}, 3, 3, 3).data;
    v6[0] = 6;
    bytes old2 = oldformat({5}, {1}).data;
    old2[2] = 2;
    bytes tooshort = {7, 0, 0};
    const bytes *files[] = {&v6, &old2, &tooshort};
    swapped(5, 9);
    for (const bytes *f : files) {
        writebytes(dir / "X.MAP", *f);
        EXPECT_EQ(updatemapfile("X.MAP"), 0);
        EXPECT_EQ(readbytes(dir / "X.MAP"), *f);
    }
}

// A map that is cut short, or whose counts its layout cannot hold (32768 or more
// is negative to the map editor), is not renumbered at all, not even the records
// before the fault: it is named and its whole renumbering stays owed.
TEST_F(Maps, MapsCutShortOrBeyondTheirLayoutAreLeftWhole) {
    mapimage m = version7({5, 9}, 4, 6, 4);
    const size_t walls = 4 + 16 + 2 + 4 * 40, sprites = walls + 2 + 6 * 32;
    auto cut = [&](size_t n) { return bytes(m.data.begin(), m.data.begin() + long(n)); };
    auto count = [&](size_t at, int v) {
        bytes b = m.data;
        setle16(&b[at], int16_t(v));
        return b;
    };
    mapimage o = oldformat({5, 9}, {2, 2});
    const size_t board2 = 134 + 14 + 8192 + 2 * 18;
    auto oldwith = [&](size_t at, int v) {
        bytes b = o.data;
        setle16(&b[at], int16_t(v));
        return b;
    };
    const struct {
        const char *what;
        bytes file;
        const char *says;
    } cases[] = {
        {"before the sector count", cut(21), "is cut short"},
        {"in a sector", cut(22 + 40 + 7), "is cut short"},
        {"in a wall", cut(walls + 2 + 2 * 32 + 5), "is cut short"},
        {"in the sprite count", cut(sprites + 1), "is cut short"},
        {"in the last sprite", cut(m.data.size() - 30 - 44 + 3), "is cut short"},
        {"sectors 32768", count(20, 32768), "has a count of 32768, more than its layout holds"},
        {"walls 40000", count(walls, 40000), "has a count of 40000"},
        {"sprites 65535", count(sprites, 65535), "has a count of 65535"},
        {"old format cut in board 2",
         bytes(o.data.begin(), o.data.begin() + long(board2 + 14 + 100)), "is cut short"},
        {"old format, 65 boards", oldwith(4, 65), "claims 65 boards, more than 64"},
        {"old format, sprites -3", oldwith(8, -3), "has a count of 65533"},
    };
    swapped(5, 9);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writebytes(dir / "A.MAP", c.file);
        testing::internal::CaptureStdout();
        EXPECT_EQ(updatemapfile("A.MAP"), -1);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(std::string("A.MAP ") + c.says),
                  std::string::npos);
        EXPECT_EQ(readbytes(dir / "A.MAP"), c.file);
        EXPECT_FALSE(fs::exists(dir / "A.$$$"));
    }
}

TEST_F(Maps, ReportCountsEveryUseInEveryMapFile) {
    // Two sectors with tile 3 as ceiling and floor, walls with and without
    // overpicnum, sprites; an old-format file; lower-case names are found too.
    mapimage a = version7({3}, 2, 0, 0);
    mapimage b = version7({7, 8}, 0, 4, 1); // walls: 7 (8 quiet), 7 8, 7 8, 7 8; sprite 7
    mapimage o = oldformat({1, 2}, {1});
    writebytes(dir / "A.MAP", a.data);
    writebytes(dir / "b.map", b.data);
    writebytes(dir / "OLD.MAP", o.data);
    writebytes(dir / "NOTAMAP.TXT", a.data);
    tilookup2.fill(99);
    fs::create_directories(dir / "sub");
    fs::current_path(dir / "sub");
    reportmaps();
    EXPECT_EQ(tilookup2[3], 4);
    EXPECT_EQ(tilookup2[7], 5);
    EXPECT_EQ(tilookup2[8], 3);
    EXPECT_EQ(tilookup2[1], 2048 + 1);
    EXPECT_EQ(tilookup2[2], 2048);
    EXPECT_EQ(tilookup2[0], 0);
    // Counting changes no file.
    EXPECT_EQ(readbytes(dir / "b.map"), b.data);
}

// Counts of 32768 or more are counted as the unsigned values they hold, as far as
// the file holds their records: the records after them are found in their places.
TEST_F(Maps, ReportTakesCountsAsUnsigned) {
    const long sectors = 33000;
    bytes b;
    putle32(b, 7);
    b.resize(20, 0);
    putle16(b, int16_t(sectors));
    for (long i = 0; i < sectors; i++) {
        const size_t at = b.size();
        b.resize(at + 40, 0);
        setle16(&b[at + 16], i < 10 ? 7 : 8);
        setle16(&b[at + 24], 8);
    }
    putle16(b, 3);
    for (int i = 0; i < 3; i++) {
        const size_t at = b.size();
        b.resize(at + 32, 0);
        setle16(&b[at + 16], 5);
    }
    putle16(b, 2);
    for (int i = 0; i < 2; i++) {
        const size_t at = b.size();
        b.resize(at + 44, 0);
        setle16(&b[at + 14], 9);
    }
    writebytes(dir / "BIG.MAP", b);
    reportmaps();
    EXPECT_EQ(tilookup2[7], 10);
    EXPECT_EQ(tilookup2[8], 32767); // the counters stop at the largest 16-bit value
    EXPECT_EQ(tilookup2[5], 3);
    EXPECT_EQ(tilookup2[9], 2);
}

// A map whose read fails is named, its uses counted up to there.
TEST_F(Maps, ReportNamesAMapThatCannotBeRead) {
    writebytes(dir / "A.MAP", version7({3}, 2, 0, 0).data);
    setfilefault(0, 0, FAULT_READS);
    EXPECT_EQ(reportmaps(), nullptr);
    const long reads = filefaultcalls();
    writebytes(dir / "B.MAP", version7({5}, 2, 0, 0).data);
    setfilefault(reads + 4, EIO, FAULT_READS); // after those of A.MAP, the sectors of B.MAP
    const char *unread = reportmaps();
    setfilefault(0, 0);
    ASSERT_NE(unread, nullptr);
    EXPECT_STREQ(unread, "B.MAP");
    EXPECT_EQ(tilookup2[3], 4);
    EXPECT_EQ(tilookup2[5], 0);
}

TEST_F(Maps, CountsStopAtTheLargest16BitValue) {
    mapimage o = oldformat({4}, std::vector<int>(9, 0));
    writebytes(dir / "OLD.MAP", o.data);
    reportmaps();
    EXPECT_EQ(tilookup2[4], 32767);
}

struct answercase {
    const char *keys;
    bool updated;
};

// The question on the console after the switch to text mode: only y, Y, n, N and
// Escape answer it, other keys (extended ones too) are passed over.
TEST_F(Maps, QuestionTakesYesNoOrEscape) {
    const answercase cases[] = {
        {"y", true},
        {"Y", true},
        {"n", false},
        {"N", false},
        {"{esc}", false},
        {"xq{enter} {alt-y}y", true},
        {"{alt-n}{f1}n", false},
    };
    const std::string question =
        "Some tiles have been moved around.\nUpdate tilenum's to *.MAP? (Y/N)\n";
    const std::string done =
        "MAPS UPDATED.\nDon't forget to recompile - NAMES.H may have changed!\n";
    mapimage m = version7({5, 9}, 2, 2, 2);
    std::swap(tilookup[5], tilookup[9]);
    for (const answercase &c : cases) {
        SCOPED_TRACE(c.keys);
        writebytes(dir / "A.MAP", m.data);
        std::string out = updatewith(c.keys);
        swapped(5, 9);
        if (c.updated) {
            EXPECT_EQ(out, question + "Updating A.MAP...\n" + done);
            EXPECT_EQ(readbytes(dir / "A.MAP"), renumbered(m));
        } else {
            EXPECT_EQ(out, question + "MAPS NOT UPDATED.\n");
            EXPECT_EQ(readbytes(dir / "A.MAP"), m.data);
        }
    }
    // Without any map file the dialogue ends the same way.
    fs::remove(dir / "A.MAP");
    EXPECT_EQ(updatewith("y"), question + done);
}

TEST_F(Maps, NothingHappensWhenNoTileMoved) {
    mapimage m = version7({5}, 1, 1, 1);
    writebytes(dir / "A.MAP", m.data);
    tilookup2.fill(0);
    testing::internal::CaptureStdout();
    updatemaps();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(readbytes(dir / "A.MAP"), m.data);
}

// The renumbering owed, as groups: tile pairs for every other map, or for the
// maps named.
mapdebt debt(const std::vector<std::pair<int, int>> &pairs, std::vector<std::string> maps = {}) {
    mapdebt g;
    g.maps = std::move(maps);
    for (long o = 0; o < MAXTILES; o++) g.to[o] = int16_t(o);
    for (auto [o, n] : pairs) g.to[o] = int16_t(n);
    return g;
}

std::string text(const fs::path &p) {
    const bytes b = readbytes(p);
    return std::string(b.begin(), b.end());
}

// The file holds the documented form, read back as written; CR LF, comments,
// blanks and a later "maps *" read the same.
TEST_F(Maps, RenumberingFileReadsAsWritten) {
    const std::vector<mapdebt> owed = {debt({{1, 2}, {2, 1}, {6143, 0}}),
                                       debt({{5, 9}}, {"E1.MAP", "E3.MAP"})};
    ASSERT_EQ(writerenumbering("owed.txt", owed), 0);
    EXPECT_EQ(text(dir / "owed.txt"),
              std::string(PENDINGHEAD) + "\n1 2\n2 1\n6143 0\nmaps E1.MAP E3.MAP\n5 9\n");
    std::vector<mapdebt> back;
    char why[200] = "";
    ASSERT_EQ(readrenumbering("owed.txt", back, why, sizeof why), 0) << why;
    EXPECT_EQ(back, owed);

    harness::writetext(dir / "hand.txt", "# by hand\r\nmaps E1.MAP\tE3.MAP\r\n  5   9 \r\n\r\n"
                                         "maps *\r\n1 2\n2 1\n6143 0");
    ASSERT_EQ(readrenumbering("hand.txt", back, why, sizeof why), 0) << why;
    EXPECT_EQ(back, owed);

    // Pairs that change nothing owe nothing; nothing owed removes the file.
    harness::writetext(dir / "same.txt", "4 4\nmaps E1.MAP\n7 7\n");
    ASSERT_EQ(readrenumbering("same.txt", back, why, sizeof why), 0) << why;
    EXPECT_TRUE(back.empty());
    ASSERT_EQ(writerenumbering("owed.txt", {}), 0);
    EXPECT_FALSE(fs::exists(dir / "owed.txt"));
}

TEST_F(Maps, RenumberingFileRefusesWhatItCannotMean) {
    const struct {
        const char *text, *why;
    } cases[] = {
        {"1 2\n3\n", "bad.txt: line 2 is not a pair of tile numbers 0 to 6143"},
        {"1 6144\n", "bad.txt: line 1 is not a pair"},
        {"-1 2\n", "bad.txt: line 1 is not a pair"},
        {"1 2 3\n", "bad.txt: line 1 is not a pair"},
        {"1 x\n", "bad.txt: line 1 is not a pair"},
        {"1 2\n#\n1 3\n", "bad.txt: line 3 gives a tile a second number"},
        {"maps\n", "bad.txt: line 1 names no map"},
        {"maps A.MAP\nmaps B.MAP A.MAP\n", "bad.txt: line 2 names A.MAP a second time"},
        {"maps A.MAP *\n", "bad.txt: line 1 mixes \"*\" with map names"},
        {"1 2\r\r\n", "bad.txt: line 1 holds a control character"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        harness::writetext(dir / "bad.txt", c.text);
        std::vector<mapdebt> back{debt({{1, 2}})};
        char why[200] = "";
        EXPECT_EQ(readrenumbering("bad.txt", back, why, sizeof why), -1);
        EXPECT_EQ(std::string(why).rfind(c.why, 0), 0u) << why;
    }
    std::vector<mapdebt> back;
    char why[200] = "";
    EXPECT_EQ(readrenumbering("missing.txt", back, why, sizeof why), -1);
    EXPECT_STREQ(why, "missing.txt: cannot be read");
}

// What was owed before the session, followed by the session's moves: the same as
// the two renumberings one after the other, for each group.
TEST_F(Maps, OwedIsTheEarlierDebtThenTheMoves) {
    mapsowed = {debt({{1, 2}, {2, 1}, {4, 5}}), debt({{3, 4}}, {"E1.MAP"})};
    std::swap(tilookup[2], tilookup[3]); // positions 2 and 3 swapped in this session
    std::vector<mapdebt> owed = renumberingowed();
    ASSERT_EQ(owed.size(), 2u);
    EXPECT_EQ(owed[0], debt({{1, 3}, {2, 1}, {3, 2}, {4, 5}}));
    EXPECT_EQ(owed[1], debt({{2, 3}, {3, 4}}, {"E1.MAP"}));
    // The moves undone: only the earlier debt is left; with none, nothing.
    std::swap(tilookup[2], tilookup[3]);
    EXPECT_EQ(renumberingowed(), mapsowed);
    mapsowed.clear();
    EXPECT_TRUE(renumberingowed().empty());
    // Without a group for every other map, the moves make one.
    mapsowed = {debt({{3, 4}}, {"E1.MAP"})};
    std::swap(tilookup[7], tilookup[8]);
    owed = renumberingowed();
    ASSERT_EQ(owed.size(), 2u);
    EXPECT_EQ(owed[0], debt({{3, 4}, {7, 8}, {8, 7}}, {"E1.MAP"}));
    EXPECT_EQ(owed[1], debt({{7, 8}, {8, 7}}));
}

// The count shown at a position is that of the tile now there: the counts follow
// swaps, range moves and inserts (a tile inserted has none), a tile that no
// position holds any more leaves its references where they are, and a map that
// owes an earlier session's renumbering counts for the tiles it will refer to.
TEST_F(Maps, ReportCountsAreThoseOfTheTileNowThere) {
    writebytes(dir / "A.MAP", version7({2, 2, 2, 3, 7, 8, 9, 10, 10, 0}, 5, 0, 0).data);
    for (long i = 0; i < MAXTILES; i++) tilookup[i] = int16_t(i);
    ASSERT_EQ(reportmaps(), nullptr);
    std::array<long, MAXTILES> at;
    reportedcounts(at);
    EXPECT_EQ(at[2], 3);
    EXPECT_EQ(at[3], 1);

    struct movecase {
        const char *what;
        std::function<void()> move;
        std::map<long, long> expect;
    };
    const movecase cases[] = {
        {"swap 2 and 3", [] { std::swap(tilookup[2], tilookup[3]); }, {{2, 1}, {3, 3}}},
        {"move 7-10 to 20",
         [] {
             for (long i = 7; i <= 10; i++) std::swap(tilookup[i], tilookup[i + 13]);
         },
         {{7, 0}, {10, 0}, {20, 1}, {21, 1}, {22, 1}, {23, 2}}},
        {"insert at 2",
         [] {
             for (long i = 255; i > 2; i--) tilookup[i] = tilookup[i - 1];
             tilookup[2] = -1;
         },
         {{2, 0}, {3, 3}, {4, 1}, {8, 1}, {11, 2}}},
        // Tile 2 is held nowhere: its references stay on tile 2's number.
        {"tile 2 gone", [] { tilookup[2] = 1; }, {{1, 0}, {2, 3}}},
    };
    for (const movecase &c : cases) {
        SCOPED_TRACE(c.what);
        for (long i = 0; i < MAXTILES; i++) tilookup[i] = int16_t(i);
        c.move();
        reportedcounts(at);
        for (auto [p, n] : c.expect) EXPECT_EQ(at[size_t(p)], n) << "at " << p;
    }

    // A.MAP still owes 2 -> 5 from an earlier session; B.MAP owes nothing.
    writebytes(dir / "B.MAP", version7({2}, 1, 0, 0).data); // tile 2 twice
    mapsowed = {debt({{2, 5}, {5, 2}}, {"A.MAP"})};
    for (long i = 0; i < MAXTILES; i++) tilookup[i] = int16_t(i);
    ASSERT_EQ(reportmaps(), nullptr);
    reportedcounts(at);
    EXPECT_EQ(at[5], 3);
    EXPECT_EQ(at[2], 2);
}

// Each map follows its own group; one that fails, or is named and not here, keeps
// its debt in the file, named, and the closing line says so.
TEST_F(Maps, EachMapFollowsItsGroupAndAFailureStaysOwed) {
    mapimage m = version7({1, 2, 3, 5}, 3, 4, 2);
    for (const char *name : {"E1.MAP", "E2.MAP", "E3.MAP"}) writebytes(dir / name, m.data);
    std::vector<mapdebt> owed = {debt({{1, 2}, {2, 1}}), debt({{3, 5}}, {"E2.MAP", "GONE.MAP"})};
    ASSERT_EQ(writerenumbering("owed.txt", owed), 0);
    setrenamefault("E3.MAP");
    testing::internal::CaptureStdout();
    const long failed = renumbermaps(owed, "owed.txt");
    const std::string out = testing::internal::GetCapturedStdout();
    setrenamefault(nullptr);
    EXPECT_EQ(failed, 2);
    tilookup2 = debt({{1, 2}, {2, 1}}).to;
    EXPECT_EQ(readbytes(dir / "E1.MAP"), renumbered(m));
    tilookup2 = debt({{3, 5}}).to;
    EXPECT_EQ(readbytes(dir / "E2.MAP"), renumbered(m));
    EXPECT_EQ(readbytes(dir / "E3.MAP"), m.data);
    const std::vector<mapdebt> left = {debt({{1, 2}, {2, 1}}, {"E3.MAP"}),
                                       debt({{3, 5}}, {"GONE.MAP"})};
    EXPECT_EQ(owed, left);
    std::vector<mapdebt> back;
    char why[200] = "";
    ASSERT_EQ(readrenumbering("owed.txt", back, why, sizeof why), 0) << why;
    EXPECT_EQ(back, left);
    EXPECT_EQ(out, "Updating E1.MAP...\n"
                   "Updating E2.MAP...\n"
                   "Updating E3.MAP...\n"
                   "E3.MAP could not be rewritten: left as it was.\n"
                   "GONE.MAP is not here: left as it was.\n"
                   "Their renumbering is kept in owed.txt; apply it with\n"
                   "  tilsmede --renumber-maps owed.txt\n"
                   "Don't forget to recompile - NAMES.H may have changed!\n"
                   "2 of 4 maps not updated: E3.MAP, GONE.MAP\n");
}

// Many maps renumbered at once, each of its own bytes and large enough to take
// many batches of records: every one comes out as it would alone, in its own
// group, and the messages come in the order of the maps, a damaged one's after its
// name.
TEST_F(Maps, ManyMapsAtOnceComeOutAsEachAlone) {
    constexpr int MAPS = 40;
    std::vector<mapimage> images;
    for (int i = 0; i < MAPS; i++) {
        images.push_back(version7({1, 2, 3, 4, 5, 6}, 700, 1500, 600, uint32_t(i + 1)));
        char name[16];
        std::snprintf(name, sizeof name, "M%02d.MAP", i);
        bytes data = images.back().data;
        // One map cut short within its walls.
        if (i == 17) data.resize(data.size() / 2);
        writebytes(dir / name, data);
    }
    std::vector<mapdebt> owed = {debt({{1, 2}, {2, 1}, {4, 6}}), debt({{3, 5}}, {"M07.MAP"})};
    ASSERT_EQ(writerenumbering("owed.txt", owed), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(renumbermaps(owed, "owed.txt"), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    std::string want;
    for (int i = 0; i < MAPS; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "M%02d.MAP", i);
        SCOPED_TRACE(name);
        want += std::string("Updating ") + name + "...\n";
        if (i == 17) {
            want += std::string(name) + " is cut short: left as it was.\n";
            bytes cut = images[size_t(i)].data;
            cut.resize(cut.size() / 2);
            EXPECT_EQ(readbytes(dir / name), cut);
            continue;
        }
        tilookup2 = (i == 7 ? debt({{3, 5}}) : debt({{1, 2}, {2, 1}, {4, 6}})).to;
        EXPECT_EQ(readbytes(dir / name), renumbered(images[size_t(i)]));
    }
    EXPECT_EQ(out.substr(0, want.size()), want);
}

// The journal follows every archive save: written before the archive while moves
// are owed, removed once they are undone.  A journal that cannot be written fails
// the save, with the reason, the archive as it was and the swap in memory.
TEST_F(Maps, TheJournalGoesOutBeforeTheArchive) {
    loadfiles({makeart(0, 255, {{1, {4, 4}}, {2, {2, 3}}})});
    const bytes art = readbytes(dir / "tiles000.art");
    swapwalls(1, 2);
    setrenamefault(PENDINGFILE);
    EXPECT_EQ(savepics(), -1);
    setrenamefault(nullptr);
    EXPECT_EQ(lastmessage, "Cannot write the journal");
    EXPECT_EQ(readbytes(dir / "tiles000.art"), art);
    EXPECT_FALSE(fs::exists(dir / PENDINGFILE));
    EXPECT_EQ(allasksave, 1);

    ASSERT_EQ(savepics(), 0);
    EXPECT_EQ(text(dir / PENDINGFILE), std::string(PENDINGHEAD) + "\n1 2\n2 1\n");
    EXPECT_NE(readbytes(dir / "tiles000.art"), art);
    // The archive's own rename failing puts the journal back as it was.
    swapwalls(1, 2);
    setrenamefault("tiles000.art");
    EXPECT_EQ(savepics(), -1);
    setrenamefault(nullptr);
    EXPECT_EQ(text(dir / PENDINGFILE), std::string(PENDINGHEAD) + "\n1 2\n2 1\n");
    ASSERT_EQ(savepics(), 0);
    EXPECT_FALSE(fs::exists(dir / PENDINGFILE));
    EXPECT_EQ(readart(dir / "tiles000.art").pixels, readart(art).pixels);
}

} // namespace

// Tiles at both edges of the blocks the tables are walked in: the report counts
// them, an earlier debt carries a count into a block no map names, and a
// renumbering of a few tiles, one held at two positions, moves only those and
// names the tile no position holds.
TEST_F(Maps, TilesAtTheEdgesOfEveryBlockAreCountedAndRenumbered) {
    const std::vector<long> used = {0, 63, 64, 127, 4095, 6080, 6143};
    const mapimage m = version7(used, 9, 5, 3);
    writebytes(dir / "A.MAP", m.data);
    std::array<long, MAXTILES> uses{};
    for (size_t at : m.tilefields) uses[size_t(le16(&m.data[at]))]++;
    for (long i = 0; i < MAXTILES; i++) tilookup[i] = int16_t(i);
    ASSERT_EQ(reportmaps(), nullptr);
    for (long t = 0; t < MAXTILES; t++) ASSERT_EQ(tilookup2[t], uses[size_t(t)]) << "tile " << t;

    mapsowed = {debt({{127, 200}, {6080, 6079}}, {"A.MAP"})};
    ASSERT_EQ(reportmaps(), nullptr);
    EXPECT_EQ(tilookup2[127], 0);
    EXPECT_EQ(tilookup2[200], uses[127]);
    EXPECT_EQ(tilookup2[6080], 0);
    EXPECT_EQ(tilookup2[6079], uses[6080]);
    EXPECT_EQ(tilookup2[6143], uses[6143]);
    mapsowed = {};

    std::swap(tilookup[63], tilookup[6143]);
    tilookup[10] = 4095; // tile 10 is gone, and 4095 stays where it was
    const std::string out = updatewith("y");
    EXPECT_NE(out.find("Tile 10 is gone"), std::string::npos) << out;
    EXPECT_EQ(out.find("Tile 4095 is gone"), std::string::npos) << out;
    swapped(63, 6143);
    EXPECT_EQ(readbytes(dir / "A.MAP"), renumbered(m));
}
