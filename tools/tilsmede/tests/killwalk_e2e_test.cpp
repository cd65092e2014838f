// The kill walk: each change of several files ended by a kill at its first rename,
// link, unlink or fsync, then at its second, and so on until it runs to its end
// (TILSMEDE_TEST_KILLAT).  After every kill the next start must finish or undo
// what was cut short: the maps, the names, the archives and the journal agree,
// nothing is left behind, no map is renumbered twice.  Run to its end, every
// change writes the bytes the program wrote before its saves were transactions
// (the sums below were taken from that program).
#include "harness.h"
#include "killwalk_test_util.h"
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace fs = std::filesystem;
using harness::bytes;
using harness::run;

namespace {

using sums = std::map<std::string, std::string>;

std::string fnv(const bytes &b) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t ch : b) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
}

sums sumsof(const fs::path &dir) {
    sums s;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            s[e.path().filename().string()] = fnv(harness::readbytes(e.path()));
    return s;
}

const sums STARTER = {{"names.h", "c679de686bc56c6d"},
                      {"palette.dat", "adbd89a5c447a6a2"},
                      {"start.map", "d89bd9123a34bfdb"},
                      {"tables.dat", "06ee30c3c449f57d"},
                      {"tiles000.art", "0f2d8dbfa0f52b1d"}};

// A swap, a range move, an Insert and a Delete in the browser.
const char SESSION[] =
    " v{right} {right} {right}{right}1{right}2{right}{right}{right}3{home}{right}{ins}{right}"
    "{right}{del}{esc}";

