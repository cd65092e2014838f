// A tile set in git through the real program: --describe read against xxhsum and
// never writing, --merge against a model of the merge, the two with a real git as
// its textconv and merge driver (set up by --git-setup), and --compare's picture
// read back by Pillow.
#include "harness.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using harness::artfile;
using harness::bytes;

// Maps each regular file's path, relative to dir, to its bytes, going into subdirectories.
// Comparing two snapshots with == shows a file that was added, removed or altered; empty
// directories, permissions and times are not captured.
std::map<std::string, bytes> snapshot(const fs::path &dir) {
    std::map<std::string, bytes> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = harness::readbytes(e);
    return files;
}

// The same n and seed give the same bytes, so a test can rebuild the pixels it expects. The % 255
// keeps values in 0 to 254, so 255 never appears. Two seeds below 255 differ at each position, as
// 13 and 255 share no factor. For n = 4 and seed 5 the result is 65, 72, 79, 86.
bytes pixels(long n, uint8_t seed) {
    bytes p(static_cast<size_t>(n));
    for (long i = 0; i < n; i++) p[size_t(i)] = uint8_t((i * 7 + seed * 13 + i / 5) % 255);
    return p;
}

// A small archive of tiles 0..15 with a few tiles of each kind.
artfile smallart() {
    // The tiles not set below stay empty. Since the range starts at 0, a tile's number is also its
    // index in sizx, sizy, anm and pixels, which the tests use directly.
    artfile a = harness::emptyart(0, 15);
    harness::settile(a, 1, 8, 8, pixels(64, 1));
    harness::settile(a, 3, 16, 4, pixels(64, 3), int32_t(0x83FC0487)); // forward 7, -4, speed 3
    harness::settile(a, 5, 2, 2, pixels(4, 5));
    harness::settile(a, 9, 0, 0, {}, 0x00000042); // an attribute word, no pixels
    // One more than the highest tile that has pixels, which is 5. Tile 9 has only an attribute
    // word and does not count, the same rule as in savednumtiles.
    a.numtiles = 6;
    return a;
}

// What a save writes as numtiles for an archive holding only a's tiles.
int32_t savednumtiles(const artfile &a) {
    // Walks down from the top of the range, but from no higher than 4095, and stops above tile 0,
    // which is never looked at. A tile counts when either side is at least 2, so a 1 x 1 tile is
    // passed over. In smallart, 15 down to 6 are skipped, tile 9 among them, and tile 5 at 2 x 2
    // gives 6.
    for (long t = std::min<long>(a.end, 4095); t >= a.start && t > 0; t--)
        if (a.sizx[size_t(t - a.start)] >= 2 || a.sizy[size_t(t - a.start)] >= 2)
            return int32_t(t + 1);
    // Reached when no tile above 0 is large enough, as in an archive of empty tiles.
    return 1;
}

// The expected hashes come from the separate xxhsum tool, with -H1 for the 64-bit hash, and not
// from the program under test. Its output is the hash, then a blank and the file name, so the text
// before the first blank is kept. Each call overwrites the file "hashed" in dir, so a call between
// two snapshots of dir would make them differ.
std::string xxhsum(const fs::path &dir, const bytes &data) {
    harness::writebytes(dir / "hashed", data);
    const harness::run r = harness::runcommand(dir, {"xxhsum", "-H1", "hashed"});
    EXPECT_EQ(r.status, 0) << r;
    return r.out.substr(0, r.out.find(' '));
}

// A newline at the end of the text adds no empty last line, and empty text gives no lines, so
// size() can be compared with an exact count. A carriage return would stay in the line.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class GitSetDescribe : public harness::tempdirtest {};

// The full output is compared, so this also holds that an empty tile with a zero attribute word
// gets no line, while tile 9, empty but with an attribute word, gets one with the hash of no
// bytes. Tile 3's word 0x83FC0487 comes out as its parts: 0x87 is forward with 7 frames, 0x04 the
// x offset, 0xFC the y offset -4, and 0x83 flags 8 with speed 3.
TEST_F(GitSetDescribe, AnArchiveIsOneLinePerTileWithTheXxh64OfItsPixels) {
    const artfile a = smallart();
    harness::writeart(dir / "tiles000.art", a);
    // Another name, as git's temporary files have: the kind comes from the content.
    fs::copy_file(dir / "tiles000.art", dir / "blob");
    const harness::run r = harness::runtilsmede(dir, {"--describe", "blob"});
    ASSERT_EQ(r.status, 0) << r;
    const std::vector<std::string> expect = {
        "# tilsmede archive: version 1, tiles 0 to 15",
        "# tile - width height animation frames speed xoffset yoffset flags xxh64",
        "0001 - 8 8 none 0 0 0 0 0 " + xxhsum(dir, a.pixels[1]),
        "0003 - 16 4 forward 7 3 4 -4 8 " + xxhsum(dir, a.pixels[3]),
        "0005 - 2 2 none 0 0 0 0 0 " + xxhsum(dir, a.pixels[5]),
        "0009 - 0 0 oscillate 2 0 0 0 0 " + xxhsum(dir, {}),
    };
    EXPECT_EQ(lines(r.out), expect);
    EXPECT_EQ(r.err, "");

    // Bytes after the last tile: one line more.
    bytes longer = harness::artbytes(a);
    // Appended behind a complete archive, so the tile lines must stay as they were and the
    // description must still succeed with status 0.
    longer.insert(longer.end(), {1, 2, 3});
    harness::writebytes(dir / "blob", longer);
    const harness::run more = harness::runtilsmede(dir, {"--describe", "blob"});
    ASSERT_EQ(more.status, 0) << more;
    std::vector<std::string> withrest = expect;
    withrest.push_back("after the tiles: 3 bytes " + xxhsum(dir, {1, 2, 3}));
    EXPECT_EQ(lines(more.out), withrest);
}

