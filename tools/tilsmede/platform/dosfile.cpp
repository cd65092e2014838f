// The DOS file services over POSIX calls.  The program's paths use backslashes
// (slashes work too) and a leading backslash for an absolute path; every name is
// matched without regard to case, so a name that a directory search lists always
// opens.
#include "platform/commit.h"
#include "platform/hostfs.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

bool isseparator(char ch) {
    return ch == '\\' || ch == '/';
}

char upper(char ch) {
    return (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
}

bool nameexists(const std::string &path) {
    struct stat st;
    return hostfs::lstat(path.c_str(), &st) == 0;
}

// The names of the directories looked into often, so that a name that is not
// there costs one look-up and not a read of the whole directory.  The kernel
// reports every change made to a directory indexed here, by this program or any
// other (inotify), and each look-up first applies what was reported, so an index
// is always the directory as it stands.  A directory is indexed only after it was
// read 32 times: a run that looks up a few names (a start, a save, a new set) reads
// them and is spared what inotify costs to end, tens of milliseconds at the exit.
// Without inotify every look-up reads the directory.
struct dirkey {
    dev_t dev;
    ino_t ino;
    bool operator==(const dirkey &) const = default;
};
struct dirkeyhash {
    size_t operator()(const dirkey &k) const { return std::hash<ino_t>()(k.ino) ^ size_t(k.dev); }
};
struct dirindex {
    int watch = -1;
    // The names by their upper-case letters; among several spellings the first in
    // byte order counts.
    std::unordered_map<std::string, std::set<std::string>> names;
};
constexpr size_t MOSTINDEXES = 32;
// The fuzz targets count the handles open after every input: there a directory
// is read every time, never watched.
#ifdef TILSMEDE_FUZZ
constexpr int READSBEFOREINDEX = std::numeric_limits<int>::max();
#else
constexpr int READSBEFOREINDEX = 32;
#endif
std::unordered_map<dirkey, dirindex, dirkeyhash> indexes;
std::unordered_map<dirkey, int, dirkeyhash> readsof; // of the directories not indexed
std::unordered_map<int, dirkey> watched;             // inotify watch to the directory it watches
std::atomic<int> notify = -2; // the inotify descriptor; -2 not yet opened, -1 none
// The indexes are looked at with indexlock held; the kernel's reports are read by
// one thread at a time, with drainlock held (taken before indexlock), so that
// look-ups go on while they are read.
std::mutex indexlock, drainlock;
std::atomic<unsigned long> drains = 0; // the reads of the reports finished so far
std::atomic<long> directoryreadcount = 0;

std::string upperof(const std::string &name) {
    std::string u = name;
    for (char &ch : u) ch = upper(ch);
    return u;
}

void dropindex(const dirkey &key) {
    auto it = indexes.find(key);
    if (it == indexes.end()) return;
    if (it->second.watch >= 0) {
        watched.erase(it->second.watch);
        inotify_rm_watch(notify, it->second.watch);
    }
    indexes.erase(it);
}

void dropindexes() {
    while (!indexes.empty()) dropindex(indexes.begin()->first);
}

} // namespace

void resetfileindex() {
    std::lock_guard<std::mutex> reading(drainlock);
    std::lock_guard<std::mutex> hold(indexlock);
    dropindexes();
    readsof.clear();
    if (notify >= 0) close(notify);
    notify = -2;
}

namespace {

// Every change reported before the call, applied to its index.  A thread that
// finds another reading the reports waits for it, and reads them again itself
// only when that read may have begun before the call.
void applychanges() {
    const unsigned long seen = drains;
    std::lock_guard<std::mutex> reading(drainlock);
    if (drains >= seen + 2 || notify < 0) return;
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = read(notify, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> hold(indexlock);
        for (ssize_t at = 0; at < n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buf + at);
            at += ssize_t(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                dropindexes();
                continue;
            }
            auto w = watched.find(ev->wd);
            if (w == watched.end()) continue;
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                dropindex(w->second);
                continue;
            }
            if (!ev->len) continue;
            dirindex &index = indexes[w->second];
            const std::string name = ev->name;
            if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
                index.names[upperof(name)].insert(name);
            } else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
                auto e = index.names.find(upperof(name));
                if (e != index.names.end() && e->second.erase(name) && e->second.empty())
                    index.names.erase(e);
            }
        }
    }
    drains++;
}

