// The recovery record end to end: a session killed with unsaved work comes back
// at the next start as it was, or is set aside, and a record that no longer fits
// the set is never applied.
#include "harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

namespace {

namespace fs = std::filesystem;
using harness::bytes;
using harness::readbytes;

// Tile 1 painted and stored, tile 2 painted and stored on the way into the
// browser, tiles 3 and 4 swapped there, and tile 2 painted again: the pool, the
// moves owed to the maps, the names and the working tile all unsaved.
const std::string EDITS = " {pgdn}  {pgdn}y  vy{right} {right} {esc} {right} ";
// Quit, store the working tile, renumber the maps.
const std::string QUIT = "{esc}yyy";
const char *const SETFILES[] = {"tiles000.art", "names.h", "start.map"};

fs::path recoveryroot() {
    return harness::statehome / "tilsmede" / "recovery";
}

// The records of sets (not those set aside).
std::vector<fs::path> records() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(recoveryroot(), ec))
        if (e.is_directory() && e.path().filename() != "old") found.push_back(e.path());
    return found;
}

std::vector<fs::path> setaside() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(recoveryroot() / "old", ec))
        found.push_back(e.path());
    return found;
}

// Waits until the set's record holds every line in want as lines of its own (not
// of the last record it carries); false after 30 s.
bool recordholds(const fs::path &set, const std::vector<std::string> &want) {
    for (int i = 0; i < 3000; i++) {
        const std::string text = harness::recoveryindex(set);
        bool all = !text.empty();
        for (const std::string &w : want) all = all && text.find("\n" + w) != std::string::npos;
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int endsession(pid_t pid, int sig) {
    kill(pid, sig);
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

class RecoveryE2E : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";
    void SetUp() override { harness::makestarter(set); }

    // EDITS played and the session killed once its record holds them all.
    // The keys played and the session ended by the signal once its record holds
    // every line of want.
    void killedsession(int sig = SIGKILL, const std::string &keys = EDITS,
                       const std::vector<std::string> &want = {"tiles 2 2\n", "part pool "}) {
        // Days of the virtual clock, a few real minutes: time to look and to kill.
        std::string wait;
        for (int i = 0; i < 600; i++) wait += "{wait 86400000}";
        const pid_t pid = harness::startkeys(set, keys + wait + "x");
        ASSERT_TRUE(recordholds(set, want)) << harness::recoveryindex(set);
        ASSERT_EQ(endsession(pid, sig), 128 + sig);
    }

    void restoresasreference(int sig);

    std::map<std::string, bytes> setfiles() {
        std::map<std::string, bytes> files;
        for (const char *f : SETFILES) files[f] = readbytes(set / f);
        return files;
    }
};

// A session ended by the signal, restored at the next start and quit: the same
// files as a session that quit after the same keys.
void RecoveryE2E::restoresasreference(int sig) {
    const fs::path reference = dir / "reference";
    harness::makestarter(reference);
    harness::run r = harness::playkeys(reference, EDITS + QUIT);
    ASSERT_EQ(r.status, 0) << r;

    killedsession(sig);

    r = harness::playkeys(set, "y" + QUIT);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("(tile 2 and 2 others) was found. Restore it? (Y/N)"), std::string::npos)
        << r;
    for (const char *f : SETFILES) EXPECT_EQ(readbytes(set / f), readbytes(reference / f)) << f;
    EXPECT_TRUE(records().empty()) << "a clean quit leaves no record";
}

TEST_F(RecoveryE2E, AKilledSessionComesBackAsItWas) {
    restoresasreference(SIGKILL);
}

TEST_F(RecoveryE2E, ATerminatedSessionComesBackAsItWas) {
    restoresasreference(SIGTERM);
}

// The undo histories come back with the work: two of three paints undone after
// the restore leave what one paint leaves.
TEST_F(RecoveryE2E, TheUndoHistoryComesBackWithTheWork) {
    const fs::path reference = dir / "reference";
    harness::makestarter(reference);
    harness::run r = harness::playkeys(reference, " {pgdn} {right}{right}" + QUIT);
    ASSERT_EQ(r.status, 0) << r;
    killedsession(SIGKILL, " {pgdn} {right} {right} ", {"tiles 1 0\n", "part history "});
    r = harness::playkeys(set, "y{ctrl-z}{ctrl-z}" + QUIT);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(readbytes(set / "tiles000.art"), readbytes(reference / "tiles000.art"));
}

TEST_F(RecoveryE2E, AnsweringNoKeepsTheFilesAndSetsTheRecordAside) {
    killedsession();
    const auto killed = setfiles();
    const harness::run r = harness::playkeys(set, "n{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(setfiles(), killed);
    EXPECT_TRUE(records().empty());
    const auto aside = setaside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::exists(aside[0] / "record"));
    EXPECT_NE(r.out.find("The unsaved work was not restored: it was moved to " + aside[0].string()),
              std::string::npos)
        << r;
}

TEST_F(RecoveryE2E, ARecordOfArchivesChangedSinceIsNotApplied) {
    killedsession();
    harness::artfile a = harness::readart(set / "tiles000.art");
    harness::settile(a, 5, 2, 2, {1, 2, 3, 4});
    harness::writeart(set / "tiles000.art", a);
    const auto changed = setfiles();

    const harness::run r = harness::playkeys(set, " {esc}y");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("but the tile set has changed since: it was not restored"),
              std::string::npos)
        << r;
    EXPECT_EQ(setfiles(), changed);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(setaside().size(), 1u);
}