TEST_F(GitSetDescribe, PaletteAndMapsAreDescribedByContent) {
    harness::makestarter(dir / "set");
    const bytes pal = harness::readbytes(dir / "set" / "palette.dat");
    fs::copy_file(dir / "set" / "palette.dat", dir / "p");
    harness::run r = harness::runtilsmede(dir, {"--describe", "p"});
    ASSERT_EQ(r.status, 0) << r;
    std::vector<std::string> got = lines(r.out);
    // One heading, 256 colours, 32 shade tables and one line for the rest: 290 lines. The indices
    // used below follow from this order.
    ASSERT_EQ(got.size(), 1u + 256 + 32 + 1);
    for (int i : {0, 1, 100, 255}) {
        char line[40];
        std::snprintf(line, sizeof line, "%d %u %u %u", i, pal[size_t(3 * i)],
                      pal[size_t(3 * i + 1)], pal[size_t(3 * i + 2)]);
        EXPECT_EQ(got[size_t(1 + i)], line);
    }
    // The colours take 256 * 3 = 768 bytes and each shade table 256, so table 7 covers bytes 2560
    // to 2815. Its line is 1 + 256 + 7 = 264.
    const bytes shade7(pal.begin() + 768 + 7 * 256, pal.begin() + 768 + 8 * 256);
    EXPECT_EQ(got[1 + 256 + 7], "shade 7: 256 bytes " + xxhsum(dir, shade7));
    // 8960 is 768 + 32 * 256, the end of the last shade table; what follows is described as one
    // block.
    EXPECT_EQ(got.back(), "rest: " + std::to_string(pal.size() - 8960) + " bytes " +
                              xxhsum(dir, bytes(pal.begin() + 8960, pal.end())));

    // A version-7 map of one sector (tiles 4 and 4), one wall (tile 6, its
    // overpicnum 9 only counted with cstat 0x10) and one sprite (tile 4).
    bytes map(4 + 16 + 2 + 40 + 2 + 32 + 2 + 44, 0);
    // Only low bytes are set, as the fields are little-endian and the rest is zero. The sector
    // count is at 20 and the sector at 22, the wall count at 62 and the wall at 64, the sprite
    // count at 96 and the sprite at 98. A size changed in the sum above moves all the offsets
    // after it.
    map[0] = 7;
    map[20] = 1;
    map[22 + 16] = 4;
    map[22 + 24] = 4;
    map[62] = 1;
    map[64 + 14] = 0x10;
    map[64 + 16] = 6;
    map[64 + 18] = 9;
    map[96] = 1;
    map[98 + 14] = 4;
    harness::writebytes(dir / "m", map);
    r = harness::runtilsmede(dir, {"--describe", "m"});
    ASSERT_EQ(r.status, 0) << r;
    // Tile 4 is used three times, twice by the sector and once by the sprite. The lines are in
    // tile order, with a line only for tiles in use.
    EXPECT_EQ(r.out, "# tilsmede map: version 7, 1 sectors, 1 walls, 1 sprites\n# tile uses\n"
                     "0004 3\n0006 1\n0009 1\n");
}

