// The tile archive: the header scan, loading, appending and saving archive files,
// and the pool set-up.
#include "core/core.h"
#include "harness.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "poweron_testutil.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One tile to put into a test archive: number, width x, height y and attribute word. fill is the
// value of its first pixel, so tests can tell tiles apart by their first byte; the values go round
// past 255.
struct arttile {
    long tile;
    int16_t x, y;
    int32_t anm = 0;
    uint8_t fill = 0; // pixel k of the tile is fill + k
};

// An archive file as the format lays it out.
std::string artbytes(long start, long end, const std::vector<arttile> &tiles, long version = 1,
                     long numtiles = 0) {
    // The result is a 16-byte header (numtiles at byte 4, first tile at 8, last at 12), then 2
    // bytes of width, 2 of height and 4 of attributes per tile, then the pixels. With 256 tiles
    // the pixels start at 16 + 8 * 256 = 2064, the offset the tests below use.
    harness::artfile a = harness::emptyart(int32_t(start), int32_t(end));
    a.version = int32_t(version);
    a.numtiles = int32_t(numtiles);
    for (const auto &t : tiles) {
        harness::bytes px;
        for (long k = 0; k < long(t.x) * t.y; k++) px.push_back(uint8_t(t.fill + k));
        harness::settile(a, t.tile, t.x, t.y, std::move(px), t.anm);
    }
    const harness::bytes b = harness::artbytes(a);
    return std::string(b.begin(), b.end());
}

