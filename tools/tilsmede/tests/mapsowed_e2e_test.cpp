// The maps' renumbering is never lost, in the real program on the starter set: a
// map that cannot be rewritten at quit is named and its renumbering kept for
// --renumber-maps; the journal of a session that ended before the maps followed
// brings the question at the next start.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using harness::bytes;
using harness::readbytes;
using harness::readtext;
using harness::run;
using harness::writebytes;

namespace {

const std::string HEAD = "# tilsmede map renumbering: OLD NEW pairs, by \"maps\" groups\n";

// The renames onto one file name fail while it is in scope.
struct failrename {
    explicit failrename(const char *leaf) { setenv("TILSMEDE_TEST_FAILRENAME", leaf, 1); }
    ~failrename() { unsetenv("TILSMEDE_TEST_FAILRENAME"); }
};

// A version-7 map with every tile number renumbered through to.
bytes renumbered(const bytes &m, const std::function<long(long)> &to) {
    bytes b = m;
    size_t pos = 20;
    auto tile = [&](size_t at) {
        const long t = le16(&m[at]);
        if (t >= 0 && t < 6144) setle16(&b[at], int16_t(to(t)));
    };
    int n = le16(&m[pos]);
    pos += 2;
    for (int i = 0; i < n; i++, pos += 40) tile(pos + 16), tile(pos + 24);
    n = le16(&m[pos]);
    pos += 2;
    for (int i = 0; i < n; i++, pos += 32) {
        tile(pos + 16);
        if (le16(&m[pos + 14]) & 0x30) tile(pos + 18);
    }
    n = le16(&m[pos]);
    pos += 2;
    for (int i = 0; i < n; i++, pos += 44) tile(pos + 14);
    return b;
}

long swaponetwo(long t) {
    return t == 1 ? 2 : t == 2 ? 1 : t;
}

// An insert at tile 1 of the 256-tile file: tiles 1 to 254 move on, 255 is gone
// and keeps its number.
long insertone(long t) {
    return t >= 1 && t < 255 ? t + 1 : t;
}

std::string insertpairs() {
    std::string s;
    for (long t = 1; t < 255; t++) s += std::to_string(t) + " " + std::to_string(t + 1) + "\n";
    return s;
}

const char SWAPONETWO[] = " v{right} {right} {esc}{esc}y";
const char INSERTONE[] = " v{right}{ins}";
const char QUESTION[] =
    "The last session ended before the maps were renumbered. Renumber *.MAP now? (Y/N)\n";

class MapsOwedE2e : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";
    bytes map0;
    void SetUp() override {
        harness::makestarter(set);
        map0 = readbytes(set / "start.map");
        ASSERT_EQ(le32(&map0[0]), 7);
    }
    run play(const std::string &keys) { return harness::playkeys(set, keys); }
};