TEST_F(GitSetDescribe, UnknownOrDamagedInputIsRefusedWithExit2AndNothingWritten) {
    harness::makestarter(dir / "set");
    const bytes art = harness::readbytes(dir / "set" / "tiles000.art");
    // These cover a file of no known kind, an empty one, an archive cut in its middle and near its
    // start, and a map that promises nine sectors and ends right after that count.
    const std::vector<std::pair<std::string, bytes>> cases = {
        {"names.h", harness::readbytes(dir / "set" / "names.h")},
        {"empty", {}},
        {"cut", bytes(art.begin(), art.begin() + long(art.size() / 2))},
        {"header", bytes(art.begin(), art.begin() + 20)},
        {"cutmap", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0}},
    };
    fs::create_directory(dir / "in");
    for (const auto &[name, data] : cases) harness::writebytes(dir / "in" / name, data);
    // Read-only, as git's blobs may be: a reader that opened for writing would fail.
    fs::permissions(dir / "in", fs::perms::owner_read | fs::perms::owner_exec);
    // Taken after the inputs are written, so that a file left in dir or a changed input shows up
    // in the comparison after the loop. The directory keeps its read and execute rights because
    // the snapshot must list it and open its files.
    const auto before = snapshot(dir);
    for (const auto &[name, data] : cases) {
        const harness::run r =
            harness::runtilsmede(dir, {"--describe", (dir / "in" / name).string()});
        EXPECT_EQ(r.status, 2) << name << "\n" << r;
        EXPECT_EQ(r.out, "") << name;
        // The message has to name the file it refuses, and standard output has to stay empty,
        // since git would take text there as the file's description.
        EXPECT_NE(r.err.find(name), std::string::npos) << r;
    }
    EXPECT_EQ(snapshot(dir), before);
    const harness::run missing = harness::runtilsmede(dir, {"--describe", "nothing"});
    EXPECT_EQ(missing.status, 2) << missing;
    EXPECT_EQ(harness::runtilsmede(dir, {"--describe"}).status, 2);
    EXPECT_EQ(harness::runtilsmede(dir, {"--describe", "a", "b"}).status, 2);
    // Gives back write permission so that the files inside can be deleted afterwards. The checks
    // in this test are EXPECT and not ASSERT, so a failed one does not return before this line.
    fs::permissions(dir / "in", fs::perms::owner_all);
}

// ---------------------------------------------------------------------------
// The merge against a model.

// The merge of three archives of one range as the driver promises it, and the
// conflicting tiles.
artfile modelmerge(const artfile &b, const artfile &o, const artfile &t,
                   std::vector<long> &conflicts) {
    // Starts from ours and changes only what must come from theirs, so a conflicting tile keeps
    // our version without further work. All three archives must cover the same range, since one
    // index i is used for all of them. The caller passes an empty conflicts list, which receives
    // tile numbers and not indices.
    artfile m = o;
    auto same = [](const artfile &x, const artfile &y, size_t i) {
        // Size, attribute word and pixels together make up a tile; a change to any one of them
        // counts as a change of the whole tile.
        return x.sizx[i] == y.sizx[i] && x.sizy[i] == y.sizy[i] && x.anm[i] == y.anm[i] &&
               x.pixels[i] == y.pixels[i];
    };
    bool taken = false;
    for (size_t i = 0; i < o.sizx.size(); i++) {
        // Theirs has nothing to add when it left the tile alone or made the same change as ours.
        // This test must come before the next one: with equal changes on both sides, ours differs
        // from base, and the tile would otherwise be reported as a conflict.
        if (same(b, t, i) || same(o, t, i)) continue;
        if (same(b, o, i)) {
            m.sizx[i] = t.sizx[i], m.sizy[i] = t.sizy[i], m.anm[i] = t.anm[i];
            m.pixels[i] = t.pixels[i];
            taken = true;
        } else {
            conflicts.push_back(long(i) + o.start);
        }
    }
    // Worked out anew only if a tile was taken from theirs; otherwise ours keeps its own number,
    // whatever it was. With tile 12 added and tile 5 emptied by theirs, smallart's 6 becomes 13.
    if (taken) m.numtiles = savednumtiles(m);
    return m;
}

class GitSetMerge : public harness::tempdirtest {};

