// A fault at every write and every read of every save: for each save path, the
// nth open, write, fsync or rename of the file services fails (ENOSPC, EIO and
// EACCES in turn), for every n up to the number of calls the save makes, and then
// the nth read.  After each failure the file
// on disk holds its old bytes or its complete new ones, no temporary file is left,
// the reason is given, and the changes stay in memory so that the next save
// succeeds.  And a child killed at random points while it writes a 16 MiB archive
// leaves the old file or the new one.
#include "core/core.h"
#include "core/gitset.h"
#include "core/recovery.h"
#include "pictures/capture.h"
#include "palette/palette.h"
#include "pictures/pcxexport.h"
#include "pictures/pngfile.h"
#include "pictures/pngset.h"
#include "pictures/review.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "program/editor.h"
#include "screen/screen.h"
#include "tileset_testutil.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace tilesettest;

namespace {

using snapshot = std::map<std::string, bytes>;

// Every file below dir, by its path from dir.
snapshot files(const fs::path &dir) {
    snapshot s;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) s[fs::relative(e.path(), dir)] = readbytes(e.path());
    return s;
}

constexpr int ERRORS[] = {ENOSPC, EIO, EACCES};

// One save path: what sets it up afresh, the save itself (0 or -1), and what says
// the changes are still in memory after a failed save.
struct savepath {
    std::function<void()> setup;
    std::function<int()> save;
    std::function<bool()> kept;
    // Whether the reason was given, from what the console got: the status line's
    // messages are left to the end-to-end tests.
    std::function<bool(const std::string &)> said = [](const std::string &) { return true; };
};

class FaultWalk : public tileset {
  protected:
    // Walks the fault over every call of the save, then over every read it makes,
    // then over every flush of a directory after a rename; the number of faults
    // walked.
    long walk(const savepath &p) {
        const snapshot start = files(dir);
        long walked = 0;
        for (int kind : {FAULT_WRITES, FAULT_READS, FAULT_DIRSYNCS}) {
            restore(start);
            walked += walk(p, kind);
        }
        return walked;
    }
    void restore(const snapshot &s) {
        for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        for (const auto &[name, b] : s) {
            fs::create_directories((dir / name).parent_path());
            writebytes(dir / name, b);
        }
    }
    long walk(const savepath &p, int kind) {
        p.setup();
        const snapshot old = files(dir);
        EXPECT_EQ(p.save(), 0);
        const snapshot want = files(dir);
        EXPECT_NE(old, want) << "the save changed nothing";
        long n = 1;
        for (;; n++) {
            restore(old);
            p.setup();
            const int error = ERRORS[n % 3];
            setfilefault(n, error, kind);
            testing::internal::CaptureStdout();
            const int r = p.save();
            const std::string console = testing::internal::GetCapturedStdout();
            const long calls = filefaultcalls();
            setfilefault(0, 0);
            if (calls < n) break; // the save made fewer calls: every one has failed once
            const snapshot now = files(dir);
            SCOPED_TRACE(std::string(kindname(kind)) + " fault at call " + std::to_string(n) +
                         ", errno " + std::to_string(error));
            for (const auto &[name, b] : now)
                EXPECT_TRUE(old.count(name) || want.count(name)) << name << " is left";
            for (const auto &[name, b] : now) {
                const bool asbefore = old.count(name) && old.at(name) == b;
                const bool complete = want.count(name) && want.at(name) == b;
                EXPECT_TRUE(asbefore || complete) << name << " is neither the old nor the new file";
            }
            // A file whose directory was not flushed may not outlast a power cut.
            if (kind == FAULT_DIRSYNCS) {
                EXPECT_NE(r, 0) << "the save said it succeeded";
            }
            if (r == 0) {
                EXPECT_EQ(now, want);
                continue;
            }
            EXPECT_TRUE(p.said(console)) << "no reason given: " << console;
            EXPECT_TRUE(p.kept()) << "the changes are gone from memory";
            EXPECT_EQ(p.save(), 0) << "the next save fails";
            EXPECT_EQ(files(dir), want);
        }
        if (kind == FAULT_WRITES) {
            EXPECT_GT(n, 3);
        }
        if (kind == FAULT_DIRSYNCS) {
            EXPECT_GT(n, 1) << "no directory was flushed";
        }
        std::printf("%s: %ld %s faults walked\n",
                    testing::UnitTest::GetInstance()->current_test_info()->name(), n - 1,
                    kindname(kind));
        return n - 1;
    }
    static const char *kindname(int kind) {
        return kind == FAULT_READS ? "read" : kind == FAULT_DIRSYNCS ? "directory flush" : "write";
    }