// Two maps, the first of which does not follow the swap at quit: it is named, the
// exit status is 1, its renumbering is kept beside it, and --renumber-maps applies
// it to that map alone and removes the file.
TEST_F(MapsOwedE2e, AMapNotRewrittenIsNamedAndItsRenumberingKept) {
    bytes huge = map0;
    setle16(&huge[20], int16_t(40000)); // a count of 32768 or more: negative to the map editor
    const struct {
        const char *what;
        const char *failing; // the rename that fails, or null
        bytes e1;
        const char *says;
        bool mendable; // --renumber-maps can then do it
    } cases[] = {
        {"rename fails", "E1.MAP", map0, "E1.MAP could not be rewritten: left as it was.\n", true},
        {"count 40000", nullptr, huge,
         "E1.MAP has a count of 40000, more than its layout holds: left as it was.\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(set);
        harness::makestarter(set);
        fs::remove(set / "start.map");
        writebytes(set / "E1.MAP", c.e1);
        writebytes(set / "E2.MAP", map0);
        run r = [&] {
            if (!c.failing) return play(std::string(SWAPONETWO) + "y");
            failrename fault(c.failing);
            return play(std::string(SWAPONETWO) + "y");
        }();
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r;
        EXPECT_NE(r.out.find("Their renumbering is kept in tilsmede-pending.txt; apply it with\n"
                             "  tilsmede --renumber-maps tilsmede-pending.txt\n"),
                  std::string::npos)
            << r;
        EXPECT_EQ(r.out.find("MAPS UPDATED."), std::string::npos) << r;
        const std::string closing = "1 of 2 maps not updated: E1.MAP\n";
        ASSERT_GE(r.out.size(), closing.size());
        EXPECT_EQ(r.out.substr(r.out.size() - closing.size()), closing) << r;
        EXPECT_EQ(readbytes(set / "E1.MAP"), c.e1);
        const bytes e2 = renumbered(map0, swaponetwo);
        EXPECT_EQ(readbytes(set / "E2.MAP"), e2);
        EXPECT_EQ(readtext(set / "tilsmede-pending.txt"), HEAD + "maps E1.MAP\n1 2\n2 1\n");

        run again = harness::runtilsmede(set, {"--renumber-maps"});
        EXPECT_EQ(readbytes(set / "E2.MAP"), e2) << "renumbered twice";
        if (c.mendable) {
            EXPECT_EQ(again.status, 0) << again;
            EXPECT_EQ(again.out, "Updating E1.MAP...\nMAPS UPDATED.\n"
                                 "Don't forget to recompile - NAMES.H may have changed!\n");
            EXPECT_EQ(readbytes(set / "E1.MAP"), e2);
            EXPECT_FALSE(fs::exists(set / "tilsmede-pending.txt"));
        } else {
            EXPECT_EQ(again.status, 1) << again;
            EXPECT_EQ(readbytes(set / "E1.MAP"), c.e1);
            EXPECT_EQ(readtext(set / "tilsmede-pending.txt"), HEAD + "maps E1.MAP\n1 2\n2 1\n");
        }
    }
}

// One map cannot be rewritten and neither can the journal: what is still owed is
// shown, and the journal, which the other map has had already, is gone, so that
// a later --renumber-maps renumbers no map a second time.
TEST_F(MapsOwedE2e, AJournalThatCannotBeRewrittenIsNeverAppliedTwice) {
    fs::remove(set / "start.map");
    writebytes(set / "E1.MAP", map0);
    writebytes(set / "E2.MAP", map0);
    fs::permissions(set / "E1.MAP",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    harness::writetext(set / "tilsmede-pending.txt", HEAD + "1 2\n2 1\n");
    const bytes e2 = renumbered(map0, swaponetwo);
    run r = [&] {
        failrename fault("tilsmede-pending.txt");
        return harness::runtilsmede(set, {"--renumber-maps"});
    }();
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.out.find("E1.MAP could not be rewritten: left as it was.\n"), std::string::npos)
        << r;
    // Without the journal no map may follow, or the next run would renumber it again.
    EXPECT_NE(r.out.find("tilsmede-pending.txt could not be written: no map was renumbered.\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(readbytes(set / "E1.MAP"), map0);
    EXPECT_EQ(readbytes(set / "E2.MAP"), map0);

    fs::permissions(set / "E1.MAP", fs::perms::owner_write, fs::perm_options::add);
    r = harness::runtilsmede(set, {"--renumber-maps"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(readbytes(set / "E1.MAP"), e2);
    EXPECT_EQ(readbytes(set / "E2.MAP"), e2);
    r = harness::runtilsmede(set, {"--renumber-maps"});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(readbytes(set / "E1.MAP"), e2) << "renumbered twice";
    EXPECT_EQ(readbytes(set / "E2.MAP"), e2) << "renumbered twice";
}

TEST_F(MapsOwedE2e, RenumberMapsTakesAFileAndSaysWhenNothingIsOwed) {
    run none = harness::runtilsmede(set, {"--renumber-maps"});
    EXPECT_EQ(none.status, 0) << none;
    EXPECT_EQ(none.out, "No renumbering is owed here: there is no tilsmede-pending.txt.\n");
    harness::writetext(dir / "owed.txt", "# by hand\r\n1 2\r\n2 1\r\n");
    run r = harness::runtilsmede(set, {"--renumber-maps", (dir / "owed.txt").string()});
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(readbytes(set / "start.map"), renumbered(map0, swaponetwo));
    EXPECT_FALSE(fs::exists(dir / "owed.txt"));
    harness::writetext(dir / "bad.txt", "1 2\n2\n");
    r = harness::runtilsmede(set, {"--renumber-maps", (dir / "bad.txt").string()});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE(r.err.find("bad.txt: line 2 is not a pair of tile numbers 0 to 6143"),
              std::string::npos)
        << r;
    EXPECT_EQ(harness::runtilsmede(set, {"--renumber-maps", "a", "b"}).status, 2);
}

// An insert writes the archive at once: the journal is there with it, and when the
// session ends before the quit (here the key script runs out), the next start asks.
// y gives the maps of a session that quit normally; n keeps the journal for later.
TEST_F(MapsOwedE2e, TheJournalOfAnEndedSessionBringsTheQuestion) {
    const fs::path normal = dir / "normal";
    fs::copy(set, normal);
    run q = harness::playkeys(normal, std::string(INSERTONE) + "{esc}{esc}yy");
    ASSERT_EQ(q.status, 0) << q;
    const bytes wantmap = readbytes(normal / "start.map");
    ASSERT_EQ(wantmap, renumbered(map0, insertone));
    EXPECT_FALSE(fs::exists(normal / "tilsmede-pending.txt"));

    run k = play(INSERTONE);
    ASSERT_EQ(k.status, 3) << k;
    EXPECT_EQ(readbytes(set / "tiles000.art"), readbytes(normal / "tiles000.art"));
    EXPECT_EQ(readbytes(set / "start.map"), map0);
    const std::string journal = HEAD + insertpairs();
    EXPECT_EQ(readtext(set / "tilsmede-pending.txt"), journal);
    const fs::path ended = dir / "ended";
    fs::copy(set, ended);

    // n: the maps stay, the journal stays, and it says so; quitting then asks again,
    // and n there is a decision that removes the journal.
    run n = play("n");
    EXPECT_EQ(n.status, 3) << n;
    EXPECT_NE(n.out.find(std::string(QUESTION) +
                         "MAPS NOT UPDATED: tilsmede-pending.txt is kept, and the question "
                         "comes again at quit.\n"),
              std::string::npos)
        << n;
    EXPECT_EQ(readbytes(set / "start.map"), map0);
    EXPECT_EQ(readtext(set / "tilsmede-pending.txt"), journal);
    run nn = play("n {esc}yn");
    EXPECT_EQ(nn.status, 0) << nn;
    EXPECT_NE(nn.out.find("Update tilenum's to *.MAP? (Y/N)\nMAPS NOT UPDATED.\n"),
              std::string::npos)
        << nn;
    EXPECT_EQ(readbytes(set / "start.map"), map0);
    EXPECT_FALSE(fs::exists(set / "tilsmede-pending.txt"));
    // No journal, no question.
    run none = play(" {esc}y");
    EXPECT_EQ(none.status, 0) << none;
    EXPECT_EQ(none.out.find("The last session"), std::string::npos) << none;

    // y: the maps as after the normal quit, and nothing owed at quit.
    run y = harness::playkeys(ended, "y {esc}y");
    EXPECT_EQ(y.status, 0) << y;
    EXPECT_NE(y.out.find(std::string(QUESTION) + "Updating start.map...\nMAPS UPDATED.\n"),
              std::string::npos)
        << y;
    EXPECT_EQ(y.out.find("Update tilenum's"), std::string::npos) << y;
    EXPECT_EQ(readbytes(ended / "start.map"), wantmap);
    EXPECT_EQ(readbytes(ended / "tiles000.art"), readbytes(normal / "tiles000.art"));
    EXPECT_FALSE(fs::exists(ended / "tilsmede-pending.txt"));
}

// A journal kept with n and the moves of the next session: the maps follow both,
// as if one session had made every move.
TEST_F(MapsOwedE2e, AKeptJournalAndTheNextSessionsMovesCompose) {
    const fs::path normal = dir / "normal";
    fs::copy(set, normal);
    const std::string swap23 = " v{right}{right} {right} {esc}{esc}y";
    run q = harness::playkeys(normal, std::string(INSERTONE) + "{esc}" + swap23.substr(1) + "y");
    ASSERT_EQ(q.status, 0) << q;
    const bytes wantmap = readbytes(normal / "start.map");
    ASSERT_EQ(wantmap, renumbered(map0, [](long t) {
                  const long i = insertone(t);
                  return i == 2 ? 3 : i == 3 ? 2 : i;
              }));

    ASSERT_EQ(play(INSERTONE).status, 3);
    run r = play("n" + swap23 + "y");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(readbytes(set / "start.map"), wantmap);
    EXPECT_EQ(readbytes(set / "tiles000.art"), readbytes(normal / "tiles000.art"));
    EXPECT_FALSE(fs::exists(set / "tilsmede-pending.txt"));
}

// A journal that owes nothing is removed without a question; one that cannot be
// read ends the start-up with the reason, and is kept.
TEST_F(MapsOwedE2e, AJournalOfNothingGoesAndADamagedOneStops) {
    harness::writetext(set / "tilsmede-pending.txt", HEAD + "5 5\n");
    run r = play(" {esc}y");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out.find("The last session"), std::string::npos) << r;
    EXPECT_FALSE(fs::exists(set / "tilsmede-pending.txt"));

    harness::writetext(set / "tilsmede-pending.txt", HEAD + "5 x\n");
    r = play(" {esc}y");
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_NE((r.out + r.err).find("tilsmede-pending.txt: line 2 is not a pair"), std::string::npos)
        << r;
    EXPECT_EQ(readtext(set / "tilsmede-pending.txt"), HEAD + "5 x\n");
    EXPECT_EQ(readbytes(set / "start.map"), map0);
}

// A swap that never reached the disk, because the archive may not be written at
// quit, is not followed by the maps either: they stay as they are.  An insert,
// which did reach it, stays owed in the journal for the next start.
TEST_F(MapsOwedE2e, MovesThatDidNotReachTheDiskAreNotFollowed) {
    run k = play(INSERTONE);
    ASSERT_EQ(k.status, 3) << k;
    const std::string journal = readtext(set / "tilsmede-pending.txt");
    fs::permissions(set / "tiles000.art",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The refused save keeps the editor open; the second quit ends it unsaved.
    run r = play(std::string("n") + SWAPONETWO + "{esc}yy");
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out.find("Updating start.map"), std::string::npos) << r;
    EXPECT_NE(r.out.find("The maps keep their numbers; tilsmede-pending.txt keeps what they owe "
                         "for the next start.\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(readbytes(set / "start.map"), map0);
    EXPECT_EQ(readtext(set / "tilsmede-pending.txt"), journal);
}

} // namespace