TEST_F(GitSetMerge, TileByTileAsTheModelSays) {
    const artfile base = smallart();
    // A negative change empties the tile. Above 100 the value picks the height and is also the
    // attribute word: 150 % 7 + 1 = 4 gives a 4 x 4 tile with attribute word 150. Any other value
    // keeps the size and the attribute word and replaces the pixels.
    struct side {
        long tile;
        int change; // 0 none, else the seed of new pixels (a new size when above 100)
    };
    struct mergecase {
        const char *what;
        std::vector<side> ours, theirs;
        int status;
    };
    // Status 0 means all tiles were settled and 1 that at least one conflicts. In "both changed
    // tile 3" the conflict does not hold up the rest: tile 5 is still taken from theirs and tile 1
    // stays ours. In "two conflicts" nothing is taken.
    const std::vector<mergecase> cases = {
        {"different tiles", {{1, 7}}, {{3, 8}}, 0},
        {"theirs only, a new tile and an emptied one", {}, {{12, 150}, {5, -1}}, 0},
        {"the same change on both", {{3, 9}}, {{3, 9}, {1, 4}}, 0},
        {"both changed tile 3", {{3, 9}, {1, 2}}, {{3, 10}, {5, 6}}, 1},
        {"two conflicts", {{3, 9}, {5, 2}}, {{3, 10}, {5, 6}}, 1},
        {"a new size and attribute word on an empty tile", {{1, 3}}, {{9, 200}}, 0},
    };
    for (const mergecase &c : cases) {
        // The archive is passed by value, so base stays as it was and both sides start from it.
        auto apply = [&](artfile a, const std::vector<side> &changes) {
            for (const side &s : changes) {
                if (s.change < 0) {
                    harness::settile(a, s.tile, 0, 0, {});
                } else if (s.change > 100) {
                    harness::settile(a, s.tile, 4, s.change % 7 + 1,
                                     pixels(4 * (s.change % 7 + 1), 9), s.change);
                } else {
                    const size_t i = size_t(s.tile - a.start);
                    harness::settile(a, s.tile, a.sizx[i], a.sizy[i],
                                     pixels(long(a.pixels[i].size()), uint8_t(s.change)), a.anm[i]);
                }
            }
            return a;
        };
        const artfile ours = apply(base, c.ours), theirs = apply(base, c.theirs);
        harness::writeart(dir / "base", base);
        harness::writeart(dir / "ours", ours);
        harness::writeart(dir / "theirs", theirs);
        std::vector<long> conflicts;
        const artfile model = modelmerge(base, ours, theirs, conflicts);
        const harness::run r =
            harness::runtilsmede(dir, {"--merge", "base", "ours", "theirs", "tiles000.art"});
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r;
        // The merge writes its result over the file "ours", which is where git expects it from a
        // merge driver. It is compared byte for byte, with numtiles, and also in the cases that
        // end in a conflict.
        EXPECT_EQ(harness::readbytes(dir / "ours"), harness::artbytes(model)) << c.what;
        for (long t : conflicts)
            EXPECT_NE(r.err.find("tile " + std::to_string(t) + ": changed on both sides\n"),
                      std::string::npos)
                << c.what << "\n"
                << r;
        if (conflicts.empty()) {
            EXPECT_EQ(r.err, "") << c.what;
        }
        // No temporary file may stay behind next to the result, with or without a conflict.
        EXPECT_FALSE(fs::exists(dir / "ours.tmp"));
    }
}

// Git hands the driver an empty base file when both branches added the path. Zero bytes must then
// count as an archive of the same range with all its tiles empty, so tiles 260 and 300 are each
// changed on one side only. The path argument is left out here, so it is optional.
TEST_F(GitSetMerge, AnArchiveAddedOnBothSidesMergesAgainstAnEmptyBase) {
    artfile ours = harness::emptyart(256, 511), theirs = ours;
    harness::settile(ours, 260, 4, 4, pixels(16, 1));
    harness::settile(theirs, 300, 4, 4, pixels(16, 2));
    harness::writebytes(dir / "base", {});
    harness::writeart(dir / "ours", ours);
    harness::writeart(dir / "theirs", theirs);
    const harness::run r = harness::runtilsmede(dir, {"--merge", "base", "ours", "theirs"});
    ASSERT_EQ(r.status, 0) << r;
    artfile want = ours;
    harness::settile(want, 300, 4, 4, pixels(16, 2));
    // The number of the highest filled tile plus one, 300 + 1, and not a count of the tiles in
    // this archive, which starts at 256.
    want.numtiles = 301;
    EXPECT_EQ(harness::readbytes(dir / "ours"), harness::artbytes(want));
}

// Status 2 sets a refusal apart from a conflict, which is status 1. Each case lists base, ours and
// theirs in that order. Ours is compared with the bytes written, even where it is no archive,
// since git would take whatever stands in that file as the result.
TEST_F(GitSetMerge, RefusalsLeaveOursUntouched) {
    harness::makestarter(dir / "set");
    const artfile base = smallart();
    artfile other = harness::emptyart(0, 31);
    const bytes names = harness::readbytes(dir / "set" / "names.h");
    const bytes art = harness::artbytes(base);
    const std::vector<std::tuple<const char *, bytes, bytes, bytes>> cases = {
        {"ranges differ", art, art, harness::artbytes(other)},
        {"base's range differs", harness::artbytes(other), art, art},
        {"ours is no archive", art, names, art},
        {"theirs is cut short", art, art, bytes(art.begin(), art.end() - 3)},
        {"an archive against a palette", art, art, harness::readbytes(dir / "set" / "palette.dat")},
    };
    for (const auto &[what, b, o, t] : cases) {
        harness::writebytes(dir / "base", b);
        harness::writebytes(dir / "ours", o);
        harness::writebytes(dir / "theirs", t);
        const harness::run r = harness::runtilsmede(dir, {"--merge", "base", "ours", "theirs"});
        EXPECT_EQ(r.status, 2) << what << "\n" << r;
        EXPECT_NE(r.err.find("not merged"), std::string::npos) << what << "\n" << r;
        EXPECT_EQ(harness::readbytes(dir / "ours"), o) << what;
    }
    // Two files are too few: base, ours and theirs are the least that --merge accepts.
    EXPECT_EQ(harness::runtilsmede(dir, {"--merge", "base", "ours"}).status, 2);
}