// Replaces a file that is already there. The stream is a temporary, so it is flushed and closed
// when the statement ends and the core can read the file at once.
void putfile(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A missing file gives an empty string, the same as an empty one; tests that care about the
// difference ask fs::exists.
std::string getfile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The little-endian word at byte offset at; four bytes from there on must lie inside s, as nothing
// checks the length.
long word(const std::string &s, size_t at) {
    return le32(reinterpret_cast<const uint8_t *>(s.data() + at));
}

// Each test runs inside its own temporary directory, since the core opens archives by bare name,
// and with a pixel pool the fixture owns. The usual course is to put files on disk, scan the
// headers, load a file by one of its tile numbers, then change and save.
class ArchiveTest : public harness::tempdirtest {
  protected:
    // The order matters: the starting directory is noted before it is left, and reset() comes
    // after the change because it records the current directory in curpath.
    void SetUp() override {
        home = fs::current_path();
        fs::current_path(dir);
        harness::poweron();
        reset();
    }
    // The core at power-on again, at home here with a pool of its own.
    void reset() {
        // The core is reset first, so that the path and the pool set below are not overwritten.
        // Tests with several cases call this again between them; files on disk stay.
        resetcore();
        dosgetcwd(curpath, sizeof curpath);
        pool.assign(4 << 20, 0);
        // pic points into the vector, so whatever resizes pool must set pic and totpicmem again.
        pic = pool.data();
        totpicmem = long(pool.size());
    }
    void TearDown() override {
        fs::current_path(home);
        harness::poweron();
    }
    // Files 0 (tiles 0-255) and 1 (256-511) with a few tiles each, scanned and
    // file 0 loaded.
    void twofiles() {
        // File 0 holds 2 * 3 + 4 * 4 = 22 pixels, the first of them 1; file 1 holds 9, the first
        // 100. So pic[0] and totpicsiz tell which file is in the pool.
        putfile("tiles000.art", artbytes(0, 255, {{0, 2, 3, 0x12, 1}, {10, 4, 4, 0, 50}}));
        putfile("tiles001.art", artbytes(256, 511, {{256, 3, 3, 7, 100}}));
        scanartheaders();
        // The argument is a tile number, not a file number. A failure here ends this helper but
        // not the test that called it.
        ASSERT_EQ(loadpics(0), 0);
    }
    // The working directory from before the test, put back in TearDown.
    fs::path home;
    // The memory behind pic, except in the tests that call setuppool, which allocates its own and
    // leaves the test to free it.
    std::vector<uint8_t> pool;
};

// The whole-file read refuses what no archive can be, before reading it.
TEST_F(ArchiveTest, ContentsOfAFileLargerThanAnyArchiveAreRefused) {
    // The file is read once at its true size, to show that its header and tables are good; after
    // growing to 4 GiB only the size can be the reason for the refusal.
    putfile("tiles000.art", artbytes(0, 255, {{0, 2, 3, 0x12, 1}}));
    artcontents a;
    char why[80];
    ASSERT_EQ(readartcontents("tiles000.art", a, why, sizeof why), 0) << why;
    EXPECT_EQ(a.sizx[0], 2);
    fs::resize_file("tiles000.art", 1L << 32); // sparse: nothing is written
    EXPECT_EQ(readartcontents("tiles000.art", a, why, sizeof why), -1);
    EXPECT_STREQ(why, "tiles000.art does not fit in memory");
}

// The remapping of pixels, byte by byte against the map: odd and even lengths,
// in place and into another buffer, and a second map right after the first.
TEST(RemapPixels, EveryPixelGoesThroughTheMapOfItsCall) {
    // As 7 is odd, each run of 256 pixels takes all 256 values, and k / 256 shifts the next run by
    // one, so that the pattern does not simply repeat.
    std::vector<uint8_t> pixels(1001);
    for (size_t k = 0; k < pixels.size(); k++) pixels[k] = uint8_t(k * 7 + k / 256);
    std::array<uint8_t, 256> a, b;
    // For no i is a[i] or b[i] equal to i, nor a[i] equal to b[i]. A skipped pixel or one sent
    // through the previous call's map therefore shows at once, and so does one mapped twice by a,
    // which would come back to its old value.
    for (int i = 0; i < 256; i++) {
        a[size_t(i)] = uint8_t(255 - i);
        b[size_t(i)] = uint8_t(i * 3 + 1);
    }
    for (long n : {0L, 1L, 2L, 999L, 1001L})
        for (const auto *map : {&a, &b, &a}) {
            // Past n pixels nothing may be written: the separate buffer must keep its 0x5A there
            // and the in-place copy its source bytes.
            std::vector<uint8_t> out(pixels.size(), 0x5A), inplace = pixels;
            remappixels(pixels.data(), out.data(), n, map->data());
            remappixels(inplace.data(), inplace.data(), n, map->data());
            for (long k = 0; k < long(pixels.size()); k++) {
                const uint8_t want = k < n ? (*map)[pixels[size_t(k)]] : pixels[size_t(k)];
                ASSERT_EQ(inplace[size_t(k)], want) << n << " pixels, at " << k;
                ASSERT_EQ(out[size_t(k)], k < n ? want : 0x5A) << n << " pixels, at " << k;
            }
        }
}

TEST_F(ArchiveTest, NoArchiveGivesEmptyFile0AndSavesIt) {
    scanartheaders();
    EXPECT_EQ(numtilefiles, 0);
    EXPECT_EQ(loadpics(0), 0);
    EXPECT_EQ(numtilefiles, 1);
    EXPECT_EQ(curtilefile, 0);
    EXPECT_EQ(localtilestart[0], 0);
    EXPECT_EQ(localtileend[0], 255);
    EXPECT_EQ(totpicsiz, 0);
    // With no pixels in the file every tile starts where the pool does, the last one included.
    EXPECT_EQ(waloff[255], pic);
    EXPECT_EQ(savepics(), 0); // unchanged: nothing written
    EXPECT_FALSE(fs::exists("tiles000.art"));

    allasksave = 1;
    EXPECT_EQ(savepics(), 0);
    EXPECT_EQ(allasksave, 0);
    // An archive without tiles is saved with a numtiles of 1, not 0. Its size is the header and
    // tables alone, 16 + 8 * 256 = 2064 bytes.
    EXPECT_EQ(getfile("tiles000.art"), artbytes(0, 255, {}, 1, 1));
    EXPECT_EQ(fs::file_size("tiles000.art"), 2064u);
    EXPECT_FALSE(fs::exists("tiles000.tmp"));
}

TEST_F(ArchiveTest, LoadReadsTablesAndPixelsAndSaveWritesThemBack) {
    std::string bytes = artbytes(0, 255, {{0, 2, 3, 0x12, 1}, {10, 4, 4, -5, 50}}, 1, 11);
    putfile("tiles000.art", bytes);
    scanartheaders();
    ASSERT_EQ(numtilefiles, 1);
    ASSERT_EQ(loadpics(0), 0);
    EXPECT_EQ(tilesizx[0], 2);
    EXPECT_EQ(tilesizy[10], 4);
    EXPECT_EQ(picanm[10], -5);
    EXPECT_EQ(totpicsiz, 22);
    // Offsets are running sums of the sizes before: tile 10 comes after tile 0's 6 pixels, and the
    // empty tile 11 gets the place where the next pixels would go, 6 + 16 = 22.
    EXPECT_EQ(waloff[10], pic + 6);
    EXPECT_EQ(waloff[11], pic + 22);
    EXPECT_EQ(pic[6], 50);
    EXPECT_EQ(numtiles, 11);

    // With the original gone, the bytes compared below can only come from the save.
    fs::remove("tiles000.art");
    allasksave = 1;
    EXPECT_EQ(savepics(), 0);
    EXPECT_EQ(getfile("tiles000.art"), bytes);
}

TEST_F(ArchiveTest, LoadOfTheLoadedFileDoesNothing) {
    twofiles();
    pic[0] = 99;
    allasksave = 1;
    // Tile 255 lies in file 0, which is already loaded, so the call returns -1 without saving or
    // reading. The 99 stays in the pool, the change mark stays set, and the disk still holds 1.
    EXPECT_EQ(loadpics(255), -1);
    EXPECT_EQ(allasksave, 1);
    EXPECT_EQ(pic[0], 99);
    EXPECT_EQ(getfile("tiles000.art")[16 + 8 * 256], 1);
}

TEST_F(ArchiveTest, NextFileSavesThePreviousOnlyWhenChanged) {
    twofiles();
    std::string before = getfile("tiles000.art");
    pic[0] = 99; // not marked as changed
    EXPECT_EQ(loadpics(256), 0);
    EXPECT_EQ(curtilefile, 1);
    EXPECT_EQ(getfile("tiles000.art"), before);
    EXPECT_EQ(tilesizx[256], 3);
    EXPECT_EQ(picanm[256], 7);
    EXPECT_EQ(pic[0], 100);
    EXPECT_EQ(totpicsiz, 9);

    // Tile 255 brings file 0 back from disk, and the unmarked 99 is gone. The second time round
    // allasksave is set, so the load of tile 256 saves file 0 before it reads over the pool.
    EXPECT_EQ(loadpics(255), 0);
    EXPECT_EQ(pic[0], 1);
    pic[0] = 99;
    allasksave = 1;
    EXPECT_EQ(loadpics(256), 0);
    EXPECT_EQ(allasksave, 0);
    EXPECT_EQ(getfile("tiles000.art")[16 + 8 * 256], 99);
}

TEST_F(ArchiveTest, VisitingPastTheLastFileAppendsOne) {
    twofiles();
    // An appended file takes the span of the last one: after 256-511 comes 512-767, which holds
    // tile 600. It exists in the tables only until something is saved.
    EXPECT_EQ(loadpics(600), 0);
    EXPECT_EQ(numtilefiles, 3);
    EXPECT_EQ(curtilefile, 2);
    EXPECT_EQ(localtilestart[2], 512);
    EXPECT_EQ(localtileend[2], 767);
    EXPECT_EQ(totpicsiz, 0);
    EXPECT_EQ(tilesizx[600], 0);
    EXPECT_EQ(waloff[767], pic);
    EXPECT_FALSE(fs::exists("tiles002.art"));
    // Leaving the unchanged appended file writes nothing ...
    EXPECT_EQ(allasksave, 0);
    EXPECT_EQ(loadpics(0), 0);
    EXPECT_FALSE(fs::exists("tiles002.art"));
    // ... but a save of a file above it writes it empty first, so the series on
    // disk has no gap that would hide the later file at the next start.
    EXPECT_EQ(loadpics(800), 0);
    // Tile 800 lies in 768-1023, a second appended file, while tiles002.art is still not on disk.
    // Leaving it with a change writes both.
    EXPECT_EQ(curtilefile, 3);
    allasksave = 1;
    EXPECT_EQ(loadpics(0), 0);
    EXPECT_EQ(fs::file_size("tiles002.art"), 2064u);
    EXPECT_EQ(word(getfile("tiles002.art"), 8), 512);
    EXPECT_EQ(word(getfile("tiles002.art"), 12), 767);
    EXPECT_EQ(fs::file_size("tiles003.art"), 2064u);
    EXPECT_FALSE(fs::exists("tiles002.tmp"));
}

TEST_F(ArchiveTest, AppendIsRefusedWhereItWouldLoseTiles) {
    twofiles();
    // More than one span past the last file: nothing changes.
    EXPECT_EQ(loadpics(768), -1);
    EXPECT_EQ(numtilefiles, 2);
    EXPECT_EQ(curtilefile, 0);
    // A file beyond the scanned ones already holds the name of the next file.
    std::string stray = artbytes(512, 767, {{512, 1, 1, 0, 9}});
    putfile("tiles002.art", stray);
    pic[0] = 99;
    allasksave = 1;
    // The refusal comes before any save, as allasksave still being 1 shows; the pending change to
    // file 0 is not lost either.
    EXPECT_EQ(loadpics(512), -1);
    EXPECT_EQ(numtilefiles, 2);
    EXPECT_EQ(curtilefile, 0);
    EXPECT_EQ(allasksave, 1);
    EXPECT_EQ(getfile("tiles002.art"), stray);
}

TEST_F(ArchiveTest, ScanStopsAtTheFirstGap) {
    // Also a series whose names a directory search cannot list.
    for (const char *prefix : {"tiles", "my+ti"}) {
        SCOPED_TRACE(prefix);
        // Needed on each round, as the file table and the loaded file of the previous prefix would
        // otherwise carry over. The prefixes are five characters long because the digits of
        // artfilename start at offset 5.
        reset();
        const std::string p(prefix);
        std::snprintf(artfilename, sizeof artfilename, "%s000.art", prefix);
        putfile(p + "000.art", artbytes(0, 255, {}));
        std::string beyond = artbytes(512, 767, {{512, 2, 2, 0, 5}});
        putfile(p + "002.art", beyond);
        scanartheaders();
        EXPECT_EQ(numtilefiles, 1);
        ASSERT_EQ(loadpics(0), 0);
        EXPECT_EQ(loadpics(300), 0);
        EXPECT_EQ(curtilefile, 1);
        EXPECT_EQ(localtilestart[1], 256);
        EXPECT_EQ(loadpics(512), -1); // the file beyond the gap is not replaced unseen
        EXPECT_EQ(curtilefile, 1);
        EXPECT_EQ(getfile(p + "002.art"), beyond);
        EXPECT_EQ(loadpics(0), 0); // the unchanged appended file is not written
        EXPECT_FALSE(fs::exists(p + "001.art"));
    }
}

TEST_F(ArchiveTest, ScanStopsAt256Files) {
    // 257 files of one tile each, file f holding tile f, so that the table of 256 is full while
    // one more file waits on disk.
    for (int f = 0; f <= 256; f++) {
        char name[20];
        std::snprintf(name, sizeof name, "tiles%03d.art", f % 1000);
        putfile(name, artbytes(f, f, {}));
    }
    scanartheaders();
    EXPECT_EQ(numtilefiles, 256);
    EXPECT_EQ(localtileend[255], 255);
    ASSERT_EQ(loadpics(255), 0);
    EXPECT_EQ(loadpics(256), -1); // no slot for another file
    EXPECT_EQ(curtilefile, 255);
}

TEST_F(ArchiveTest, SeriesPrefix) {
    struct namecase {
        const char *prefix;
        long index;
        const char *name;
    };
    for (const auto &nc : std::vector<namecase>{{"tiles", 0, "tiles000.art"},
                                                {"ab___", 1, "ab___001.art"},
                                                {"mytil", 255, "mytil255.art"}}) {
        std::snprintf(artfilename, sizeof artfilename, "%s000.art", nc.prefix);
        char name[20];
        // Only the name passed in gets the new number; artfilename, from which the prefix is
        // taken, keeps its 000.
        buildartname(name, nc.index);
        EXPECT_STREQ(name, nc.name);
        EXPECT_EQ(std::string(artfilename).substr(5, 3), "000");
    }
    std::strcpy(artfilename, "ab___000.art");
    // The file on disk is in capitals and artfilename in small letters, yet the scan finds it. It
    // covers 100 tiles, so the file appended after it runs from 100 to 199.
    putfile("AB___000.ART", artbytes(0, 99, {{5, 1, 1, 0, 42}}));
    scanartheaders();
    EXPECT_EQ(numtilefiles, 1);
    ASSERT_EQ(loadpics(5), 0);
    EXPECT_EQ(pic[0], 42);
    EXPECT_EQ(loadpics(100), 0);
    EXPECT_STREQ(artfilename, "ab___001.art");
    EXPECT_EQ(localtileend[1], 199);
}

TEST_F(ArchiveTest, NumtilesCountsTilesUpTo4095OfTwoPixelsOrMore) {
    struct sizecase {
        std::vector<std::array<long, 3>> tiles; // tile, width, height
        long numtiles;
    };
    // The counts expected are one more than the highest tile below 4096 with a side longer than 1,
    // whatever the product: 0 x 5 at tile 7 gives 8, while 1 x 1 at tile 3 is passed over and
    // leaves 1.
    const std::vector<sizecase> cases = {
        {{{10, 4, 4}, {5000, 4, 4}}, 11},
        {{{3, 1, 1}}, 1},
        {{{3, 1, 2}}, 4},
        {{{7, 0, 5}}, 8},
        {{}, 1},
        {{{4095, 2, 0}}, 4096},
        {{{4096, 9, 9}, {0, 2, 2}}, 1},
    };
    scanartheaders();
    ASSERT_EQ(loadpics(0), 0);
    for (const auto &sc : cases) {
        tilesizx.fill(0);
        tilesizy.fill(0);
        for (const auto &t : sc.tiles) {
            tilesizx[size_t(t[0])] = int16_t(t[1]);
            tilesizy[size_t(t[0])] = int16_t(t[2]);
        }
        // Set on every round, since a successful save clears it and the next savepics would write
        // nothing.
        allasksave = 1;
        ASSERT_EQ(savepics(), 0);
        EXPECT_EQ(numtiles, sc.numtiles);
        EXPECT_EQ(word(getfile("tiles000.art"), 4), sc.numtiles);
    }
}

TEST_F(ArchiveTest, OtherHeadersAreRewrittenInPlace) {
    twofiles();
    std::string file1 = getfile("tiles001.art");
    // Makes the save go over the headers of the other files as well, here tiles001.art.
    mustsavelocals = 1;
    allasksave = 1;
    ASSERT_EQ(savepics(), 0);
    EXPECT_EQ(mustsavelocals, 0);
    std::string now = getfile("tiles001.art");
    // 11 is tile 10 plus one; tile 256 does not count, because file 1 was not loaded and its sizes
    // in memory are 0. Apart from these four bytes file 1 must stay as it was.
    EXPECT_EQ(word(now, 4), 11);
    file1.replace(4, 4, now.substr(4, 4));
    EXPECT_EQ(now, file1);
}

TEST_F(ArchiveTest, FailedSaveKeepsTheOldFileAndTheChange) {
    twofiles();
    std::string before = getfile("tiles000.art");
    fs::create_directory("tiles000.tmp"); // the new file cannot be created
    pic[0] = 99;
    allasksave = 1;
    EXPECT_EQ(savepics(), -1);
    EXPECT_EQ(allasksave, 1);
    EXPECT_EQ(getfile("tiles000.art"), before);

    // Moving to another file would drop the change: the loaded file stays.
    EXPECT_EQ(loadpics(256), -1);
    EXPECT_EQ(curtilefile, 0);
    EXPECT_EQ(pic[0], 99);
    EXPECT_EQ(allasksave, 1);

    // With the obstacle gone the same pending change can be saved, without being made again.
    fs::remove("tiles000.tmp");
    EXPECT_EQ(savepics(), 0);
    EXPECT_EQ(getfile("tiles000.art")[16 + 8 * 256], 99);
}

TEST_F(ArchiveTest, FailedSaveWhereTheNameIsADirectory) {
    twofiles();
    ASSERT_EQ(loadpics(600), 0);
    // Here the archive's own name is taken rather than the temporary one, and no temporary file
    // may be left after the failure.
    fs::create_directory("tiles002.art");
    allasksave = 1; // a tile of the appended file changed
    EXPECT_EQ(savepics(), -1);
    EXPECT_EQ(allasksave, 1);
    EXPECT_TRUE(fs::is_directory("tiles002.art"));
    EXPECT_FALSE(fs::exists("tiles002.tmp"));
}

TEST_F(ArchiveTest, FailedGapFillKeepsTheLaterFileUnwritten) {
    twofiles();
    ASSERT_EQ(loadpics(600), 0); // appended, left unchanged
    ASSERT_EQ(loadpics(800), 0); // appended again
    fs::create_directory("tiles002.tmp");
    // The change belongs to file 3, but file 2 has to be written first to close the gap. As that
    // fails, file 3 is held back and its change stays pending.
    allasksave = 1;
    EXPECT_EQ(savepics(), -1);
    EXPECT_EQ(allasksave, 1);
    EXPECT_FALSE(fs::exists("tiles002.art"));
    EXPECT_FALSE(fs::exists("tiles003.art")) << "it would sit beyond a gap";
}

TEST_F(ArchiveTest, ShortWriteKeepsTheOldFile) {
    putfile("tiles000.art", artbytes(0, 255, {{0, 64, 64, 0, 1}}));
    scanartheaders();
    ASSERT_EQ(loadpics(0), 0);
    std::string before = getfile("tiles000.art");
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // The whole file takes 2064 + 4096 = 6160 bytes, so a limit of 3000 stops the save among the
    // pixels. Only the soft limit is lowered, which can be raised again without privileges.
    rlimit small = old;
    small.rlim_cur = 3000; // the tables fit, the pixels do not
    // By default SIGXFSZ would end the test program; ignored, it lets the write fail with an error
    // that savepics can report.
    auto oldsig = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    allasksave = 1;
    int r = savepics();
    // Limit and signal are put back before any check, so that a failed one cannot leave them in
    // force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldsig);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(allasksave, 1);
    EXPECT_EQ(getfile("tiles000.art"), before);
    EXPECT_FALSE(fs::exists("tiles000.tmp"));
}

TEST_F(ArchiveTest, RefusedLoadsKeepTheLoadedFile) {
    const std::string good = artbytes(256, 511, {{256, 3, 3, 7, 100}});
    struct badcase {
        const char *what;
        std::string bytes;
        long readfault = 0; // the read of the load that fails
    };
    // A load makes five reads, in the order header, widths, heights, attributes, pixels, and the
    // fault numbers follow it. The cut at 16 + 4 * 256 keeps widths and heights whole and drops
    // the attributes.
    const std::vector<badcase> cases = {
        {"version changed", artbytes(256, 511, {}, 2)},
        {"range changed", artbytes(256, 300, {})},
        {"header cut", good.substr(0, 10)},
        {"tables cut", good.substr(0, 16 + 4 * 256)},
        {"pixels cut", good.substr(0, good.size() - 1)},
        {"header unread", good, 1},
        {"widths unread", good, 2},
        {"heights unread", good, 3},
        {"attributes unread", good, 4},
        // The pool read over: the loaded file comes back from the disk.
        {"pixels unread", good, 5},
    };
    for (const auto &bc : cases) {
        SCOPED_TRACE(bc.what);
        reset();
        twofiles();
        // A mark in the tables for a tile of the file about to be loaded: a refused load must
        // leave it, and not clear or half fill the range.
        tilesizx[300] = 77;
        // Put in place after the scan, which saw the good header, so that it is the load and not
        // the start-up that meets the bad file.
        putfile("tiles001.art", bc.bytes);
        setfilefault(bc.readfault, EIO, FAULT_READS);
        EXPECT_EQ(loadpics(256), -1);
        setfilefault(0, 0);
        EXPECT_EQ(poollost, 0);
        EXPECT_EQ(curtilefile, 0);
        EXPECT_STREQ(artfilename, "tiles000.art");
        EXPECT_EQ(totpicsiz, 22);
        EXPECT_EQ(pic[0], 1);
        EXPECT_EQ(tilesizx[256], 0);
        EXPECT_EQ(tilesizx[300], 77);
    }
}

// A load that read over the pool, after which the loaded file cannot be read back
// either: nothing is saved from the pool until a file is loaded whole again.
TEST_F(ArchiveTest, NothingIsSavedFromAPoolThatALoadLeftIncomplete) {
    twofiles();
    const std::string file0 = getfile("tiles000.art");
    // Cut after the load, so that file 0 is whole in the pool but cannot be read back once the
    // fifth read, that of file 1's pixels, has failed.
    putfile("tiles000.art", file0.substr(0, 100));
    setfilefault(5, EIO, FAULT_READS);
    EXPECT_EQ(loadpics(256), -1);
    setfilefault(0, 0);
    EXPECT_EQ(curtilefile, 0);
    EXPECT_EQ(poollost, 1);
    allasksave = 1;
    // The disk is in order again, so the save below is refused because of poollost alone, and the
    // good file is not overwritten from a broken pool.
    putfile("tiles000.art", file0);
    EXPECT_EQ(savepics(), -1);
    EXPECT_EQ(allasksave, 1);
    EXPECT_EQ(getfile("tiles000.art"), file0);
    EXPECT_EQ(loadpics(256), -1); // its changes cannot be saved, so it stays

    allasksave = 0; // the artist gives them up
    EXPECT_EQ(loadpics(256), 0);
    EXPECT_EQ(poollost, 0);
    EXPECT_EQ(pic[0], 100);
    EXPECT_EQ(loadpics(0), 0);
    EXPECT_EQ(pic[0], 1);
}

TEST_F(ArchiveTest, FileMissingFromDiskLoadsAsEmptyRange) {
    twofiles();
    // Removed after the scan, so the table still lists the range 256-511 and the load finds
    // nothing behind it.
    fs::remove("tiles001.art");
    EXPECT_EQ(loadpics(256), 0);
    EXPECT_EQ(curtilefile, 1);
    EXPECT_EQ(totpicsiz, 0);
    EXPECT_EQ(tilesizx[256], 0);
    EXPECT_EQ(waloff[300], pic);

    fs::remove("tiles000.art");
    EXPECT_EQ(loadpics(0), 0);
    EXPECT_EQ(numtilefiles, 2); // the other file stays in the table
    EXPECT_EQ(curtilefile, 0);
    EXPECT_EQ(tilesizx[0], 0);
    EXPECT_EQ(totpicsiz, 0);
}

TEST_F(ArchiveTest, TooBigFileGetsTheScratchBufferBack) {
    pool.clear();
    // The request is split into 1048576 bytes of pool and 524288 of scratch buffer. The tile's
    // 1024 * 1100 = 1126400 pixels exceed the first but fit the whole, so the load takes the
    // scratch part back and buf2 becomes null.
    setuppool(1572864);
    ASSERT_NE(buf2, nullptr);
    EXPECT_EQ(totpicmem, 1048576);
    putfile("tiles000.art", artbytes(0, 255, {{0, 1024, 1100, 0, 0}}));
    scanartheaders();
    EXPECT_EQ(loadpics(0), 0);
    EXPECT_EQ(buf2, nullptr);
    EXPECT_EQ(totpicmem, 1572864);
    EXPECT_EQ(totpicsiz, 1024 * 1100);
    std::free(pic);
}

TEST_F(ArchiveTest, PoolSetUp) {
    struct poolcase {
        long request, totpicmem;
        bool scratch;
    };
    // The scratch buffer is split off only above 1048576 bytes: one byte more leaves 1048577 -
    // 524288 = 524289 for the pool.
    for (const auto &pc : std::vector<poolcase>{{1048576, 1048576, false},
                                                {1048577, 524289, true},
                                                {POOLMAX, POOLMAX - BUFSIZE, true}}) {
        setuppool(pc.request);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(totpicmem, pc.totpicmem);
        // The scratch buffer is the tail of the same allocation, so freeing pic releases both.
        EXPECT_EQ(buf2, pc.scratch ? pic + pc.totpicmem : nullptr);
        std::free(pic);
    }
}

using ArchiveDeathTest = ArchiveTest;

TEST_F(ArchiveDeathTest, FileBeyondThePoolEndsTheProgram) {
    pool.assign(65536, 0);
    pic = pool.data();
    totpicmem = 65536;
    // The tile's 256 * 256 pixels equal totpicmem exactly: a file that would just fill the pool
    // already ends the program. There is no scratch buffer to take back here.
    putfile("tiles000.art", artbytes(0, 255, {{0, 256, 256, 0, 0}}));
    scanartheaders();
    EXPECT_EXIT(loadpics(0), ::testing::ExitedWithCode(1), "");
}

TEST_F(ArchiveDeathTest, UnreadableFirstFileEndsTheStartUpAndStaysAsItWas) {
    const std::string art = artbytes(0, 255, {{0, 2, 2, 0, 7}});
    putfile("tiles000.art", art);
    // The ordinary user must be able to enter the directory, so that the file's own mode is what
    // stops the load.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::permissions("tiles000.art", fs::perms::none);
    // Root reads any file: the load runs as an ordinary user.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(9);
            scanartheaders();
            loadpics(0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    // Gives the owner the right to read again, without which getfile would return an empty string
    // for anyone but root.
    fs::permissions("tiles000.art", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(getfile("tiles000.art"), art);
}

TEST_F(ArchiveDeathTest, BadHeadersEndTheStartUp) {
    struct headercase {
        const char *what;
        std::string file0, file1;
    };
    // The last tile number allowed is 6143, so a range ending at 6144 is one too far. An empty
    // second string means that there is no file 1.
    const std::vector<headercase> cases = {
        {"wrong version", artbytes(0, 255, {}, 2), ""},
        {"file 0 not at tile 0", artbytes(5, 255, {}), ""},
        {"end below start", artbytes(0, 255, {}), artbytes(256, 255, {})},
        {"overlap", artbytes(0, 255, {}), artbytes(200, 400, {})},
        {"gap", artbytes(0, 255, {}), artbytes(300, 400, {})},
        {"past 6143", artbytes(0, 255, {}), artbytes(256, 6144, {})},
        {"short header", std::string(10, '\1'), ""},
    };
    for (const auto &hc : cases) {
        SCOPED_TRACE(hc.what);
        putfile("tiles000.art", hc.file0);
        // Clears away the second file of the case before, which would otherwise be scanned with
        // this case's first.
        fs::remove("tiles001.art");
        if (!hc.file1.empty()) putfile("tiles001.art", hc.file1);
        EXPECT_EXIT(scanartheaders(), ::testing::ExitedWithCode(1), "");
    }
}

// A second file that is there but cannot be opened ends the start-up too, rather
// than the series, where an append past the first file would take its place.
// A read error at start-up, in the header scan or the load of file 0, ends it.
TEST_F(ArchiveDeathTest, AReadErrorEndsTheStartUp) {
    putfile("tiles000.art", artbytes(0, 255, {{0, 2, 2, 0, 7}}));
    putfile("tiles001.art", artbytes(256, 511, {}));
    // The scan reads two headers and the load of file 0 makes five reads, so 1 to 7 fails each of
    // them once. A read whose error went unnoticed would reach _Exit(0) and fail the test.
    for (long fault = 1; fault <= 7; fault++) {
        SCOPED_TRACE(fault);
        EXPECT_EXIT(
            {
                setfilefault(fault, EIO, FAULT_READS);
                scanartheaders();
                loadpics(0);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "");
    }
}

TEST_F(ArchiveDeathTest, AnArchiveThatCannotBeOpenedEndsTheStartUp) {
    putfile("tiles000.art", artbytes(0, 255, {}));
    putfile("tiles001.art", artbytes(256, 511, {}));
    EXPECT_EXIT(
        {
            setfilefault(2, EIO);
            scanartheaders();
        },
        ::testing::ExitedWithCode(1), "");
    // The fault was set in the child process of the death test and does not exist here, so the
    // same two files now scan well: the exit came from the fault, not from their contents.
    scanartheaders();
    EXPECT_EQ(numtilefiles, 2);
}

} // namespace
