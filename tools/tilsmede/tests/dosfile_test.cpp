// The DOS file services: paths without regard to case, the five open ways, and
// directory searches with DOS patterns.
#include "harness.h"
#include "platform/commit.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The copies put in place as one change, the commit record in the current directory.
int commitall(std::initializer_list<std::pair<const char *, const char *>> files) {
    savechange change;
    for (const auto &[temp, name] : files) changeput(change, temp, name);
    return doscommit(".", change);
}

// Runs each test with a scratch directory as the current one, so the bare names in the tests
// resolve there. Files are set up and checked with put() and get(), which use the standard
// streams, so a fault in the DOS services cannot hide itself; readall() goes through those
// services.
class DosfileTest : public harness::tempdirtest {
  protected:
    void SetUp() override {
        // Taken before the directory changes, because TearDown() has to return the process to
        // where it was.
        home = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override { fs::current_path(home); }
    static void put(const fs::path &p, const std::string &text) {
        // A bare name such as "e1.map" has an empty parent path, which create_directories() would
        // reject, so "." stands in for it. The temporary stream below closes at the end of its
        // statement, so the text is in the file before put() returns.
        fs::create_directories(p.parent_path().empty() ? "." : p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string get(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string readall(const char *name) {
        int fh = dosopen(name, OPEN_READ);
        if (fh < 0) return "<none>";
        char data[256];
        long n = dosread(fh, data, sizeof data);
        dosclose(fh);
        return std::string(data, size_t(n));
    }
    fs::path home;
};

TEST_F(DosfileTest, NamesResolveWithoutRegardToCase) {
    put("Sub/Inner.txt", "inner");
    put("e1.map", "map");
    EXPECT_EQ(readall("E1.MAP"), "map");
    EXPECT_EQ(readall("sub\\INNER.TXT"), "inner");
    EXPECT_EQ(readall("SUB/inner.txt"), "inner");
    EXPECT_EQ(readall("sub\\..\\SUB\\.\\Inner.txt"), "inner");
    // The directory spelled as it stands, the name in another case.
    EXPECT_EQ(readall("Sub\\INNER.TXT"), "inner");
    EXPECT_EQ(readall((dir.string() + "/Sub/inner.TXT").c_str()), "inner");
    EXPECT_EQ(readall("nothere.txt"), "<none>");

    // The program's absolute form starts with a backslash.
    std::string abs = dir.string() + "/SUB/INNER.TXT";
    // Turns "/x/SUB/INNER.TXT" into "\x\SUB\INNER.TXT", an absolute path with backslashes only and
    // the last two parts in the wrong case.
    for (char &ch : abs)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(readall(abs.c_str()), "inner");
}

// The same whether the directory is read for the look-up or kept indexed.
TEST_F(DosfileTest, ExactSpellingWinsOverOtherCase) {
    put("Sub/A.TXT", "upper");
    put("Sub/a.txt", "lower");
    for (const char *how : {"read", "indexed"}) {
        SCOPED_TRACE(how);
        const long reads = directoryreads();
        EXPECT_EQ(readall("Sub/A.TXT"), "upper");
        EXPECT_EQ(readall("Sub/a.txt"), "lower");
        EXPECT_EQ(readall("Sub/a.TXT"), "upper"); // no exact match: the first in byte order
        if (std::string(how) == "indexed") {
            EXPECT_EQ(directoryreads(), reads);
        }
        for (int i = 0; i < 40; i++) ASSERT_EQ(readall("Sub/MISSING"), "<none>");
    }
}

TEST_F(DosfileTest, OpenWays) {
    struct waycase {
        int way;
        bool opensmissing;
        std::string afterwrite; // content after writing "J" over "hello"; "" when refused
    };
    const std::vector<waycase> cases = {
        {OPEN_READ, false, "hello"},          {OPEN_READWRITE, false, "Jello"},
        {OPEN_WRITEEXISTING, false, "Jello"}, {OPEN_WRITECREATE, true, "Jello"},
        {OPEN_WRITETRUNC, true, "J"},
    };
    for (const auto &wc : cases) {
        SCOPED_TRACE(wc.way);
        // An earlier pass with a creating way has left this file behind; without the removal the
        // next way would find it there.
        fs::remove("missing.dat");
        int fh = dosopen("missing.dat", wc.way);
        EXPECT_EQ(fh >= 0, wc.opensmissing);
        if (fh >= 0) dosclose(fh);
        EXPECT_EQ(fs::exists("missing.dat"), wc.opensmissing);

        // Rewritten in each pass, so the write starts from "hello" again. One byte over the start
        // of five gives "Jello"; only the truncating way leaves "J" alone.
        put("Hello.DAT", "hello");
        fh = dosopen("HELLO.dat", wc.way);
        ASSERT_GE(fh, 0);
        // A write to a handle opened for reading reports 0 bytes written, not -1.
        EXPECT_EQ(doswrite(fh, "J", 1), wc.way == OPEN_READ ? 0 : 1);
        dosclose(fh);
        EXPECT_EQ(get("Hello.DAT"), wc.afterwrite);
        EXPECT_FALSE(fs::exists("HELLO.dat")); // the existing file was used
    }
}

// Nor does a pipe, whose open for reading would wait for a writer.
TEST_F(DosfileTest, DirectoriesNeverOpenAsFiles) {
    fs::create_directory("tiles000.art");
    ASSERT_EQ(mkfifo("names.h", 0644), 0);
    for (const char *name : {"tiles000.art", "names.h"})
        for (int way :
             {OPEN_READ, OPEN_READWRITE, OPEN_WRITEEXISTING, OPEN_WRITECREATE, OPEN_WRITETRUNC})
            EXPECT_EQ(dosopen(name, way), -1) << name;
}

TEST_F(DosfileTest, ReadWriteOpenFailsOnUnwritableFile) {
    put("ro.dat", "x");
    fs::permissions("ro.dat", fs::perms::all & ~(fs::perms::owner_write | fs::perms::group_write |
                                                 fs::perms::others_write));
    // Lets another user pass through the directory but not list it, so the name opened below is
    // spelled exactly as it stands. The child gives up root for itself alone and exits with 9 if
    // it cannot; the read open has to succeed too, which shows that the refusal comes from the
    // write permission and not from an unreachable file.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Permissions do not bind root: the opens run as an ordinary user.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(9);
            int fh = dosopen("ro.dat", OPEN_READ);
            std::_Exit(dosopen("ro.dat", OPEN_READWRITE) == -1 && fh >= 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Only the directory part is matched to what exists; the new file keeps the spelling it was asked
// for.
TEST_F(DosfileTest, NewFileGoesIntoExistingDirectoryOfOtherCase) {
    fs::create_directory("Pics");
    int fh = dosopen("PICS\\CAPT0000.PCX", OPEN_WRITETRUNC);
    ASSERT_GE(fh, 0);
    dosclose(fh);
    EXPECT_TRUE(fs::exists("Pics/CAPT0000.PCX"));
}

TEST_F(DosfileTest, ReadSeekAndEndOfFile) {
    put("rec.dat", "0123456789");
    int fh = dosopen("REC.DAT", OPEN_READWRITE);
    ASSERT_GE(fh, 0);
    char data[16] = {};
    EXPECT_EQ(dosread(fh, data, 4), 4);
    EXPECT_EQ(doseof(fh), 0);
    // Four bytes have been read, so two back from there is offset 2. The write then replaces "23"
    // with "ab".
    EXPECT_EQ(dosseek(fh, -2, SEEK_CUR), 2);
    EXPECT_EQ(doswrite(fh, "ab", 2), 2);
    EXPECT_EQ(dosseek(fh, 8, SEEK_SET), 8);
    EXPECT_EQ(dosread(fh, data, 16), 2); // fewer at the end
    EXPECT_EQ(doseof(fh), 1);
    dosclose(fh);
    EXPECT_EQ(get("rec.dat"), "01ab456789");
}

// A read at an offset leaves the handle where it was, brings fewer bytes only at
// the end, and fails whole when a read fails, at once or part-way.
TEST_F(DosfileTest, ReadsAtAnOffsetLeaveThePosition) {
    put("rec.dat", "0123456789");
    const int fh = dosopen("rec.dat", OPEN_READ);
    ASSERT_GE(fh, 0);
    char data[16] = {};
    EXPECT_EQ(dosread(fh, data, 2), 2);
    EXPECT_EQ(dosreadat(fh, data, 3, 6), 3);
    EXPECT_EQ(std::string(data, 3), "678");
    EXPECT_EQ(dosreadat(fh, data, 16, 8), 2); // fewer at the end
    EXPECT_EQ(dosreadat(fh, data, 4, 10), 0);
    EXPECT_EQ(dosread(fh, data, 3), 3);
    EXPECT_EQ(std::string(data, 3), "234");
    for (int kind : {FAULT_READS, FAULT_PARTREADS}) {
        setfilefault(1, EIO, kind);
        EXPECT_EQ(dosreadat(fh, data, 6, 1), -1) << kind;
        setfilefault(0, 0);
    }
    dosclose(fh);
}

TEST_F(DosfileTest, ChangeDirectoryAndCurrentDirectory) {
    fs::create_directories("Set/Maps");
    EXPECT_EQ(doschdir("SET\\maps"), 0);
    char cwd[512];
    dosgetcwd(cwd, sizeof cwd);
    std::string want = (dir / "Set/Maps").string();
    for (char &ch : want)
        if (ch == '/') ch = '\\';
    // The path comes back with backslashes and with the names as they stand on disk, not as
    // doschdir() was given them.
    EXPECT_EQ(std::string(cwd), want);
    EXPECT_EQ(doschdir(".."), 0);
    EXPECT_EQ(fs::current_path(), dir / "Set");

    // Cuts the 9 characters of "\Set\Maps", which leaves the test directory; the added backslash
    // checks that a trailing separator is accepted.
    std::string back = want.substr(0, want.size() - 9) + "\\"; // "\...\dir\"
    EXPECT_EQ(doschdir(back.c_str()), 0);
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(doschdir("nowhere"), -1);

    // A buffer of 5 holds four characters and the terminator: a long path is cut, not refused.
    dosgetcwd(cwd, 5);
    EXPECT_EQ(std::string(cwd), want.substr(0, 4));
}

TEST_F(DosfileTest, RenameReplacesAndRemoveDeletes) {
    put("new.tmp", "new");
    put("Old.ART", "old");
    // The target is matched to the existing Old.ART, which keeps its spelling and takes the new
    // content.
    EXPECT_EQ(dosrename("NEW.TMP", "old.art"), 0);
    EXPECT_EQ(get("Old.ART"), "new");
    EXPECT_FALSE(fs::exists("new.tmp"));
    EXPECT_EQ(dosrename("gone.tmp", "x.art"), -1);
    EXPECT_EQ(dosremove("OLD.art"), 0);
    EXPECT_FALSE(fs::exists("Old.ART"));
    EXPECT_EQ(dosremove("OLD.art"), -1);
}

TEST_F(DosfileTest, DirectorySearch) {
    for (const char *n : {"e1.map", "E2.MAP", "readme", "notes.txt", "capt0001.pcx", "capt.pcx",
                          "captxxxxx.pcx", "a.b.c", "longname123.txt", "x.jpeg", ".hidden",
                          "with space.txt", "trail.", "Pics/in.gif", "e1.MAP"})
        put(n, "x");
    fs::create_directory("Pics");
    struct searchcase {
        const char *pattern;
        int attr;
        std::vector<std::string> names; // a trailing '/' marks ATTR_DIRECTORY
    };
    const std::vector<searchcase> cases = {
        {"*.MAP", 0, {"E1.MAP", "E2.MAP"}},
        {"*.map", 0, {"E1.MAP", "E2.MAP"}},
        {"*.*", 0, {"CAPT.PCX", "CAPT0001.PCX", "E1.MAP", "E2.MAP", "NOTES.TXT", "README"}},
        {"*.*",
         ATTR_DIRECTORY,
         {"./", "../", "CAPT.PCX", "CAPT0001.PCX", "E1.MAP", "E2.MAP", "NOTES.TXT", "PICS/",
          "README"}},
        {"CAPT????.PCX", 0, {"CAPT.PCX", "CAPT0001.PCX"}},
        {"*", 0, {"README"}},
        {"?1.*", 0, {"E1.MAP"}},
        {"pics\\*.*", 0, {"IN.GIF"}},
        {"*.GIF", 0, {}},
        {"nowhere\\*.*", 0, {}},
    };
    for (const auto &sc : cases) {
        SCOPED_TRACE(sc.pattern);
        std::vector<std::string> got;
        findentry e{};
        for (int r = dosfindfirst(sc.pattern, sc.attr, &e); r == 0; r = dosfindnext(&e)) {
            got.push_back(std::string(e.name) + (e.attrib & ATTR_DIRECTORY ? "/" : ""));
            // Stops a search that never reports its end.
            ASSERT_LE(got.size(), 100u);
        }
        EXPECT_EQ(got, sc.names);
        // The search state has to be gone after the last result, and also when the first call
        // finds nothing; asking again must still report the end.
        EXPECT_EQ(e.search, nullptr);
        EXPECT_NE(dosfindnext(&e), 0);
    }
}

// A search gives upper-case names, such as MIXED.PCX for Mixed.Pcx, so opening them relies on the
// same matching without regard to case.
TEST_F(DosfileTest, EveryListedNameOpens) {
    for (const char *n : {"Mixed.Pcx", "lower.gif", "UP.BMP"}) put(n, n);
    findentry e{};
    int count = 0;
    for (int r = dosfindfirst("*.*", 0, &e); r == 0; r = dosfindnext(&e), count++) {
        int fh = dosopen(e.name, OPEN_READWRITE);
        EXPECT_GE(fh, 0) << e.name;
        dosclose(fh);
    }
    EXPECT_EQ(count, 3);
}

} // namespace

// Copies put in place together: with any of the renames failing, every old file
// is as it was and no copy or set-aside file is left; else all are new.
TEST_F(DosfileTest, CopiesTakeTheirPlacesAllOrNone) {
    const char *names[] = {"one.dat", "two.dat", "three.dat"};
    const char *temps[] = {"one.tmp", "two.tmp", "three.tmp"};
    for (long fault = 1; fault <= 7; fault++) {
        put("one.dat", "old one");
        put("two.dat", "old two"); // three.dat is new
        for (int i = 0; i < 3; i++) {
            int fh = dossavebegin(temps[i], names[i]);
            ASSERT_GE(fh, 0);
            ASSERT_EQ(dossaveend(fh, temps[i], nullptr, doswrite(fh, "new", 3) == 3), 0);
        }
        setfilefault(fault, EIO);
        const int placed =
            commitall({{temps[0], names[0]}, {temps[1], names[1]}, {temps[2], names[2]}});
        setfilefault(0, 0);
        if (placed == 0) {
            for (const char *n : names) EXPECT_EQ(get(n), "new") << fault;
        } else {
            EXPECT_EQ(get("one.dat"), "old one") << fault;
            EXPECT_EQ(get("two.dat"), "old two") << fault;
            EXPECT_FALSE(fs::exists("three.dat")) << fault;
        }
        long entries = 0;
        for (const auto &e : fs::directory_iterator(".")) entries += e.path().extension() != ".dat";
        EXPECT_EQ(entries, 0) << fault << ": copies or set-aside files left";
        for (const char *n : names) fs::remove(n);
    }
}

// Names are matched from an index of each directory looked into often, which
// follows every change: those made through the file services and those made by
// any other program.
TEST_F(DosfileTest, NameLookupsFollowEveryChange) {
    put("Sub/First.txt", "first");
    // Repeated misses make both the current directory and Sub worth indexing; the lookups after
    // them must not raise the read count.
    for (int i = 0; i < 40; i++) ASSERT_EQ(readall("SUB/MISSING"), "<none>");
    const long reads = directoryreads();
    ASSERT_EQ(readall("SUB/FIRST.TXT"), "first");
    ASSERT_EQ(readall("SUB/MISSING"), "<none>");
    ASSERT_EQ(directoryreads(), reads) << "the directories are not indexed";
    struct change {
        const char *what;
        std::function<void()> make;
        std::vector<std::pair<const char *, const char *>> reads; // name, what it holds
    };
    // The order matters: each change starts from the files the one before it left. Late.TXT is
    // made, renamed, then removed, and the last entry removes the file that the replaced directory
    // brought.
    const std::vector<change> changes = {
        {"made",
         [] { put("Sub/Late.TXT", "late"); },
         {{"sub/late.txt", "late"}, {"Sub/LATE.txt", "late"}}},
        {"renamed",
         [] { fs::rename("Sub/Late.TXT", "Sub/Later.txt"); },
         {{"sub/LATE.TXT", "<none>"},
          {"SUB/LATER.TXT", "late"},
          {"Sub/Late.TXT", "<none>"},
          {"Sub/later.TXT", "late"}}},
        {"removed",
         [] { fs::remove("Sub/Later.txt"); },
         {{"sub/later.txt", "<none>"}, {"Sub/Later.txt", "<none>"}}},
        {"one of two spellings removed",
         [] {
             // For a moment two spellings stand side by side; once the first is gone, the name has
             // to lead to the one that remains.
             put("Sub/first.TXT", "second");
             fs::remove("Sub/First.txt");
         },
         {{"SUB/FIRST.TXT", "second"}, {"Sub/FIRST.TXT", "second"}}},
        {"directory replaced",
         [] {
             // The new Sub has the old name but is another directory, so nothing remembered about
             // the old one may answer for it.
             fs::remove_all("Sub");
             put("Sub/Third.txt", "third");
         },
         {{"sub/first.txt", "<none>"}, {"SUB/THIRD.TXT", "third"}}},
        {"removed through the services",
         [] { ASSERT_EQ(dosremove("SUB/THIRD.TXT"), 0); },
         {{"sub/third.txt", "<none>"}}},
    };
    for (const change &c : changes) {
        SCOPED_TRACE(c.what);
        // A failed ASSERT inside one of these functions returns from that function only, so the
        // lookups below still run.
        c.make();
        for (const auto &[name, holds] : c.reads) EXPECT_EQ(readall(name), holds) << name;
    }
}

// A save of hundreds of new files, with as many removals of names that are not
// there, reads each directory on the way a few dozen times, until it is indexed;
// a save over an existing file then not at all.
TEST_F(DosfileTest, SavingManyFilesReadsEachDirectoryAFewTimes) {
    constexpr int FILES = 600;
    fs::create_directory("Out");
    const long before = directoryreads();
    std::vector<std::string> temps, names;
    for (int i = 0; i < FILES; i++) {
        char temp[32], name[32];
        std::snprintf(temp, sizeof temp, "out/%04d.tmp", i);
        std::snprintf(name, sizeof name, "OUT/%04d.png", i);
        const int fh = dossavebegin(temp, name);
        ASSERT_GE(fh, 0);
        ASSERT_EQ(dossaveend(fh, temp, nullptr, doswrite(fh, "png", 3) == 3), 0);
        temps.push_back(temp);
        names.push_back(name);
        std::snprintf(name, sizeof name, "out/%04d.gone", i);
        EXPECT_EQ(dosremove(name), -1);
    }
    savechange change;
    for (int i = 0; i < FILES; i++) changeput(change, temps[size_t(i)], names[size_t(i)]);
    ASSERT_EQ(doscommit(".", change), 0);
    EXPECT_LE(directoryreads() - before, 66); // the current directory and Out, 33 each
    long pngs = 0;
    for (const auto &e : fs::directory_iterator("Out")) pngs += e.path().extension() == ".png";
    EXPECT_EQ(pngs, FILES);

    put("Out/names.h", "old");
    const long again = directoryreads();
    for (const char *dir : {"out", "Out"}) {
        SCOPED_TRACE(dir);
        const std::string temp = std::string(dir) + "/names.tmp",
                          name = std::string(dir) + "/NAMES.H";
        const int fh = dossavebegin(temp.c_str(), name.c_str());
        ASSERT_GE(fh, 0);
        ASSERT_EQ(dossaveend(fh, temp.c_str(), name.c_str(), doswrite(fh, dir, 3) == 3), 0);
        EXPECT_EQ(get("Out/names.h"), dir);
        EXPECT_FALSE(fs::exists("Out/NAMES.H"));
    }
    EXPECT_EQ(directoryreads(), again);
}

// A copy the disk does not take whole is never put in place: here the temporary
// name leads to /dev/null, which takes every write and refuses the flush.
TEST_F(DosfileTest, AFailedFlushOfTheCopyRefusesTheSave) {
    put("x.dat", "old");
    fs::create_symlink("/dev/null", "x.tmp");
    const int fh = dossavebegin("x.tmp", "x.dat");
    ASSERT_GE(fh, 0);
    // The write reports all 3 bytes, so the last argument is true and the refusal has to come from
    // dossaveend() itself.
    EXPECT_EQ(dossaveend(fh, "x.tmp", "x.dat", doswrite(fh, "new", 3) == 3), -1);
    EXPECT_EQ(get("x.dat"), "old");
    // symlink_status() looks at the entry itself: x.dat must not have become the link, and a
    // leftover x.tmp would count whatever it points to.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("x.dat")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("x.tmp")));
}

// Every way of saving flushes the directory of each file it puts in place, once
// per directory; a flush that fails fails the save, with every old file back as
// it was and nothing left beside them.
TEST_F(DosfileTest, EveryPlacedCopyFlushesItsDirectory) {
    fs::create_directory("Other");
    auto copy = [](const char *temp, const char *name) {
        const int fh = dossavebegin(temp, name);
        return fh >= 0 && dossaveend(fh, temp, nullptr, doswrite(fh, "new", 3) == 3) == 0;
    };
    struct savecase {
        const char *way;
        std::function<int()> save;
        long flushes;
    };
    const std::vector<savecase> cases = {
        {"dossaveend",
         [] {
             const int fh = dossavebegin("a.tmp", "a.dat");
             return fh < 0 ? -1 : dossaveend(fh, "a.tmp", "a.dat", doswrite(fh, "new", 3) == 3);
         },
         1},
        {"dossavewhole", [] { return dossavewhole("a.tmp", "a.dat", "new", 3); }, 1},
        {"dossaveplace",
         [&] { return copy("a.tmp", "a.dat") ? dossaveplace("a.tmp", "a.dat") : -1; }, 1},
        // The commit record's directory, then each directory of the files once.
        {"doscommit over two directories",
         [&] {
             const char *temps[] = {"a.tmp", "b.tmp", "Other/c.tmp"};
             const char *names[] = {"a.dat", "b.dat", "Other/c.dat"};
             for (int i = 0; i < 3; i++)
                 if (!copy(temps[i], names[i])) return -1;
             return commitall({{temps[0], names[0]}, {temps[1], names[1]}, {temps[2], names[2]}});
         },
         3},
    };
    for (const savecase &c : cases) {
        SCOPED_TRACE(c.way);
        put("a.dat", "old");
        put("b.dat", "old"); // Other/c.dat is new
        setfilefault(0, 0, FAULT_DIRSYNCS);
        EXPECT_EQ(c.save(), 0);
        EXPECT_EQ(filefaultcalls(), c.flushes);
        EXPECT_EQ(get("a.dat"), "new");
        for (long fault = 1; fault <= c.flushes; fault++) {
            SCOPED_TRACE(fault);
            put("a.dat", "old");
            put("b.dat", "old");
            fs::remove("Other/c.dat");
            setfilefault(fault, EIO, FAULT_DIRSYNCS);
            EXPECT_EQ(c.save(), -1);
            setfilefault(0, 0);
            EXPECT_EQ(get("a.dat"), "old");
            EXPECT_EQ(get("b.dat"), "old");
            EXPECT_FALSE(fs::exists("Other/c.dat"));
            for (const char *d : {".", "Other"})
                for (const auto &e : fs::directory_iterator(d))
                    EXPECT_TRUE(e.is_directory() || e.path().extension() == ".dat")
                        << e.path() << " is left";
        }
        fs::remove("Other/c.dat");
    }
}

// Only files are replaced: where a directory, a link to one, a device or a pipe
// stands at the name, every way of saving refuses, says what stands there, and
// leaves it where it is with nothing moved aside.
TEST_F(DosfileTest, OnlyFilesAreReplaced) {
    struct standing {
        const char *what;
        std::function<void()> make;
        const char *said;
    };
    const std::vector<standing> things = {
        {"a directory",
         [] {
             fs::create_directory("x.dat");
             put("x.dat/inside", "kept");
         },
         "a directory"},
        {"a link to a directory",
         [] {
             fs::create_directory("real");
             put("real/inside", "kept");
             fs::create_directory_symlink("real", "x.dat");
         },
         "a directory"},
        {"a link to a device", [] { fs::create_symlink("/dev/null", "x.dat"); }, "a device"},
        {"a pipe", [] { ASSERT_EQ(mkfifo("x.dat", 0644), 0); }, "not a file"},
    };
    // Each way of saving; the copies for the place functions are made while the
    // name is free, as a save that began before the thing came would have them.
    struct savecase {
        const char *way;
        std::function<void()> before;
        std::function<int()> save;
    };
    auto copy = [](const char *temp, const char *name) {
        const int fh = dossavebegin(temp, name);
        ASSERT_GE(fh, 0);
        ASSERT_EQ(dossaveend(fh, temp, nullptr, doswrite(fh, "new", 3) == 3), 0);
    };
    const std::vector<savecase> ways = {
        {"dossavebegin", [] {}, [] { return dossavebegin("x.tmp", "x.dat") >= 0 ? 0 : -1; }},
        {"dossavewhole", [] {}, [] { return dossavewhole("x.tmp", "X.DAT", "new", 3); }},
        {"dossaveplace", [&] { copy("x.tmp", "x.dat"); },
         [] { return dossaveplace("x.tmp", "x.dat"); }},
        {"doscommit", [&] { copy("y.tmp", "y.dat"), copy("x.tmp", "x.dat"); },
         [] {
             return commitall({{"y.tmp", "y.dat"}, {"x.tmp", "x.dat"}});
         }},
    };
    for (const standing &t : things) {
        for (const savecase &w : ways) {
            SCOPED_TRACE(std::string(t.what) + ", " + w.way);
            for (const auto &e : fs::directory_iterator(".")) fs::remove_all(e.path());
            put("y.dat", "old");
            w.before();
            t.make();
            const auto type = fs::symlink_status("x.dat").type();
            EXPECT_EQ(w.save(), -1);
            ASSERT_NE(dosnotfile("x.dat"), nullptr);
            EXPECT_STREQ(dosnotfile("x.dat"), t.said);
            EXPECT_EQ(fs::symlink_status("x.dat").type(), type);
            if (fs::is_directory("x.dat")) {
                EXPECT_EQ(get("x.dat/inside"), "kept");
            }
            EXPECT_EQ(get("y.dat"), "old");
            for (const auto &e : fs::directory_iterator("."))
                EXPECT_TRUE(e.path().filename() == "x.dat" || e.path().filename() == "y.dat" ||
                            e.path().filename() == "real")
                    << e.path() << " is left";
        }
    }
    put("file.dat", "old");
    fs::create_symlink("file.dat", "link.dat");
    EXPECT_EQ(dosnotfile("file.dat"), nullptr);
    EXPECT_EQ(dosnotfile("link.dat"), nullptr);
    EXPECT_EQ(dosnotfile("missing.dat"), nullptr);
}