// A palette is merged as one piece and not by colour. The two changes lie far apart, byte 5 among
// the colours and byte 800 in the first shade table, and still count as a conflict that leaves
// ours in place.
TEST_F(GitSetMerge, PaletteTakesTheChangedSideAndRefusesWhenBothChanged) {
    harness::makestarter(dir / "set");
    const bytes base = harness::readbytes(dir / "set" / "palette.dat");
    bytes one = base, two = base;
    one[5] = 1;
    two[800] ^= 1;
    const std::vector<std::tuple<const char *, bytes, bytes, int, bytes>> cases = {
        {"theirs changed", base, one, 0, one},
        {"ours changed", one, base, 0, one},
        {"both alike", one, one, 0, one},
        {"both differently", one, two, 1, one},
    };
    for (const auto &[what, o, t, status, result] : cases) {
        harness::writebytes(dir / "base", base);
        harness::writebytes(dir / "ours", o);
        harness::writebytes(dir / "theirs", t);
        const harness::run r =
            harness::runtilsmede(dir, {"--merge", "base", "ours", "theirs", "palette.dat"});
        EXPECT_EQ(r.status, status) << what << "\n" << r;
        EXPECT_EQ(harness::readbytes(dir / "ours"), result) << what;
        if (status == 1) {
            // The message uses the path given as the fourth argument, not "ours", because under
            // git the three files have temporary names that tell the user nothing.
            EXPECT_EQ(r.err, "palette.dat: changed on both sides; ours kept\n") << what;
        }
    }
}

// ---------------------------------------------------------------------------
// A real git with the drivers, in a home of its own.

class GitSetGit : public harness::tempdirtest {
  protected:
    // These initialisers read dir while the fixture is being constructed, so the base class must
    // have set it by then. Home and repo lie side by side, so nothing written to home shows up in
    // git status.
    fs::path home = dir / "home", repo = dir / "repo";

    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(repo);
        // Commits need a name and an address, the tests check out "main" by name, and ff = false
        // makes git record a real merge commit even where it could just move the branch forward.
        harness::writetext(home / ".gitconfig",
                           "[user]\n\tname = Tile Tester\n\temail = tester@example.invalid\n"
                           "[init]\n\tdefaultBranch = main\n[merge]\n\tff = false\n");
    }

    // The start of a command line: env sets these variables and then runs what is appended. They
    // shut out the user's and the system's git settings, keep pager and editor from waiting for
    // input, and fix the language of the messages. The ceiling stops git from looking for a
    // repository in dir or above it, so that dir / "outside" is in no work tree even if dir itself
    // is.
    std::vector<std::string> env() const {
        return {"env",
                "HOME=" + home.string(),
                "GIT_CONFIG_GLOBAL=" + (home / ".gitconfig").string(),
                "GIT_CONFIG_NOSYSTEM=1",
                "GIT_CEILING_DIRECTORIES=" + dir.string(),
                "GIT_PAGER=cat",
                "GIT_EDITOR=true",
                "LC_ALL=C"};
    }
    // Runs in repo unless told otherwise and leaves the status to the caller, as a merge that must
    // fail is called through here. Use gitok for steps that have to succeed.
    harness::run git(const std::vector<std::string> &args, const fs::path &where = {}) {
        std::vector<std::string> argv = env();
        argv.push_back("git");
        argv.insert(argv.end(), args.begin(), args.end());
        return harness::runcommand(where.empty() ? repo : where, argv);
    }
    // A failure is recorded and the test goes on, so later failures may only follow from the first
    // one. args must not be empty, as its first word goes into the message.
    harness::run gitok(const std::vector<std::string> &args) {
        harness::run r = git(args);
        EXPECT_EQ(r.status, 0) << "git " << args[0] << "\n" << r;
        return r;
    }
    // Runs under the same variables as git(), so the git that the program calls sees the same
    // settings. The directory matters: .gitattributes is written there.
    harness::run setup(const fs::path &where) {
        std::vector<std::string> argv = env();
        argv.insert(argv.end(), {TILSMEDE_BIN, "--git-setup"});
        return harness::runcommand(where, argv);
    }
    // A repository holding the starter set in set/, set up for the drivers.
    artfile startrepo() {
        // The order counts. The setup needs an existing work tree, and it must come before the add
        // so that .gitattributes is in the first commit and thus on each branch made from it.
        gitok({"init", "-q"});
        harness::makestarter(repo / "set");
        const harness::run s = setup(repo / "set");
        EXPECT_EQ(s.status, 0) << s;
        gitok({"add", "-A"});
        gitok({"commit", "-q", "-m", "the starter set"});
        return harness::readart(repo / "set" / "tiles000.art");
    }
    // With -a the commit takes in all changed tracked files, so an edit to names.h made just
    // before goes into the same commit.
    void commitart(const artfile &a, const std::string &message) {
        harness::writeart(repo / "set" / "tiles000.art", a);
        gitok({"commit", "-q", "-a", "-m", message});
    }
};

