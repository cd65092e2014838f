// The command line, the start-up and quit sequence of the real program run
// headless, the home directory, and the starter tile set.
#include "core/core.h"
#include "program/editor.h"
#include "palette/palette.h"
#include "harness.h"
#include "platform/platform.h"
#include "poweron_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using harness::bytes;
using harness::readbytes;
using harness::run;
using harness::writebytes;

// Every file of a directory tree with its contents.
std::map<std::string, bytes> snapshot(const fs::path &dir) {
    std::map<std::string, bytes> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = readbytes(e.path());
    return files;
}

// The words of a command line written with single spaces between them.
std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string word; in >> word;) w.push_back(word);
    return w;
}

// A fresh directory per test, holding the working directory "work" and room for
// files moved out of it beside it.
class StartupTest : public harness::tempdirtest {
  protected:
    const fs::path root = dir;
    fs::path work = root / "work";

    void SetUp() override { fs::create_directories(work); }

    // Runs the program in `work` with the arguments.
    run tilsmede(const std::string &args) { return harness::runtilsmede(work, words(args), 30); }

    run headless(const std::string &script, const std::string &series = "") {
        return harness::playkeys(work, script, series, 30);
    }

    // The starter set made by the program itself, right in `work`.
    void starterset() {
        run r = tilsmede("--new .");
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The command line.

TEST_F(StartupTest, VersionAndHelp) {
    run v = tilsmede("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "tilsmede " TILSMEDE_VERSION "\n");

    for (const char *help : {"--help", "-h"}) {
        run h = tilsmede(help);
        EXPECT_EQ(h.status, 0) << help;
        EXPECT_NE(h.out.find("Usage: tilsmede"), std::string::npos) << help;
        EXPECT_NE(h.out.find("--new DIR"), std::string::npos) << help;
        // The main keys, for a newcomer who has not opened the window yet.
        for (const char *key : {"F1", "PgUp/PgDn", "Esc", "Ctrl+F10", "--scale"})
            EXPECT_NE(h.out.find(key), std::string::npos) << help << ": " << key;
        EXPECT_EQ(h.err, "") << help;
    }
}

TEST_F(StartupTest, BadCommandLinesExitWithUsage) {
    const char *cases[] = {
        "--bogus",
        "-x",
        "--keys",
        "--keys-file",
        "--keys a --keys-file b",
        "--keys a --keys b",
        "--new",
        "--new a b",
        "--headless --new a",
        "--help --version",
        "--version x",
        "one two",
        "--headless --help",
        "-h x",
        "--scale",
        "--scale fancy",
        "--describe",
        "--describe a b",
        "--merge a b",
        "--merge a b c d e",
        "--compare a b",
        "--compare a b c d",
        "--git-setup x",
        "--headless --describe a",
        "--headless --git-setup",
    };
    // One line that says what is wrong, and where to look: not the whole usage.
    for (const char *args : cases) {
        run r = tilsmede(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << args << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("tilsmede: ", 0), 0u) << args << "\n" << r.err;
        EXPECT_NE(r.err.find("\nTry 'tilsmede --help'\n"), std::string::npos) << args << r.err;
        EXPECT_EQ(r.out, "") << args;
    }
    EXPECT_TRUE(fs::is_empty(work));
}

// ---------------------------------------------------------------------------
// tilsmede --new DIR

TEST_F(StartupTest, NewMakesTheSetAndRefusesASecondTime) {
    run r = tilsmede("--new set");
    ASSERT_EQ(r.status, 0) << r.err;
    fs::path set = work / "set";
    // The summary names every file made, with its size.
    for (const char *made : {"palette.dat", "tables.dat", "tiles000.art", "names.h", "start.map"}) {
        std::string size = std::to_string(fs::file_size(set / made)) + " bytes";
        size_t at = r.out.find(std::string("  ") + made + " ");
        ASSERT_NE(at, std::string::npos) << made << " missing from\n" << r.out;
        std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_NE(line.find(size), std::string::npos) << made << ": want " << size;
    }
    EXPECT_EQ(fs::file_size(set / "palette.dat"), 8960u);
    EXPECT_EQ(fs::file_size(set / "tables.dat"), 6400u);

    bytes art = readbytes(set / "tiles000.art");
    ASSERT_GE(art.size(), 2064u);
    size_t pixels = 0;
    for (int t = 0; t < 256; t++)
        if (le16(&art[16 + 2 * t]) > 0 && le16(&art[528 + 2 * t]) > 0)
            pixels += static_cast<size_t>(le16(&art[16 + 2 * t])) * le16(&art[528 + 2 * t]);
    EXPECT_EQ(art.size(), 2064 + pixels);

    auto before = snapshot(work);
    run again = tilsmede("--new set");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("already exists"), std::string::npos);
    EXPECT_EQ(snapshot(work), before);
}

// The files --new writes are those the build made, and the build makes them
// afresh the same.
TEST_F(StartupTest, NewWritesTheSetTheBuildMakes) {
    ASSERT_EQ(tilsmede("--new set").status, 0);
    fs::create_directory(work / "made");
    ASSERT_EQ(
        harness::runcommand(work, {TILSMEDE_STARTERMAKE, (work / "made").string()}, 60).status, 0);
    for (const char *f : {"palette.dat", "tables.dat", "tiles000.art"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(readbytes(work / "set" / f), readbytes(work / "made" / f));
    }
}

// The last line is a command to type: it must work as printed, also for a
// directory whose name a shell would split.
TEST_F(StartupTest, NewEndsWithACommandThatWorks) {
    run r = harness::runcommand(work, {TILSMEDE_BIN, "--new", "my set's place"}, 30);
    ASSERT_EQ(r.status, 0) << r;
    const std::string lead = "Start the editor there: ";
    size_t at = r.out.rfind(lead);
    ASSERT_NE(at, std::string::npos) << r.out;
    std::string command = r.out.substr(at + lead.size());
    ASSERT_EQ(command.back(), '\n');
    command.pop_back();
    EXPECT_NE(command.find(fs::canonical(TILSMEDE_BIN).string()), std::string::npos) << command;
    run v = harness::runcommand(work, {"bash", "-c", command + " --version && pwd"}, 30);
    EXPECT_EQ(v.status, 0) << v;
    EXPECT_EQ(v.out, "tilsmede " TILSMEDE_VERSION "\n" + (work / "my set's place").string() + "\n");
}

TEST_F(StartupTest, NewRefusesWhenAnyTargetExists) {
    for (const char *existing :
         {"palette.dat", "tables.dat", "tiles000.art", "names.h", "start.map"}) {
        fs::path set = work / existing;
        fs::create_directories(set);
        writebytes(set / existing, {1, 2, 3});
        run r = tilsmede(std::string("--new ") + existing);
        EXPECT_EQ(r.status, 1) << existing;
        EXPECT_NE(r.err.find(existing), std::string::npos) << existing;
        EXPECT_EQ(snapshot(set).size(), 1u) << existing << ": something was written";
        EXPECT_EQ(readbytes(set / existing), (bytes{1, 2, 3}));
    }
}

TEST_F(StartupTest, NewIntoAnEmptyDirectoryOrBelowAMissingOne) {
    fs::create_directories(work / "empty");
    EXPECT_EQ(tilsmede("--new empty/").status, 0);
    EXPECT_TRUE(fs::exists(work / "empty" / "tiles000.art"));

    run r = tilsmede("--new missing/deeper");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot create"), std::string::npos);
    EXPECT_FALSE(fs::exists(work / "missing"));
}

// ---------------------------------------------------------------------------
// Start-up and quitting, headless.

TEST_F(StartupTest, NoticeNamesHomeAndMissingFiles) {
    run r = headless("");
    EXPECT_EQ(r.status, 3);
    const std::string dashes(78, '-');
    size_t first = r.out.find(dashes + "\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(r.out.find(dashes + "\n", first + 79), std::string::npos);
    EXPECT_NE(r.out.find("tilsmede " TILSMEDE_VERSION), std::string::npos);
    // As the system writes it, not in the program's own backslash form.
    EXPECT_NE(r.out.find("Home directory: " + fs::canonical(work).string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Not found here: tables.dat, palette.dat, names.h, tiles000.art"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("tilsmede --new DIR"), std::string::npos);
    EXPECT_NE(r.out.find("Press any key to start."), std::string::npos);
    EXPECT_TRUE(fs::is_empty(work));

    starterset();
    r = headless("", "ab");
    EXPECT_NE(r.out.find("Not found here: ab___000.art\n"), std::string::npos) << r.out;
    r = headless("");
    EXPECT_EQ(r.out.find("Not found"), std::string::npos) << r.out;
}

// names.h as a Linux editor or checkout leaves it, LF alone at its line ends,
// keeps every name through a rename and a save.  A names.h that the parse does
// not read in full is named in the notice, and kept as names.h.bak at its save.
TEST_F(StartupTest, NamesWithLineFeedsAloneKeepTheirNames) {
    starterset();
    std::string lf;
    for (char ch : harness::readtext(work / "names.h"))
        if (ch != '\r') lf += ch;
    harness::writetext(work / "names.h", lf);
    run r = headless(" {pgdn}n" + std::string(40, '\b') + "X{enter}{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out.find("not read in full"), std::string::npos) << r.out;
    std::string want;
    for (size_t at = 0, end; at < lf.size(); at = end + 1) {
        end = lf.find('\n', at);
        std::string line = lf.substr(at, end - at);
        if (line.size() > 2 && line.substr(line.size() - 2) == " 1") line = "#define X 1";
        want += line + "\r\n";
    }
    EXPECT_EQ(harness::readtext(work / "names.h"), want);
    EXPECT_FALSE(fs::exists(work / "names.h.bak"));

    const std::string partial = want + "\r\n#define LATER 40\r\n";
    harness::writetext(work / "names.h", partial);
    r = headless(" nY{enter}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("names.h: line 16 is not read in full (a blank line ends the names)\n"),
              std::string::npos)
        << r.out;
    EXPECT_LT(r.out.find("not read in full"), r.out.find("Press any key"));
    EXPECT_EQ(harness::readtext(work / "names.h.bak"), partial);
    EXPECT_EQ(harness::readtext(work / "names.h").find("LATER"), std::string::npos);
}

// A name the game's build cannot compile is named in the notice, and written
// back as it stands.
TEST_F(StartupTest, NoticeNamesANameThatIsNoCIdentifier) {
    starterset();
    harness::writetext(work / "names.h", "#define GOOD 1\r\n#define my.tile-2 30\r\n");
    run r = headless(" nX{enter}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("names.h: line 2 names tile 30 my.tile-2:\nno C identifier"),
              std::string::npos)
        << r.out;
    EXPECT_LT(r.out.find("no C identifier"), r.out.find("Press any key"));
    EXPECT_NE(harness::readtext(work / "names.h").find("#define my.tile-2 30\r\n"),
              std::string::npos);
    harness::writetext(work / "names.h", "#define GOOD 1\r\n");
    r = headless(" {esc}y");
    EXPECT_EQ(r.out.find("no C identifier"), std::string::npos) << r.out;
}

// Where there is no tile set, c chooses another folder in the file picker (its
// folders only, "." the one shown, Escape back) and s makes a starter set there.
TEST_F(StartupTest, NoTileSetOffersAnotherFolderOrAStarterSet) {
    const std::string offer = "There is no tile set here. Press c to choose another folder\n"
                              "or s to make a starter set here; any other key starts here";
    fs::create_directories(work / "docs");
    harness::makestarter(work / "set");
    const auto before = snapshot(work);
    // ".", "..", "docs", "set": into set, where "." chooses it
    run r = headless("c{down}{down}{down}{enter}{enter} {esc}y");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find(offer), std::string::npos) << r.out;
    const std::string chosen = "Home directory: " + fs::canonical(work / "set").string() + "\n";
    const size_t at = r.out.find(chosen);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Found tables.dat, palette.dat, names.h and tiles000.art.", at),
              std::string::npos);
    EXPECT_EQ(r.out.find("There is no tile set", at), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(work), before);

    // Escape leaves the picker for the same notice; s makes the set, which opens.
    fs::remove_all(work / "set");
    r = headless("c{down}{esc}s {esc}y");
    EXPECT_EQ(r.status, 0) << r;
    for (const char *f : {"tables.dat", "palette.dat", "names.h", "tiles000.art", "start.map"})
        EXPECT_TRUE(fs::exists(work / f)) << f;
    EXPECT_EQ(r.out.find("Start the editor there"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Found tables.dat"), std::string::npos) << r.out;

    // With a file of the starter set in the way only the folder is offered, and s
    // is any other key.
    for (const char *f : {"tables.dat", "names.h", "tiles000.art", "start.map"})
        fs::remove(work / f);
    r = headless("s{esc}y");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("Press c to choose another folder;\nany other key starts here"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(work / "tables.dat"));
}

// In the home folder s makes the starter set in a folder of its own, the first
// free tilsmede-starter[-N], and opens it; the home folder gets none of its files.
TEST_F(StartupTest, InTheHomeFolderTheStarterSetGetsAFolderOfItsOwn) {
    auto athome = [&](const std::string &keys) {
        return harness::runcommand(
            work,
            {"env", "HOME=" + work.string(), TILSMEDE_BIN, "--headless", "--mute", "--keys", keys},
            30);
    };
    const char *files[] = {"tables.dat", "palette.dat", "names.h", "tiles000.art", "start.map"};
    for (const char *folder : {"tilsmede-starter", "tilsmede-starter-2"}) {
        SCOPED_TRACE(folder);
        run r = athome("s {esc}y");
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_NE(r.out.find(std::string("or s to make a starter set in the new folder ") + folder +
                             " and open it;\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Home directory: " + fs::canonical(work / folder).string() + "\n"),
                  std::string::npos)
            << r.out;
        for (const char *f : files) {
            EXPECT_TRUE(fs::exists(work / folder / f)) << f;
            EXPECT_FALSE(fs::exists(work / f)) << f;
        }
    }
}

// The folder picker leaves hidden folders out: ".", "..", then "docs".
TEST_F(StartupTest, TheFolderPickerLeavesHiddenFoldersOut) {
    for (const char *d : {".config", ".local", "docs"}) fs::create_directories(work / d);
    run r = headless("c{down}{down}{enter}{enter} {esc}y");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("Home directory: " + fs::canonical(work / "docs").string() + "\n"),
              std::string::npos)
        << r.out;
}

TEST_F(StartupTest, QuitWithoutChangesWritesNothing) {
    starterset();
    auto before = snapshot(work);
    for (const char *script : {" {esc}y", " {esc}Y", " {esc}n{esc}y", " {esc}{esc}{esc}y",
                               " {esc}q{space}N{esc}y", " {esc}{alt-2}n{esc}y",
                               // The key that starts is used up whole: Insert's scan code
                               // is no R that rotates, Delete's no S, End's no O.
                               "{ins}{esc}y", "{del}{esc}y", "{end}{esc}y"}) {
        run r = headless(script);
        EXPECT_EQ(r.status, 0) << script << "\n" << r.err;
        EXPECT_EQ(snapshot(work), before) << script;
    }
}

TEST_F(StartupTest, ScriptEndingEarlyExitsThreeAndWritesNothing) {
    starterset();
    auto before = snapshot(work);
    // An extended key at the quit prompt is no answer, even when its scan code
    // reads as 'y' (Alt+2).
    for (const char *script : {"", " ", " {esc}", " {esc}n", " {alt-2}", " {esc}{alt-2}"}) {
        run r = headless(script);
        EXPECT_EQ(r.status, 3) << script;
        EXPECT_NE(r.err.find("key script ended"), std::string::npos) << script;
        EXPECT_EQ(snapshot(work), before) << script;
    }
}

TEST_F(StartupTest, QuitStoresAChangedTileOnlyWhenAsked) {
    starterset();
    bytes art = readbytes(work / "tiles000.art");

    // Alt+2 makes tile 0 (8 x 8) a 32 x 32 tile; "Save current tile?" comes after
    // the quit prompt.
    run no = headless(" {alt-2}{esc}yn");
    EXPECT_EQ(no.status, 0) << no.err;
    EXPECT_EQ(readbytes(work / "tiles000.art"), art);

    run yes = headless(" {alt-2}{esc}yy");
    EXPECT_EQ(yes.status, 0) << yes.err;
    bytes saved = readbytes(work / "tiles000.art");
    ASSERT_EQ(saved.size(), art.size() - 64 + 1024);
    EXPECT_EQ(le16(&saved[16]), 32);
    EXPECT_EQ(le16(&saved[528]), 32);
}

// Where the archive cannot be written the editor stays open; ended without saving,
// the console says what was lost, and the exit status too.
TEST_F(StartupTest, QuitWhereTheArchiveCannotBeWrittenSaysSo) {
    starterset();
    const auto readable = fs::perms::group_read | fs::perms::others_read;
    for (const auto &e : fs::directory_iterator(work))
        fs::permissions(e.path(), readable, fs::perm_options::add);
    fs::permissions(root, readable | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    auto before = snapshot(work);
    fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    // Permissions do not bind root: then the program runs as an ordinary user.
    std::vector<std::string> as;
    if (geteuid() == 0) as = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    auto command = [&](std::vector<std::string> args) {
        args.insert(args.begin(), as.begin(), as.end());
        return args;
    };
    if (!as.empty() && harness::runcommand(work, command({"test", "-x", TILSMEDE_BIN})).status != 0)
        GTEST_SKIP() << "an ordinary user cannot run " TILSMEDE_BIN;
    run r = harness::runcommand(
        work, command({TILSMEDE_BIN, "--headless", "--mute", "--keys", " r{esc}yy{esc}yy"}), 30);
    fs::permissions(work, fs::perms::owner_all, fs::perm_options::add);
    const std::string &out = r.out;
    EXPECT_EQ(r.status, 1) << out << r.err;
    EXPECT_NE(
        out.find("tiles000.art is read-only\ntiles000.art was not saved; its changes are lost.\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(snapshot(work), before);
}

TEST_F(StartupTest, QuitWhereNamesCannotBeWrittenSaysSo) {
    starterset();
    fs::create_directories(work / "names.tmp");
    const bytes before = readbytes(work / "names.h");
    run r = headless(" nX{enter}{esc}y{esc}yy");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("names.h was not saved; the new names are lost.\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(readbytes(work / "names.h"), before);
}

TEST_F(StartupTest, SeriesNamesTheArchive) {
    starterset();
    auto before = snapshot(work);
    run r = headless(" {esc}y", "ab");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(work), before) << "an unchanged empty series was written";

    r = headless(" {alt-2}{esc}yy", "ab");
    EXPECT_EQ(r.status, 0) << r.err;
    bytes art = readbytes(work / "ab___000.art");
    ASSERT_EQ(art.size(), 2064u + 1024);
    EXPECT_EQ(le32(&art[0]), 1);
    EXPECT_EQ(le32(&art[8]), 0);
    EXPECT_EQ(le32(&art[12]), 255);
    EXPECT_EQ(le16(&art[16]), 32);
    EXPECT_EQ(readbytes(work / "tiles000.art"), before["tiles000.art"]);
}

TEST_F(StartupTest, WrongArtVersionEndsTheStartOfItsSeriesOnly) {
    starterset();
    bytes art = readbytes(work / "tiles000.art");
    bytes bad = art;
    bad[0] = 2;
    writebytes(work / "mytil000.art", bad);
    writebytes(work / "ab___000.art", art);

    struct {
        const char *series;
        bool wrong;
    } cases[] = {{"mytiles", true}, {"ab", false}, {"", false}};
    for (auto cs : cases) {
        run r = headless(" {esc}y", cs.series);
        if (cs.wrong) {
            EXPECT_NE(r.status, 0) << cs.series;
            EXPECT_NE(r.out.find("mytil000.art: wrong art version 2\n"), std::string::npos)
                << cs.series << "\n"
                << r.out;
        } else {
            EXPECT_EQ(r.status, 0) << cs.series << "\n" << r.err;
            EXPECT_EQ(r.out.find("wrong art version"), std::string::npos) << cs.series;
        }
    }
    EXPECT_EQ(readbytes(work / "mytil000.art"), bad);
}

// A first archive file that cannot be taken leaves nothing to edit: the start-up
// ends with the reason on the console and the file as it was.
TEST_F(StartupTest, UnusableFirstArchiveEndsTheStartUpWithItsReason) {
    starterset();
    const bytes art = readbytes(work / "tiles000.art");
    bytes range = art;
    range[8] = 5;
    bytes version3 = art;
    version3[0] = 3;
    // The file as long as it was, its sizes overwritten with nonsense.
    bytes garbage = art;
    for (size_t i = 16; i < 16 + 1024; i += 2) setle16(&garbage[i], int16_t(0x5A5A + i));
    struct {
        const char *what;
        bytes file;
        std::string message;
    } cases[] = {
        {"header cut", bytes(art.begin(), art.begin() + 10),
         "tiles000.art: cut short (the header needs 16 bytes, the file has 10)\n"},
        {"tables cut", bytes(art.begin(), art.begin() + 1000),
         "tiles000.art: cut short (the header needs 2064 bytes, the file has 1000)\n"},
        {"pixels cut", bytes(art.begin(), art.end() - 1),
         "tiles000.art: cut short (the header needs " + std::to_string(art.size()) +
             " bytes, the file has " + std::to_string(art.size() - 1) + ")\n"},
        {"range", range, "tiles000.art: bad tile range\n"},
        {"version", version3, "tiles000.art: wrong art version 3\n"},
        {"tables garbage", garbage, "tiles000.art: its tile table does not add up\n"},
    };
    for (const auto &cs : cases) {
        writebytes(work / "tiles000.art", cs.file);
        auto before = snapshot(work);
        run r = headless(" {esc}y");
        EXPECT_EQ(r.status, 1) << cs.what;
        EXPECT_NE(r.out.find(cs.message), std::string::npos) << cs.what << "\n" << r.out;
        EXPECT_EQ(snapshot(work), before) << cs.what;
    }
}

// Without a display and not headless there is nothing to wait in: the program
// says so and ends at once, rather than waiting behind a window nobody sees.
TEST_F(StartupTest, NoDisplayEndsAtOnceWithTheReason) {
    starterset();
    auto before = snapshot(work);
    run r =
        harness::runcommand(work,
                            {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                             "SDL_VIDEODRIVER", "-u", "XDG_RUNTIME_DIR", TILSMEDE_BIN, "--mute"},
                            10);
    EXPECT_EQ(r.status, 1) << r;
    // the program's own message alone, no word from the libraries it tried
    EXPECT_EQ(r.err, "No display found: set DISPLAY, or run with --headless\n") << r;
    EXPECT_EQ(snapshot(work), before);
}

// Only a window loads SDL and Xlib: every run without one starts without them
// and the libraries they bring.
TEST_F(StartupTest, RunsWithoutAWindowNeverLoadTheWindowLibraries) {
    starterset();
    const std::vector<std::vector<std::string>> runs = {
        {"--version"},           {"--help"},
        {"--new", "fresh"},      {"--headless", "--keys", " {esc}y"},
        {"--export-png", "png"}, {"--import-png", "png"},
    };
    for (const auto &args : runs) {
        std::vector<std::string> argv = {"env", "LD_DEBUG=libs", TILSMEDE_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        const run r = harness::runcommand(work, argv, 30);
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(r.status, 0) << r;
        EXPECT_NE(r.err.find("libpng16"), std::string::npos) << "LD_DEBUG said nothing";
        EXPECT_EQ(r.err.find("libSDL2"), std::string::npos);
        EXPECT_EQ(r.err.find("libX11"), std::string::npos);
    }
}

// A key script file over 64 MiB is refused before it is read, as a bad command
// line: an endless one, and a file of a gigabyte that holds nothing.
TEST_F(StartupTest, AKeyScriptFileOverTheLimitIsRefusedAtOnce) {
    starterset();
    const fs::path big = root / "big.keys";
    { std::ofstream(big) << ""; }
    fs::resize_file(big, 1L << 30);
    auto before = snapshot(work);
    for (const std::string &file : {std::string("/dev/zero"), big.string()}) {
        const auto start = std::chrono::steady_clock::now();
        const run r = tilsmede("--headless --keys-file " + file);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 2) << r;
        EXPECT_NE(r.err.find("tilsmede: the key script " + file + " is larger than 64 MiB\n"),
                  std::string::npos)
            << r;
        EXPECT_LT(seconds, 5) << file;
    }
    EXPECT_EQ(snapshot(work), before);
}

// Read-only copies are read, and what cannot be saved is said before the start.
TEST_F(StartupTest, ReadOnlyFilesAreReadAndNamedInTheNotice) {
    starterset();
    const std::string shot = (root / "shot.png").string();
    run plain = headless(" {shot " + shot + "}{esc}y");
    ASSERT_EQ(plain.status, 0) << plain;
    const bytes usual = readbytes(shot);
    for (const char *f : {"tables.dat", "palette.dat", "tiles000.art", "names.h"})
        fs::permissions(work / f,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    run r = headless(" {shot " + shot + "}{esc}y");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_NE(r.out.find("tiles000.art is read-only: changes cannot be saved\n"), std::string::npos)
        << r.out;
    // The font, the palette and the names are there as before.
    EXPECT_EQ(readbytes(shot), usual);
    for (const auto &e : fs::directory_iterator(work))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    fs::rename(work / "palette.dat", root / "palette.dat");
    r = headless(" {esc}y");
    EXPECT_NE(r.out.find("palette.dat not found: shown in the starter set's colours"),
              std::string::npos)
        << r.out;
}

// Without palette.dat or tables.dat the screens show in the starter set's
// colours and font, which are the ones its files hold: the edit screen and the
// help look as with the files; the missing file is not written, even on saving.
TEST_F(StartupTest, MissingTablesOrPaletteStillStarts) {
    starterset();
    const std::string edit = (root / "edit.png").string(), help = (root / "help.png").string();
    // Tab and Space repaint a pixel in its own colour: the tile is saved unchanged.
    const std::string script = " {pgdn}{shot " + edit + "}{f1}{shot " + help + "}{esc}\t {esc}yy";
    ASSERT_EQ(headless(script).status, 0);
    const bytes usualedit = readbytes(edit), usualhelp = readbytes(help);
    for (const char *gone : {"palette.dat", "tables.dat"}) {
        fs::rename(work / gone, root / gone);
        run r = headless(script);
        EXPECT_EQ(r.status, 0) << gone << "\n" << r.err;
        EXPECT_NE(r.out.find(std::string("Not found here: ") + gone), std::string::npos);
        EXPECT_EQ(readbytes(edit), usualedit) << gone;
        EXPECT_EQ(readbytes(help), usualhelp) << gone;
        EXPECT_FALSE(fs::exists(work / gone)) << gone;
        fs::rename(root / gone, work / gone);
    }
}

TEST_F(StartupTest, RefusesAHomeDirectoryWhoseNameHoldsABackslash) {
    // The program would take the backslash for a separator and save elsewhere.
    fs::path odd = work / "a\\b";
    fs::create_directories(odd);
    fs::path keep = work;
    work = odd;
    starterset();
    auto before = snapshot(odd);
    run r = headless(" {esc}y");
    work = keep;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("backslash"), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(odd), before);
}

TEST_F(StartupTest, RefusesAHomeDirectoryTooLongToHold) {
    // The home directory with a backslash after it must fit in 160 characters.
    fs::path deep = work / std::string(160, 'd');
    fs::create_directories(deep);
    fs::path keep = work;
    work = deep;
    run r = headless(" {esc}y");
    work = keep;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("current directory"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(deep));
}

// ---------------------------------------------------------------------------
// The home directory from the program's path.

TEST(StartupMenuPaths, DirectoryPartOfTheProgramPath) {
    const std::string a150(150, 'a'), b8(8, 'b'), a100(100, 'a'), b59(59, 'b'), c300(300, 'c');
    struct {
        std::string path, home;
    } cases[] = {
        {"D:\\TOOLS\\ART.EXE", "D:\\TOOLS"},
        {"ART.EXE", ""},
        {"\\ART.EXE", ""},
        {"C:\\A\\B\\C\\ART.EXE", "C:\\A\\B\\C"},
        {"C:/A/B/ART.EXE", ""}, // only backslashes separate
        // the last backslash within the first 160 characters counts
        {a150 + "\\" + b8 + "\\x.exe", a150 + "\\" + b8},
        {a100 + "\\" + b59 + "\\x.exe", a100},
        {c300 + "\\x.exe", ""},
    };
    for (const auto &cs : cases) {
        std::strcpy(curpath, "stale");
        std::strcpy(menupath, "stale");
        initmenupaths(cs.path.c_str());
        EXPECT_EQ(std::string(curpath), cs.home) << cs.path;
        EXPECT_EQ(std::string(menupath), cs.home) << cs.path;
    }
    curpath[0] = menupath[0] = 0;
}

// ---------------------------------------------------------------------------
// The starter set's contents, made in-process.

class StartupStarterSet : public StartupTest {
  protected:
    fs::path set;
    void SetUp() override {
        StartupTest::SetUp();
        set = work / "set";
        ASSERT_EQ(makestarterset(set.c_str()), 0);
    }
    void TearDown() override { harness::poweron(); }
};

TEST_F(StartupStarterSet, PaletteIsDistinctWithSensibleInterfaceColours) {
    bytes file = readbytes(set / "palette.dat");
    ASSERT_EQ(file.size(), 8960u);
    auto rgb = [&](int i) {
        return std::array<int, 3>{file[3 * i], file[3 * i + 1], file[3 * i + 2]};
    };

    std::set<std::array<int, 3>> seen;
    for (int i = 0; i < 256; i++) {
        for (int k = 0; k < 3; k++) EXPECT_LE(rgb(i)[k], 63) << i;
        seen.insert(rgb(i));
    }
    EXPECT_EQ(seen.size(), 256u);

    auto transparent = rgb(255);
    EXPECT_GE(transparent[0], 50);
    EXPECT_LE(transparent[1], 10);
    EXPECT_GE(transparent[2], 50);

    // Colour 0 is black, the background of every screen; each row runs from light
    // to dark, from shade 1 in row 0 and up to shade 30 in row 7.
    EXPECT_EQ(rgb(0), (std::array<int, 3>{0, 0, 0}));
    for (int i = 1; i < 254; i++) {
        if ((i & 31) == 31) continue;
        auto a = rgb(i), b = rgb(i + 1);
        EXPECT_GT(a[0] + a[1] + a[2], b[0] + b[1] + b[2]) << i;
    }

    std::copy(file.begin(), file.begin() + 768, palette.begin());
    gettextcolors();
    std::set<int> chosen{whitecol, browncol, yellowcol, greencol, blackcol};
    EXPECT_EQ(chosen.size(), 5u);
    EXPECT_EQ(rgb(blackcol), (std::array<int, 3>{0, 0, 0}));
    EXPECT_NE(whitecol, 255);
    EXPECT_NE(yellowcol, 255);

    // The shade tables are those of this palette.
    getpalookup();
    for (int s = 0; s < 32; s++)
        for (int c = 0; c < 256; c++)
            ASSERT_EQ(file[768 + 256 * s + c], palookup[s][c]) << s << " " << c;
}

TEST_F(StartupStarterSet, TablesHoldSineAndFont) {
    bytes file = readbytes(set / "tables.dat");
    ASSERT_EQ(file.size(), 6400u);
    struct {
        int index, value;
    } sines[] = {{0, 0}, {256, 11585}, {512, 16384}, {1024, 0}, {1536, -16384}, {2047, -50}};
    for (auto s : sines) EXPECT_EQ(le16(&file[2 * s.index]), s.value) << s.index;
    for (int i = 4096; i < 5376; i++) ASSERT_EQ(file[i], 0) << i;
    const uint8_t *font = romfont8x8();
    EXPECT_TRUE(std::equal(font, font + 1024, file.begin() + 5376));
}

TEST_F(StartupStarterSet, ArchiveHoldsTheShowTiles) {
    bytes art = readbytes(set / "tiles000.art");
    ASSERT_GE(art.size(), 2064u);
    EXPECT_EQ(le32(&art[0]), 1);
    EXPECT_EQ(le32(&art[8]), 0);
    EXPECT_EQ(le32(&art[12]), 255);
    auto sizx = [&](int t) { return le16(&art[16 + 2 * t]); };
    auto sizy = [&](int t) { return le16(&art[528 + 2 * t]); };
    auto anm = [&](int t) { return le32(&art[1040 + 4 * t]); };

    struct {
        int tile, w, h;
    } sizes[] = {{0, 8, 8},     {1, 16, 16},  {2, 32, 32},    {3, 64, 64},    {4, 64, 128},
                 {5, 128, 128}, {6, 256, 64}, {7, 32, 32},    {8, 32, 32},    {9, 32, 32},
                 {10, 32, 32},  {11, 48, 64}, {12, 320, 200}, {13, 1024, 512}};
    std::vector<size_t> start(256);
    size_t at = 2064;
    for (int t = 0; t < 256; t++) {
        start[t] = at;
        if (sizx(t) > 0 && sizy(t) > 0) at += static_cast<size_t>(sizx(t)) * sizy(t);
    }
    EXPECT_EQ(art.size(), at);
    for (auto s : sizes) {
        EXPECT_EQ(sizx(s.tile), s.w) << s.tile;
        EXPECT_EQ(sizy(s.tile), s.h) << s.tile;
    }
    for (int t = 14; t < 256; t++) ASSERT_TRUE(sizx(t) == 0 && sizy(t) == 0) << t;
    EXPECT_EQ(le32(&art[4]), 14); // numtiles: one above the last tile in use

    // Column by column: pixel (x, y) of a tile h high at x * h + y.
    auto pixel = [&](int t, int x, int y) {
        return art[start[t] + static_cast<size_t>(x) * sizy(t) + y];
    };

    int32_t propeller = anm(7);
    EXPECT_EQ(propeller & 0x3F, 3);
    EXPECT_EQ((propeller >> 6) & 3, 2);
    EXPECT_GT((propeller >> 24) & 15, 0);
    for (int t = 8; t <= 10; t++) EXPECT_EQ(anm(t), 0) << t;
    EXPECT_NE(std::vector<uint8_t>(art.begin() + start[7], art.begin() + start[8]),
              std::vector<uint8_t>(art.begin() + start[8], art.begin() + start[9]));

    EXPECT_EQ(static_cast<int8_t>(anm(4) >> 8), 8);
    EXPECT_EQ(static_cast<int8_t>(anm(4) >> 16), -20);
    EXPECT_EQ(static_cast<int8_t>(anm(11) >> 16), 24);

    EXPECT_EQ(pixel(3, 32, 32), 255);
    EXPECT_NE(pixel(3, 0, 0), 255);
    EXPECT_EQ(pixel(11, 0, 0), 255);
    EXPECT_NE(pixel(11, 24, 10), 255);
    // The gradient: colour row by y, shade by x.
    EXPECT_EQ(pixel(5, 0, 0), 0);
    EXPECT_EQ(pixel(5, 127, 0), 31);
    EXPECT_EQ(pixel(5, 8, 20), 34);
    for (int t = 0; t < 14; t++) {
        if (t == 3 || (t >= 7 && t <= 11)) continue;
        for (size_t i = start[t]; i < start[t + 1]; i++) ASSERT_NE(art[i], 255) << "tile " << t;
    }
}
