// A fault at every write of every save: for each save path, the nth open, write,
// fsync or rename of the file services fails (ENOSPC, EIO and EACCES in turn), for
// every n up to the number of calls the save makes.  After each failure the file
// on disk holds its old bytes or its complete new ones, no temporary file is left,
// the reason is given, and the changes stay in memory so that the next save
// succeeds.  And a child killed at random points while it writes a 16 MiB archive
// leaves the old file or the new one.
#include "core/core.h"
#include "core/recovery.h"
#include "pictures/capture.h"
#include "palette/palette.h"
#include "pictures/pcxexport.h"
#include "pictures/pngfile.h"
#include "pictures/pngset.h"
#include "platform/machine.h"
#include "tileset_testutil.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>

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
    // Walks the fault over every call of the save; the number of faults walked.
    long walk(const savepath &p) {
        p.setup();
        const snapshot old = files(dir);
        EXPECT_EQ(p.save(), 0);
        const snapshot want = files(dir);
        EXPECT_NE(old, want) << "the save changed nothing";
        long n = 1;
        for (;; n++) {
            for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path());
            for (const auto &[name, b] : old) {
                fs::create_directories((dir / name).parent_path());
                writebytes(dir / name, b);
            }
            p.setup();
            const int error = ERRORS[n % 3];
            setfilefault(n, error);
            testing::internal::CaptureStdout();
            const int r = p.save();
            const std::string console = testing::internal::GetCapturedStdout();
            const long calls = filefaultcalls();
            setfilefault(0, 0);
            if (calls < n) break; // the save made fewer calls: every one has failed once
            const snapshot now = files(dir);
            SCOPED_TRACE("fault at call " + std::to_string(n) + ", errno " + std::to_string(error));
            for (const auto &[name, b] : now)
                EXPECT_TRUE(old.count(name) || want.count(name)) << name << " is left";
            for (const auto &[name, b] : now) {
                const bool asbefore = old.count(name) && old.at(name) == b;
                const bool complete = want.count(name) && want.at(name) == b;
                EXPECT_TRUE(asbefore || complete) << name << " is neither the old nor the new file";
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
        EXPECT_GT(n, 3);
        std::printf("%s: %ld faults walked\n",
                    testing::UnitTest::GetInstance()->current_test_info()->name(), n - 1);
        return n - 1;
    }

    bytes art0 = makeart(0, 255, {{0, {4, 4}}, {1, {2, 3}}, {7, {16, 16}}});
    bytes art1 = makeart(256, 511, {{300, {3, 3}}});
};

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
                  return console.find(std::string(name) + " could not be rewritten") !=
                         std::string::npos;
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

TEST_F(FaultWalk, PngSetExport) {
    walk({[&] {
              resettables();
              smallset();
          },
          [] { return exportpngset("png", 0, MAXTILES - 1); }, [] { return true; },
          [](const std::string &) { return pngseterror[0] != 0; }});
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

// The recovery record under a fault at every call of its write: the record there
// afterwards is always a whole one, the last or the new, and the next write
// succeeds.  The pool's part is written as well as the tile's and the tables'.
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
        setfilefault(n, ERRORS[n % 3]);
        recoverynow();
        const long calls = filefaultcalls();
        setfilefault(0, 0);
        if (calls < n) break;
        SCOPED_TRACE("fault at call " + std::to_string(n));
        session();
        EXPECT_EQ(recoveryfind(said, sizeof said), 1) << "no whole record is left";
        buf[1] = 2;
        asksave = allasksave = 1;
        EXPECT_EQ(recoverynow(), 0) << "the next write fails";
    }
    EXPECT_GT(n, 3);
    resetrecovery();
    setenv("XDG_STATE_HOME", kept.c_str(), 1);
}

} // namespace