// Works on a copy and gives tile t new pixels of the same number, leaving size and attribute word
// alone. An empty tile has no pixels to replace and would come back unchanged. Two calls with
// different seeds give tiles that differ.
artfile changed(artfile a, long t, uint8_t seed) {
    const size_t i = size_t(t - a.start);
    a.pixels[i] = pixels(long(a.pixels[i].size()), seed);
    return a;
}

TEST_F(GitSetGit, SetUpOnceAndNeverAgain) {
    gitok({"init", "-q"});
    harness::makestarter(repo / "set");
    // The line has no newline at its end, so the setup has to finish it before adding its own;
    // otherwise the first new pattern would be glued to "text".
    harness::writetext(repo / "set" / ".gitattributes", "*.txt text");
    harness::run r = setup(repo / "set");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("Added to .gitattributes: *.art diff=tilsmede merge=tilsmede"),
              std::string::npos)
        << r;
    const std::string attributes = harness::readtext(repo / "set" / ".gitattributes");
    // Maps get only the diff attribute, since --merge handles archives and palettes but no maps.
    EXPECT_EQ(attributes, "*.txt text\n*.art diff=tilsmede merge=tilsmede\n"
                          "palette.dat diff=tilsmede merge=tilsmede\n*.MAP diff=tilsmede\n"
                          "*.map diff=tilsmede\n");
    // The configuration must hold the full path with links resolved, because git runs the command
    // from directories of its own choosing.
    const std::string self = fs::canonical(TILSMEDE_BIN).string();
    EXPECT_EQ(gitok({"config", "--local", "--get", "diff.tilsmede.textconv"}).out,
              self + " --describe\n");
    // Git fills in base, ours, theirs and the path of the file, which is the order --merge takes
    // them in.
    EXPECT_EQ(gitok({"config", "--local", "--get", "merge.tilsmede.driver"}).out,
              self + " --merge %O %A %B %P\n");
    EXPECT_EQ(gitok({"check-attr", "merge", "set/palette.dat"}).out,
              "set/palette.dat: merge: tilsmede\n");

    // A second run must find its own entries and add nothing, so the attributes file is compared
    // with its text after the first run.
    r = setup(repo / "set");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "Already set up for git: nothing changed.\n");
    EXPECT_EQ(harness::readtext(repo / "set" / ".gitattributes"), attributes);

    fs::create_directories(dir / "outside");
    r = setup(dir / "outside");
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("not inside a git work tree"), std::string::npos) << r;
    EXPECT_FALSE(fs::exists(dir / "outside" / ".gitattributes"));
}

TEST_F(GitSetGit, DiffAndLogShowExactlyTheChangedTilesLines) {
    const artfile start = startrepo();
    commitart(changed(start, 2, 40), "tile 2");
    // The empty format drops the commit's heading, which leaves only the diff, and git runs the
    // textconv command for log -p by itself.
    const harness::run log = gitok({"log", "-p", "-1", "--format=", "set/tiles000.art"});
    std::vector<std::string> changes;
    for (const std::string &line : lines(log.out))
        if ((line[0] == '+' || line[0] == '-') && line.rfind("+++", 0) != 0 &&
            line.rfind("---", 0) != 0)
            changes.push_back(line);
    ASSERT_EQ(changes.size(), 2u) << log;
    // The 19 characters end just after "none ", so size and animation are the same in both lines
    // and the difference lies behind them, in the hash.
    EXPECT_EQ(changes[0].substr(0, 19), "-0002 - 32 32 none ");
    EXPECT_EQ(changes[1].substr(0, 19), "+0002 - 32 32 none ");

    // Not committed. Tile 2 has the same pixels as in the last commit, so only tile 5 may show up.
    // Without context lines the filter leaves the two file headings and one pair of tile lines.
    harness::writeart(repo / "set" / "tiles000.art", changed(changed(start, 2, 40), 5, 41));
    const harness::run diff = gitok({"diff", "-U0", "set/tiles000.art"});
    changes.clear();
    for (const std::string &line : lines(diff.out))
        if (line[0] == '+' || line[0] == '-') changes.push_back(line.substr(0, 5));
    EXPECT_EQ(changes, (std::vector<std::string>{"--- a", "+++ b", "-0005", "+0005"})) << diff;
}