// The runs in scope end at the nth kill point, each with a recovery state of its
// own so that no run is offered another's unsaved work.
class KillWalk : public harness::tempdirtest {
  protected:
    long states = 0;
    void freshstate() {
        setenv("XDG_STATE_HOME", (dir / ("state" + std::to_string(states++))).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TILSMEDE_TEST_KILLAT");
        setenv("XDG_STATE_HOME", harness::statehome.c_str(), 1);
    }

    // act run on a copy of fixture killed at point 1, 2, ... ; after each kill,
    // afterkill on the copy; at the first run that ends by itself, its status must
    // be status and finished is called.  The number of points walked.
    long walk(const fs::path &fixture, const std::function<run(const fs::path &)> &act, int status,
              const std::function<void(const fs::path &)> &afterkill,
              const std::function<void(const fs::path &)> &finished) {
        const fs::path work = dir / "work";
        for (long n = 1; n < 2000; n++) {
            SCOPED_TRACE("killed at point " + std::to_string(n));
            fs::remove_all(work);
            fs::copy(fixture, work, fs::copy_options::recursive);
            freshstate();
            setenv("TILSMEDE_TEST_KILLAT", std::to_string(n).c_str(), 1);
            const run r = act(work);
            unsetenv("TILSMEDE_TEST_KILLAT");
            freshstate();
            if (r.status == KILLSTATUS) {
                afterkill(work);
                if (testing::Test::HasFailure()) return n;
                continue;
            }
            EXPECT_EQ(r.status, status) << r;
            finished(work);
            return n;
        }
        ADD_FAILURE() << "the walk did not end";
        return 0;
    }

    // The next start of a set: --renumber-maps, which finishes or undoes what was
    // cut short and applies what the journal owes, then the editor, which starts
    // and quits.
    void nextstart(const fs::path &set) {
        const run maps = harness::runtilsmede(set, {"--renumber-maps"});
        ASSERT_EQ(maps.status, 0) << maps;
        const run editor = harness::playkeys(set, " {esc}y");
        ASSERT_EQ(editor.status, 0) << editor;
        EXPECT_FALSE(fs::exists(set / "tilsmede-pending.txt"));
        killcheck::expectclean(set);
    }

    fs::path starterwithmaps(int maps) {
        const fs::path set = dir / "fixture";
        harness::makestarter(set);
        for (int m = 2; m <= maps; m++)
            fs::copy_file(set / "start.map", set / ("E" + std::to_string(m) + ".MAP"));
        return set;
    }
};

// The browser session with two maps, quitting with y and y.
TEST_F(KillWalk, ABrowserSessionThatQuitsSaving) {
    const fs::path set = starterwithmaps(2);
    const killcheck::setview before = killcheck::viewof(set);
    const long points = walk(
        set,
        [](const fs::path &w) { return harness::playkeys(w, std::string(SESSION) + "{esc}yy"); }, 0,
        [&](const fs::path &w) {
            ASSERT_NO_FATAL_FAILURE(nextstart(w));
            killcheck::expectagree(before, killcheck::viewof(w));
        },
        [&](const fs::path &w) {
            killcheck::expectclean(w);
            EXPECT_EQ(sumsof(w), (sums{{"E2.MAP", "2f96a13b406867d0"},
                                       {"names.h", "75267fc1855b5942"},
                                       {"palette.dat", "adbd89a5c447a6a2"},
                                       {"start.map", "2f96a13b406867d0"},
                                       {"tables.dat", "06ee30c3c449f57d"},
                                       {"tiles000.art", "f5726e33322b5fe5"}}));
        });
    std::printf("kill points walked: %ld\n", points);
    EXPECT_GT(points, 10);
}

// The same session ended without the quit's save: the key script runs out.
TEST_F(KillWalk, ABrowserSessionThatEndsWithoutSaving) {
    const fs::path set = starterwithmaps(2);
    const killcheck::setview before = killcheck::viewof(set);
    const auto check = [&](const fs::path &w) {
        ASSERT_NO_FATAL_FAILURE(nextstart(w));
        killcheck::expectagree(before, killcheck::viewof(w));
    };
    const long points = walk(
        set, [](const fs::path &w) { return harness::playkeys(w, SESSION); }, 3, check, check);
    std::printf("kill points walked: %ld\n", points);
    EXPECT_GT(points, 5);
}

// --renumber-maps with three maps, one with a group of its own: killed anywhere,
// the next run leaves each map renumbered once.
TEST_F(KillWalk, RenumberMapsWithThreeMaps) {
    const fs::path set = starterwithmaps(3);
    harness::writetext(set / "tilsmede-pending.txt",
                       "# tilsmede map renumbering: OLD NEW pairs, by \"maps\" groups\n"
                       "1 2\n2 1\nmaps E3.MAP\n3 4\n4 3\n");
    sums want = STARTER;
    want["start.map"] = want["E2.MAP"] = "85bb4b43a32e27cc";
    want["E3.MAP"] = "86dad130f54e4e3f";
    const auto renumber = [](const fs::path &w) {
        return harness::runtilsmede(w, {"--renumber-maps"});
    };
    const long points = walk(
        set, renumber, 0,
        [&](const fs::path &w) {
            const run again = renumber(w);
            ASSERT_EQ(again.status, 0) << again;
            killcheck::expectclean(w);
            EXPECT_EQ(sumsof(w), want);
        },
        [&](const fs::path &w) {
            killcheck::expectclean(w);
            EXPECT_EQ(sumsof(w), want);
        });
    std::printf("kill points walked: %ld\n", points);
    EXPECT_GT(points, 5);
}

// --import-png into a set, with a tile for a new archive and a name changed: after
// a kill the set is as it was or as the import leaves it, whole.
TEST_F(KillWalk, ImportPngWithANewArchive) {
    const fs::path root = dir / "fixture";
    fs::create_directories(root);
    harness::makestarter(root / "set");
    const run exported = harness::runtilsmede(root / "set", {"--export-png", "../png"});
    ASSERT_EQ(exported.status, 0) << exported;
    fs::copy_file(root / "png" / "0001.png", root / "png" / "0300.png");
    std::string manifest = harness::readtext(root / "png" / "tiles.txt");
    const size_t at = manifest.find("0002 BRICKWALL ");
    ASSERT_NE(at, std::string::npos);
    manifest.replace(at, 15, "0002 BRICKS ");
    harness::writetext(root / "png" / "tiles.txt", manifest + "0300 EXTRA 16 16 none 0 0 0 0 0\n");
    sums after = STARTER;
    after["names.h"] = "b621dac24b73f086";
    after["tiles001.art"] = "6ef6005a8214df09";
    const auto import = [](const fs::path &w) {
        return harness::runtilsmede(w / "set", {"--import-png", "../png"});
    };
    const long points = walk(
        root, import, 0,
        [&](const fs::path &w) {
            const run start = harness::runtilsmede(w / "set", {"--renumber-maps"});
            ASSERT_EQ(start.status, 0) << start;
            killcheck::expectclean(w / "set");
            const sums now = sumsof(w / "set");
            EXPECT_TRUE(now == STARTER || now == after) << "the import came in part";
            const run again = import(w);
            ASSERT_EQ(again.status, 0) << again;
            EXPECT_EQ(sumsof(w / "set"), after);
        },
        [&](const fs::path &w) {
            killcheck::expectclean(w / "set");
            EXPECT_EQ(sumsof(w / "set"), after);
        });
    std::printf("kill points walked: %ld\n", points);
    EXPECT_GT(points, 5);
}

// --export-png over an earlier export of the set before a Delete: after a kill the
// next export runs and leaves the folder as a whole export leaves it.
TEST_F(KillWalk, ExportPngOverAnEarlierExport) {
    const fs::path root = dir / "fixture";
    fs::create_directories(root);
    harness::makestarter(root / "set");
    const run first = harness::runtilsmede(root / "set", {"--export-png", "../png"});
    ASSERT_EQ(first.status, 0) << first;
    const run session = harness::playkeys(
        root / "set", " v{right} {right} {right}{right}{right}{right}{del}{esc}{esc}yy");
    ASSERT_EQ(session.status, 0) << session;
    const sums want = {{"0000.png", "6936b4cfe06a3a25"}, {"0001.png", "1fc9220ed01d64d4"},
                       {"0002.png", "005c7fbbcb62a178"}, {"0003.png", "75324355e67b7ceb"},
                       {"0004.png", "35b738abefa96f4e"}, {"0005.png", "12a60461aace702b"},
                       {"0006.png", "20885fa0961ba90e"}, {"0007.png", "681e0812ee028abf"},
                       {"0008.png", "2bcbafbd9d432257"}, {"0009.png", "738e147c7f0ca192"},
                       {"0010.png", "982c5285c916bd29"}, {"0011.png", "450962c7a8dee93e"},
                       {"0012.png", "4358a38b4ee41205"}, {"tiles.txt", "82fca67bebf7bc44"}};
    const auto exportset = [](const fs::path &w) {
        return harness::runtilsmede(w / "set", {"--export-png", "../png"});
    };
    const long points = walk(
        root, exportset, 0,
        [&](const fs::path &w) {
            const run again = exportset(w);
            ASSERT_EQ(again.status, 0) << again;
            killcheck::expectclean(w / "png");
            EXPECT_EQ(sumsof(w / "png"), want);
        },
        [&](const fs::path &w) {
            killcheck::expectclean(w / "png");
            EXPECT_EQ(sumsof(w / "png"), want);
        });
    std::printf("kill points walked: %ld\n", points);
    EXPECT_GT(points, 14);
}

} // namespace
