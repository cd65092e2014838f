// Long random sessions, and the archive that does not fit in memory mid-session.
//
// The monkey: headless sessions of random events over the starter set, each from
// a fixed seed: keys from the whole key set (plain, control, extended, Alt,
// Shift), mouse reports, pointer places, now and then a screen shot, and about
// once a session Escape, Escape and y, so that it quits and saves (at the end, if it has not
// quit before).  Each must end with status 0 or 3 (the script ran out), and afterwards every
// archive, names.h and map file must follow its layout, as a checker of this test's own reads it.
// TILSMEDE_MONKEY_EVENTS and TILSMEDE_MONKEY_SEEDS (first:count) make it long.
#include "harness.h"
#include "killwalk_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using harness::bytes;

namespace {

long envlong(const char *name, long fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// The script of a session, and how many of its events come before its first quit.
struct monkeysession {
    std::string script;
    long played;
};

monkeysession monkeyscript(uint32_t seed, long events) {
    static const char *named[] = {"enter", "tab",   "bs",   "space", "lbrace", "up",  "down",
                                  "left",  "right", "pgup", "pgdn",  "home",   "end", "ins",
                                  "del",   "f1",    "f2",   "f5",    "f10",    "f12"};
    std::mt19937 rng(seed);
    std::ostringstream s;
    s << ' '; // the start-up notice
    long played = events;
    for (long i = 0; i < events; i++) {
        const uint32_t r = rng() % 1000;
        // Escape leaves whatever is open, and at the quit prompt it is answered
        // n; only the rare Escape, Escape, y quits, about once a session.
        if (rng() % uint32_t(events) == 0) {
            s << "{esc}{esc}y";
            played = std::min(played, i);
        } else if (r < 20) {
            s << "{esc}n";
        } else if (r < 22) {
            s << "{shot m" << i << ".png}";
        } else if (r < 110) {
            s << "{mouse " << int(rng() % 41) - 20 << ' ' << int(rng() % 41) - 20 << ' '
              << rng() % 4 << '}';
        } else if (r < 150) {
            s << "{point " << rng() % 320 << ' ' << rng() % 200 << ' ' << rng() % 4 << '}';
        } else if (r < 500) {
            const char ch = char(33 + rng() % 94);
            if (ch == '{')
                s << "{lbrace}";
            else
                s << ch;
        } else if (r < 700) {
            s << '{' << named[rng() % std::size(named)] << '}';
        } else if (r < 800) {
            const char *keys = "abcdefghijklmnopqrstuvwxyz0123456789";
            s << "{alt-" << keys[rng() % 36] << '}';
        } else if (r < 900) {
            s << "{shift-"
              << (rng() % 2 ? std::string(1, char('a' + rng() % 26))
                            : std::string(named[6 + rng() % 10]))
              << '}';
        } else if (r < 950) {
            s << (rng() % 2 ? "{ctrl-z}" : "{ctrl-y}"); // undo and redo
        } else {
            s << "{ctrl-" << char('a' + rng() % 26) << '}';
        }
    }
    // A session that never quit saves at its end.
    s << "{esc}{esc}{esc}y";
    return {s.str(), played};
}

// The layouts, read as the file formats have them.
std::string checkarchives(const fs::path &dir) {
    long expect = 0;
    for (int f = 0;; f++) {
        char name[20];
        std::snprintf(name, sizeof name, "tiles%03d.art", f);
        if (!fs::exists(dir / name)) break;
        const bytes b = harness::readbytes(dir / name);
        if (b.size() < 16) return std::string(name) + " is shorter than its header";
        const long start = le32(&b[8]), end = le32(&b[12]), n = end - start + 1;
        if (le32(&b[0]) != 1) return std::string(name) + " has a wrong version";
        if (start != expect || n < 1 || end >= 6144)
            return std::string(name) + " has a range that does not follow";
        if (b.size() < size_t(16 + 8 * n)) return std::string(name) + " has its tables cut";
        long total = 0;
        for (long i = 0; i < n; i++) {
            const long s =
                long(int16_t(le16(&b[16 + 2 * i]))) * int16_t(le16(&b[16 + 2 * n + 2 * i]));
            total += s > 0 ? s : 0;
        }
        if (b.size() != size_t(16 + 8 * n + total))
            return std::string(name) + " does not hold exactly its tiles' pixels";
        expect = end + 1;
    }
    return "";
}

std::string checknames(const fs::path &dir) {
    if (!fs::exists(dir / "names.h")) return "";
    std::istringstream in(harness::readtext(dir / "names.h"));
    std::string line;
    std::getline(in, line);
    if (line != "//Be careful when changing this file - it is parsed by Vexlor and Quarn.\r")
        return "names.h does not begin with its comment line";
    long last = -1;
    while (std::getline(in, line)) {
        char name[64];
        long t;
        char cr;
        if (std::sscanf(line.c_str(), "#define %63s %ld%c", name, &t, &cr) != 3 || cr != '\r')
            return "names.h has a line that is no define: " + line;
        if (t <= last || t >= 6144) return "names.h has tile numbers out of order";
        last = t;
    }
    return "";
}

std::string checkmaps(const fs::path &dir) {
    for (const auto &e : fs::directory_iterator(dir)) {
        std::string ext = e.path().extension();
        for (char &ch : ext) ch = char(std::toupper(uint8_t(ch)));
        if (ext != ".MAP") continue;
        const bytes b = harness::readbytes(e.path());
        if (b.size() < 4 || le32(&b[0]) != 7) continue; // the starter's map is version 7
        size_t pos = 20;
        for (long size : {40L, 32L, 44L}) {
            if (pos + 2 > b.size()) return e.path().filename().string() + " is cut short";
            const long count = int16_t(le16(&b[pos]));
            pos += 2 + size_t(count * size);
            if (count < 0 || pos > b.size()) return e.path().filename().string() + " is cut short";
        }
    }
    return "";
}

class Monkey : public harness::tempdirtest {};

TEST_F(Monkey, RandomSessionsEndCleanlyAndLeaveFilesThatParse) {
    const long events = envlong("TILSMEDE_MONKEY_EVENTS", 10000);
    long first = 1, count = 3;
    if (const char *v = std::getenv("TILSMEDE_MONKEY_SEEDS"))
        std::sscanf(v, "%ld:%ld", &first, &count);
    for (long seed = first; seed < first + count; seed++) {
        SCOPED_TRACE("monkey seed " + std::to_string(seed) + ", " + std::to_string(events) +
                     " events");
        const fs::path set = dir / ("set" + std::to_string(seed));
        harness::makestarter(set);
        const monkeysession m = monkeyscript(uint32_t(seed), events);
        const harness::run r = harness::playkeys(set, m.script, "", 280);
        std::printf("monkey seed %ld: %ld events before it quit\n", seed, m.played);
        EXPECT_TRUE(r.status == 0 || r.status == 3) << r;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r;
        EXPECT_EQ(checkarchives(set), "");
        EXPECT_EQ(checknames(set), "");
        EXPECT_EQ(checkmaps(set), "");
        fs::remove_all(set);
    }
}

// Random sessions killed once their recovery record is there, and the record
// restored at the next start and quit with a save: the files still parse.
TEST_F(Monkey, KilledSessionsRestoreToFilesThatParse) {
    std::string wait;
    for (int i = 0; i < 600; i++) wait += "{wait 86400000}";
    for (uint32_t seed = 101; seed <= 103; seed++) {
        SCOPED_TRACE("killed monkey seed " + std::to_string(seed));
        const fs::path set = dir / ("killed" + std::to_string(seed));
        harness::makestarter(set);
        const killcheck::setview before = killcheck::viewof(set);
        // Its quits taken out, the session runs into the waits.
        std::string script = monkeyscript(seed, 2000).script;
        script.resize(script.rfind("{esc}{esc}{esc}y"));
        for (size_t at; (at = script.find("{esc}{esc}y")) != std::string::npos;)
            script.replace(at, 11, "{esc}n");
        // The shot marks the waits' start; within them the record catches up at once.
        const fs::path marker = dir / ("waiting" + std::to_string(seed) + ".png");
        const pid_t pid =
            harness::startkeys(set, script + "{shot " + marker.string() + "}" + wait + "x");
        bool ended = false;
        for (int i = 0; i < 3000 && !ended && !fs::exists(marker); i++) {
            ended = waitpid(pid, nullptr, WNOHANG) == pid;
            usleep(10000);
        }
        if (!ended) {
            usleep(300000);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // What the kill left on disk agrees with itself: a copy started afresh
        // (without the record) has its maps, names and archives agreeing.
        const fs::path copy = dir / ("copy" + std::to_string(seed));
        fs::copy(set, copy);
        setenv("XDG_STATE_HOME", (dir / ("state" + std::to_string(seed))).c_str(), 1);
        const harness::run owed = harness::runtilsmede(copy, {"--renumber-maps"});
        const harness::run fresh = harness::playkeys(copy, " {esc}y");
        setenv("XDG_STATE_HOME", harness::statehome.c_str(), 1);
        EXPECT_EQ(owed.status, 0) << owed;
        EXPECT_EQ(fresh.status, 0) << fresh;
        killcheck::expectclean(copy);
        {
            SCOPED_TRACE("the set as the kill left it");
            killcheck::expectagree(before, killcheck::viewof(copy));
        }

        const bool recorded = !harness::recoveryindex(set).empty();
        std::printf("killed monkey seed %u: %s\n", seed,
                    recorded ? "restored" : "nothing was left unsaved");
        if (!recorded) continue;
        const harness::run r = harness::playkeys(set, "y{esc}{esc}{esc}yyyyyy");
        EXPECT_TRUE(r.status == 0 || r.status == 3) << r;
        EXPECT_NE(r.out.find("was found. Restore it? (Y/N)"), std::string::npos) << r;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r;
        EXPECT_EQ(checkarchives(set), "");
        EXPECT_EQ(checknames(set), "");
        EXPECT_EQ(checkmaps(set), "");
        // The script may run out before the quit: then the journal still owes.
        const harness::run left = harness::runtilsmede(set, {"--renumber-maps"});
        EXPECT_EQ(left.status, 0) << left;
        killcheck::expectclean(set);
        SCOPED_TRACE("the set restored, and what the journal owes applied");
        killcheck::expectagree(before, killcheck::viewof(set));
    }
}

// An archive file too big for the pool, reached after tiles were swapped: the load
// is refused, the artist stays where they are, and at the end names.h and the map
// follow the swap that tiles000.art was saved with.
class TooBig : public harness::tempdirtest {};

TEST_F(TooBig, AFileThatDoesNotFitMidSessionIsRefused) {
    const fs::path set = dir / "set";
    harness::makestarter(set);
    harness::artfile big = harness::emptyart(256, 511);
    for (long t = 256; t < 288; t++)
        harness::settile(big, t, 1024, 512, bytes(1024 * 512, uint8_t(t)));
    harness::writeart(set / "tiles001.art", big);
    const bytes bigbytes = harness::readbytes(set / "tiles001.art");
    const harness::artfile before = harness::readart(set / "tiles000.art");
    const std::string namesbefore = harness::readtext(set / "names.h");
    const bytes mapbefore = harness::readbytes(set / "start.map");

    const harness::run r = harness::playkeys(set, " v{space}{right}{space}{esc}g256{enter}{esc}yy");
    EXPECT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.out.find("Not enough memory"), std::string::npos) << r;
    EXPECT_NE(r.out.find("MAPS UPDATED."), std::string::npos) << r;
    EXPECT_EQ(harness::readbytes(set / "tiles001.art"), bigbytes);
    const harness::artfile after = harness::readart(set / "tiles000.art");
    ASSERT_TRUE(after.whole);
    EXPECT_EQ(after.pixels[0], before.pixels[1]);
    EXPECT_EQ(after.pixels[1], before.pixels[0]);
    EXPECT_NE(harness::readtext(set / "names.h"), namesbefore) << "names.h did not follow";
    EXPECT_NE(harness::readbytes(set / "start.map"), mapbefore) << "the map did not follow";
}

} // namespace