TEST_F(GitSetGit, TwoArtistsMergeCleanlyAndTheSameTileStopsTheMerge) {
    const artfile start = startrepo();
    gitok({"checkout", "-q", "-b", "left"});
    const artfile left = changed(start, 1, 50);
    harness::writetext(repo / "set" / "names.h",
                       harness::readtext(repo / "set" / "names.h") + "#define LEFTTILE 100\r\n");
    commitart(left, "left changes tile 1 and names it");
    // Branches from main and not from left, so the two branches have the starter set as their
    // common base and each changes a tile the other does not.
    gitok({"checkout", "-q", "-b", "right", "main"});
    const artfile right = changed(start, 3, 51);
    commitart(right, "right changes tile 3");

    harness::run r = git({"merge", "-q", "-m", "both", "left"});
    ASSERT_EQ(r.status, 0) << r;
    std::vector<long> conflicts;
    const bytes merged = harness::readbytes(repo / "set" / "tiles000.art");
    // Right is checked out, so it is ours and left is theirs; the model must be called in the same
    // order.
    EXPECT_EQ(merged, harness::artbytes(modelmerge(start, right, left, conflicts)));
    EXPECT_TRUE(conflicts.empty());
    EXPECT_EQ(gitok({"status", "--porcelain"}).out, "");
    EXPECT_NE(harness::readtext(repo / "set" / "names.h").find("#define LEFTTILE 100"),
              std::string::npos);
    // The editor opens it and leaves it as it is.
    r = harness::playkeys(repo / "set", " {esc}y");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(harness::readbytes(repo / "set" / "tiles000.art"), merged);
    const artfile both = harness::readart(merged);
    EXPECT_EQ(both.pixels[1], left.pixels[1]);
    EXPECT_EQ(both.pixels[3], right.pixels[3]);

    // Both branches change tile 6 from here, and the left one tile 2 as well.
    gitok({"checkout", "-q", "-b", "again", "left"});
    // Left is part of right since the first merge, so it is now the common base. Tile 6 then
    // differs on both sides, while tile 2 is changed only here and must still be taken.
    const artfile leftagain = changed(changed(left, 6, 60), 2, 62);
    commitart(leftagain, "left changes tile 6");
    gitok({"checkout", "-q", "right"});
    const artfile rightagain = changed(both, 6, 61);
    commitart(rightagain, "right changes tile 6");
    r = git({"merge", "-q", "-m", "clash", "again"});
    EXPECT_NE(r.status, 0) << r;
    // Both streams are searched, so the test does not depend on where git passes on the driver's
    // message.
    EXPECT_NE((r.out + r.err).find("tile 6: changed on both sides"), std::string::npos) << r;
    const artfile kept = harness::readart(repo / "set" / "tiles000.art");
    EXPECT_EQ(kept.pixels[6], rightagain.pixels[6]);
    EXPECT_EQ(kept.pixels[2], leftagain.pixels[2]);
    // UU means changed on both sides and not yet resolved: the driver's status 1 made git leave
    // the file for the user to settle.
    EXPECT_NE(gitok({"status", "--porcelain"}).out.find("UU set/tiles000.art"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The picture of what changed.

class GitSetCompare : public harness::tempdirtest {};

TEST_F(GitSetCompare, EveryChangedTileIsFoundOldBesideNew) {
    harness::makestarter(dir / "set");
    const fs::path set = dir / "set";
    artfile old = harness::readart(set / "tiles000.art");
    // New pixels on the old side too, so that each version has a pattern of its own and the search
    // below can tell old from new.
    old = changed(changed(old, 1, 80), 5, 81);
    artfile now = changed(changed(old, 1, 70), 5, 71); // 16 x 16 at 2x, 128 x 128 at 1x
    harness::settile(now, 200, 3, 2, pixels(6, 72));   // new
    harness::writeart(dir / "old.art", old);
    harness::writeart(set / "tiles000.art", now);
    // Names tile 5 and leaves tile 1 without a name, for the two label checks at the end. It must
    // be written before the comparison runs.
    harness::writetext(set / "names.h", "#define FIVE 5\r\n");
    harness::run r =
        harness::runtilsmede(dir, {"--compare", "old.art", "set/tiles000.art", "c.png"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "3 tiles differ: c.png written.\n");

    // Pillow reads the picture: its indices and its palette.
    std::ofstream(dir / "dump.py") << "from PIL import Image\n"
                                      "im = Image.open('c.png')\n"
                                      "assert im.mode == 'P'\n"
                                      "open('size', 'w').write('%d %d' % im.size)\n"
                                      "open('pixels', 'wb').write(im.tobytes())\n"
                                      "open('plte', 'wb').write(bytes(im.getpalette()[:768]))\n";
    // The stream above is a temporary and is closed at the end of its statement, so the script is
    // complete on disk by now. Mode P means that each pixel is one palette index, which makes the
    // dumped bytes comparable with tile pixels.
    r = harness::runcommand(dir, {"/usr/bin/python3", "dump.py"});
    ASSERT_EQ(r.status, 0) << r;
    long w = 0, h = 0;
    std::istringstream(harness::readtext(dir / "size")) >> w >> h;
    const bytes px = harness::readbytes(dir / "pixels"), plte = harness::readbytes(dir / "plte");
    ASSERT_EQ(px.size(), size_t(w * h));
    const bytes pal = harness::readbytes(set / "palette.dat");
    // Widens six bits to eight by repeating the top two at the bottom, so that the range is
    // filled: 0 stays 0, 32 becomes 130 and 63 becomes 255.
    for (size_t i = 0; i < 768; i++) ASSERT_EQ(plte[i], uint8_t(pal[i] << 2 | pal[i] >> 4)) << i;

    // Where the tile's pixels stand in the picture at that scale: the places.
    auto find = [&](const artfile &a, long t, long scale) {
        // Tries each place where the enlarged tile fits whole and returns the top left corners of
        // all matches. A tile is stored column by column and the picture row by row, hence the two
        // index formulas. For a 16 x 16 tile at scale 2, k = 34 is dot (2, 1), which is tile pixel
        // (1, 0) at index 16. The inner loop ends at the first wrong dot.
        const size_t i = size_t(t - a.start);
        const long tw = a.sizx[i], th = a.sizy[i];
        std::vector<std::pair<long, long>> at;
        for (long y = 0; y + th * scale <= h; y++)
            for (long x = 0; x + tw * scale <= w; x++) {
                bool all = true;
                for (long k = 0; k < tw * th * scale * scale && all; k++) {
                    const long dx = k % (tw * scale), dy = k / (tw * scale);
                    all = px[size_t((y + dy) * w + x + dx)] ==
                          a.pixels[i][size_t(dx / scale * th + dy / scale)];
                }
                if (all) at.push_back({x, y});
            }
        return at;
    };
    for (auto [t, scale] : {std::pair<long, long>{1, 2}, {5, 1}}) {
        const auto o = find(old, t, scale), n = find(now, t, scale);
        // Exactly one match is needed: none would mean a missing or wrongly scaled tile, and with
        // two the positions compared below would be ambiguous.
        ASSERT_EQ(o.size(), 1u) << t;
        ASSERT_EQ(n.size(), 1u) << t;
        EXPECT_EQ(o[0].second, n[0].second) << t; // side by side
        EXPECT_LT(o[0].first, n[0].first) << t;   // old on the left
    }
    EXPECT_EQ(find(now, 200, 2).size(), 1u);

    // Above each old tile, its number and name in the program's font: one colour
    // where the glyphs have their dots, another around them.
    auto label = [&](long x, long y, const std::string &text) {
        // Each glyph is eight bytes, one per row from the top, with bit 0x80 as its leftmost dot.
        const uint8_t *font = romfont8x8();
        // The ink colour is read from the picture where the first glyph has its first dot, so no
        // palette index is fixed here. A value of 10 means row 1, column 2. The text must not
        // begin with a blank glyph, or the search would run on into the next one.
        long first = 0; // the first glyph's first dot
        while (!(font[uint8_t(text[0]) * 8 + first / 8] & (0x80 >> first % 8))) first++;
        const uint8_t ink = px[size_t((y + first / 8) * w + x + first % 8)];
        std::set<uint8_t> around;
        for (size_t c = 0; c < text.size(); c++)
            for (long row = 0; row < 8; row++)
                for (long b = 0; b < 8; b++) {
                    const uint8_t at = px[size_t((y + row) * w + x + long(c) * 8 + b)];
                    if (font[uint8_t(text[c]) * 8 + row] & (0x80 >> b))
                        EXPECT_EQ(at, ink) << text << " glyph " << c;
                    else
                        around.insert(at);
                }
        // The dots outside the glyphs must share one single colour, and it must not be the ink, or
        // the text could not be read.
        EXPECT_EQ(around.size(), 1u) << text;
        EXPECT_EQ(around.count(ink), 0u) << text;
    };
    label(find(old, 5, 1)[0].first, find(old, 5, 1)[0].second - 12, "5 FIVE");
    // Tile 1 has no name. The blank after the number checks that the next eight columns hold no
    // ink.
    label(find(old, 1, 2)[0].first, find(old, 1, 2)[0].second - 12, "1 ");

    // Removed so that the two checks for a missing file below speak of the runs that follow and
    // not of this picture.
    fs::remove(dir / "c.png");
    r = harness::runtilsmede(dir, {"--compare", "set/tiles000.art", "set/tiles000.art", "c.png"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out, "No tile differs: c.png not written.\n");
    EXPECT_FALSE(fs::exists(dir / "c.png"));
    // Names.h is no archive, and here the status is 1, where --describe and --merge answer such a
    // file with 2.
    r = harness::runtilsmede(dir, {"--compare", "set/names.h", "set/tiles000.art", "c.png"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_FALSE(fs::exists(dir / "c.png"));
}

} // namespace
