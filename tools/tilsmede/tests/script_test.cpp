// The capture script's line reader, the recording that keeps the script ordered,
// the lookup, and the picker's listing, its refusals, its long names and the
// choice of a folder.
#include "core/core.h"
#include "display_testutil.h"
#include "palette/palette.h"
#include "pictures/capture.h"
#include "keys_testutil.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "tileset_testutil.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace tilesettest;

namespace {

std::string text(const bytes &b) {
    return {b.begin(), b.end()};
}
bytes of(const std::string &s) {
    return {s.begin(), s.end()};
}

// Every line of a script: "tile name x1 y1 w h" for a line read, "-" for a line
// skipped.
std::vector<std::string> readall(const std::string &script) {
    std::vector<std::string> got;
    const bytes b = of(script);
    long pos = 0;
    scriptline line;
    for (int r; (r = readscriptline(b.data(), long(b.size()), pos, line)) != 0;) {
        got.push_back(r == 1 ? std::to_string(line.tile) + " " + line.name + " " +
                                   std::to_string(line.x1) + " " + std::to_string(line.y1) + " " +
                                   std::to_string(line.width) + " " + std::to_string(line.height)
                             : "-");
        EXPECT_LE(pos, long(b.size()));
        if (got.size() > 100) break;
    }
    return got;
}

TEST(ScriptLine, ReadsFieldsAndSkipsWhatItCannotRead) {
    const std::string longname(149, 'N');
    const struct {
        std::string script;
        std::vector<std::string> lines;
    } cases[] = {
        {"17,D:\\ART\\TREES.PCX,40,16,64,128\r\n", {"17 D:\\ART\\TREES.PCX 40 16 64 128"}},
        // line ends of CR, LF or both, blank lines between, none at the end
        {"1,a,1,2,3,4\r2,b,0,0,0,0\n\n\r\n3,c,5,6,7,8",
         {"1 a 1 2 3 4", "2 b 0 0 0 0", "3 c 5 6 7 8"}},
        // blanks before numbers, signs, a name cut at its first blank
        {" 12, PIC.GIF,-3, +4 ,0 ,  -1\r\n", {"12 PIC.GIF -3 4 0 -1"}},
        {"12,MY PIC.GIF,1,2,3,4\r\n", {"12 MY 1 2 3 4"}},
        // not numbers, fields missing or too many, an empty name, a huge number
        {"x,a,1,2,3,4\r\n5,a,1,2,3,4z\r\n5,a,1,2,3\r\n5,a,1,2,3,4,5\r\n5,,1,2,3,4\r\n"
         "5,a,1,2,3,99999999999\r\n5,a,1,2,3,123456789012345678901234567890\r\n6,a,1,2,3,4\r\n",
         {"-", "-", "-", "-", "-", "-", "-", "6 a 1 2 3 4"}},
        // 159 characters are read, 160 are skipped
        {"1," + longname + ",0,0,0,0\r\n", {"1 " + longname + " 0 0 0 0"}},
        {"1," + longname + "N,0,0,0,0\r\n2,b,0,0,0,0", {"-", "2 b 0 0 0 0"}},
        {std::string(5000, ',') + "\r\n", {"-"}},
        {"\r\n\r\n", {}},
    };
    ASSERT_EQ(("1," + longname + ",0,0,0,0").size(), 159u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.substr(0, 60));
        EXPECT_EQ(readall(c.script), c.lines);
    }
}

class Script : public tileset {
  protected:
    void SetUp() override {
        tileset::SetUp();
        capfil = -1;
    }
    void TearDown() override {
        if (capfil != -1) dosclose(capfil);
        capfil = -1;
        tileset::TearDown();
    }
    std::string script() { return text(readbytes(dir / "capfil.txt")); }
};