    bytes art0 = makeart(0, 255, {{0, {4, 4}}, {1, {2, 3}}, {7, {16, 16}}});
    bytes art1 = makeart(256, 511, {{300, {3, 3}}});
};

// A save whose directory cannot be flushed after the rename fails with the file
// named on the status line, the old file back in its place.
TEST_F(FaultWalk, AFailedDirectoryFlushNamesTheFile) {
    const struct {
        const char *file;
        std::function<void()> change;
        std::function<int()> save;
    } cases[] = {
        {"tiles000.art", [] { waloff[7][0] ^= 1, allasksave = 1; }, [] { return savepics(); }},
        {"names.h",
         [] {
             std::strcpy(names[3].data(), "NEW");
             needtosavenames = 1;
         },
         [] { return savenames(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        resettables();
        loadfiles({art0});
        writebytes(dir / "names.h", {'/', '/', '\r', '\n'});
        const snapshot before = files(dir);
        c.change();
        statustext[0] = 0;
        setfilefault(1, EIO, FAULT_DIRSYNCS);
        EXPECT_EQ(c.save(), -1);
        setfilefault(0, 0);
        EXPECT_EQ(std::string(statustext), "Cannot write " + std::string(c.file));
        EXPECT_EQ(files(dir), before);
        EXPECT_EQ(c.save(), 0) << "the change is gone from memory";
        EXPECT_NE(files(dir), before);
    }
}

TEST_F(FaultWalk, Archive) {
    walk({[&] {
              resettables();
              loadfiles({art0, art1});
              swapwalls(0, 7);
          },
          [] { return savepics(); }, [] { return allasksave == 1 && tilesizx[0] == 16; }});
}

// Moves that the maps have not followed: the journal of their renumbering goes
// out before the archive, and the other files' headers through the safe-save path
// too.  A fault in any of them fails the save and leaves the swap in memory.
TEST_F(FaultWalk, ArchiveWithMovesJournalAndOtherHeaders) {
    walk({[&] {
              resettables();
              loadfiles({art0, art1});
              swapwalls(0, 7);
              mustsavelocals = 1;
          },
          [] { return savepics(); }, [] { return allasksave == 1 && tilesizx[0] == 16; }});
}

TEST_F(FaultWalk, AppendedArchiveAfterAGap) {
    // File 2 saved while file 1 was appended and never written: both reach the disk.
    walk({[&] {
              resettables();
              loadfiles({art0});
              loadpics(256);
              loadpics(512);
              allasksave = 1;
          },
          [] { return savepics(); }, [] { return allasksave == 1; }});
}

TEST_F(FaultWalk, Names) {
    walk({[&] {
              resettables();
              writebytes(dir / "names.h",
                         bytes{'#', 'd', 'e', 'f', 'i', 'n', 'e', ' ', 'A', ' ', '1', '\r', '\n'});
              loadnames();
              std::snprintf(names[9].data(), NAMELEN, "DOOR");
              needtosavenames = 1;
          },
          [] { return savenames(); },
          [] { return needtosavenames == 1 && std::string(names[9].data()) == "DOOR"; }});
}

// A version-7 map using tiles 1 and 2, and an old-format one, renumbered with
// tiles 1 and 2 swapped.
bytes map7() {
    bytes b(22 + 40 + 2 + 32 + 2 + 44 + 5, 0);
    setle32(&b[0], 7);
    setle16(&b[20], 1);
    setle16(&b[22 + 16], 1);
    setle16(&b[22 + 24], 2);
    setle16(&b[62], 1);
    setle16(&b[64 + 16], 2);
    setle16(&b[96], 1);
    setle16(&b[98 + 14], 1);
    return b;
}
bytes mapold() {
    bytes b(134 + 8206 + 18, 0);
    setle16(&b[2], 1);
    setle16(&b[4], 1);
    setle16(&b[6], 1);
    for (long k = 0; k < 4096; k++) setle16(&b[134 + 14 + 2 * k], int16_t(k % 3));
    setle16(&b[134 + 8206 + 14], 2);
    return b;
}

void swaponeandtwo() {
    tilookup2.fill(-1);
    tilookup2[1] = 2;
    tilookup2[2] = 1;
}

TEST_F(FaultWalk, MapRenumbering) {
    for (const auto &[name, data] : {std::pair{"A.MAP", map7()}, std::pair{"OLD.MAP", mapold()}}) {
        SCOPED_TRACE(name);
        walk({[&, data = data, name = name] {
                  resettables();
                  writebytes(dir / name, data);
                  swaponeandtwo();
              },
              [name = name] { return updatemapfile(name); }, [] { return tilookup2[1] == 2; },
              [name = name](const std::string &console) {
                  for (const char *why : {" could not be rewritten", " cannot be read"})
                      if (console.find(std::string(name) + why) != std::string::npos) return true;
                  return false;
              }});
    }
}

TEST_F(FaultWalk, CaptureScript) {
    walk({[&] {
              resettables();
              writebytes(dir / "capfil.txt", bytes{'3', ',', 'A', '.', 'P', 'C', 'X', ',', '0', ',',
                                                   '0', ',', '4', ',', '4', '\r', '\n'});
          },
          [] { return recordcapture(5, "TREES.PCX", 1, 2, 11, 22); }, [] { return true; },
          [](const std::string &) { return capfilerror[0] != 0; }});
}

TEST_F(FaultWalk, PaletteAdoption) {
    std::mt19937 rng(3);
    std::array<uint8_t, 768> oldpal, newpal;
    for (auto &v : oldpal) v = uint8_t(rng() % 64);
    for (auto &v : newpal) v = uint8_t(rng() % 64);
    bytes palfile(oldpal.begin(), oldpal.end());
    palfile.resize(8960, 9);
    walk({[&] {
              resettables();
              writebytes(dir / "palette.dat", palfile);
              loadfiles({art0, art1});
              swapwalls(0, 7); // the loaded file goes out moved: its journal first
              palette = oldpal;
              palette2 = newpal;
          },
          [] { return updatepalette(); }, [&] { return palette == oldpal && palette2 == newpal; }});
}

// The palette screen's kept changes at the quit: palette.dat with the new palette
// and shade tables, its tail (longer than one piece of the copy) as it was, in one
// change with the archive and names.h.
TEST_F(FaultWalk, PaletteScreenChanges) {
    bytes palfile(8960 + 70000);
    for (size_t i = 0; i < palfile.size(); i++) palfile[i] = uint8_t(i < 768 ? i % 64 : i * 13);
    walk({[&] {
              resettables();
              writebytes(dir / "palette.dat", palfile);
              loadpalettefile();
              loadfiles({art0});
              allasksave = 1;
              std::snprintf(names[1].data(), NAMELEN, "LAMP");
              needtosavenames = 1;
              palette[3] = 40;
              getpalookup();
              statustext[0] = 0;
          },
          [] { return savechanges(); },
          [] { return palette[3] == 40 && palette != filepalette && needtosavenames == 1; },
          [](const std::string &) { return statustext[0] != 0; }});
}

TEST_F(FaultWalk, PcxExport) {
    walk({[&] {
              resettables();
              xdim = 5;
              ydim = 3;
              for (long y = 0; y < ydim; y++)
                  for (long x = 0; x < xdim; x++) buf[y * BUFPITCH + x] = uint8_t(x * 40 + y);
          },
          [] { return screencapture(); }, [] { return xdim == 5; }});
}

TEST_F(FaultWalk, PngExport) {
    walk({[&] {
              resettables();
              xdim = 4;
              ydim = 6;
              for (long y = 0; y < ydim; y++)
                  for (long x = 0; x < xdim; x++) buf[y * BUFPITCH + x] = uint8_t(x * 9 + y * 50);
          },
          [] { return pngcapture(); }, [] { return xdim == 4; }});
}

// A set of two small archive files, which the PNG set walks export to png/ and
// import back: each tile costs a write or two of its own.
void smallset() {
    bytes pal(8960, 0);
    for (size_t i = 0; i < 768; i++) pal[i] = uint8_t(i * 5 % 64);
    writebytes("palette.dat", pal);
    writebytes("tiles000.art", makeart(0, 7, {{0, {4, 4}}, {1, {2, 3}}, {7, {16, 16}}}));
    writebytes("tiles001.art", makeart(8, 15, {{12, {3, 3}}}));
}

// The merge driver writes ours, with the tile only theirs changed; the compare
// picture of the same two versions.
void threeversions() {
    bytes pal(8960, 0);
    for (size_t i = 0; i < 768; i++) pal[i] = uint8_t(i * 7 % 64);
    writebytes("palette.dat", pal);
    harness::writetext("names.h", "#define ONE 1\r\n");
    writebytes("base.art", makeart(0, 7, {{0, {4, 4}}, {1, {2, 3}}}));
    writebytes("ours.art", makeart(0, 7, {{0, {4, 4}}, {1, {2, 3}}, {5, {2, 2}}}));
    writebytes("theirs.art", makeart(0, 7, {{0, {4, 4}}, {1, {3, 2}}}));
}

TEST_F(FaultWalk, GitMerge) {
    walk({[&] {
              resettables();
              threeversions();
          },
          [] {
              std::vector<long> conflicts;
              std::string why;
              return mergesetfile("base.art", "ours.art", "theirs.art", conflicts, why) == 0 ? 0
                                                                                             : -1;
          },
          [] { return true; }});
}

TEST_F(FaultWalk, GitMergePalette) {
    walk({[&] {
              resettables();
              bytes pal(8960, 0);
              writebytes("base.dat", pal);
              writebytes("ours.dat", pal);
              pal[7] = 9;
              writebytes("theirs.dat", pal);
          },
          [] {
              std::vector<long> conflicts;
              std::string why;
              return mergesetfile("base.dat", "ours.dat", "theirs.dat", conflicts, why) == 0 ? 0
                                                                                             : -1;
          },
          [] { return true; }});
}

TEST_F(FaultWalk, GitCompare) {
    walk({[&] {
              resettables();
              threeversions();
          },
          [] {
              std::string why;
              return comparearchives("base.art", "theirs.art", "c.png", why) == 1 ? 0 : -1;
          },
          [] { return true; }, [](const std::string &) { return true; }});
}

TEST_F(FaultWalk, PngSetExport) {
    walk({[&] {
              resettables();
              smallset();
          },
          [] { return exportpngset("png", 0, MAXTILES - 1); }, [] { return true; },
          [](const std::string &) { return pngseterror[0] != 0; }});
}

// A set that holds more pixels than one batch of pictures (64 MiB): the pictures
// of every batch come back as the tiles were, and a failure late in the export
// leaves no picture of any batch behind.
TEST_F(FaultWalk, PngSetExportOverSeveralBatches) {
    // Six archives of 15 MiB, each as much as the pool holds: the first five are
    // one batch and the last another.
    resettables(16 << 20);
    smallset();
    std::vector<std::pair<long, tiledef>> tiles;
    for (long f = 0; f < 6; f++) {
        tiles.clear();
        for (long t = 30 * f; t < 30 * f + 30; t++) tiles.push_back({t, {1024, 512}});
        char name[16];
        std::snprintf(name, sizeof name, "tiles%03ld.art", f);
        writebytes(name, makeart(30 * f, 30 * f + 29, tiles));
    }
    const snapshot set = files(dir);
    setfilefault(1L << 40, EIO);
    ASSERT_EQ(exportpngset("png", 0, MAXTILES - 1), 0) << pngseterror;
    const long calls = filefaultcalls();
    setfilefault(0, 0);
    ASSERT_EQ(importpngset("png"), 0) << pngseterror;
    snapshot back = files(dir);
    std::erase_if(back, [](const auto &f) { return f.first.starts_with("png/"); });
    EXPECT_TRUE(back == set);
    for (long n : {calls / 2, calls - 3}) {
        SCOPED_TRACE(n);
        fs::remove_all("png");
        setfilefault(n, EIO);
        EXPECT_NE(exportpngset("png", 0, MAXTILES - 1), 0);
        setfilefault(0, 0);
        EXPECT_TRUE(!fs::exists("png") || fs::is_empty("png"));
    }
}

// Back from png/ with tiles 1 and 12 named and tile 1 animated in the manifest:
// both archive files and names.h are replaced together.
TEST_F(FaultWalk, PngSetImport) {
    walk({[&] {
              resettables();
              smallset();
              ASSERT_EQ(exportpngset("png", 0, MAXTILES - 1), 0) << pngseterror;
              std::string text;
              for (uint8_t c : readbytes("png/tiles.txt")) text += char(c);
              for (auto [tile, name, w, h, anm] :
                   {std::tuple{1L, "DOOR", 2L, 3L, int32_t(0x03000042)},
                    std::tuple{12L, "LAMP", 3L, 3L, int32_t(0)}}) {
                  char line[120];
                  ASSERT_GT(manifestline(line, sizeof line, tile, name, w, h, anm), 0);
                  char number[8];
                  std::snprintf(number, sizeof number, "\n%04ld ", tile);
                  const size_t at = text.find(number) + 1, end = text.find('\n', at) + 1;
                  text.replace(at, end - at, line);
              }
              writebytes("png/tiles.txt", bytes(text.begin(), text.end()));
          },
          [] { return importpngset("png"); }, [] { return true; },
          [](const std::string &) { return pngseterror[0] != 0; }});
}

// ---------------------------------------------------------------------------
// A read fault at every read of a session, failing before any byte came and
// after some had: the start-up, an edit of tile 5 and its name, a page change to
// tile 256 in the next archive file, an edit there and the save at quit.  A fault at start-up ends
// it with the file's name and writes nothing; a fault at the page change refuses it and the session
// goes on.  After each, every file holds every name and tile it had, or its edited one.

// The reads a child made, written by it as it ends.
std::string readcountfile;
void writereadcount() {
    if (FILE *f = std::fopen(readcountfile.c_str(), "w")) {
        std::fprintf(f, "%ld", filefaultcalls());
        std::fclose(f);
    }
}

struct sessionend {
    int status = -1;
    long reads = 0;
    std::string console;
};

// The editor run in a child on the set in dir with the key script, the nth read
// failing (none for 0).
sessionend runsession(const fs::path &dir, const char *keys, long nth, int kind = FAULT_READS) {
    const fs::path console = dir.parent_path() / "console.txt";
    readcountfile = (dir.parent_path() / "reads.txt").string();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        fs::current_path(dir);
        resetplatform();
        platformoptions opt;
        opt.headless = opt.mute = true;
        opt.keys = keys;
        if (platforminit(opt) != 0) _exit(10);
        std::atexit(writereadcount);
        setfilefault(nth, EIO, kind);
        programexit(editormain(nullptr));
    }
    sessionend end;
    int st = 0;
    waitpid(pid, &st, 0);
    end.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    for (uint8_t ch : readbytes(readcountfile)) end.reads = end.reads * 10 + (ch - '0');
    for (uint8_t ch : readbytes(console)) end.console += char(ch);
    return end;
}

// Each tile of the archive files, and each name of names.h, by its number.
struct tileview {
    int16_t w, h;
    int32_t anm;
    bytes pixels;
    bool operator==(const tileview &) const = default;
};
std::map<long, tileview> tilesof(const snapshot &s) {
    std::map<long, tileview> tiles;
    for (const auto &[name, b] : s) {
        if (name.rfind("tiles", 0) != 0 || name.size() != 12 || name.substr(8) != ".art") continue;
        const artfile a = readart(b);
        EXPECT_TRUE(a.whole) << name;
        for (long t = a.start; t <= a.end && a.whole; t++)
            tiles[t] = {a.sizx[t - a.start], a.sizy[t - a.start], a.anm[t - a.start],
                        a.pixels[t - a.start]};
    }
    return tiles;
}
std::map<long, std::string> namesof(const snapshot &s) {
    std::map<long, std::string> named;
    const bytes &b = s.at("names.h");
    std::string text(b.begin(), b.end());
    for (size_t at = text.find("#define "); at != std::string::npos;
         at = text.find("#define ", at + 1)) {
        const size_t space = text.find(' ', at + 8);
        named[std::stol(text.substr(space + 1))] = text.substr(at + 8, space - at - 8);
    }
    return named;
}

TEST_F(FaultWalk, ReadsOfASession) {
    const fs::path set = dir / "set";
    harness::makestarter(set);
    writebytes(set / "tiles000.art", makeart(0, 255, {{0, {4, 4}}, {5, {8, 8}}, {7, {16, 16}}}));
    writebytes(set / "tiles001.art", makeart(256, 511, {{256, {8, 8}}, {300, {3, 3}}}));
    const char *keys = " g{bs}5{enter}{space}nFIVE{enter}g{bs}256{enter}y{space}{esc}yy";
    const snapshot old = files(set);
    const sessionend clean = runsession(set, keys, 0);
    ASSERT_EQ(clean.status, 0) << clean.console;
    const snapshot want = files(set);
    const auto oldtiles = tilesof(old), wanttiles = tilesof(want);
    const auto oldnames = namesof(old), wantnames = namesof(want);
    ASSERT_NE(oldtiles.at(5), wanttiles.at(5));
    ASSERT_NE(oldtiles.at(256), wanttiles.at(256));
    auto renamed = oldnames;
    renamed[5] += "FIVE";
    ASSERT_EQ(wantnames, renamed);
    ASSERT_GT(clean.reads, 10);

    long startups = 0, pagechanges = 0;
    for (int kind : {FAULT_READS, FAULT_PARTREADS})
        for (long n = 1; n <= clean.reads; n++) {
            SCOPED_TRACE(std::string(kind == FAULT_READS ? "" : "part-way ") + "read " +
                         std::to_string(n) + " of " + std::to_string(clean.reads));
            for (const auto &e : fs::directory_iterator(set)) fs::remove_all(e.path());
            for (const auto &[name, b] : old) writebytes(set / name, b);
            const sessionend r = runsession(set, keys, n, kind);
            const snapshot now = files(set);
            if (r.status == 1) {
                startups++;
                EXPECT_NE(r.console.find(": cannot be read\n"), std::string::npos) << r.console;
                EXPECT_EQ(now, old);
                continue;
            }
            ASSERT_EQ(r.status, 0) << r.console;
            for (const auto &[name, b] : now) EXPECT_TRUE(want.count(name)) << name << " is left";
            const auto tiles = tilesof(now);
            for (const auto &[t, v] : wanttiles)
                EXPECT_TRUE(tiles.count(t) && (tiles.at(t) == v || tiles.at(t) == oldtiles.at(t)))
                    << "tile " << t;
            EXPECT_EQ(namesof(now), wantnames);
            pagechanges += tiles.at(256) == oldtiles.at(256);
        }
    EXPECT_GT(startups, 16);
    EXPECT_GT(pagechanges, 6);
    std::printf("ReadsOfASession: %ld faults walked, %ld ended the start-up, %ld the page change\n",
                clean.reads, startups, pagechanges);
}

// A child writes a 16 MiB archive over the old one and is killed part-way.
TEST_F(FaultWalk, KilledWhileSavingSixteenMebibytes) {
    std::vector<std::pair<long, tiledef>> big;
    for (long t = 0; t < 32; t++) big.push_back({t, {1024, 512}});
    const bytes old = makeart(0, 255, big);
    writebytes(dir / "tiles000.art", old);
    bytes want = old;
    const size_t pixels = 16 + 8 * 256;
    std::fill(want.begin() + long(pixels), want.end(), uint8_t(0x5A));
    setle32(&want[4], 32); // numtiles, counted anew

    auto savechild = [&] {
        resettables(17 << 20);
        scanartheaders(); // the old file as it is on disk, which the parent wrote
        loadpics(0);
        std::memset(pic, 0x5A, size_t(totpicsiz));
        allasksave = 1;
        _exit(savepics() == 0 ? 0 : 1);
    };
    // How long a whole save takes, to spread the kills over it.
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) savechild();
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    const long whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    ASSERT_EQ(readbytes(dir / "tiles000.art"), want);

    std::mt19937 rng(16);
    for (int round = 0; round < 12; round++) {
        writebytes(dir / "tiles000.art", old);
        fs::remove(dir / "tiles000.tmp");
        const long delay = long(rng() % uint32_t(whole));
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) savechild();
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        const bytes now = readbytes(dir / "tiles000.art");
        EXPECT_TRUE(now == old || now == want) << "killed after " << delay << " us of " << whole;
    }
}