// A record whose tile part has one byte changed, its size the same, is damaged:
// never restored, set aside, the set's files as they were.
TEST_F(RecoveryE2E, ARecordWithAByteChangedIsSetAsideNeverRestored) {
    killedsession();
    const auto killed = setfiles();
    ASSERT_EQ(records().size(), 1u);
    long flipped = 0;
    for (const auto &e : fs::directory_iterator(records()[0]))
        if (e.path().filename().string().rfind("tile.", 0) == 0) {
            bytes b = readbytes(e.path());
            ASSERT_GT(b.size(), 30u);
            b[b.size() / 2] ^= 0x10;
            harness::writebytes(e.path(), b);
            flipped++;
        }
    ASSERT_EQ(flipped, 1);
    const harness::run r = harness::playkeys(set, " {esc}y");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out.find("Restore it?"), std::string::npos) << r;
    EXPECT_NE(r.out.find("but its record is damaged: it was not restored"), std::string::npos) << r;
    EXPECT_EQ(setfiles(), killed);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(setaside().size(), 1u);
}

// Work recorded and then saved without quitting leaves no record: a kill after
// the save brings no question and no word of a changed set at the next start.
TEST_F(RecoveryE2E, WorkSavedWithoutQuittingLeavesNothingToOffer) {
    // Ten days of the virtual clock to find the record in, then days to look for
    // its removal and to kill.
    std::string days, wait;
    for (int i = 0; i < 10; i++) days += "{wait 86400000}";
    for (int i = 0; i < 600; i++) wait += "{wait 86400000}";
    const pid_t pid =
        harness::startkeys(set, " {pgdn} " + days + "vy{esc}{shot saved.png}" + wait + "x");
    ASSERT_TRUE(recordholds(set, {"tiles 1 0\n"})) << "no record of the painted tile";
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; i++) {
        gone = fs::exists(set / "saved.png") && records().empty();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the record stays after the save: " << harness::recoveryindex(set);
    ASSERT_EQ(endsession(pid, SIGKILL), 128 + SIGKILL);
    const auto saved = setfiles();
    const harness::run r = harness::playkeys(set, " {esc}y");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out.find("Unsaved work"), std::string::npos) << r;
    EXPECT_EQ(r.out.find("changed since"), std::string::npos) << r;
    EXPECT_EQ(setfiles(), saved);
    EXPECT_TRUE(setaside().empty());
}

TEST_F(RecoveryE2E, AQuitRemovesTheRecordWhateverTheAnswers) {
    struct quitcase {
        const char *name, *keys;
    };
    for (const quitcase &q : {quitcase{"saved", "{esc}yyy"}, quitcase{"declined", "{esc}ynn"}}) {
        SCOPED_TRACE(q.name);
        const harness::run r = harness::playkeys(set, EDITS + "{wait 5000}" + q.keys);
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_TRUE(records().empty());
    }
}

TEST_F(RecoveryE2E, RecordsOlderThanThirtyDaysAreRemovedAtStartUp) {
    const fs::path old = recoveryroot() / "0123456789abcdef";
    const fs::path aside = recoveryroot() / "old" / "fedcba9876543210-1";
    const fs::path recent = recoveryroot() / "00000000000000aa";
    for (const fs::path &p : {old, aside, recent}) {
        fs::create_directories(p);
        harness::writetext(p / "record", "tilsmede recovery 1\n");
    }
    const time_t now = time(nullptr);
    for (const auto &[p, days] :
         {std::pair{old, 31}, std::pair{aside, 40}, std::pair{recent, 29}}) {
        const utimbuf t{now - days * 86400L, now - days * 86400L};
        utime((p / "record").c_str(), &t);
    }
    const harness::run r = harness::playkeys(set, " {esc}y");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_TRUE(fs::exists(recent));
    fs::remove_all(recent);
}

} // namespace
