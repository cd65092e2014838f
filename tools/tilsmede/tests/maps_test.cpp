// Map renumbering and the use counts of the report mode, over both layouts of
// map files.
#include "core/core.h"
#include "keys_testutil.h"
#include "platform/machine.h"
#include "tileset_testutil.h"

#include <cerrno>
#include <set>

using namespace tilesettest;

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
    bytes many = oldformat({5}, {1}, 65).data;
    bytes negative = oldformat({5}, {1, -3}).data;
    const bytes *files[] = {&v6, &old2, &tooshort, &many, &negative};
    swapped(5, 9);
    for (const bytes *f : files) {
        writebytes(dir / "X.MAP", *f);
        updatemapfile("X.MAP");
        EXPECT_EQ(readbytes(dir / "X.MAP"), *f);
    }
}

// A record that cannot be read in full and everything after it stay as they
// were; the records before it are renumbered.
TEST_F(Maps, TruncatedFilesStopAtTheFirstShortRecord) {
    mapimage m = version7({5, 9}, 4, 6, 4);
    size_t wallstart = 4 + 16 + 2 + 4 * 40 + 2;
    const size_t cuts[] = {3,
                           21,
                           22 + 40 + 7,
                           wallstart + 2 * 32 + 5,
                           wallstart + 6 * 32 + 1,
                           m.data.size() - 30 - 44 + 3};
    swapped(5, 9);
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        bytes part(m.data.begin(), m.data.begin() + long(cut));
        writebytes(dir / "A.MAP", part);
        updatemapfile("A.MAP");
        bytes got = readbytes(dir / "A.MAP");
        ASSERT_EQ(got.size(), cut);
        bytes full = renumbered(m);
        // Whole records before the cut follow; the rest is unchanged.
        for (size_t at : m.tilefields) {
            if (at + 2 > cut) continue;
            size_t spritestart = wallstart + 6 * 32 + 2, recend;
            if (at < wallstart)
                recend = 22 + ((at - 22) / 40 + 1) * 40;
            else if (at < spritestart)
                recend = wallstart + ((at - wallstart) / 32 + 1) * 32;
            else
                recend = spritestart + ((at - spritestart) / 44 + 1) * 44;
            int16_t expect = recend <= cut ? le16(&full[at]) : le16(&part[at]);
            EXPECT_EQ(le16(&got[at]), expect) << at;
        }
        for (size_t i = 0; i < cut; i++) {
            bool tilebyte =
                std::find(m.tilefields.begin(), m.tilefields.end(), i) != m.tilefields.end() ||
                std::find(m.tilefields.begin(), m.tilefields.end(), i - 1) != m.tilefields.end();
            if (!tilebyte) {
                ASSERT_EQ(got[i], part[i]) << i;
            }
        }
    }
}

TEST_F(Maps, TruncatedOldFormatKeepsTheCutBoard) {
    mapimage o = oldformat({5, 9}, {2, 2});
    size_t board2 = 134 + 14 + 8192 + 2 * 18;
    bytes part(o.data.begin(), o.data.begin() + long(board2 + 14 + 100));
    writebytes(dir / "OLD.MAP", part);
    swapped(5, 9);
    updatemapfile("OLD.MAP");
    bytes got = readbytes(dir / "OLD.MAP");
    bytes full = renumbered(o);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(board2), full.begin()));
    EXPECT_TRUE(std::equal(got.begin() + long(board2), got.end(), part.begin() + long(board2)));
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

} // namespace