// The recovery record under a fault at every call of its write, and at the
// flush of its directory: the record there afterwards is always a whole one, the
// last or the new, and the next write succeeds.  The pool's part is written as
// well as the tile's and the tables'.
TEST_F(FaultWalk, RecoveryRecord) {
    const fs::path state = dir / "state";
    const std::string kept = std::getenv("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    char said[800];
    auto session = [&] {
        resetrecovery();
        resettables();
        loadfiles({art0});
        EXPECT_NE(recoveryfind(said, sizeof said), 2) << said;
        recoverystart();
        loadwall(buf.data(), 7);
        picnum = 7;
    };
    for (int kind : {FAULT_WRITES, FAULT_DIRSYNCS}) {
        long n = 1;
        for (;; n++) {
            fs::remove_all(state);
            session();
            buf[0] = 1;
            asksave = 1;
            ASSERT_EQ(recoverynow(), 0);
            swapwalls(0, 1);
            allasksave = 1;
            buf[1] = 2;
            setfilefault(n, ERRORS[n % 3], kind);
            const int wrote = recoverynow();
            const long calls = filefaultcalls();
            setfilefault(0, 0);
            if (calls < n) break;
            SCOPED_TRACE("fault of kind " + std::to_string(kind) + " at call " + std::to_string(n));
            EXPECT_EQ(wrote, -1);
            session();
            EXPECT_EQ(recoveryfind(said, sizeof said), 1) << "no whole record is left";
            buf[1] = 2;
            asksave = allasksave = 1;
            EXPECT_EQ(recoverynow(), 0) << "the next write fails";
        }
        EXPECT_GT(n, kind == FAULT_WRITES ? 3 : 1);
    }
    resetrecovery();
    setenv("XDG_STATE_HOME", kept.c_str(), 1);
}

// A record that cannot be read, at any read of its index, of its parts or of the
// set's files it names, whether the read fails at once or part-way: said so with
// the reason, never taken for a record the set has outgrown, left as it is with
// no record written over it, and offered again at the next start.  The same for
// a read that fails while it is restored.
TEST_F(FaultWalk, ARecordThatCannotBeReadStaysForTheNextStart) {
    const fs::path state = dir / "state";
    const std::string kept = std::getenv("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    char said[800];
    auto session = [&] {
        resetrecovery();
        resettables();
        loadfiles({art0});
    };
    session();
    ASSERT_EQ(recoveryfind(said, sizeof said), 0);
    recoverystart();
    loadwall(buf.data(), 7);
    picnum = 7;
    buf[0] = 1;
    asksave = 1;
    swapwalls(0, 1);
    allasksave = 1;
    ASSERT_EQ(recoverynow(), 0);
    const snapshot record = files(state);
    for (int kind : {FAULT_READS, FAULT_PARTREADS}) {
        long n = 1;
        for (;; n++) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", read " + std::to_string(n));
            session();
            setfilefault(n, EIO, kind);
            const int found = recoveryfind(said, sizeof said);
            const long calls = filefaultcalls();
            setfilefault(0, 0);
            if (calls < n) {
                EXPECT_EQ(found, 1) << said;
                break;
            }
            EXPECT_EQ(found, 3) << said;
            EXPECT_NE(std::strstr(said, "cannot be read ("), nullptr) << said;
            EXPECT_NE(std::strstr(said, "Input/output error"), nullptr) << said;
            EXPECT_EQ(std::strstr(said, "changed since"), nullptr) << said;
            EXPECT_EQ(std::strstr(said, "01 Jan"), nullptr) << said;
            // The session goes on with unsaved work of its own over the record.
            recoverystart();
            asksave = 1;
            EXPECT_EQ(recoverynow(), 0);
            EXPECT_EQ(files(state), record) << "the record changed or was moved aside";
            session();
            EXPECT_EQ(recoveryfind(said, sizeof said), 1) << "not offered again: " << said;
        }
        EXPECT_GT(n, 4) << "the index, the set's archive and the three parts are read";
    }
    long refused = 0;
    for (long n = 1;; n++) {
        SCOPED_TRACE("restore, read " + std::to_string(n));
        session();
        ASSERT_EQ(recoveryfind(said, sizeof said), 1) << said;
        setfilefault(n, EIO, FAULT_READS);
        const int restored = recoveryrestore();
        const long calls = filefaultcalls();
        setfilefault(0, 0);
        if (calls < n) break;
        refused += restored != 0;
        EXPECT_EQ(files(state), record) << "the record changed or was moved aside";
    }
    EXPECT_GE(refused, 4) << "the tile, tables, owed and pool parts are read";
    resetrecovery();
    setenv("XDG_STATE_HOME", kept.c_str(), 1);
}

} // namespace
