// doscommit: a change of several files made whole or not at all, in the program's
// own process, with a fault at each of its calls.
#include "harness.h"
#include "platform/commit.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Commit : public harness::tempdirtest {
  protected:
    fs::path home;
    void SetUp() override {
        home = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        setfilefault(0, 0);
        setrenamefault(nullptr);
        fs::current_path(home);
    }
    static std::map<std::string, std::string> files() {
        std::map<std::string, std::string> f;
        for (const auto &e : fs::directory_iterator("."))
            f[e.path().filename().string()] = harness::readtext(e.path());
        return f;
    }
    // one.dat and two.dat replaced, three.dat made, gone.dat removed.
    static savechange change() {
        savechange c;
        for (const char *n : {"one", "two", "three"}) {
            const std::string temp = std::string(n) + ".tmp", name = std::string(n) + ".dat";
            EXPECT_EQ(dossavewhole(temp.c_str(), name.c_str(), "new", 3, true), 0);
            changeput(c, temp, name);
        }
        changeremove(c, "gone.dat");
        return c;
    }
    static void oldfiles() {
        harness::writetext("one.dat", "old one");
        harness::writetext("two.dat", "old two");
        harness::writetext("gone.dat", "old gone");
    }
};

// Every call of the commit failed in turn: the change is whole, or every old file
// is as it was; either way no copy, set-aside file or record is left.
TEST_F(Commit, AFaultAnywhereLeavesTheOldFilesOrTheNew) {
    oldfiles();
    const auto before = files();
    const std::map<std::string, std::string> after = {
        {"one.dat", "new"}, {"two.dat", "new"}, {"three.dat", "new"}};
    long fault = 1;
    for (;; fault++) {
        SCOPED_TRACE("fault at call " + std::to_string(fault));
        savechange c = change();
        setfilefault(fault, EIO);
        std::string refused;
        const int r = doscommit(".", c, &refused);
        const long calls = filefaultcalls();
        setfilefault(0, 0);
        if (r == 0) {
            EXPECT_EQ(files(), after);
        } else {
            EXPECT_EQ(files(), before) << refused;
            EXPECT_FALSE(refused.empty());
        }
        if (calls < fault) break;
        for (const auto &e : fs::directory_iterator(".")) fs::remove(e.path());
        oldfiles();
    }
    EXPECT_GT(fault, 5);
}

// A rename refused half-way puts back every file placed before it; with keep the
// other copies wait, and the change commits without the refused one.
TEST_F(Commit, ARefusedRenameUndoesTheRestAndKeepLetsTheRestGo) {
    oldfiles();
    const auto before = files();
    savechange c = change();
    setrenamefault("three.dat");
    std::string refused;
    EXPECT_EQ(doscommit(".", c, &refused, true), -1);
    EXPECT_EQ(refused, "three.dat");
    setrenamefault(nullptr);
    auto now = files();
    now.erase("one.tmp");
    now.erase("two.tmp");
    EXPECT_EQ(now, before);
    ASSERT_EQ(c.names, (std::vector<std::string>{"one.dat", "two.dat"}));
    ASSERT_EQ(doscommit(".", c, &refused, true), 0);
    EXPECT_EQ(files(),
              (std::map<std::string, std::string>{{"one.dat", "new"}, {"two.dat", "new"}}));
    EXPECT_TRUE(c.temps.empty());
}

// A file of the change made read-only while its copy was written fails the
// change before anything is placed or recorded.
TEST_F(Commit, AReadOnlyFileFailsTheChangeBeforeTheRecord) {
    oldfiles();
    const auto before = files();
    savechange c = change();
    ASSERT_EQ(chmod("two.dat", 0444), 0);
    std::string refused;
    EXPECT_EQ(doscommit(".", c, &refused), -1);
    EXPECT_EQ(refused, "two.dat");
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(c.temps.empty());
}

// In a directory looked into often enough to be indexed, the commit takes what
// stands at each target from the index as it is at the commit, not as it was
// when the copy was begun: another spelling of the name, an old file set aside
// and never put back, a file another program made or made read-only meanwhile.
TEST_F(Commit, AnIndexedDirectoryTellsTheCommitWhatStandsThere) {
    struct kase {
        const char *what;
        std::function<void()> before, meanwhile; // before the copy is begun, before the commit
        int result;
        std::map<std::string, std::string> after; // the files of Out
    };
    const std::vector<kase> cases = {
        {"another spelling",
         [] { harness::writetext("Out/ONE.DAT", "old"); },
         [] {},
         0,
         {{"ONE.DAT", "new"}}},
        {"an old file set aside",
         [] { harness::writetext("Out/one.dat.$$$", "old"); },
         [] {},
         0,
         {{"one.dat", "new"}}},
        {"made meanwhile",
         [] {},
         [] { harness::writetext("Out/One.dat", "other"); },
         0,
         {{"One.dat", "new"}}},
        {"made read-only meanwhile",
         [] {},
         [] {
             harness::writetext("Out/one.dat", "other");
             ASSERT_EQ(chmod("Out/one.dat", 0444), 0);
         },
         -1,
         {{"one.dat", "other"}, {"two.dat", "old two"}}},
    };
    for (const kase &k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove_all("Out");
        fs::create_directory("Out");
        harness::writetext("Out/two.dat", "old two");
        k.before();
        for (int i = 0; i < 40; i++) ASSERT_EQ(dosexists("Out/missing"), 0);
        const long reads = directoryreads();
        savechange c;
        for (const char *n : {"one", "two"}) {
            const std::string temp = std::string("Out/") + n + ".tmp",
                              name = std::string("Out/") + n + ".dat";
            ASSERT_EQ(dossavewhole(temp.c_str(), name.c_str(), "new", 3, true), 0);
            changeput(c, temp, name);
        }
        k.meanwhile();
        EXPECT_EQ(doscommit(".", c), k.result);
        EXPECT_EQ(directoryreads(), reads) << "Out is not indexed";
        std::map<std::string, std::string> after = k.after;
        if (k.result == 0) after["two.dat"] = "new";
        std::map<std::string, std::string> now;
        for (const auto &e : fs::directory_iterator("Out"))
            now[e.path().filename().string()] = harness::readtext(e.path());
        EXPECT_EQ(now, after);
    }
}

} // namespace
