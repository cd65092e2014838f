// The file services confined to one directory, as the fuzz build keeps its
// targets: every path that leads outside it, after "..", backslashes and
// symbolic links, is refused by every service, and what a key script or a
// capture script names cannot climb out.
#include "core/core.h"
#include "keys_testutil.h"
#include "pictures/capture.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "tileset_testutil.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tilesettest;

namespace {

// The program's absolute form of a host path: backslashes, one leading.
std::string dosform(const fs::path &p) {
    std::string s = p.string();
    for (char &ch : s)
        if (ch == '/') ch = '\\';
    return s;
}

// The home directory is dir/root/home, the confinement dir/root; dir/outside is
// beyond it, and reachable through links inside it.
class Confined : public tileset {
  protected:
    fs::path root, outside;
    void SetUp() override {
        tileset::SetUp();
        root = dir / "root";
        outside = dir / "outside";
        fs::create_directories(root / "home");
        fs::create_directories(outside);
        writebytes(outside / "secret.dat", {'s'});
        writebytes(root / "home" / "inside.dat", {'i'});
        fs::create_directory_symlink("../../outside", root / "home" / "escape");
        fs::create_symlink("../../outside/new.dat", root / "home" / "dangling.dat");
        fs::create_symlink("inside.dat", root / "home" / "near.dat");
        fs::current_path(root / "home");
        std::snprintf(curpath, sizeof curpath, "%s", dosform(root / "home").c_str());
        confinefiles(root.c_str());
    }
    void TearDown() override {
        confinefiles(nullptr);
        tileset::TearDown();
    }
    // Every file below dir/outside, by its name.
    std::vector<std::string> outsidefiles() {
        std::vector<std::string> found;
        for (const auto &e : fs::recursive_directory_iterator(outside))
            found.push_back(fs::relative(e.path(), outside).string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(Confined, EveryServiceRefusesAPathThatLeadsOut) {
    const std::string absolute = dosform(outside / "secret.dat");
    const std::vector<std::string> out = {
        absolute,
        "..\\..\\outside\\secret.dat",
        "../../outside/secret.dat",
        "sub\\..\\..\\..\\outside\\secret.dat",
        "escape\\secret.dat",
        "ESCAPE\\SECRET.DAT",
        "dangling.dat",
    };
    for (const std::string &name : out) {
        SCOPED_TRACE(name);
        const char *n = name.c_str();
        for (int way : {OPEN_READ, OPEN_READWRITE, OPEN_WRITECREATE, OPEN_WRITETRUNC})
            EXPECT_EQ(dosopen(n, way), -1) << way;
        std::vector<uint8_t> data;
        EXPECT_EQ(dosreadfile(n, data), -1);
        EXPECT_EQ(dosexists(n), 0);
        int64_t size, mtime;
        EXPECT_EQ(dosstat(n, size, mtime), -1);
        EXPECT_EQ(dossavewhole("x.tmp", n, "new", 3), -1);
        EXPECT_EQ(dosrename("inside.dat", n), -1);
        EXPECT_EQ(dosrename(n, "taken.dat"), -1);
        EXPECT_EQ(dosremove(n), -1);
        EXPECT_EQ(dosmkdir((name + "\\d").c_str()), -1);
        EXPECT_EQ(doschdir((name + "\\..").c_str()), -1);
        longfindentry e;
        EXPECT_EQ(doslongfindfirst((name + "\\..\\*.*").c_str(), 0, &e), 1);
    }
    EXPECT_EQ(outsidefiles(), (std::vector<std::string>{"secret.dat"}));
    EXPECT_TRUE(fs::exists(root / "home" / "inside.dat"));
    // What stays inside is served as ever.
    std::vector<uint8_t> data;
    for (const std::string &name :
         {std::string("inside.dat"), std::string("near.dat"), dosform(root / "home" / "INSIDE.DAT"),
          std::string("..\\home\\inside.dat")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dosreadfile(name.c_str(), data), 0);
        EXPECT_EQ(data, bytes{'i'});
    }
    EXPECT_EQ(dossavewhole("new.tmp", "..\\new.dat", "new", 3), 0);
    EXPECT_EQ(readbytes(root / "new.dat"), (bytes{'n', 'e', 'w'}));
    EXPECT_EQ(dosmkdir("made"), 0);
    EXPECT_EQ(doschdir("made"), 0);
    EXPECT_EQ(doschdir(".."), 0);
}

// A key script's shots: one at the root of the disk and one two levels up are
// refused; one in the home directory is taken.
TEST_F(Confined, AKeyScriptsShotCannotClimbOut) {
    const std::string top = "tilsmede-confined-" + std::to_string(getpid()) + ".png";
    keystest::typekeys(("{shot \\" + top + "}{shot ../../x.png}{shot ..\\..\\outside\\y.png}" +
                        "{shot inside.png}x")
                           .c_str());
    EXPECT_EQ(getch(), 'x');
    const bool attop = fs::exists("/" + top);
    if (attop) fs::remove("/" + top);
    EXPECT_FALSE(attop) << "written at /" << top;
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    EXPECT_EQ(outsidefiles(), (std::vector<std::string>{"secret.dat"}));
    EXPECT_TRUE(fs::exists(root / "home" / "inside.png"));
}

// A capture script line whose picture lies outside is skipped, never read; the
// same picture inside is captured.
TEST_F(Confined, ACaptureScriptNameThatClimbsOutIsRefused) {
    loadfiles({makeart(0, 255, {{4, {8, 8}}})});
    seteditormode();
    const std::string made =
        "convert -size 8x8 xc:red -type palette " + (outside / "pic.gif").string() + " && cp " +
        (outside / "pic.gif").string() + " " + (root / "home" / "pic.gif").string();
    ASSERT_EQ(std::system(made.c_str()), 0);
    const std::vector<std::pair<std::string, long>> lines = {
        {"..\\..\\outside\\pic.gif", 0},
        {dosform(outside / "pic.gif"), 0},
        {"escape\\pic.gif", 0},
        {"pic.gif", 1},
    };
    for (const auto &[name, captured] : lines) {
        SCOPED_TRACE(name);
        const std::string text = "4," + name + ",0,0,8,8\r\n";
        writebytes(root / "home" / "capfil.txt", bytes(text.begin(), text.end()));
        updatescript(4, 4);
        EXPECT_EQ(replaycaptured, captured);
        EXPECT_EQ(replayskipped, 1 - captured);
    }
}

} // namespace