// The index of dir as it stands once the changes reported are applied, read when
// it is not kept: into scratch then, with only the names whose upper case is
// only.  Null when dir cannot be read.  With indexlock held.
dirindex *indexof(const std::string &dir, dirindex &scratch, const std::string &only) {
    struct stat st;
    if (hostfs::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    const dirkey key{st.st_dev, st.st_ino};
    if (auto it = indexes.find(key); it != indexes.end()) return &it->second;
    dirindex *index = &scratch;
    if (readsof.size() > 1024) readsof.clear();
    const bool often = ++readsof[key] > READSBEFOREINDEX;
    if (often && notify == -2) notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (often && notify >= 0) {
        // Watched before it is read: a change while it is read is applied later,
        // and applying it twice does no harm.
        const int watch = inotify_add_watch(notify, dir.c_str(),
                                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (watch >= 0 && !watched.count(watch)) {
            if (indexes.size() >= MOSTINDEXES) dropindexes();
            readsof.erase(key);
            index = &indexes[key];
            index->watch = watch;
            watched[watch] = key;
        }
    }
    hostfs::DIR *dp = hostfs::opendir(dir.c_str());
    if (!dp) {
        dropindex(key);
        return nullptr;
    }
    directoryreadcount++;
    // A listing read for one look-up keeps only the spellings of that name.
    const bool one = index == &scratch;
    while (dirent *de = hostfs::readdir(dp)) {
        std::string upname = upperof(de->d_name);
        if (!one || upname == only) index->names[std::move(upname)].insert(de->d_name);
    }
    hostfs::closedir(dp);
    return index;
}

// The entry of dir that matches name without regard to case; among several, the
// first in byte order, so the choice does not depend on the directory's order.
std::string findcase(const std::string &dir, const std::string &name) {
    if (notify >= 0) applychanges();
    std::lock_guard<std::mutex> hold(indexlock);
    dirindex scratch;
    const std::string upname = upperof(name);
    const dirindex *index = indexof(dir.empty() ? "." : dir, scratch, upname);
    if (!index) return {};
    auto it = index->names.find(upname);
    return it == index->names.end() ? std::string() : *it->second.begin();
}

// Where dir is kept indexed: true, with the entry for each of the count names
// (its own spelling first, else the first in byte order, else empty when there
// is none), so that a name not there costs no look-up of its own; and, when
// asides is given, whether each name with COMMITASIDE after it is there.  A
// look-up of a name that is not there waits for the directory while other
// threads create files in it.
bool indexedcases(const std::string &dir, const std::string *names, size_t count,
                  std::string *entries, char *asides = nullptr) {
    if (notify < 0) return false;
    // The directory is looked at before the lock, which only the index's update needs.
    struct stat st;
    if (hostfs::stat(dir.c_str(), &st) != 0) return false;
    applychanges();
    std::lock_guard<std::mutex> hold(indexlock);
    if (notify < 0) return false;
    const auto index = indexes.find(dirkey{st.st_dev, st.st_ino});
    if (index == indexes.end()) return false;
    const auto &all = index->second.names;
    for (size_t i = 0; i < count; i++) {
        std::string key = upperof(names[i]);
        const auto it = all.find(key);
        entries[i] = it == all.end()              ? std::string()
                     : it->second.count(names[i]) ? names[i]
                                                  : *it->second.begin();
        if (asides) asides[i] = all.count(key.append(COMMITASIDE)) ? 1 : 0;
    }
    return true;
}

// The path as written, with single slashes between its components; last is
// where the last component starts.
std::string writtenpath(const char *name, size_t &last) {
    std::string path;
    const char *p = name;
    if (isseparator(*p)) path.push_back('/');
    last = path.size();
    while (*p) {
        while (isseparator(*p)) p++;
        const char *start = p;
        while (*p && !isseparator(*p)) p++;
        if (p == start) break;
        if (!path.empty() && path.back() != '/') path += '/';
        last = path.size();
        path.append(start, p);
    }
    return path;
}

// A program path as written and split for its look-up: the directory (the
// current one, the root, or the path before the last slash) and the last
// component, which plain tells is no "." or "..".
struct splitpath {
    std::string written, dir, comp;
    size_t last = 0; // where comp starts in written
    bool trailing = false, plain = false;
};

splitpath splitof(const char *name) {
    splitpath p;
    p.trailing = *name && isseparator(name[std::strlen(name) - 1]);
    p.written = writtenpath(name, p.last);
    if (p.written.empty()) return p;
    p.comp = p.written.substr(p.last);
    p.dir = p.written.substr(0, p.last == 1 ? 1 : p.last == 0 ? 0 : p.last - 1);
    if (p.dir.empty()) p.dir = ".";
    p.plain = p.comp != "." && p.comp != "..";
    return p;
}

std::string finished(const splitpath &p, std::string path) {
    if (p.trailing && !path.empty() && path.back() != '/') path += '/';
    return path;
}

// The host path of p from its directory's entry for the last component.
std::string fromentry(const splitpath &p, const std::string &entry) {
    return finished(p, p.written.substr(0, p.last) + (entry.empty() ? p.comp : entry));
}

// The host path for a program path: separators turned into slashes and each
// component replaced by the existing entry it names (exact spelling first).  A
// component that names nothing is kept as written, so creating a file works.
// found tells whether the path names an entry: 1, 0 for none, -1 when not known.
std::string hostpath(const char *name, int &found) {
    found = -1;
    // Most names are spelled as they stand, or are new in a directory that is:
    // then one look-up, or two, do for the whole path.
    const splitpath p = splitof(name);
    if (p.written.empty()) return finished(p, p.written);
    const std::string &written = p.written;
    if (std::string entry; p.plain && indexedcases(p.dir, &p.comp, 1, &entry)) {
        found = entry.empty() ? 0 : 1;
        return fromentry(p, entry);
    }
    if (nameexists(written)) return finished(p, written);
    if (p.plain) {
        if (p.dir == "." || nameexists(p.dir)) {
            const std::string match = findcase(p.dir, p.comp);
            return fromentry(p, match);
        }
    }
    // Component by component, each as it stands or else in its directory's case.
    std::string path = written[0] == '/' ? "/" : "";
    for (size_t at = path.size(); at < written.size();) {
        const size_t slash = std::min(written.find('/', at), written.size());
        std::string piece = written.substr(at, slash - at);
        const std::string parent = path;
        if (!path.empty() && path.back() != '/') path += '/';
        if (piece != "." && piece != ".." && !nameexists(path + piece)) {
            const std::string match = findcase(parent, piece);
            if (!match.empty()) piece = match;
        }
        path += piece;
        at = slash + 1;
    }
    return finished(p, path);
}

std::string hostpath(const char *name) {
    int found;
    return hostpath(name, found);
}

// The host paths of names, with found for each as hostpath tells it: the names
// of one indexed directory looked up together, under one hold of the index.
// With asides, whether an entry of each name with COMMITASIDE after it is there:
// 1, 0 for none, -1 when not known.
std::vector<std::string> hostpaths(const std::vector<std::string> &names, std::vector<int> &found,
                                   std::vector<char> *asides = nullptr) {
    std::vector<std::string> hosts(names.size());
    found.assign(names.size(), -1);
    if (asides) asides->assign(names.size(), -1);
    std::vector<splitpath> split;
    for (const std::string &n : names) split.push_back(splitof(n.c_str()));
    std::vector<bool> done(names.size(), false);
    for (size_t i = 0; i < names.size(); i++) {
        if (done[i]) continue;
        // The names of i's directory.
        std::vector<size_t> group;
        std::vector<std::string> comps;
        for (size_t k = i; k < names.size(); k++)
            if (!done[k] && split[k].plain && split[k].dir == split[i].dir) {
                group.push_back(k);
                comps.push_back(split[k].comp);
            }
        std::vector<std::string> entries(comps.size());
        std::vector<char> aside(comps.size());
        if (!group.empty() && indexedcases(split[i].dir, comps.data(), comps.size(), entries.data(),
                                           asides ? aside.data() : nullptr)) {
            for (size_t g = 0; g < group.size(); g++) {
                hosts[group[g]] = fromentry(split[group[g]], entries[g]);
                found[group[g]] = entries[g].empty() ? 0 : 1;
                if (asides) (*asides)[group[g]] = aside[g];
                done[group[g]] = true;
            }
            continue;
        }
        if (group.empty()) group.push_back(i);
        for (size_t k : group) {
            hosts[k] = hostpath(names[k].c_str(), found[k]);
            done[k] = true;
        }
    }
    return hosts;
}

// A name as DOS's 8.3 directory entries hold it: eight name characters and three
// extension characters, padded with blanks.  In a pattern, '*' fills the rest of
// its field with '?', and what follows it in that field is ignored.
void fcbform(const char *s, char out[11]) {
    std::memset(out, ' ', 11);
    if (std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) {
        std::memcpy(out, s, std::strlen(s));
        return;
    }
    int i = 0;
    for (; *s && *s != '.'; s++) {
        if (i >= 8) continue;
        if (*s == '*') {
            while (i < 8) out[i++] = '?';
        } else {
            out[i++] = upper(*s);
        }
    }
    if (*s == '.') s++;
    for (i = 8; *s && *s != '.'; s++) {
        if (i >= 11) continue;
        if (*s == '*') {
            while (i < 11) out[i++] = '?';
        } else {
            out[i++] = upper(*s);
        }
    }
}

bool patternmatches(const char pattern[11], const char name[11]) {
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// Whether a host name can stand in the program's tables: 1 to 8 characters, then
// optionally a point and 1 to 3 more, only characters DOS allowed in names.
bool fits83(const char *name) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return true;
    int base = 0, ext = 0, dots = 0;
    for (const char *s = name; *s; s++) {
        unsigned char ch = static_cast<unsigned char>(*s);
        if (ch == '.') {
            if (++dots > 1) return false;
            continue;
        }
        if (ch <= ' ' || ch >= 0x7F || std::strchr("\"*+,/:;<=>?[\\]|", ch)) return false;
        (dots ? ext : base)++;
    }
    return base >= 1 && base <= 8 && ext <= 3 && (dots == 0 || ext >= 1);
}

struct searchentry {
    std::string first; // the name as listed
    uint8_t second;    // its attribute
    std::string own;   // as the host file system writes it
};

struct searchstate {
    std::vector<searchentry> entries;
    size_t next = 0;
};

// A glob match without regard to case: '*' any run, '?' one character.
bool globmatches(const char *pattern, const char *name) {
    const char *star = nullptr, *resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern && (*pattern == '?' || upper(*pattern) == upper(*name))) {
            pattern++;
            name++;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') pattern++;
    return *pattern == 0;
}

// Every entry of the pattern's directory that the test keeps, with its attribute,
// "." and ".." first and the rest in name order.
template <typename Keep>
searchstate *collect(const char *pattern, int attr, Keep keep, bool uppercase) {
    const char *file = pattern;
    for (const char *s = pattern; *s; s++)
        if (isseparator(*s)) file = s + 1;
    if (!*file) return nullptr;
    std::string dir = file > pattern ? hostpath(std::string(pattern, file).c_str()) : ".";
    auto *st = new searchstate;
    if (hostfs::DIR *dp = outsideconfinement(dir) ? nullptr : hostfs::opendir(dir.c_str())) {
        while (dirent *de = hostfs::readdir(dp)) {
            if (!keep(file, de->d_name)) continue;
            struct stat sb;
            if (hostfs::stat((dir + "/" + de->d_name).c_str(), &sb) != 0) continue;
            uint8_t attrib;
            if (S_ISDIR(sb.st_mode)) {
                if (!(attr & ATTR_DIRECTORY)) continue;
                attrib = ATTR_DIRECTORY;
            } else if (S_ISREG(sb.st_mode)) {
                attrib = 0;
            } else {
                continue;
            }
            std::string n = de->d_name;
            if (uppercase)
                for (char &ch : n) ch = upper(ch);
            st->entries.push_back({n, attrib, de->d_name});
        }
        hostfs::closedir(dp);
    }
    auto rank = [](const std::string &n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
    std::sort(st->entries.begin(), st->entries.end(), [&](const auto &a, const auto &b) {
        if (rank(a.first) != rank(b.first)) return rank(a.first) < rank(b.first);
        return a.first < b.first;
    });
    return st;
}

template <typename Entry> int nextentry(Entry *entry) {
    auto *st = static_cast<searchstate *>(entry->search);
    if (!st) return 1;
    if (st->next >= st->entries.size()) {
        delete st;
        entry->search = nullptr;
        return 1;
    }
    const auto &e = st->entries[st->next++];
    std::snprintf(entry->name, sizeof entry->name, "%s", e.first.c_str());
    if constexpr (requires { entry->own; })
        std::snprintf(entry->own, sizeof entry->own, "%s", e.own.c_str());
    entry->attrib = e.second;
    return 0;
}

std::atomic<long> savesplaced = 0; // files put in place by a save

// The batch jobs' threads save too, so the count is shared safely.
std::atomic<long> faultat = 0, faultcalls = 0;
std::atomic<int> faulterror = 0, faultkind = FAULT_WRITES;

// Whether the fault injected by a test strikes this call, one of the given kind.
bool faulted(int kind = FAULT_WRITES) {
    if (kind != faultkind || ++faultcalls != faultat) return false;
    errno = faulterror;
    return true;
}

// The directory a fuzz target or a test keeps every file in, resolved; empty for
// none.  The fuzz build refuses every path until its target names one.
std::string confinedroot;
#ifdef TILSMEDE_FUZZ
constexpr bool ALWAYSCONFINED = true;
#else
constexpr bool ALWAYSCONFINED = false;
#endif

// The components of p from at on, to walk the next one last.
void pushparts(std::vector<std::string> &todo, const std::string &p, size_t at = 0) {
    std::vector<std::string> parts;
    while (at <= p.size()) {
        const size_t slash = std::min(p.find('/', at), p.size());
        if (slash > at) parts.push_back(p.substr(at, slash - at));
        at = slash + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

// The walk of resolvedpath from out, the path resolved so far, over the components
// still to walk, through every symbolic link they meet.
std::string resolvelinks(std::string out, std::vector<std::string> todo) {
    int hops = 0;
    while (!todo.empty()) {
        const std::string comp = todo.back();
        todo.pop_back();
        if (comp == ".") continue;
        if (comp == "..") {
            const size_t cut = out.find_last_of('/');
            out.erase(cut == std::string::npos ? 0 : cut);
            continue;
        }
        const std::string next = out + "/" + comp;
        struct stat st;
        if (hostfs::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (++hops > 40) return {};
            std::vector<char> to(4096);
            const ssize_t n = hostfs::readlink(next.c_str(), to.data(), to.size() - 1);
            if (n <= 0) return {};
            const std::string link(to.data(), size_t(n));
            if (link[0] == '/') out.clear();
            pushparts(todo, link);
            continue;
        }
        out = next;
    }
    return out.empty() ? "/" : out;
}

// The absolute host path that path leads to, after ".", "..", and every symbolic
// link on the way (one to nowhere included), into out; empty when the links do
// not end.  Most paths meet no link: they are walked in place, in buffers kept by
// the thread, and the first link met hands the rest of the walk to resolvelinks.
void resolvedpath(const std::string &path, std::string &out) {
    thread_local std::string whole;
    out.clear();
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (!hostfs::getcwd(cwd, sizeof cwd)) return;
        whole.assign(cwd).append("/").append(path);
    } else {
        whole.assign(path);
    }
    for (size_t at = 0; at <= whole.size();) {
        const size_t slash = std::min(whole.find('/', at), whole.size());
        const std::string_view comp(whole.data() + at, slash - at);
        if (comp == "..") {
            const size_t cut = out.find_last_of('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (!comp.empty() && comp != ".") {
            const size_t kept = out.size();
            out.append("/").append(comp);
            struct stat st;
            if (hostfs::lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                out.resize(kept);
                std::vector<std::string> todo;
                pushparts(todo, whole, at);
                out = resolvelinks(std::move(out), std::move(todo));
                return;
            }
        }
        at = slash + 1;
    }
    if (out.empty()) out = "/";
}

} // namespace

bool outsideconfinement(const std::string &path) {
    if (confinedroot.empty()) return ALWAYSCONFINED;
    thread_local std::string r;
    resolvedpath(path, r);
    const size_t n = confinedroot.size();
    const bool inside =
        r == confinedroot || (r.size() > n && r[n] == '/' && r.compare(0, n, confinedroot) == 0);
    return r.empty() || !inside;
}

void confinefiles(const char *root) {
    confinedroot.clear();
    if (root && *root) resolvedpath(root, confinedroot);
}

namespace {

// The leaf name whose renames fail, or empty: from TILSMEDE_TEST_FAILRENAME at
// the first rename, for the end-to-end tests, or from setrenamefault.
std::string &renamefault() {
    static std::string leaf = [] {
        const char *v = std::getenv("TILSMEDE_TEST_FAILRENAME");
        return std::string(v ? v : "");
    }();
    return leaf;
}

bool renamefaulted(const std::string &target) {
    const std::string &leaf = renamefault();
    const size_t cut = target.find_last_of('/');
    if (leaf.empty() ||
        upperof(target.substr(cut == std::string::npos ? 0 : cut + 1)) != upperof(leaf))
        return false;
    errno = EIO;
    return true;
}

} // namespace

void setrenamefault(const char *leaf) {
    renamefault() = leaf ? leaf : "";
}

void setfilefault(long nth, int error, int kind) {
    faultat = nth;
    faulterror = error;
    faultkind = kind;
    faultcalls = 0;
}

long filefaultcalls() {
    return faultcalls;
}

long directoryreads() {
    return directoryreadcount;
}

int dosopen(const char *name, int way) {
    int flags;
    switch (way) {
    case OPEN_READ:
        flags = O_RDONLY;
        break;
    case OPEN_READWRITE:
        flags = O_RDWR;
        break;
    case OPEN_WRITEEXISTING:
        flags = O_WRONLY;
        break;
    case OPEN_WRITECREATE:
        flags = O_WRONLY | O_CREAT;
        break;
    case OPEN_WRITETRUNC:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    default:
        return -1;
    }
    if (faulted()) return -1;
    const std::string path = hostpath(name);
    if (outsideconfinement(path)) return -1;
    // Without waiting: a pipe's open would wait for a writer that never comes.
    int fd = hostfs::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    // DOS opens only files and devices; a directory opened for reading would only
    // fail later, and a pipe holds nothing to seek in.
    struct stat st;
    if (hostfs::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)) ||
        hostfs::fcntl(fd, F_SETFL, hostfs::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        hostfs::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// count bytes from offset on, or from the handle's position when offset is -1.
long readfrom(int handle, void *data, long count, long offset) {
    if (faulted(FAULT_READS)) return -1;
    // Another program cuts the file to half of what is left to read.
    if (faulted(FAULT_SHRINKS)) {
        const off_t at = offset >= 0 ? off_t(offset) : hostfs::lseek(handle, 0, SEEK_CUR);
        struct stat st;
        if (at >= 0 && hostfs::fstat(handle, &st) == 0 &&
            hostfs::truncatefd(handle, at + (st.st_size - at) / 2) != 0)
            return -1;
    }
    // A fault part-way: the first read brings at most half of the bytes, the next
    // one fails.
    const bool partly = faulted(FAULT_PARTREADS);
    long done = 0;
    auto *p = static_cast<char *>(data);
    while (done < count) {
        ssize_t n = -1;
        if (partly && done > 0)
            errno = faulterror;
        else if (const size_t want = size_t(partly ? std::max(1L, count / 2) : count - done);
                 offset < 0)
            n = hostfs::read(handle, p + done, want);
        else
            n = hostfs::pread(handle, p + done, want, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // What came before an error is no part of a file that ends there.
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

} // namespace

long dosread(int handle, void *data, long count) {
    return readfrom(handle, data, count, -1);
}

long dosreadat(int handle, void *data, long count, long offset) {
    return readfrom(handle, data, count, offset);
}

int dosreadall(int handle, std::vector<uint8_t> &data) {
    const long size = dosseek(handle, 0, SEEK_END);
    if (size < 0 || dosseek(handle, 0, SEEK_SET) != 0) return -1;
    data.resize(size_t(size));
    return dosread(handle, data.data(), size) == size ? 0 : -1;
}

int dosreadfile(const char *name, std::vector<uint8_t> &data) {
    const int handle = dosopen(name, OPEN_READ);
    if (handle < 0) return -1;
    const int read = dosreadall(handle, data);
    dosclose(handle);
    return read;
}

long doswrite(int handle, const void *data, long count) {
    long done = 0;
    auto *p = static_cast<const char *>(data);
    if (faulted()) return 0;
    while (done < count) {
        ssize_t n = hostfs::write(handle, p + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

long dosseek(int handle, long offset, int whence) {
    off_t pos = hostfs::lseek(handle, off_t(offset), whence);
    return pos < 0 ? -1 : long(pos);
}

int doseof(int handle) {
    struct stat st;
    off_t pos = hostfs::lseek(handle, 0, SEEK_CUR);
    if (pos < 0 || hostfs::fstat(handle, &st) != 0) return 1;
    return pos >= st.st_size ? 1 : 0;
}

void dosclose(int handle) {
    hostfs::close(handle);
}

int doschdir(const char *path) {
    const std::string dir = hostpath(path);
    if (outsideconfinement(dir)) return -1;
    return hostfs::chdir(dir.c_str()) == 0 ? 0 : -1;
}

int dosexists(const char *name) {
    struct stat st;
    const std::string path = hostpath(name);
    return !outsideconfinement(path) && hostfs::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
               ? 1
               : 0;
}

int dosrename(const char *from, const char *to) {
    killpoint();
    if (faulted()) return -1;
    const std::string source = hostpath(from), target = hostpath(to);
    if (outsideconfinement(source) || outsideconfinement(target)) return -1;
    if (renamefaulted(target)) return -1;
    return hostfs::rename(source.c_str(), target.c_str()) == 0 ? 0 : -1;
}

int dosremove(const char *name) {
    const std::string path = hostpath(name);
    if (outsideconfinement(path)) return -1;
    killpoint();
    return hostfs::unlink(path.c_str()) == 0 ? 0 : -1;
}

int dosfindfirst(const char *pattern, int attr, findentry *entry) {
    char want[11];
    auto keep = [&](const char *file, const char *name) {
        if (!fits83(name)) return false;
        fcbform(file, want);
        char have[11];
        fcbform(name, have);
        return patternmatches(want, have);
    };
    entry->search = collect(pattern, attr, keep, true);
    // Names that differ only in case are listed once.
    if (auto *st = static_cast<searchstate *>(entry->search))
        st->entries.erase(
            std::unique(st->entries.begin(), st->entries.end(),
                        [](const auto &a, const auto &b) { return a.first == b.first; }),
            st->entries.end());
    return nextentry(entry);
}

int dosfindnext(findentry *entry) {
    return nextentry(entry);
}

int doslongfindfirst(const char *pattern, int attr, longfindentry *entry) {
    auto keep = [](const char *file, const char *name) {
        if (std::strlen(name) > size_t(LONGNAMELEN) || std::strchr(name, '\\')) return false;
        return std::strcmp(file, "*.*") == 0 || globmatches(file, name);
    };
    entry->search = collect(pattern, attr, keep, false);
    return nextentry(entry);
}

int doslongfindnext(longfindentry *entry) {
    return nextentry(entry);
}

void dosgetcwd(char *path, int size) {
    if (size <= 0) return;
    std::vector<char> host(4096);
    if (!hostfs::getcwd(host.data(), host.size())) {
        path[0] = 0;
        return;
    }
    std::string out = host.data();
    std::replace(out.begin(), out.end(), '/', '\\');
    std::snprintf(path, size_t(size), "%s", out.c_str());
}

void hostgetcwd(char *path, int size) {
    if (size <= 0) return;
    std::vector<char> host(4096);
    std::snprintf(path, size_t(size), "%s",
                  hostfs::getcwd(host.data(), host.size()) ? host.data() : "");
}

// Safe saving: a file is only ever replaced by a complete copy.  The new contents
// are written to a temporary file, flushed to the disk, and renamed over the old
// file; the directory is flushed after the rename, so a power cut leaves either the
// old file or the new one.  The copy takes the old file's mode bits, and its owner
// and group where the system lets us.  A symbolic link is written through: the file
// it leads to is replaced, with the temporary file in that file's directory, and
// the link stays a link.  A file the user may not write is never replaced.

namespace {

std::string dirof(const std::string &path) {
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

std::string leafof(const std::string &path) {
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file a host path leads to through any symbolic links; the path itself when it
// is no link.  A link to nowhere leads to the file it names, which a save creates.
std::string linktarget(std::string path) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (hostfs::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> to(size_t(st.st_size > 0 ? st.st_size : 4095) + 1);
        ssize_t n = hostfs::readlink(path.c_str(), to.data(), to.size() - 1);
        if (n < 0) return path;
        std::string next(to.data(), size_t(n));
        path = next[0] == '/' ? next : dirof(path) + "/" + next;
    }
    return path;
}

// Why what stands at a host path is no file a save may replace; null for a file, a
// link to one, or nothing.
const char *notafile(const std::string &path) {
    struct stat st;
    if (hostfs::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    return "not a file";
}

bool readonlyhost(const std::string &path) {
    struct stat st;
    if (hostfs::stat(path.c_str(), &st) != 0) return false;
    // A file with no write bit at all is read-only for everyone, as the DOS
    // attribute was, even for a user the system would let through.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return true;
    int need = S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK;
    return hostfs::access(path.c_str(), need) != 0;
}

// The temporary files being written, by the program's name for them, with where
// each is on the host.  Saves may run on the batch jobs' threads, so the table
// has a lock.
std::unordered_map<std::string, std::string> pendingsaves;
// The copies held open and not yet flushed, by the same name: their commit
// flushes them.
std::unordered_map<std::string, int> unflushed;
std::mutex pendinglock;

std::string temphostpath(const char *tempname) {
    {
        std::lock_guard<std::mutex> hold(pendinglock);
        auto it = pendingsaves.find(tempname);
        if (it != pendingsaves.end()) return it->second;
    }
    return hostpath(tempname);
}

void remembertemp(const char *tempname, const std::string &temphost) {
    std::lock_guard<std::mutex> hold(pendinglock);
    pendingsaves[tempname] = temphost;
}

// With pendinglock held.
void forgetheld(const std::string &tempname) {
    pendingsaves.erase(tempname);
    if (auto it = unflushed.find(tempname); it != unflushed.end()) {
        hostfs::close(it->second);
        unflushed.erase(it);
    }
}

void forgettemp(const char *tempname) {
    std::lock_guard<std::mutex> hold(pendinglock);
    forgetheld(tempname);
}

void droptemp(const char *tempname) {
    killpoint();
    hostfs::unlink(temphostpath(tempname).c_str());
    forgettemp(tempname);
}

// The old file's mode, owner and group (st, of the old file) given to the copy: 0,
// or -1 when not all of them could be.  Only a privileged user may give a file
// away; its group, a member of that group may still give.
int keepmetadata(const std::string &temphost, const struct stat &st) {
    int owned = hostfs::chown(temphost.c_str(), st.st_uid, st.st_gid);
    if (owned != 0) owned = hostfs::chown(temphost.c_str(), uid_t(-1), st.st_gid);
    // After the owner, which may clear the set-id bits.
    int moded = hostfs::chmod(temphost.c_str(), st.st_mode & 07777);
    return owned == 0 && moded == 0 ? 0 : -1;
}

} // namespace

int dosreadonly(const char *name) {
    return readonlyhost(linktarget(hostpath(name))) ? 1 : 0;
}

const char *dosnotfile(const char *name) {
    return notafile(hostpath(name));
}

int dossavebegin(const char *tempname, const char *name) {
    forgettemp(tempname);
    // The target and its copy lie in one directory, whose index tells of both at once.
    std::vector<int> found;
    const std::vector<std::string> hosts = hostpaths({name, tempname}, found);
    std::string target = hosts[0];
    // A name known not to be there is no link, and not read-only.
    if (found[0] != 0) {
        target = linktarget(target);
        if (readonlyhost(target) || notafile(target)) return -1;
    }
    const std::string temphost = dirof(target) + "/" + leafof(hosts[1]);
    if (outsideconfinement(target) || outsideconfinement(temphost)) return -1;
    if (faulted()) return -1;
    int fd = hostfs::open(temphost.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    remembertemp(tempname, temphost);
    return fd;
}

int dossaveend(int handle, const char *tempname, const char *name, bool whole) {
    if (whole) killpoint();
    if (whole && (faulted() || hostfs::fsync(handle) != 0)) whole = false;
    if (hostfs::close(handle) != 0) whole = false;
    if (!whole) {
        droptemp(tempname);
        return -1;
    }
    return name ? dossaveplace(tempname, name) : 0;
}

int dossavewhole(const char *tempname, const char *name, const void *data, long size, bool hold) {
    const int handle = dossavebegin(tempname, name);
    if (handle < 0) return -1;
    const bool whole = doswrite(handle, data, size) == size;
    return dossaveend(handle, tempname, hold ? nullptr : name, whole);
}

void dossavedrop(const char *tempname) {
    droptemp(tempname);
}

int dossavehold(int handle, const char *tempname, bool whole) {
    if (!whole) {
        hostfs::close(handle);
        droptemp(tempname);
        return -1;
    }
    std::lock_guard<std::mutex> hold(pendinglock);
    unflushed[tempname] = handle;
    return 0;
}

int dossaveflush(const std::vector<std::string> &tempnames) {
    if (saveflushall(tempnames) < 0) return 0;
    for (const std::string &t : tempnames) droptemp(t.c_str());
    return -1;
}

long saveflushall(const std::vector<std::string> &tempnames) {
    struct flush {
        long index;
        int fd;
        bool ok;
    };
    std::vector<flush> flushes;
    {
        std::lock_guard<std::mutex> hold(pendinglock);
        for (size_t i = 0; i < tempnames.size(); i++)
            if (auto it = unflushed.find(tempnames[i]); it != unflushed.end()) {
                flushes.push_back({long(i), it->second, true});
                unflushed.erase(it);
            }
    }
    // The kill points and the tests' faults in the order of the copies, the
    // flushes themselves at once.
    for (flush &f : flushes) {
        killpoint();
        f.ok = !faulted();
    }
    runjobs(
        long(flushes.size()),
        [](long i, void *context) {
            flush &f = (*static_cast<std::vector<flush> *>(context))[size_t(i)];
            f.ok = f.ok && hostfs::fsync(f.fd) == 0;
            f.ok = hostfs::close(f.fd) == 0 && f.ok;
        },
        &flushes);
    for (const flush &f : flushes)
        if (!f.ok) return f.index;
    return -1;
}

namespace {

// The directory's entries flushed to the disk: 0, or -1 when they may not be there.
int syncdir(const std::string &dir) {
    const int fd = hostfs::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    killpoint();
    const bool synced = !faulted(FAULT_DIRSYNCS) && hostfs::fsync(fd) == 0;
    hostfs::close(fd);
    return synced ? 0 : -1;
}

// Whether a save may not put a copy at the host path target: read-only, no file,
// or outside the confinement.
bool refusedtarget(const std::string &target) {
    return readonlyhost(target) || notafile(target) || outsideconfinement(target);
}

} // namespace

int dossaveplace(const char *tempname, const char *name, bool flushdir) {
    const std::string temphost = temphostpath(tempname);
    const std::string target = linktarget(hostpath(name));
    if (refusedtarget(target)) {
        droptemp(tempname);
        return -1;
    }
    if (struct stat st; hostfs::stat(target.c_str(), &st) == 0) keepmetadata(temphost, st);
    // The old file keeps a second name until the directory is flushed, so that a
    // save failing there can put it back: the caller then finds what it was told.
    const std::string aside = target + ".$$$";
    hostfs::unlink(aside.c_str());
    const bool existed = nameexists(target);
    const bool kept = existed && hostfs::link(target.c_str(), aside.c_str()) == 0;
    killpoint();
    if (faulted() || renamefaulted(target) ||
        hostfs::rename(temphost.c_str(), target.c_str()) != 0) {
        if (kept) hostfs::unlink(aside.c_str());
        droptemp(tempname);
        return -1;
    }
    forgettemp(tempname);
    if (flushdir && syncdir(dirof(target)) != 0) {
        if (kept)
            hostfs::rename(aside.c_str(), target.c_str());
        else if (!existed)
            hostfs::unlink(target.c_str());
        return -1;
    }
    if (kept) hostfs::unlink(aside.c_str());
    savesplaced++;
    return 0;
}

long dossavecount() {
    return savesplaced;
}

std::vector<std::string> savetemphosts(const std::vector<std::string> &tempnames) {
    std::vector<std::string> hosts(tempnames.size());
    std::vector<size_t> unknown;
    {
        std::lock_guard<std::mutex> hold(pendinglock);
        for (size_t i = 0; i < tempnames.size(); i++) {
            const auto it = pendingsaves.find(tempnames[i]);
            if (it != pendingsaves.end())
                hosts[i] = it->second;
            else
                unknown.push_back(i);
        }
    }
    for (size_t i : unknown) hosts[i] = hostpath(tempnames[i].c_str());
    return hosts;
}

std::vector<std::string> savetargethosts(const std::vector<std::string> &names,
                                         std::vector<char> &absent) {
    std::vector<int> found;
    std::vector<char> asides;
    std::vector<std::string> targets = hostpaths(names, found, &asides);
    absent.assign(names.size(), 0);
    for (size_t i = 0; i < names.size(); i++) absent[i] = found[i] == 0 && asides[i] == 0;
    // A name known not to be there is no link.
    struct links {
        std::vector<std::string> &targets;
        std::vector<size_t> which;
    } links{targets, {}};
    for (size_t i = 0; i < names.size(); i++)
        if (!absent[i]) links.which.push_back(i);
    runjobs(
        long(links.which.size()),
        [](long k, void *context) {
            auto &l = *static_cast<struct links *>(context);
            std::string &target = l.targets[l.which[size_t(k)]];
            target = linktarget(target);
        },
        &links);
    return targets;
}

std::string savetargethost(const char *name) {
    return linktarget(hostpath(name));
}

bool saveprepare(const std::string &temphost, const std::string &target) {
    struct stat st;
    if (hostfs::stat(target.c_str(), &st) != 0) return outsideconfinement(target);
    // As readonlyhost and notafile tell it, from the one look at the file.
    if (!S_ISREG(st.st_mode) || !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ||
        hostfs::access(target.c_str(), W_OK) != 0 || outsideconfinement(target))
        return true;
    keepmetadata(temphost, st);
    return false;
}

bool saveremoverefused(const std::string &host) {
    return readonlyhost(dirof(host)) || notafile(host) || outsideconfinement(host);
}

bool saverenamefaulted(const std::string &target) {
    return renamefaulted(target);
}

bool savefaulted() {
    return faulted();
}

void saveforget(const std::vector<std::string> &tempnames) {
    std::lock_guard<std::mutex> hold(pendinglock);
    for (const std::string &t : tempnames) forgetheld(t);
}

void savedrop(const char *tempname) {
    droptemp(tempname);
}

int savesyncdir(const std::string &dir) {
    return syncdir(dir);
}

void savecounted(long placed) {
    savesplaced += placed;
}

int dosstat(const char *name, int64_t &size, int64_t &mtime) {
    struct stat st;
    const std::string path = hostpath(name);
    if (outsideconfinement(path) || hostfs::stat(path.c_str(), &st) != 0) return -1;
    size = st.st_size;
    mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
}
