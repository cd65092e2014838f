// A change of several files as one transaction, seen from outside: what the next
// start does with a commit record and with leftovers, and a refused file failing
// the whole change.
#include "harness.h"
#include "killwalk_test_util.h"
#include "platform/commit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using harness::bytes;
using harness::run;

namespace {

std::string fnv(const std::string &text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
}

// A record of the lines with its sum.
std::string record(const std::string &lines) {
    const std::string body = std::string(COMMITMAGIC) + "\n" + lines;
    return body + "sum " + fnv(body) + "\n";
}

class CommitE2e : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";
    void SetUp() override { harness::makestarter(set); }
    // The editor started and quit at once: its output.
    run start() { return harness::playkeys(set, " {esc}y"); }
};

// A whole record is finished: its copies take their places, the file it removes
// goes, the old files kept aside are dropped, and the notice says so in one line.
TEST_F(CommitE2e, AWholeRecordIsFinishedAtTheStart) {
    const bytes names = harness::readbytes(set / "names.h");
    const std::string newnames = "//new\r\n#define FIRST 0\r\n";
    harness::writetext(set / "names.tmp", newnames);
    // The archive's copy already took its place before the kill; its old file is
    // still kept aside.
    fs::copy_file(set / "tiles000.art", set / "tiles000.art.$$$");
    harness::writetext(set / "tilsmede-pending.txt", "1 2\n2 1\n");
    harness::writetext(set / COMMITFILE, record("put tiles000.tmp\ttiles000.art\n"
                                                "put names.tmp\tnames.h\n"
                                                "remove tilsmede-pending.txt\n"));
    const run first = harness::runtilsmede(set, {"--renumber-maps"});
    EXPECT_EQ(first.status, 0) << first;
    EXPECT_EQ(first.err, "tilsmede: A save cut short was finished: 2 files put in place, 1 "
                         "removed.\n");
    killcheck::expectclean(set);
    EXPECT_EQ(harness::readtext(set / "names.h"), newnames);
    EXPECT_NE(harness::readbytes(set / "names.h"), names);
    EXPECT_FALSE(fs::exists(set / "tilsmede-pending.txt"));
    EXPECT_TRUE(fs::exists(set / "tiles000.art"));

    // The notice of the editor says it, once.
    harness::writetext(set / "names.tmp", "//again\r\n");
    harness::writetext(set / "palette.tmp", "x");
    harness::writetext(set / COMMITFILE,
                       record("put names.tmp\tnames.h\nput palette.tmp\tpalette.dat\n"));
    const bytes palette = harness::readbytes(set / "palette.dat");
    harness::writebytes(set / "palette.tmp", palette);
    const run r = start();
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("\nA save cut short was finished: 2 files put in place.\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(harness::readtext(set / "names.h"), "//again\r\n");
    killcheck::expectclean(set);
}

// Without a whole record, the copies of the program's saves are removed, an old
// file set aside whose place is empty goes back, a record cut short before its
// sum line goes, and files of other names stay.
TEST_F(CommitE2e, LeftoversWithoutARecordAreUndone) {
    const bytes art = harness::readbytes(set / "tiles000.art");
    fs::rename(set / "tiles000.art", set / "tiles000.art.$$$");
    fs::copy_file(set / "start.map", set / "E1.MAP");
    for (const char *leaf : {"names.tmp", "tiles000.tmp", "tiles001.tmp", "E1.$$$",
                             "tilsmede-pending.txt.tmp", "names.h.$$$", "palette.tmp"})
        harness::writetext(set / leaf, "half");
    for (const char *leaf : {"notes.tmp", "mine.$$$"}) harness::writetext(set / leaf, "keep");
    const std::string whole = record("put names.tmp\tnames.h\n");
    harness::writetext(set / COMMITFILE, whole.substr(0, whole.size() - 10));
    const run r = start();
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("\nA save cut short was undone: 7 unfinished files removed, 1 old file "
                         "put back.\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(harness::readbytes(set / "tiles000.art"), art);
    for (const char *leaf :
         {"names.tmp", "tiles000.tmp", "tiles001.tmp", "E1.$$$", "names.h.$$$",
          "tilsmede-pending.txt.tmp", "palette.tmp", "tiles000.art.$$$", COMMITFILE})
        EXPECT_FALSE(fs::exists(set / leaf)) << leaf;
    for (const char *leaf : {"notes.tmp", "mine.$$$"})
        EXPECT_EQ(harness::readtext(set / leaf), "keep") << leaf;
    // Nothing left: nothing said.
    const run again = start();
    EXPECT_EQ(again.out.find("A save cut short"), std::string::npos) << again;
}

// A record that cannot be read is never guessed at: the start stops with its name
// and the reason, and nothing is touched; the batch commands stop the same way.
TEST_F(CommitE2e, ARecordThatCannotBeReadStopsTheStart) {
    harness::writetext(set / "names.tmp", "//new\r\n");
    std::string bad = record("put names.tmp\tnames.h\nput tiles000.tmp\ttiles000.art\n");
    bad[bad.find("names.tmp")] = 'N';
    harness::writetext(set / COMMITFILE, bad);
    const bytes names = harness::readbytes(set / "names.h");
    const struct {
        const char *what;
        run r;
    } runs[] = {{"editor", start()},
                {"--renumber-maps", harness::runtilsmede(set, {"--renumber-maps"})},
                {"--import-png", harness::runtilsmede(set, {"--import-png", "../png"})},
                {"--export-png", harness::runtilsmede(set, {"--export-png", "../png"})}};
    for (const auto &[what, r] : runs) {
        SCOPED_TRACE(what);
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_NE((r.out + r.err)
                      .find("tilsmede-commit.txt: cannot be read (its sum does not match "
                            "its lines); the change it holds was not finished"),
                  std::string::npos)
            << r;
    }
    EXPECT_EQ(harness::readbytes(set / "names.h"), names);
    EXPECT_EQ(harness::readtext(set / "names.tmp"), "//new\r\n");
    EXPECT_EQ(harness::readtext(set / COMMITFILE), bad);
    EXPECT_FALSE(fs::exists(dir / "png"));
}

// An export folder's record is finished by the next export, before it looks at
// the folder: a kill there never makes the folder one the export refuses.
TEST_F(CommitE2e, TheNextExportFinishesAnExportCutShort) {
    ASSERT_EQ(harness::runtilsmede(set, {"--export-png", "../png"}).status, 0);
    const fs::path png = dir / "png";
    const bytes manifest = harness::readbytes(png / "tiles.txt");
    fs::rename(png / "tiles.txt", png / "tiles.tmp");
    fs::rename(png / "0001.png", png / "0001.tmp");
    harness::writetext(png / COMMITFILE,
                       record("put 0001.tmp\t0001.png\nput tiles.tmp\ttiles.txt\n"));
    const run r = harness::runtilsmede(set, {"--export-png", "../png"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.err.find("A save cut short was finished: 2 files put in place.\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(harness::readbytes(png / "tiles.txt"), manifest);
    killcheck::expectclean(png);
}

// names.h refused fails the whole change: the Insert leaves the archive and the
// journal as they were, the editor stays open with the reason, and quitting
// without saving leaves the disk as it was before the change.
TEST_F(CommitE2e, ARefusedNamesFileFailsTheWholeChange) {
    ASSERT_EQ(chmod((set / "names.h").c_str(), 0444), 0);
    std::map<std::string, bytes> before;
    for (const auto &e : fs::directory_iterator(set))
        before[e.path().filename().string()] = harness::readbytes(e.path());
    const run r = harness::playkeys(set, " v{right}{ins}{esc}{esc}y{shot a.png}{esc}yy");
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(harness::statusline(harness::readshot(set / "a.png"), set / "tables.dat"),
              "names.h is read-only");
    fs::remove(set / "a.png");
    std::map<std::string, bytes> after;
    for (const auto &e : fs::directory_iterator(set))
        after[e.path().filename().string()] = harness::readbytes(e.path());
    EXPECT_EQ(after, before);
}

// The recovery record's own leftovers: the temporary part and index of an update
// a kill cut short are removed at the next start, and the record is offered.
TEST_F(CommitE2e, ARecordUpdateCutShortLeavesNoTemporaryFiles) {
    std::string wait;
    for (int i = 0; i < 600; i++) wait += "{wait 86400000}";
    const pid_t pid = harness::startkeys(set, " {pgdn} " + wait + "x");
    for (int i = 0; i < 3000 && harness::recoveryindex(set).empty(); i++) usleep(10000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_FALSE(harness::recoveryindex(set).empty());
    fs::path record;
    for (const auto &e : fs::directory_iterator(harness::statehome / "tilsmede" / "recovery"))
        if (fs::exists(e.path() / "record")) record = e.path();
    for (const char *leaf : {"part.tmp", "record.tmp"}) harness::writetext(record / leaf, "half");
    const run r = harness::playkeys(set, "y");
    EXPECT_EQ(r.status, 3) << r;
    EXPECT_NE(r.out.find("was found. Restore it? (Y/N)"), std::string::npos) << r;
    for (const char *leaf : {"part.tmp", "record.tmp"})
        EXPECT_FALSE(fs::exists(record / leaf)) << leaf;
    fs::remove_all(record);
}

} // namespace
