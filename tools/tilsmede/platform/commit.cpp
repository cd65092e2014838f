// A change of several files as one transaction, and its recovery at the next
// start: the commit record's wire format is in commit.h.
#include "platform/commit.h"
#include "platform/hostfs.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<long> killcalls = 0;
std::atomic<long> killtarget = -1; // -1 until the environment is read

long killat() {
    if (killtarget < 0) {
        const char *v = std::getenv("TILSMEDE_TEST_KILLAT");
        killtarget = v && *v ? std::strtol(v, nullptr, 10) : 0L;
    }
    return killtarget;
}

uint64_t fnv1a(const std::string &text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : text) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex16(uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

std::string dirof(const std::string &path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

std::string leafof(const std::string &path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool present(const std::string &path) {
    struct stat st;
    return hostfs::lstat(path.c_str(), &st) == 0;
}

std::string currentdir() {
    std::vector<char> buf(4096);
    return hostfs::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string(".");
}

// A host path as the record holds it: relative to the record's directory when it
// lies there, else absolute.
std::string recordpath(const std::string &recorddir, const std::string &path) {
    if (dirof(path) == recorddir) return leafof(path);
    return path[0] == '/' ? path : currentdir() + "/" + path;
}

// The host path a path of the record stands for.
std::string frompath(const std::string &recorddir, const std::string &path) {
    return path[0] == '/' ? path : recorddir + "/" + path;
}

bool renamehost(const std::string &from, const std::string &to) {
    killpoint();
    return hostfs::rename(from.c_str(), to.c_str()) == 0;
}

void unlinkhost(const std::string &path) {
    killpoint();
    hostfs::unlink(path.c_str());
}

// One step of a change on the host: a copy put in place over target, or target
// removed; with where the old file was kept.
struct hoststep {
    std::string temp, target; // temp empty for a removal
    bool keptold = false, done = false;
    bool absent = false; // nothing stood at target nor at its aside when it was looked up
};

std::string asideof(const std::string &target) {
    return target + COMMITASIDE;
}

// The old file kept aside before the step: a second link where the system makes
// them, else the file itself moved.  false when it could not be kept.
bool keepold(hoststep &s) {
    if (!present(s.target)) return true;
    const std::string aside = asideof(s.target);
    if (present(aside)) unlinkhost(aside);
    killpoint();
    if (!s.temp.empty() && hostfs::link(s.target.c_str(), aside.c_str()) == 0) {
        s.keptold = true;
        return true;
    }
    if (!renamehost(s.target, aside)) return false;
    s.keptold = true;
    return true;
}

// One step, the old file kept aside first: until the directory is flushed, even
// a change of one file may have to put it back.  A file to remove is only set
// aside; it goes with the other old files once the change is on the disk.
bool dostep(hoststep &s) {
    if (!s.absent && !keepold(s)) return false;
    if (s.temp.empty()) return s.done = true;
    if (savefaulted() || saverenamefaulted(s.target)) return false;
    // Where nothing stood, the copy takes the place only while it is still empty;
    // a file put there since is looked at and kept aside first, as any old file.
    if (s.absent) {
        killpoint();
        if (hostfs::renamenoreplace(s.temp.c_str(), s.target.c_str()) == 0) return s.done = true;
        if ((errno != EEXIST && errno != EINVAL) || saveprepare(s.temp, s.target) || !keepold(s))
            return false;
    }
    if (!renamehost(s.temp, s.target)) return false;
    return s.done = true;
}

// The steps done so far undone, the last first: each new file back under its
// temporary name, each old one back in its place.  While the record stands, a
// kill here still finishes the change.
void undosteps(std::vector<hoststep> &steps) {
    for (auto s = steps.rbegin(); s != steps.rend(); ++s) {
        if (s->done && !s->temp.empty()) renamehost(s->target, s->temp);
        // An old file kept by a second link whose copy never took its place is
        // still in its place.
        if (s->keptold && present(s->target))
            unlinkhost(asideof(s->target));
        else if (s->keptold)
            renamehost(asideof(s->target), s->target);
        s->done = s->keptold = false;
    }
}

std::string recordtext(const std::string &recorddir, const std::vector<hoststep> &steps) {
    std::string text = std::string(COMMITMAGIC) + "\n";
    for (const hoststep &s : steps) {
        if (s.temp.empty())
            text += "remove " + recordpath(recorddir, s.target) + "\n";
        else
            text += "put " + recordpath(recorddir, s.temp) + "\t" +
                    recordpath(recorddir, s.target) + "\n";
    }
    return text + "sum " + hex16(fnv1a(text)) + "\n";
}

// The record written and flushed, with its directory: 0, or -1 with none left.
int writerecord(const std::string &record, const std::string &text) {
    if (savefaulted()) return -1;
    const int fd = hostfs::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    bool whole = hostfs::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (whole) killpoint();
    whole = whole && !savefaulted() && hostfs::fsync(fd) == 0;
    whole = hostfs::close(fd) == 0 && whole;
    if (!whole || savesyncdir(dirof(record)) != 0) {
        hostfs::unlink(record.c_str());
        return -1;
    }
    return 0;
}

// After the steps, each directory flushed once: the first step whose directory
// could not be, or -1.
long syncsteps(const std::vector<hoststep> &steps) {
    std::set<std::string> synced;
    for (size_t i = 0; i < steps.size(); i++) {
        const std::string dir = dirof(steps[i].target);
        if (!synced.insert(dir).second) continue;
        if (savesyncdir(dir) != 0) return long(i);
    }
    return -1;
}

// f(i) for every step i, on the batch jobs' threads: the steps are of files of
// their own, so their order does not matter.
template <typename F> void eachstep(size_t count, F f) {
    runjobs(
        long(count), [](long i, void *context) { (*static_cast<F *>(context))(size_t(i)); }, &f);
}

// The same for only the steps i that need(i): a change of many new files starts no
// threads for them.
template <typename F, typename N> void eachstep(size_t count, F f, N need) {
    std::vector<size_t> which;
    for (size_t i = 0; i < count; i++)
        if (need(i)) which.push_back(i);
    eachstep(which.size(), [&](size_t k) { f(which[k]); });
}

// Once the steps are on the disk: the old files dropped, the record removed.  A
// step that found its target and aside empty left no old file.
void finishsteps(const std::vector<hoststep> &steps, const std::string &record) {
    eachstep(
        steps.size(),
        [&](size_t i) {
            if (steps[i].keptold || present(asideof(steps[i].target)))
                unlinkhost(asideof(steps[i].target));
        },
        [&](size_t i) { return steps[i].keptold || !steps[i].absent; });
    if (!record.empty()) unlinkhost(record);
}

} // namespace

void killpoint() {
    if (killat() > 0 && ++killcalls == killat()) _exit(KILLSTATUS);
}

void setkillpoint(long nth) {
    killtarget = nth;
    killcalls = 0;
}

void changeput(savechange &change, const std::string &tempname, const std::string &name) {
    change.temps.push_back(tempname);
    change.names.push_back(name);
}

void changeremove(savechange &change, const std::string &name) {
    change.removed.push_back(name);
}

void changedrop(savechange &change) {
    for (const std::string &t : change.temps) savedrop(t.c_str());
    change = {};
}

int doscommit(const char *dir, savechange &change, std::string *refused, bool keep) {
    std::vector<hoststep> steps(change.temps.size());
    std::vector<std::string> programnames = change.names;
    std::vector<char> absent;
    {
        std::vector<std::string> temps = savetemphosts(change.temps);
        std::vector<std::string> targets = savetargethosts(change.names, absent);
        for (size_t i = 0; i < steps.size(); i++) {
            steps[i].temp = std::move(temps[i]);
            steps[i].target = std::move(targets[i]);
            steps[i].absent = absent[i];
        }
    }
    const std::vector<std::string> removed = savetargethosts(change.removed, absent);
    for (size_t i = 0; i < removed.size(); i++) {
        // A file that is not there needs no removing.
        if (absent[i] || !present(removed[i])) continue;
        steps.push_back({"", removed[i]});
        programnames.push_back(change.removed[i]);
    }
    const auto fail = [&](size_t i) {
        if (refused) *refused = programnames[i];
        if (keep && i < change.temps.size()) {
            savedrop(change.temps[i].c_str());
            change.temps.erase(change.temps.begin() + long(i));
            change.names.erase(change.names.begin() + long(i));
        } else if (keep) {
            change.removed.erase(
                std::find(change.removed.begin(), change.removed.end(), programnames[i]));
        } else {
            changedrop(change);
        }
        return -1;
    };
    if (steps.empty()) {
        change = {};
        return 0;
    }
    // A file that may not be replaced fails the change before anything is put in
    // place.
    std::vector<char> refusals(steps.size(), 0);
    const auto looked = [&](size_t i) { return steps[i].temp.empty() || !steps[i].absent; };
    for (size_t i = 0; i < steps.size(); i++)
        if (!looked(i)) refusals[i] = outsideconfinement(steps[i].target);
    eachstep(
        steps.size(),
        [&](size_t i) {
            const std::string &path = steps[i].target;
            refusals[i] =
                steps[i].temp.empty() ? saveremoverefused(path) : saveprepare(steps[i].temp, path);
        },
        looked);
    if (const auto r = std::find(refusals.begin(), refusals.end(), 1); r != refusals.end())
        return fail(size_t(r - refusals.begin()));
    // The copies left unflushed are flushed together before the record names them.
    if (const long unflushed = saveflushall(change.temps); unflushed >= 0)
        return fail(size_t(unflushed));
    const std::string recorddir = savetargethost(dir);
    const bool alone = steps.size() == 1;
    const std::string record = alone ? "" : recorddir + "/" + COMMITFILE;
    if (!alone) {
        for (const hoststep &s : steps)
            if (s.temp.find_first_of("\t\n") != std::string::npos ||
                s.target.find_first_of("\t\n") != std::string::npos)
                return fail(size_t(&s - steps.data()));
        if (writerecord(record, recordtext(recorddir, steps)) != 0) {
            if (refused) *refused = COMMITFILE;
            changedrop(change);
            return -1;
        }
    }
    std::vector<int> errors(steps.size(), 0);
    eachstep(steps.size(), [&](size_t i) {
        if (!dostep(steps[i])) errors[i] = errno ? errno : EIO;
    });
    if (const auto e = std::find_if(errors.begin(), errors.end(), [](int v) { return v != 0; });
        e != errors.end()) {
        undosteps(steps);
        if (!record.empty()) unlinkhost(record);
        errno = *e;
        return fail(size_t(e - errors.begin()));
    }
    // The directories that cannot be flushed may not hold the new files after a
    // power cut: the old ones go back, and the change fails.
    if (const long unsynced = syncsteps(steps); unsynced >= 0) {
        undosteps(steps);
        if (!record.empty()) unlinkhost(record);
        return fail(size_t(unsynced));
    }
    finishsteps(steps, record);
    saveforget(change.temps);
    savecounted(long(change.temps.size()));
    change = {};
    return 0;
}

namespace {

// The record's steps, or the reason it cannot be read: 1 whole, 0 cut short
// before its sum line (no change), -1 unreadable.
int readrecord(const std::string &record, const std::string &recorddir,
               std::vector<hoststep> &steps, std::string &why) {
    std::vector<uint8_t> data;
    const int fd = hostfs::open(record.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    const int read = dosreadall(fd, data);
    hostfs::close(fd);
    if (read != 0) {
        why = "it cannot be read";
        return -1;
    }
    const std::string text(data.begin(), data.end());
    const size_t sumat = text.rfind("\nsum ");
    if (text.empty() || text.back() != '\n' || sumat == std::string::npos) return 0;
    const std::string body = text.substr(0, sumat + 1);
    if (text.substr(sumat + 5) != hex16(fnv1a(body)) + "\n") {
        why = "its sum does not match its lines";
        return -1;
    }
    if (body.rfind(std::string(COMMITMAGIC) + "\n", 0) != 0) {
        why = "it is not a commit record of this program";
        return -1;
    }
    size_t at = sizeof COMMITMAGIC;
    while (at < body.size()) {
        const size_t end = body.find('\n', at);
        const std::string line = body.substr(at, end - at);
        at = end + 1;
        if (line.rfind("remove ", 0) == 0 && line.size() > 7) {
            steps.push_back({"", frompath(recorddir, line.substr(7))});
            continue;
        }
        const size_t tab = line.find('\t');
        if (line.rfind("put ", 0) != 0 || tab == std::string::npos || tab == 4 ||
            tab + 1 == line.size()) {
            why = "a line is neither put nor remove";
            return -1;
        }
        steps.push_back({frompath(recorddir, line.substr(4, tab - 4)),
                         frompath(recorddir, line.substr(tab + 1))});
    }
    return 1;
}

// The leftovers of dir without a record: the program's temporary files removed,
// and an old file set aside whose place is empty put back.  How many of each.
void rollback(const std::string &dir, leftovertest leftover, long &removed, long &putback) {
    std::vector<std::string> leaves;
    if (hostfs::DIR *dp = hostfs::opendir(dir.c_str())) {
        while (dirent *de = hostfs::readdir(dp)) leaves.push_back(de->d_name);
        hostfs::closedir(dp);
    }
    std::sort(leaves.begin(), leaves.end());
    const size_t asidelen = sizeof COMMITASIDE - 1;
    for (const std::string &leaf : leaves) {
        const std::string path = dir + "/" + leaf;
        struct stat st;
        if (hostfs::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const bool aside = leaf.size() > asidelen &&
                           leaf.compare(leaf.size() - asidelen, asidelen, COMMITASIDE) == 0 &&
                           leaf.find('.') < leaf.size() - asidelen;
        if (aside) {
            const std::string target = path.substr(0, path.size() - asidelen);
            if (present(target)) {
                unlinkhost(path);
                removed++;
            } else if (renamehost(path, target)) {
                putback++;
            }
        } else if (leaf != COMMITFILE && leftover && leftover(dir, leaf)) {
            unlinkhost(path);
            removed++;
        }
    }
    if (removed || putback) savesyncdir(dir);
}

} // namespace

int dosrecoverchange(const char *dir, leftovertest leftover, std::string &said) {
    said.clear();
    const std::string recorddir = savetargethost(dir);
    const std::string record = recorddir + "/" + COMMITFILE;
    if (present(record)) {
        std::vector<hoststep> steps;
        std::string why;
        const int whole = readrecord(record, recorddir, steps, why);
        if (whole < 0) {
            said = (recorddir == "." ? std::string(COMMITFILE) : record) + ": cannot be read (" +
                   why + "); the change it holds was not finished";
            return -1;
        }
        if (whole == 1) {
            long put = 0, gone = 0;
            for (hoststep &s : steps) {
                if (s.temp.empty()) {
                    if (present(s.target)) unlinkhost(s.target);
                    gone++;
                } else {
                    if (present(s.temp)) renamehost(s.temp, s.target);
                    put++;
                }
            }
            finishsteps(steps, record);
            said = "A save cut short was finished: " + std::to_string(put) + " file" +
                   (put == 1 ? "" : "s") + " put in place";
            if (gone) said += ", " + std::to_string(gone) + " removed";
            said += ".";
            return 1;
        }
        unlinkhost(record);
    }
    long removed = 0, putback = 0;
    rollback(recorddir, leftover, removed, putback);
    if (!removed && !putback) return 0;
    said = "A save cut short was undone: " + std::to_string(removed) + " unfinished file" +
           (removed == 1 ? "" : "s") + " removed";
    if (putback)
        said +=
            ", " + std::to_string(putback) + " old file" + (putback == 1 ? "" : "s") + " put back";
    said += ".";
    return 1;
}