// The recording replaces the tile's lines, or puts its line before the first
// greater tile number.
TEST_F(Script, RecordingKeepsTheTilesInOrder) {
    const std::string base = "5,A,0,0,1,1\r\n17,B,0,0,1,1\r\n30,C,0,0,1,1\r\n";
    const struct {
        std::string before;
        long tile;
        std::string after;
    } cases[] = {
        {base, 17, "5,A,0,0,1,1\r\n17,P,1,2,3,4\r\n30,C,0,0,1,1\r\n"},
        {base, 20, "5,A,0,0,1,1\r\n17,B,0,0,1,1\r\n20,P,1,2,3,4\r\n30,C,0,0,1,1\r\n"},
        {base, 40, base + "40,P,1,2,3,4\r\n"},
        {base, 2, "2,P,1,2,3,4\r\n" + base},
        {"17,B,0,0,1,1\r\n17,C,0,0,1,1\r\n30,D,0,0,1,1\r\n", 17,
         "17,P,1,2,3,4\r\n30,D,0,0,1,1\r\n"},
        // a line without a tile number counts as tile 0
        {"x\r\n9,A,0,0,1,1\r\n", 3, "x\r\n3,P,1,2,3,4\r\n9,A,0,0,1,1\r\n"},
        // a last line without its line break gets one
        {"5,A,0,0,1,1", 7, "5,A,0,0,1,1\r\n7,P,1,2,3,4\r\n"},
        {"5,A,0,0,1,1\n", 7, "5,A,0,0,1,1\n7,P,1,2,3,4\r\n"},
        {"", 7, "7,P,1,2,3,4\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before + " + " + std::to_string(c.tile));
        writebytes(dir / "capfil.txt", of(c.before));
        EXPECT_EQ(recordcapture(c.tile, "P", 1, 2, 4, 6), 0);
        EXPECT_EQ(script(), c.after);
        EXPECT_EQ(capfilerror[0], 0);
    }
    fs::remove(dir / "capfil.txt");
    EXPECT_EQ(recordcapture(6, "P", 9, 9, 9, 9), 0);
    EXPECT_EQ(script(), "6,P,9,9,0,0\r\n");
}

// A line too long to be read is counted as skipped by a replay of a range that
// may hold it: its tile's, or any when its first field is no tile number.  A line
// that does not parse is passed over; a script that cannot be read says so.
TEST_F(Script, AReplayCountsALineTooLongAsSkipped) {
    writebytes(dir / "capfil.txt", of("4," + std::string(200, 'x') + ",0,0,1,1\r\n" +
                                      std::string(1 << 20, 'y') + "\r\nnot a line\r\n"));
    const struct {
        long first, last, skipped;
    } cases[] = {{0, MAXTILES - 1, 2}, {4, 4, 2}, {100, 199, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        updatescript(c.first, c.last);
        EXPECT_EQ(replaycaptured, 0);
        EXPECT_EQ(replayskipped, c.skipped);
        EXPECT_EQ(capfilerror[0], 0);
    }
    setfilefault(1, EIO, FAULT_READS);
    updatescript(0, MAXTILES - 1);
    setfilefault(0, 0);
    EXPECT_STREQ(capfilerror, "Cannot read capfil.txt");
}

// A script far larger than the working buffer is rewritten whole.
TEST_F(Script, RecordingHandlesAScriptOfAnySize) {
    std::string big;
    for (long t = 0; t < 40000; t++) big += std::to_string(t) + ",PICS\\SOME.PCX,0,0,16,16\r\n";
    ASSERT_GT(big.size(), size_t(BUFSIZE));
    writebytes(dir / "capfil.txt", of(big));
    EXPECT_EQ(recordcapture(39999, "P", 0, 0, 1, 1), 0);
    big.replace(big.rfind("39999,"), std::string::npos, "39999,P,0,0,1,1\r\n");
    EXPECT_EQ(script(), big);
}

// A name that could not be read back, or a line too long to be read, is not
// recorded; a failed write keeps the old script.  Each says why.
TEST_F(Script, RefusedRecordingsKeepTheScript) {
    const std::string old = "5,A,0,0,1,1\r\n";
    const struct {
        std::string name;
        const char *reason;
        bool blocktemp;
    } cases[] = {
        {"MY PIC.PCX", "Not recorded: blank or comma", false},
        {"A,B.PCX", "Not recorded: blank or comma", false},
        {std::string(150, 'N'), "Not recorded: name too long", false},
        {"P", "Cannot write capfil.txt", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writebytes(dir / "capfil.txt", of(old));
        if (c.blocktemp) fs::create_directory(dir / "capfil.tmp");
        EXPECT_EQ(recordcapture(6, c.name.c_str(), 0, 0, 1, 1), -1);
        EXPECT_STREQ(capfilerror, c.reason);
        EXPECT_EQ(script(), old);
        fs::remove_all(dir / "capfil.tmp");
    }
}

// The lookup takes the first line of the tile, in file order, past lines it
// cannot read, and leaves the script open for the next use.
TEST_F(Script, LookupTakesTheFirstLineOfTheTile) {
    writebytes(dir / "capfil.txt",
               of("9,X,1,1,1,1\r\n4,bad,x,0,0,0\r\n4,FIRST.PCX,10,20,30,40\r\n4,SECOND,0,0,1,1"));
    char name[SCRIPTLINE] = {};
    long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    EXPECT_EQ(loadtileofscript(4, name, x1, y1, x2, y2), 1);
    EXPECT_STREQ(name, "FIRST.PCX");
    EXPECT_EQ(std::vector<long>({x1, y1, x2, y2}), std::vector<long>({10, 20, 40, 60}));
    EXPECT_NE(capfil, -1);
    EXPECT_EQ(loadtileofscript(5, name, x1, y1, x2, y2), 0);
    EXPECT_EQ(loadtileofscript(9, name, x1, y1, x2, y2), 1);
    EXPECT_STREQ(name, "X");
}

// Names under the home directory are recorded relative to it; the split of a
// recorded name finds the directory again.
TEST_F(Script, RecordedNamesAndTheirDirectories) {
    std::snprintf(curpath, sizeof curpath, "\\home\\art");
    char out[SCRIPTLINE];
    const struct {
        const char *path, *file, *recorded, *dir;
    } cases[] = {
        {"\\home\\art", "TREES.PCX", "TREES.PCX", "\\home\\art"},
        {"\\home\\art\\pics", "TREES.PCX", "pics\\TREES.PCX", "\\home\\art\\pics"},
        {"\\home\\artwork", "T.GIF", "\\home\\artwork\\T.GIF", "\\home\\artwork"},
        {"\\other", "T.GIF", "\\other\\T.GIF", "\\other"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.recorded);
        ASSERT_EQ(recordedname(c.path, c.file, out, sizeof out), 0);
        EXPECT_STREQ(out, c.recorded);
        char dir[PATHSIZE];
        const char *own = nullptr;
        ASSERT_EQ(splitpicturename(out, dir, &own), 0);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(own, c.file);
    }
    EXPECT_EQ(recordedname("\\other", std::string(200, 'x').c_str(), out, sizeof out), -1);
    const char *own = nullptr;
    EXPECT_EQ(splitpicturename("D:\\ART\\", out, &own), -1);
}

class Picker : public tileset {
  protected:
    void put(const fs::path &p) { writebytes(dir / p, of("x")); }
    std::vector<std::string> listing() {
        std::vector<std::string> got;
        for (long i = 0; i < menunamecnt; i++)
            got.push_back(std::string(menuname[i].data()) + (menuname[i][MENUKIND] ? "/" : ""));
        return got;
    }
};

// Every name is listed as the file system writes it, directories among the files
// in byte order; "." is never listed.
TEST_F(Picker, ListsEveryNameAsItIsInByteOrder) {
    fs::create_directories(dir / "Sub dir");
    fs::create_directories(dir / "ZED");
    for (const char *n : {"trees.pcx", "A long name with blanks.gif", "two.dots.BMP", "!first.pcx",
                          "notes.txt", "UP.GIF"})
        put(n);
    put(std::string(39, 'l') + ".gif"); // too long for a slot
    menunamecnt = 0;
    for (const char *p : {"SUBD", "*.BMP", "*.PCX", "*.GIF"}) getfilenames(p);
    sortfilenames();
    EXPECT_EQ(listing(), std::vector<std::string>({"!first.pcx", "../",
                                                   "A long name with blanks.gif", "Sub dir/",
                                                   "UP.GIF", "ZED/", "trees.pcx", "two.dots.BMP"}));
    EXPECT_EQ(getfilenames("*.TGA"), -1);
}

// Walking into a directory stops where the path would pass 159 characters; ".."
// goes back up.
TEST_F(Picker, RefusesAPathTooLongAndWalksBack) {
    std::string path = dir.string();
    fs::path host = dir;
    const std::string level(30, 'c');
    while (path.size() + 1 + level.size() <= sizeof menupath - 1) {
        path += "/" + level;
        host /= level;
    }
    fs::create_directories(host / level);
    for (char &ch : path)
        if (ch == '/') ch = '\\';
    std::snprintf(menupath, sizeof menupath, "%s", path.c_str());
    menuhighlight = 0;
    keystest::typekeys("{down}{enter}{esc}");
    EXPECT_EQ(menuselect(), -1);
    EXPECT_EQ(std::string(menupath), path);
    EXPECT_EQ(listing(), std::vector<std::string>({"../", level + "/"}));
    keystest::typekeys("{enter}{esc}");
    EXPECT_EQ(menuselect(), -1);
    EXPECT_EQ(std::string(menupath), path.substr(0, path.rfind('\\')));
}

// The picker's text rows from the status line down, to set beside the same text
// drawn by itself.
std::vector<uint8_t> pickerrows(long rows) {
    std::vector<uint8_t> px;
    for (long y = 8; y < 16 + 8 * rows; y++)
        for (long x = 0; x < 320; x++) px.push_back(displaytest::vpix(x, y));
    return px;
}

std::string programform(const fs::path &p) {
    std::string s = p.string();
    for (char &ch : s)
        if (ch == '/') ch = '\\';
    return s;
}

// A name that does not fit the narrow field takes the screen's width, in every
// row; away from the home directory the status line names the directory shown,
// its end when it is long.
TEST_F(Picker, LongNamesTakeTheWidthAndTheStatusLineNamesTheDirectory) {
    seteditormode();
    for (int i = 0; i < 1024; i++) textfont[i] = static_cast<uint8_t>(i * 151 + (i >> 3) * 29);
    whitecol = 0xF0, greencol = 0x40, blackcol = 0x05, browncol = 0x21;
    const std::string longname = "A long name with blanks and more.gif"; // 36 characters
    put(longname);
    put("b.pcx");
    std::snprintf(menupath, sizeof menupath, "%s", programform(dir).c_str());
    menuhighlight = 0;
    keystest::typekeys("{down}{enter}");
    ASSERT_EQ(menuselect(), 1);
    const std::vector<uint8_t> shown = pickerrows(3);

    const std::string here = fs::current_path().string();
    ASSERT_GT(here.size(), 28u);
    printmessage(("..." + here.substr(here.size() - 25)).c_str());
    const struct {
        const char *field;
        uint8_t colour;
    } rows[] = {{"    ..", greencol},
                {"--> A long name with blanks and more.gif", whitecol},
                {"    b.pcx", whitecol}};
    for (long i = 0; i < 3; i++) {
        char field[41];
        std::snprintf(field, sizeof field, "%-40s", rows[i].field);
        printext256(0, 16 + 8 * i, rows[i].colour, blackcol, field);
    }
    EXPECT_EQ(shown, pickerrows(3));
}

// Choosing a folder lists the folders alone and "." for the one shown: Enter
// there chooses it and leaves it current, Escape chooses nothing.
TEST_F(Picker, ChoosesAFolder) {
    fs::create_directories(dir / "art" / "walls");
    put("b.pcx");
    std::snprintf(menupath, sizeof menupath, "%s", programform(dir).c_str());
    keystest::typekeys("{down}{down}{enter}{down}{down}{enter}{enter}");
    ASSERT_EQ(menuselectfolder(), 0);
    EXPECT_EQ(fs::current_path(), fs::canonical(dir / "art" / "walls"));
    EXPECT_EQ(listing(), std::vector<std::string>({"./", "../"}));
    keystest::typekeys("{down}{enter}{esc}");
    EXPECT_EQ(menuselectfolder(), -1);
}

} // namespace
