// The recovery record across a power cut.  An update flushes its directory once,
// after its index, so until then the disk may keep any of its new names and lose
// any other.  Every such state must bring back the last record or the new one,
// whole, at the next start; a damaged index is set aside, never applied.
#include "core/core.h"
#include "core/recovery.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "tileset_testutil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace tilesettest;

namespace {

using files = std::map<std::string, bytes>;

// What a restore brings back: the working tile and the loaded archive's pool.
struct work {
    long picnum = -1, xdim = 0, ydim = 0;
    bytes tile, pool;
    bool operator==(const work &) const = default;
};

class PowerCut : public tileset {
  protected:
    const bytes art0 = makeart(0, 15, {{0, {4, 4}}, {1, {2, 3}}, {7, {16, 16}}});
    std::string oldstate = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    work first, second;
    files before; // the record's directory once the first record is on the disk

    void SetUp() override {
        tileset::SetUp();
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    void TearDown() override {
        resetrecovery();
        setenv("XDG_STATE_HOME", oldstate.c_str(), 1);
        tileset::TearDown();
    }

    fs::path at; // the record's directory

    files recordfiles() {
        files f;
        for (const auto &e : fs::directory_iterator(at))
            f[e.path().filename().string()] = readbytes(e.path());
        return f;
    }
    void putrecord(const files &f) {
        fs::create_directories(at);
        for (const auto &e : fs::directory_iterator(at)) fs::remove(e.path());
        for (const auto &[name, b] : f) writebytes(at / name, b);
    }

    static work now() {
        work w{picnum, xdim, ydim, {}, bytes(pic, pic + totpicsiz)};
        for (long y = 0; y < ydim; y++)
            w.tile.insert(w.tile.end(), &buf[size_t(y * BUFPITCH)],
                          &buf[size_t(y * BUFPITCH + xdim)]);
        return w;
    }

    // The first record written and on the disk, then the second one's changes
    // made in memory, for children of this process to write.
    void tworecords() {
        resettables(1 << 20);
        loadfiles({art0});
        char said[800];
        ASSERT_EQ(recoveryfind(said, sizeof said), 0) << said;
        recoverystart();
        loadwall(buf.data(), 7);
        picnum = 7;
        buf[0] = 1;
        asksave = 1;
        swapwalls(0, 1);
        allasksave = 1;
        ASSERT_EQ(recoverynow(), 0);
        for (const auto &d : fs::directory_iterator(dir / "state" / "tilsmede" / "recovery"))
            if (d.is_directory() && d.path().filename() != "old") at = d.path();
        first = now();
        before = recordfiles();
        buf[0] = 2;
        buf[1] = 9;
        swapwalls(1, 7);
        second = now();
        ASSERT_NE(first.tile, second.tile);
        ASSERT_NE(first.pool, second.pool);
    }

    // The second record written by a child from the first's directory, ended at
    // its nth kill point (0: never), with every flush of a directory failing when
    // faulty: the child's status.
    int writeinchild(long killat, bool faulty) {
        putrecord(before);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            setkillpoint(killat);
            if (faulty) setfilefault(1, EIO, FAULT_DIRSYNCS);
            _exit(recoverynow() == 0 ? 0 : 1);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    // The next start with the record's directory as f: 1 with the work restored,
    // or what recoveryfind gave, with what it said.
    int restart(const files &f, work &w, std::string &said) {
        resetrecovery();
        putrecord(f);
        resettables(1 << 20);
        loadfiles({art0});
        char question[800] = "";
        const int found = recoveryfind(question, sizeof question);
        said = question;
        if (found != 1) return found;
        if (recoveryrestore() != 0) return -1;
        w = now();
        return 1;
    }
};

// Every state a power cut may leave at every point of an update: for each name
// that differs between the disk before the update and the disk at that point,
// either version.  The update's points run to the flush of the directory after
// its index; the first kill point past it is where a failing flush lets the
// child end by itself.
TEST_F(PowerCut, EveryMixOfOldAndNewNamesBringsBackOneWholeRecord) {
    tworecords();
    long flushat = 0;
    for (long n = 1; n < 100 && !flushat; n++)
        if (writeinchild(n, true) != KILLSTATUS) flushat = n - 1;
    ASSERT_GT(flushat, 3) << "two parts and the index, each flushed and put in place";
    std::vector<files> cut;
    for (long n = 1; n <= flushat; n++) {
        ASSERT_EQ(writeinchild(n, false), KILLSTATUS);
        cut.push_back(recordfiles());
    }
    ASSERT_EQ(writeinchild(0, false), 0);
    const files after = recordfiles();

    long states = 0, firsts = 0, seconds = 0;
    for (size_t n = 0; n < cut.size(); n++) {
        std::vector<std::string> differ;
        for (const auto &[name, b] : before)
            if (!cut[n].count(name) || cut[n].at(name) != b) differ.push_back(name);
        for (const auto &[name, b] : cut[n])
            if (!before.count(name)) differ.push_back(name);
        ASSERT_LT(differ.size(), 12u);
        for (unsigned mask = 0; mask < 1u << differ.size(); mask++) {
            files mixed = before;
            std::string kept;
            for (size_t i = 0; i < differ.size(); i++) {
                if (!(mask >> i & 1)) continue;
                kept += " " + differ[i];
                if (cut[n].count(differ[i]))
                    mixed[differ[i]] = cut[n].at(differ[i]);
                else
                    mixed.erase(differ[i]);
            }
            SCOPED_TRACE("cut at point " + std::to_string(n + 1) + ", new:" + kept);
            work w;
            std::string said;
            ASSERT_EQ(restart(mixed, w, said), 1) << said;
            EXPECT_TRUE(w == first || w == second) << "a mix of the two records";
            firsts += w == first;
            seconds += w == second;
            states++;
        }
    }
    EXPECT_GT(firsts, 0);
    EXPECT_GT(seconds, 0) << "the new names all kept before the flush: the new record";
    std::string said;
    work w;
    ASSERT_EQ(restart(after, w, said), 1) << said;
    EXPECT_EQ(w, second);
    EXPECT_GT(states, 32);
}

// The states by name, from the disk just before the flush of the directory: what
// the next start finds in each.
TEST_F(PowerCut, TheLastRecordStandsInWhereTheNewOneIsNotWhole) {
    tworecords();
    long flushat = 0;
    for (long n = 1; n < 100 && !flushat; n++)
        if (writeinchild(n, true) != KILLSTATUS) flushat = n - 1;
    ASSERT_EQ(writeinchild(flushat, false), KILLSTATUS);
    const files cut = recordfiles();
    const bytes oldindex = before.at("record"), newindex = cut.at("record");
    ASSERT_NE(oldindex, newindex);
    std::string newtile, newpool;
    for (const auto &[name, b] : cut)
        if (!before.count(name) && name.rfind("tile.", 0) == 0 && name.find(".tmp") == name.npos)
            newtile = name;
        else if (!before.count(name) && name.rfind("pool.", 0) == 0)
            newpool = name;
    ASSERT_FALSE(newtile.empty());
    ASSERT_FALSE(newpool.empty());
    const std::string text(newindex.begin(), newindex.end());
    const size_t own = text.find("\ntime ") + 1; // the index's own lines begin there
    ASSERT_NE(text.find("\nprevious part tile "), std::string::npos);
    ASSERT_LT(text.find("\nprevious "), own);

    enum outcome { FIRST, SECOND, SETASIDE };
    const auto with = [&](std::function<void(files &)> change) {
        files f = cut;
        change(f);
        return f;
    };
    const auto cutshort = [&](size_t n) { return with([&](files &f) { f["record"].resize(n); }); };
    const std::string endline = "end\n";
    const struct {
        const char *state;
        files disk;
        outcome want;
    } cases[] = {
        {"the new index and all its parts", cut, SECOND},
        {"the new index without its new tile part", with([&](files &f) { f.erase(newtile); }),
         FIRST},
        {"the new index without its new pool part", with([&](files &f) { f.erase(newpool); }),
         FIRST},
        {"the new index without any new part",
         with([&](files &f) { f.erase(newtile), f.erase(newpool); }), FIRST},
        {"the new index, its tile part cut short",
         with([&](files &f) { f[newtile].resize(f[newtile].size() / 2); }), FIRST},
        {"the new parts beside the old index", with([&](files &f) { f["record"] = oldindex; }),
         FIRST},
        {"the old index, the new one cut short as its temporary file", with([&](files &f) {
             f["record"] = oldindex;
             f["record.tmp"] = bytes(newindex.begin(), newindex.begin() + long(own) + 10);
         }),
         FIRST},
        {"the new index cut short in its own lines", cutshort(text.find("\nfile ") + 6), FIRST},
        {"the new index cut short before its end line", cutshort(newindex.size() - endline.size()),
         FIRST},
        {"the new index cut short in the last record's lines", cutshort(own - 10), SETASIDE},
        {"the new index cut short in its first line", cutshort(10), SETASIDE},
        {"the new index empty", cutshort(0), SETASIDE},
        {"the first index as an older program wrote it, without an end line",
         [&] {
             files f = before;
             f["record"].resize(f["record"].size() - endline.size());
             return f;
         }(),
         FIRST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        work w;
        std::string said;
        const int found = restart(c.disk, w, said);
        if (c.want == SETASIDE) {
            EXPECT_EQ(found, 2) << said;
            EXPECT_NE(said.find("its record is damaged"), std::string::npos) << said;
            continue;
        }
        ASSERT_EQ(found, 1) << said;
        EXPECT_TRUE(w == (c.want == FIRST ? first : second));
    }

    // Cut short anywhere, the index brings back one of the two records or is set
    // aside: the new one only when all its own lines are there, the last one
    // whenever one of the index's own lines follows the last record's whole.
    const size_t ownline = text.find('\n', own) + 1;
    for (size_t n = 0; n <= newindex.size(); n++) {
        SCOPED_TRACE("the new index cut to " + std::to_string(n) + " bytes");
        work w;
        std::string said;
        const int found = restart(cutshort(n), w, said);
        if (n < ownline) {
            EXPECT_EQ(found, 2) << said;
        } else {
            ASSERT_EQ(found, 1) << said;
            EXPECT_TRUE(w == (n == newindex.size() ? second : first));
        }
    }
}

// After the next record is on the disk the last one's parts go, and the session
// goes on from a restored record: its first update carries the restored one.
TEST_F(PowerCut, AnUpdateAfterARestoreCarriesTheRestoredRecord) {
    tworecords();
    ASSERT_EQ(writeinchild(0, false), 0);
    const files after = recordfiles();
    const std::string index(after.at("record").begin(), after.at("record").end());
    std::set<std::string> named = {"record"};
    for (size_t at = index.find("\npart "); at != index.npos; at = index.find("\npart ", at + 1))
        named.insert(index.substr(index.find(' ', at + 6) + 1,
                                  index.find('\n', at + 1) - index.find(' ', at + 6) - 1));
    for (const auto &[name, b] : after) EXPECT_EQ(named.count(name), 1u) << name << " stays";
    EXPECT_EQ(named.size(), after.size());
    work w;
    std::string said;
    ASSERT_EQ(restart(after, w, said), 1) << said;
    ASSERT_EQ(w, second);
    recoverystart();
    buf[2] = 5;
    asksave = 1;
    const work third = now();
    ASSERT_EQ(recoverynow(), 0);
    const files latest = recordfiles();
    const std::string text(latest.at("record").begin(), latest.at("record").end());
    const std::string old(after.at("record").begin(), after.at("record").end());
    const size_t own = old.find("\ntime ") + 1;
    std::string carried;
    for (size_t at = own; at < old.size() - 4; at = old.find('\n', at) + 1)
        carried += "previous " + old.substr(at, old.find('\n', at) + 1 - at);
    EXPECT_EQ(text.substr(text.find('\n') + 1, carried.size()), carried);
    // A cut before the flush that lost the new tile part, the restored record's
    // parts all still there: the restored record comes back.
    files lost = after;
    lost["record"] = latest.at("record");
    for (const auto &[name, b] : latest)
        if (!after.count(name) && name.rfind("tile.", 0) != 0) lost[name] = b;
    ASSERT_EQ(restart(lost, w, said), 1) << said;
    EXPECT_EQ(w, second);
    ASSERT_EQ(restart(latest, w, said), 1) << said;
    EXPECT_EQ(w, third);
}

} // namespace
