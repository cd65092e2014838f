// The names header: how names.h is parsed and written.
#include "core/core.h"
#include "platform/machine.h"
#include "tileset_testutil.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

using namespace tilesettest;

namespace {

// Turns names.h into the names table and back, and checks both directions down to the byte. A load
// test puts raw text in place with writenames, calls loadnames and compares the table through
// named; a save test fills names by hand, sets needtosavenames, calls savenames and looks at the
// files left behind. The state between the two is global: the table, the flag, the notices
// namesnotread and namesnotc, and the kept text namesoriginal. So a test that needs an exact table
// after several loads clears it itself, and one that arms a file fault switches it off before
// reading files again.
class Names : public tileset {
  protected:
    void writenames(const std::string &text) {
        writebytes(dir / "names.h", bytes(text.begin(), text.end()));
    }
    // Gives only the tiles that have a name, so comparing the whole map also catches a name that
    // landed on a wrong tile. strnlen keeps the read inside an entry that has no zero byte at its
    // end.
    std::map<long, std::string> named() {
        std::map<long, std::string> m;
        for (long t = 0; t < MAXTILES; t++)
            if (names[t][0]) m[t] = std::string(names[t].data(), strnlen(names[t].data(), NAMELEN));
        return m;
    }
};

// A tile missing from expect must have come out unnamed.
struct parsecase {
    const char *what;
    std::string text;
    std::map<long, std::string> expect;
};

// The parser runs on characters more than on lines. In "#define A\r\n#define B 2" the CR ends the
// name A, the search for digits then runs on through the next line, and tile 2 becomes A while B
// is never seen. With two spaces after #define the name is already over at the second one, so tile
// 5 gets an empty name and is absent from the map.
TEST_F(Names, ParsesAsTheMapEditorDoes) {
    const std::string comment =
        "//Be careful when changing this file - it is parsed by Vexlor and Quarn.\r\n";
    // One character over the limit and exactly at it: the fortieth X must go and the number after
    // it must still be found.
    const std::string forty(40, 'X'), thirtynine(39, 'X');
    // Numbers wrap at 16 bits before the range check: 65541 - 65536 = 5, so that line names tile
    // 5. 6143 is the last tile, and 6144 is the first number to be skipped.
    const parsecase cases[] = {
        {"plain lines",
         comment + "#define WALL1 0\r\n#define DOOR 1023\r\n",
         {{0, "WALL1"}, {1023, "DOOR"}}},
        {"two spaces: empty name under the digits that follow",
         "#define  WALL 5\r\n#define B 6\r\n",
         {{6, "B"}}},
        {"digits inside the name do not count", "#define A1B 23\r\n", {{23, "A1B"}}},
        {"a blank line ends the parse", "#define A 1\r\n\r\n#define B 2\r\n", {{1, "A"}}},
        {"a line starting with a space ends the parse",
         "#define A 1\r\n #define B 2\r\n",
         {{1, "A"}}},
        {"a comment line names a tile from its second word",
         "#define A 1\r\n// first 10 tiles\r\n#define B 2\r\n",
         {{1, "A"}, {10, "first"}, {2, "B"}}},
        {"a comment without digits names tile 0",
         "#define A 1\r\n//x y \r\n",
         {{1, "A"}, {0, "y"}}},
        {"a name ended by its CR takes the next line's digits",
         "#define A\r\n#define B 2\r\n",
         {{2, "A"}}},
        {"LF alone ends a line", "#define A 1\n#define B 2\r\n", {{1, "A"}, {2, "B"}}},
        {"an LF after the CR that ended a name is no line end",
         "#define A\r\n#define B 2\r\n",
         {{2, "A"}}},
        {"anything before the first # is skipped", "junk\r\n\r\n  #define A 7\r\n", {{7, "A"}}},
        {"CR alone ends a line too", "#define A 1\r#define B 2\r", {{1, "A"}, {2, "B"}}},
        {"numbers taken in 16 bits", "#define A 65541\r\n", {{5, "A"}}},
        {"numbers past the tile set are skipped",
         "#define A 6144\r\n#define B 40000\r\n#define C 6143\r\n",
         {{6143, "C"}}},
        {"names over 39 characters are cut", "#define " + forty + " 3\r\n", {{3, thirtynine}}},
        {"a last line without its CR LF counts",
         "#define A 1\r\n#define B 2",
         {{1, "A"}, {2, "B"}}},
        {"a last line cut in its name does not", "#define A 1\r\n#define BB", {{1, "A"}}},
        {"LF-ended lines, as a Linux editor saves them",
         "//comment\n#define A 1\n#define B 2\n",
         {{1, "A"}, {2, "B"}}},
        {"a blank line ends LF-ended lines too", "#define A 1\n\n#define B 2\n", {{1, "A"}}},
        {"an LF-ended name takes the next line's digits", "#define A\n#define B 2\n", {{2, "A"}}},
        {"no define at all", comment, {}},
    };
    for (const parsecase &c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that what named returns can come only from this case's text.
        for (auto &n : names) n.fill(0);
        writenames(c.text);
        EXPECT_EQ(loadnames(), 0);
        EXPECT_EQ(named(), c.expect);
    }
}

// The first line that a save from the names table would not give back as it
// stands is named, with why; a file read in full says nothing.
TEST_F(Names, NamesTheFirstLineNotReadInFull) {
    const std::string comment =
        "//Be careful when changing this file - it is parsed by Vexlor and Quarn.\r\n";
    const struct {
        std::string text, notice;
    } cases[] = {
        {comment + "#define A 1\r\n#define B 2\r\n", ""},
        {"#define A 1\n#define B 2", ""},
        {"#define A 1\r\n#define B 2\r\n\r\n \r\n", ""}, // blanks at the end only
        {comment + "#define A 1\r\n\r\n#define B 2\r\n",
         "names.h: line 3 is not read in full (a blank line ends the names)"},
        {"#define A 1\r\n#define B 2\r\nint x;\r\n",
         "names.h: line 3 is not read in full (it does not start with #)"},
        {"#define A 1\n#define B 7000\n#define C 3\n",
         "names.h: line 2 is not read in full (its number is outside 0 to 6143)"},
        {"#define A 6144\n#define B 2\n",
         "names.h: line 1 is not read in full (its number is outside 0 to 6143)"},
        {"#define A 1\n#define B 65538\n",
         "names.h: line 2 is not read in full (its number is outside 0 to 6143)"},
        {"#define A 1\n#define " + std::string(40, 'N') + " 2\n",
         "names.h: line 2 is not read in full (its name is cut to 39 characters)"},
        {"#define A 1\n// tiles 10 to 20\n",
         "names.h: line 2 is not read in full (it is no #define)"},
        {"#define A 1\n#define B 2 // 3rd\n",
         "names.h: line 2 is not read in full (its number is not one number)"},
        {"#define A 4\n#define B 5\n#define C 4\n",
         "names.h: line 1 is not read in full (a later line names its tile)"},
        {"#define A 1\n#define  B 2\n", "names.h: line 2 is not read in full (its name is empty)"},
        {"#define A 1\n#define B",
         "names.h: line 2 is not read in full (it ends before its number)"},
        {"#define A 1\r#define B 2\r\r#define C 3\r",
         "names.h: line 3 is not read in full (a blank line ends the names)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writenames(c.text);
        // A line not read in full is no failure: the load still returns 0 and only the notice
        // tells of it.
        EXPECT_EQ(loadnames(), 0);
        EXPECT_EQ(std::string(namesnotread), c.notice);
        // The whole text is held only when there is a notice; after a file read in full
        // namesoriginal is empty.
        EXPECT_EQ(namesoriginal.size(), c.notice.empty() ? 0 : c.text.size());
    }
}

// A name the game's build could not compile is read and kept all the same; the
// first line holding one is named.
TEST_F(Names, NamesTheFirstNameThatIsNoCIdentifier) {
    const struct {
        std::string text, notice;
    } cases[] = {
        {"#define WALL_1 1\n#define _door 2\n#define Z9 3\n", ""},
        {"#define A 1\n#define my.tile-2 30\n#define 2B 3\n",
         "names.h: line 2 names tile 30 my.tile-2"},
        {"#define 9LIVES 4\n", "names.h: line 1 names tile 4 9LIVES"},
        {"#define A\"B 5\n#define C 6\n", "names.h: line 1 names tile 5 A\"B"},
        // The notice is about the name as that line gave it.
        {"#define A 1\n#define A-B 7\n#define OK 7\n", "names.h: line 2 names tile 7 A-B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writenames(c.text);
        ASSERT_EQ(loadnames(), 0);
        EXPECT_EQ(std::string(namesnotc), c.notice);
    }
    // Still the last case's table: the notice spoke of A-B, but the later line for tile 7 has won.
    EXPECT_EQ(named()[7], "OK");
    writenames("#define my.tile-2 30\r\n");
    for (auto &n : names) n = {};
    ASSERT_EQ(loadnames(), 0);
    EXPECT_EQ(named(), (std::map<long, std::string>{{30, "my.tile-2"}}));
}

// A names.h not read in full is kept as names.h.bak before it is first written
// over, once: the later saves of the session leave the copy alone.
TEST_F(Names, KeepsAFileNotReadInFullBesideItOnce) {
    // The blank second line ends the parse, so HANDWRITTEN never reaches the table and a save
    // would lose it without the copy.
    const std::string text = "#define A 1\r\n\r\n#define HANDWRITTEN 2\r\n";
    writenames(text);
    ASSERT_EQ(loadnames(), 0);
    std::strcpy(names[5].data(), "NEW");
    // The name was put straight into the table, so the flag that lets savenames write has to be
    // set by hand.
    needtosavenames = 1;
    ASSERT_EQ(savenames(), 0);
    EXPECT_EQ(readbytes(dir / "names.h.bak"), bytes(text.begin(), text.end()));
    EXPECT_NE(harness::readtext(dir / "names.h").find("#define NEW 5\r\n"), std::string::npos);
    // A marker in place of the copy: if a later save made the copy again, this byte would be gone.
    writebytes(dir / "names.h.bak", bytes{'x'});
    ASSERT_EQ(savenames(), 0);
    EXPECT_EQ(readbytes(dir / "names.h.bak"), bytes{'x'});

    // A file read in full leaves no copy.
    fs::remove(dir / "names.h.bak");
    ASSERT_EQ(loadnames(), 0);
    ASSERT_EQ(savenames(), 0);
    EXPECT_FALSE(fs::exists(dir / "names.h.bak"));

    // A copy that cannot be written refuses the save, names.h as it was.
    writenames(text);
    // Loading such a file again makes a copy due again, although one was already kept earlier in
    // this test.
    ASSERT_EQ(loadnames(), 0);
    // A directory now holds the name of the copy's temporary file, so the copy cannot be made. It
    // has to come before names.h is replaced, or the failure would be noticed after the only full
    // text was gone.
    fs::create_directories(dir / "namesbak.tmp");
    EXPECT_EQ(savenames(), -1);
    EXPECT_EQ(readbytes(dir / "names.h"), bytes(text.begin(), text.end()));
    EXPECT_FALSE(fs::exists(dir / "names.h.bak"));

    // The first number past the last tile is not read either: the file is kept.
    fs::remove_all(dir / "namesbak.tmp");
    const std::string over = "#define PAST 6144\r\n#define B 2\r\n";
    writenames(over);
    ASSERT_EQ(loadnames(), 0);
    EXPECT_NE(std::string(namesnotread).find("line 1"), std::string::npos) << namesnotread;
    needtosavenames = 1;
    ASSERT_EQ(savenames(), 0);
    EXPECT_EQ(readbytes(dir / "names.h.bak"), bytes(over.begin(), over.end()));
    // PAST has no tile to live in, so after the save it is found only in the copy.
    EXPECT_EQ(harness::readtext(dir / "names.h").find("PAST"), std::string::npos);
}

// A read error is no end of the file: the load fails and the names stay.
TEST_F(Names, AReadErrorLeavesTheNamesAlone) {
    writenames("#define A 1\r\n");
    std::strcpy(names[9].data(), "KEEP");
    // Makes a read fail with EIO while the file itself stays whole; the names must be as before,
    // with neither KEEP lost nor A half loaded.
    setfilefault(1, EIO, FAULT_READS);
    EXPECT_EQ(loadnames(), -1);
    setfilefault(0, 0);
    EXPECT_EQ(named(), (std::map<long, std::string>{{9, "KEEP"}}));
}

// A names.h cut short by another program while it is read is refused, never
// loaded with zero bytes where its end was; the names stay.
TEST_F(Names, AFileShortenedWhileItIsReadIsRefused) {
    const std::string text = "#define A 1\r\n#define B 2\r\n";
    writenames(text);
    std::strcpy(names[9].data(), "KEEP");
    // The error number is 0 because no read reports a failure here: the file just turns out
    // shorter than it was.
    setfilefault(1, 0, FAULT_SHRINKS);
    EXPECT_EQ(loadnames(), -1);
    setfilefault(0, 0);
    // Proves that the fault really cut the file, so that the -1 above was not given for some other
    // reason.
    EXPECT_LT(fs::file_size(dir / "names.h"), text.size()) << "the file was not cut";
    EXPECT_EQ(named(), (std::map<long, std::string>{{9, "KEEP"}}));
}

// Bytes behind the new end count too. If AB and its zero were only laid over LONGNAME, GNAME would
// remain from index 3 on, and comparing whole tables, as ReadsBackWhatItWrote does, would fail.
TEST_F(Names, LaterLinesReplaceEarlierNamesWhole) {
    writenames("#define LONGNAME 4\r\n#define AB 4\r\n");
    loadnames();
    EXPECT_EQ(std::string(names[4].data()), "AB");
    for (int i = 3; i < NAMELEN; i++) EXPECT_EQ(names[4][i], 0);
}

TEST_F(Names, MissingFileLeavesTheNamesAlone) {
    std::strcpy(names[9].data(), "KEEP");
    EXPECT_EQ(loadnames(), -1);
    EXPECT_EQ(named(), (std::map<long, std::string>{{9, "KEEP"}}));
}

// Lines come in tile order with CR LF ends, and unnamed tiles get none.
TEST_F(Names, WritesTheHeaderByteForByte) {
    std::strcpy(names[0].data(), "WALL1");
    std::strcpy(names[1023].data(), "DOOR");
    needtosavenames = 1;
    EXPECT_EQ(savenames(), 0);
    const std::string expect =
        "//Be careful when changing this file - it is parsed by Vexlor and Quarn.\r\n"
        "#define WALL1 0\r\n#define DOOR 1023\r\n";
    EXPECT_EQ(readbytes(dir / "names.h"), bytes(expect.begin(), expect.end()));
}

TEST_F(Names, WritesIntoTheHomeDirectoryReplacingTheOldFile) {
    // Longer than what replaces it, so a file written over without being cut would show old lines
    // at its end. These names are never loaded and so must not come back.
    writenames("#define OLD 1\r\n#define OLD2 2\r\n#define OLD3 3\r\n");
    fs::create_directories(dir / "elsewhere");
    // The current directory is moved away to show that savenames does not go by it.
    fs::current_path(dir / "elsewhere");
    std::strcpy(names[6143].data(), "LAST");
    needtosavenames = 1;
    savenames();
    std::string text;
    for (uint8_t b : readbytes(dir / "names.h")) text += char(b);
    // The comment line holds no #, so cutting at the first one leaves just the defines.
    EXPECT_EQ(text.substr(text.find('#')), "#define LAST 6143\r\n");
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "names.h"));
}

// The new text goes to names.tmp first, which is why a failure there cannot touch names.h.
TEST_F(Names, FailedWriteLeavesTheOldFileWhole) {
    writenames("#define OLD 1\r\n");
    const bytes before = readbytes(dir / "names.h");
    fs::create_directories(dir / "names.tmp"); // the temporary file cannot be made
    std::strcpy(names[6].data(), "NEW");
    needtosavenames = 1;
    EXPECT_EQ(savenames(), -1);
    EXPECT_EQ(readbytes(dir / "names.h"), before);
}

// The flag alone decides: tile 2 has a name that no file holds, and still nothing is written.
TEST_F(Names, NothingWrittenWhenNoNameChanged) {
    std::strcpy(names[2].data(), "X");
    needtosavenames = 0;
    savenames();
    EXPECT_FALSE(fs::exists(dir / "names.h"));
}

TEST_F(Names, ReadsBackWhatItWrote) {
    uint32_t r = 99;
    // Steps of 1 to 16 tiles, taken from the top four bits of r. The first r is 1873839200, whose
    // top bits are 6, so tile 7 follows tile 0.
    for (long t = 0; t < MAXTILES; t += 1 + (r >> 28)) {
        r = r * 1103515245 + 12345;
        // Lengths run from 1 to 39, the longest name that is not cut; the first r gives 1 +
        // 7319684 % 39 = 9.
        int len = 1 + int(r >> 8) % 39;
        // Codes 33 to 126 only: a space or a line end inside a name would end it early on the way
        // back.
        for (int i = 0; i < len; i++) names[t][i] = char(33 + (r >> (i % 20)) % 94);
    }
    auto before = names;
    needtosavenames = 1;
    savenames();
    for (auto &n : names) n.fill(0);
    EXPECT_EQ(loadnames(), 0);
    EXPECT_EQ(names, before);
}

} // namespace
