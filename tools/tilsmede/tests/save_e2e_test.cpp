// Saves that keep a file what it is, through the real program: the mode bits
// stay, a symbolic link is written through and stays a link, and a file the user
// may not write is refused with its name and left as it was.  Permissions do not
// bind root, so under root each case runs as an ordinary user too.
#include "harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using harness::bytes;
using harness::readbytes;

namespace {

// Paint one pixel of tile 0, leave it and quit, saving.
constexpr char PAINTANDSAVE[] = " {space}{pgdn}y{esc}y";

struct user {
    const char *name;
    std::vector<std::string> prefix; // how to run a command as that user
};

std::vector<user> users() {
    std::vector<user> u{{"self", {}}};
    if (geteuid() == 0)
        u.push_back({"nobody", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}});
    return u;
}

class SaveE2E : public harness::tempdirtest {
  protected:
    void SetUp() override { fs::permissions(dir, fs::perms::all); }
    // A starter set of its own for the user, all of it the user's and writable.
    fs::path freshset(const user &u) {
        fs::path set = dir / ("set-" + std::string(u.name));
        harness::makestarter(set);
        giveto(u, set);
        for (const auto &e : fs::directory_iterator(set)) giveto(u, e.path());
        return set;
    }
    harness::run play(const user &u, const fs::path &where, const std::string &keys) {
        std::vector<std::string> argv = u.prefix;
        for (const char *a : {TILSMEDE_BIN, "--headless", "--mute", "--keys"}) argv.push_back(a);
        argv.push_back(keys);
        return harness::runcommand(where, argv, 30);
    }
    bool canrun(const user &u) {
        if (u.prefix.empty()) return true;
        std::vector<std::string> argv = u.prefix;
        argv.insert(argv.end(), {"test", "-x", TILSMEDE_BIN});
        return harness::runcommand(dir, argv).status == 0;
    }
    // A file or directory made the user's: for another user, given over to him.
    static void giveto(const user &u, const fs::path &p) {
        fs::permissions(p,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        fs::perm_options::add);
        if (fs::is_directory(p)) fs::permissions(p, fs::perms::all, fs::perm_options::add);
        if (!u.prefix.empty()) {
            EXPECT_EQ(lchown(p.c_str(), 65534, 65534), 0) << p;
        }
    }
    static ino_t inode(const fs::path &p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(SaveE2E, TheModeBitsStay) {
    for (const user &u : users()) {
        if (!canrun(u)) continue;
        const fs::path set = freshset(u), art = set / "tiles000.art";
        ASSERT_EQ(chmod(art.c_str(), 0664), 0);
        const ino_t before = inode(art);
        harness::run r = play(u, set, PAINTANDSAVE);
        ASSERT_EQ(r.status, 0) << u.name << "\n" << r;
        EXPECT_NE(inode(art), before) << u.name << ": not replaced";
        struct stat st;
        ASSERT_EQ(stat(art.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0664u) << u.name;
        if (!u.prefix.empty()) {
            EXPECT_EQ(st.st_uid, 65534u) << u.name;
        }
    }
}

// Run as root, a save keeps another user's files his: owner and group stay.
TEST_F(SaveE2E, RootKeepsTheOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    const fs::path set = freshset(users()[0]);
    for (const char *f : {"tiles000.art", "names.h"})
        ASSERT_EQ(lchown((set / f).c_str(), 65534, 65534), 0) << f;
    harness::run r = play(users()[0], set, " nOWNED{enter}{space}{pgdn}y{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_NE(harness::readtext(set / "names.h").find("OWNED 0\r\n"), std::string::npos);
    for (const char *f : {"tiles000.art", "names.h"}) {
        struct stat st;
        ASSERT_EQ(stat((set / f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_uid, 65534u) << f;
        EXPECT_EQ(st.st_gid, 65534u) << f;
    }
}

// The archive and names.h in the set are links to files elsewhere: the files are
// replaced, the links stay, and no temporary file is left in either place.
TEST_F(SaveE2E, ALinkIsWrittenThrough) {
    for (const user &u : users()) {
        if (!canrun(u)) continue;
        const fs::path set = freshset(u), store = dir / ("store-" + std::string(u.name));
        fs::create_directory(store);
        giveto(u, store);
        for (const char *f : {"tiles000.art", "names.h"}) {
            fs::rename(set / f, store / f);
            fs::create_symlink(fs::relative(store / f, set), set / f);
            giveto(u, set / f);
        }
        const bytes art = readbytes(store / "tiles000.art");
        harness::run r = play(u, set, " nLINKED{enter}{space}{pgdn}y{esc}y");
        ASSERT_EQ(r.status, 0) << u.name << "\n" << r;
        for (const char *f : {"tiles000.art", "names.h"}) {
            EXPECT_TRUE(fs::is_symlink(set / f)) << u.name << ": " << f;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store / f))) << f;
        }
        EXPECT_NE(readbytes(store / "tiles000.art"), art) << u.name;
        EXPECT_TRUE(harness::readart(store / "tiles000.art").whole) << u.name;
        EXPECT_NE(harness::readtext(store / "names.h").find("LINKED 0\r\n"), std::string::npos)
            << harness::readtext(store / "names.h");
        for (const fs::path &d : {set, store})
            for (const auto &e : fs::directory_iterator(d))
                EXPECT_NE(e.path().extension(), ".tmp") << u.name << ": " << e.path();
    }
}

// Read-only: refused with the name, nothing replaced; a move to the next archive
// file is refused too, so the changes stay in memory.
TEST_F(SaveE2E, AReadOnlyArchiveIsRefused) {
    for (const user &u : users()) {
        if (!canrun(u)) continue;
        const fs::path set = freshset(u), art = set / "tiles000.art";
        ASSERT_EQ(chmod(art.c_str(), 0444), 0);
        const bytes before = readbytes(art);
        harness::run r = play(u, set, " {space}g256{enter}y{esc}y{esc}yy");
        EXPECT_EQ(r.status, 1) << u.name << "\n" << r;
        EXPECT_NE(r.out.find("tiles000.art is read-only: changes cannot be saved"),
                  std::string::npos)
            << u.name << "\n"
            << r.out;
        EXPECT_NE(r.out.find("tiles000.art is read-only\n"), std::string::npos) << r.out;
        EXPECT_EQ(readbytes(art), before) << u.name;
        struct stat st;
        ASSERT_EQ(stat(art.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u) << u.name;
        for (const auto &e : fs::directory_iterator(set))
            EXPECT_NE(e.path().extension(), ".tmp") << u.name << ": " << e.path();
    }
}

// A save refused at quit keeps the editor open, the reason on the status line and
// the changes in memory: the tile can still be exported.  Quitting again while
// the refusal stands asks whether to end without saving; n goes back, y ends with
// status 1 and writes nothing more.  The same for names.h.
TEST_F(SaveE2E, ASaveRefusedAtQuitKeepsTheEditorOpen) {
    for (const user &u : users()) {
        if (!canrun(u)) continue;
        SCOPED_TRACE(u.name);
        const fs::path set = freshset(u), art = set / "tiles000.art";
        auto status = [&](const char *shot) {
            return harness::statusline(harness::readshot(set / shot), set / "tables.dat");
        };
        // The exported tile of a run that may save, unpainted and painted.
        const fs::path plain = freshset({(std::string("plain-") + u.name).c_str(), u.prefix});
        ASSERT_EQ(play(u, plain, " {shift-f12}{esc}y").status, 0);
        const bytes unpainted = harness::readshot(plain / "capt0000.png").rgb;
        fs::remove(plain / "capt0000.png");
        ASSERT_EQ(play(u, plain, " {space}{shift-f12}{esc}yy").status, 0);
        const bytes painted = harness::readshot(plain / "capt0000.png").rgb;
        ASSERT_NE(painted, unpainted);

        ASSERT_EQ(chmod(art.c_str(), 0444), 0);
        const bytes before = readbytes(art);
        harness::run r = play(u, set,
                              " {space}{esc}yy{shot a.png}{shift-f12}{esc}y{shot b.png}n"
                              "{shot c.png}{esc}y{shot d.png}y");
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(status("a.png"), "tiles000.art is read-only");
        EXPECT_EQ(harness::readshot(set / "capt0000.png").rgb, painted);
        EXPECT_EQ(status("b.png"), "Quit without saving? (Y/N)");
        EXPECT_EQ(status("c.png"), "tiles000.art is read-only");
        EXPECT_EQ(status("d.png"), "Quit without saving? (Y/N)");
        EXPECT_EQ(readbytes(art), before);
        EXPECT_NE(r.out.find("tiles000.art was not saved; its changes are lost.\n"),
                  std::string::npos)
            << r.out;

        // names.h refused: the archive, unchanged, is not written either.
        ASSERT_EQ(chmod(art.c_str(), 0644), 0);
        ASSERT_EQ(chmod((set / "names.h").c_str(), 0444), 0);
        const bytes names = readbytes(set / "names.h");
        r = play(u, set, " nNEW{enter}{esc}y{shot e.png}{esc}yy");
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(status("e.png"), "names.h is read-only");
        EXPECT_EQ(readbytes(set / "names.h"), names);
        EXPECT_EQ(readbytes(art), before);
        EXPECT_NE(r.out.find("names.h was not saved; the new names are lost.\n"), std::string::npos)
            << r.out;
    }
}

// Only files are replaced: with a directory, a link to one, a device or a pipe
// standing at names.h, the quit's save of a new name is refused with what stands
// there, and it stays where it is, nothing moved aside.
TEST_F(SaveE2E, WhatIsNoFileIsNeverReplaced) {
    struct standing {
        const char *what;
        std::function<void(const fs::path &)> make;
        const char *said;
    };
    const std::vector<standing> things = {
        {"directory",
         [](const fs::path &p) {
             fs::create_directory(p);
             harness::writetext(p / "inside", "kept");
         },
         "names.h is a directory"},
        {"link to a directory",
         [](const fs::path &p) {
             fs::create_directory(p.parent_path() / "real");
             harness::writetext(p.parent_path() / "real" / "inside", "kept");
             fs::create_directory_symlink("real", p);
         },
         "names.h is a directory"},
        {"device", [](const fs::path &p) { fs::create_symlink("/dev/null", p); },
         "names.h is a device"},
        {"pipe", [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         "names.h is not a file"},
    };
    for (const standing &t : things) {
        SCOPED_TRACE(t.what);
        const fs::path set = dir / t.what;
        harness::makestarter(set);
        fs::remove(set / "names.h");
        t.make(set / "names.h");
        const auto type = fs::symlink_status(set / "names.h").type();
        const harness::run r = play(users()[0], set, " nNEW{enter}{esc}y{shot s.png}{esc}yy");
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(harness::statusline(harness::readshot(set / "s.png"), set / "tables.dat"),
                  t.said);
        EXPECT_EQ(fs::symlink_status(set / "names.h").type(), type);
        if (fs::is_directory(set / "names.h")) {
            EXPECT_EQ(harness::readtext(set / "names.h" / "inside"), "kept");
        }
        for (const auto &e : fs::directory_iterator(set))
            EXPECT_EQ(e.path().string().find(".$$$"), std::string::npos) << e.path();
    }
}

// A names.h the user may not read ends the start-up with its name, rather than
// starting without names that the next save of names would then drop.
TEST_F(SaveE2E, ANamesFileThatCannotBeReadEndsTheStartUp) {
    for (const user &u : users()) {
        if (!canrun(u) || (u.prefix.empty() && geteuid() == 0)) continue; // root reads it
        const fs::path set = freshset(u), namesfile = set / "names.h";
        ASSERT_EQ(chmod(namesfile.c_str(), 0), 0);
        const bytes before = readbytes(namesfile);
        harness::run r = play(u, set, " nNEW{enter}{esc}y");
        EXPECT_EQ(r.status, 1) << u.name << "\n" << r;
        EXPECT_NE(r.out.find("names.h: cannot be read"), std::string::npos) << u.name << "\n" << r;
        EXPECT_EQ(readbytes(namesfile), before) << u.name;
    }
}

} // namespace
