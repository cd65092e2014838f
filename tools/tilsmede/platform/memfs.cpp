// The fuzz build's file system: the host calls of hostfs.h made on a tree of
// directories and files held in memory, so that a fuzz target saves, lists and
// reads back thousands of files a second without a disk.  It starts with an empty
// root directory and the root current.  It keeps what the file services rely on:
// the errors the system gives (ENOENT, ENOTDIR, EISDIR, EEXIST, ENOTEMPTY, EACCES
// for missing permission bits, ENAMETOOLONG), hard links, files that live on while
// open after their last name is gone, "." and ".." in every listing.  It makes no
// symbolic links, and has one user, who owns everything.
#include "platform/hostfs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

struct hostfs::DIR {
    std::vector<std::pair<std::string, bool>> names; // with whether each is a directory
    size_t next = 0;
    dirent entry{};
};

namespace {

// Names in byte order, compared here rather than by memcmp, which the fuzzer's
// hooks would note at every step of every look-up.
struct nameorder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        const size_t n = std::min(a.size(), b.size());
        size_t i = 0;
        // Eight bytes a step up to the first that differ.
        for (uint64_t x, y; i + 8 <= n; i += 8) {
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) break;
        }
        for (; i < n; i++)
            if (a[i] != b[i]) return uint8_t(a[i]) < uint8_t(b[i]);
        return a.size() < b.size();
    }
};

struct node : std::enable_shared_from_this<node> {
    bool isdir = false;
    mode_t mode = 0; // the permission bits
    ino_t ino = 0;
    int64_t mtime = 0;
    nlink_t links = 0;
    std::vector<uint8_t> data;                                       // of a file
    std::map<std::string, std::shared_ptr<node>, nameorder> entries; // of a directory
};
using nodeptr = std::shared_ptr<node>;

struct openfile {
    nodeptr n;
    off_t at = 0;
    int flags = 0;
};

// Far from the host's own descriptors, so that one given to the wrong calls fails.
constexpr int FIRSTFD = 20000;
constexpr size_t NAMEMAX = 255, PATHMAX = 4096;

std::mutex fslock;
const uid_t owner = getuid();
const gid_t group = getgid();
ino_t lastino = 1;
int64_t clockns = 1000000000; // a change's time: one nanosecond after the one before

nodeptr makenode(bool isdir, mode_t mode) {
    auto n = std::make_shared<node>();
    n->isdir = isdir;
    n->mode = mode & 07777;
    n->ino = ++lastino;
    n->mtime = clockns;
    return n;
}

nodeptr root = makenode(true, 0755);
std::string cwd = "/";
std::vector<std::optional<openfile>> descriptors; // by descriptor less FIRSTFD

int fail(int error) {
    errno = error;
    return -1;
}

void touch(node &n) {
    n.mtime = ++clockns;
}

// Where a path leads: its directory, the last component's name there, and what
// it names (null for nothing).  error is 0, or why the path leads nowhere; a path
// whose last component is "." or ".." has no parent.  With full, also the path
// made absolute and plain, and the directories from the root to the parent.
// The nodes are the tree's own: a place lives only while the lock is held.
struct place {
    int error = 0;
    node *parent = nullptr, *n = nullptr;
    std::string_view leaf; // within the path walked
    std::string path;
    std::vector<node *> upto;
};

// The tree's own reference to a node, for what outlives the lock.
nodeptr share(node *n) {
    return n->shared_from_this();
}

// The walk into out, a place made for it.
void walkinto(const char *p, place &out, bool full) {
    if (!p || !*p) {
        out.error = ENOENT;
        return;
    }
    size_t length = std::strlen(p);
    if (length >= PATHMAX) {
        out.error = ENAMETOOLONG;
        return;
    }
    // Kept from walk to walk, under the lock, so that a walk allocates nothing.
    static std::vector<node *> stack;
    static std::vector<std::string_view> names;
    const bool dironly = p[length - 1] == '/';
    stack.assign(1, root.get());
    names.clear();
    // A relative path is walked from the current directory: its components, then
    // the path's own, the last of which is the path's last.
    const std::string_view segments[2] = {p[0] == '/' ? std::string_view() : std::string_view(cwd),
                                          std::string_view(p, length)};
    bool ended = false;
    for (size_t s = 0; s < 2 && !ended; s++) {
        const std::string_view whole = segments[s];
        size_t at = 0;
        while (at < whole.size()) {
            const size_t slash = std::min(whole.find('/', at), whole.size());
            const std::string_view c = whole.substr(at, slash - at);
            at = slash + 1;
            if (c.empty()) continue;
            const bool last =
                s == 1 && whole.find_first_not_of('/', slash) == std::string_view::npos;
            node &dir = *stack.back();
            if (!dir.isdir) {
                out.error = ENOTDIR;
                return;
            }
            if (c.size() > NAMEMAX) {
                out.error = ENAMETOOLONG;
                return;
            }
            if (c == "." || c == "..") {
                if (c == ".." && stack.size() > 1) {
                    stack.pop_back();
                    if (full) names.pop_back();
                }
                continue;
            }
            const auto it = dir.entries.find(c);
            if (last) {
                out.parent = stack.back();
                out.leaf = c;
                out.n = it == dir.entries.end() ? nullptr : it->second.get();
                if (full) names.push_back(c);
                ended = true;
                break;
            }
            if (it == dir.entries.end()) {
                out.error = ENOENT;
                return;
            }
            stack.push_back(it->second.get());
            if (full) names.push_back(c);
        }
    }
    if (!out.parent) {
        // The path ends at a directory by "." or "..", or is the root.
        if (!stack.back()->isdir) {
            out.error = ENOTDIR;
            return;
        }
        out.n = stack.back();
    }
    if (full) {
        for (const std::string_view name : names) out.path.append("/").append(name);
        if (out.path.empty()) out.path = "/";
        out.upto = stack;
    }
    if (dironly && out.n && !out.n->isdir) out.error = ENOTDIR;
}

place walk(const char *p, bool full = false) {
    place out;
    walkinto(p, out, full);
    return out;
}

// The place a path leads, into at (made for it), or -1 with errno when it names
// nothing.
int existing(const char *path, place &at, bool full = false) {
    walkinto(path, at, full);
    if (at.error) return fail(at.error);
    if (!at.n) return fail(ENOENT);
    return 0;
}

openfile *descriptor(int fd) {
    const long i = long(fd) - FIRSTFD;
    if (i < 0 || size_t(i) >= descriptors.size() || !descriptors[size_t(i)]) return nullptr;
    return &*descriptors[size_t(i)];
}

void fillstat(const node &n, struct stat *st) {
    *st = {};
    st->st_dev = 1;
    st->st_ino = n.ino;
    st->st_mode = (n.isdir ? S_IFDIR : S_IFREG) | n.mode;
    st->st_nlink = n.isdir ? 2 : n.links;
    st->st_uid = owner;
    st->st_gid = group;
    st->st_size = n.isdir ? 4096 : off_t(n.data.size());
    st->st_blksize = 4096;
    st->st_blocks = (st->st_size + 511) / 512;
    st->st_mtim.tv_sec = n.mtime / 1000000000;
    st->st_mtim.tv_nsec = n.mtime % 1000000000;
    st->st_atim = st->st_ctim = st->st_mtim;
}

bool writable(const node &n) {
    return n.mode & S_IWUSR;
}

void enter(node &dir, std::string_view name, const nodeptr &n) {
    dir.entries[std::string(name)] = n;
    n->links++;
    touch(dir);
}

void drop(node &dir, std::string_view name) {
    const auto it = dir.entries.find(name);
    it->second->links--;
    dir.entries.erase(it);
    touch(dir);
}

} // namespace

int hostfs::open(const char *path, int flags, mode_t mode) {
    std::lock_guard<std::mutex> hold(fslock);
    place at = walk(path);
    if (at.error) return fail(at.error);
    const int way = flags & O_ACCMODE;
    if (at.n) {
        if ((flags & O_CREAT) && (flags & O_EXCL)) return fail(EEXIST);
        if (at.n->isdir && way != O_RDONLY) return fail(EISDIR);
        if ((flags & O_DIRECTORY) && !at.n->isdir) return fail(ENOTDIR);
        if ((way != O_WRONLY && !(at.n->mode & S_IRUSR)) ||
            (way != O_RDONLY && !(at.n->mode & S_IWUSR)))
            return fail(EACCES);
        if ((flags & O_TRUNC) && way != O_RDONLY && !at.n->isdir) {
            at.n->data.clear();
            touch(*at.n);
        }
    } else {
        if (!(flags & O_CREAT) || !at.parent) return fail(ENOENT);
        if ((flags & O_DIRECTORY) || path[std::strlen(path) - 1] == '/') return fail(EISDIR);
        if (!writable(*at.parent)) return fail(EACCES);
        const nodeptr made = makenode(false, mode & ~mode_t(022));
        enter(*at.parent, at.leaf, made);
        at.n = made.get();
    }
    size_t i = 0;
    while (i < descriptors.size() && descriptors[i]) i++;
    if (i == descriptors.size()) descriptors.emplace_back();
    descriptors[i] = openfile{share(at.n), 0, flags & ~(O_CREAT | O_EXCL | O_TRUNC)};
    return FIRSTFD + int(i);
}

int hostfs::close(int fd) {
    std::lock_guard<std::mutex> hold(fslock);
    if (!descriptor(fd)) return fail(EBADF);
    descriptors[size_t(fd - FIRSTFD)].reset();
    while (!descriptors.empty() && !descriptors.back()) descriptors.pop_back();
    return 0;
}

ssize_t hostfs::read(int fd, void *data, size_t count) {
    std::lock_guard<std::mutex> hold(fslock);
    openfile *f = descriptor(fd);
    if (!f || (f->flags & O_ACCMODE) == O_WRONLY) return fail(EBADF);
    if (f->n->isdir) return fail(EISDIR);
    const std::vector<uint8_t> &bytes = f->n->data;
    if (size_t(f->at) >= bytes.size()) return 0;
    const size_t n = std::min(count, bytes.size() - size_t(f->at));
    std::memcpy(data, bytes.data() + f->at, n);
    f->at += off_t(n);
    return ssize_t(n);
}

ssize_t hostfs::pread(int fd, void *data, size_t count, off_t offset) {
    std::lock_guard<std::mutex> hold(fslock);
    const openfile *f = descriptor(fd);
    if (!f || (f->flags & O_ACCMODE) == O_WRONLY) return fail(EBADF);
    if (f->n->isdir) return fail(EISDIR);
    if (offset < 0) return fail(EINVAL);
    const std::vector<uint8_t> &bytes = f->n->data;
    if (size_t(offset) >= bytes.size()) return 0;
    const size_t n = std::min(count, bytes.size() - size_t(offset));
    std::memcpy(data, bytes.data() + offset, n);
    return ssize_t(n);
}

ssize_t hostfs::write(int fd, const void *data, size_t count) {
    std::lock_guard<std::mutex> hold(fslock);
    openfile *f = descriptor(fd);
    if (!f || (f->flags & O_ACCMODE) == O_RDONLY) return fail(EBADF);
    std::vector<uint8_t> &bytes = f->n->data;
    if (f->flags & O_APPEND) f->at = off_t(bytes.size());
    if (count == 0) return 0;
    if (bytes.size() < size_t(f->at) + count) bytes.resize(size_t(f->at) + count);
    std::memcpy(bytes.data() + f->at, data, count);
    f->at += off_t(count);
    touch(*f->n);
    return ssize_t(count);
}

off_t hostfs::lseek(int fd, off_t offset, int whence) {
    std::lock_guard<std::mutex> hold(fslock);
    openfile *f = descriptor(fd);
    if (!f) return fail(EBADF);
    const off_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? f->at
                       : whence == SEEK_END ? off_t(f->n->data.size())
                                            : -1;
    if (base < 0 || base + offset < 0) return fail(EINVAL);
    return f->at = base + offset;
}

int hostfs::fstat(int fd, struct stat *st) {
    std::lock_guard<std::mutex> hold(fslock);
    const openfile *f = descriptor(fd);
    if (!f) return fail(EBADF);
    fillstat(*f->n, st);
    return 0;
}

int hostfs::fsync(int fd) {
    std::lock_guard<std::mutex> hold(fslock);
    return descriptor(fd) ? 0 : fail(EBADF);
}

int hostfs::fcntl(int fd, int cmd, int arg) {
    std::lock_guard<std::mutex> hold(fslock);
    openfile *f = descriptor(fd);
    if (!f) return fail(EBADF);
    if (cmd == F_GETFL) return f->flags;
    if (cmd != F_SETFL) return fail(EINVAL);
    constexpr int CHANGEABLE = O_APPEND | O_NONBLOCK;
    f->flags = (f->flags & ~CHANGEABLE) | (arg & CHANGEABLE);
    return 0;
}

int hostfs::truncatefd(int fd, off_t size) {
    std::lock_guard<std::mutex> hold(fslock);
    openfile *f = descriptor(fd);
    if (!f) return fail(EBADF);
    if (f->n->isdir) return fail(EISDIR);
    if (size < 0) return fail(EINVAL);
    f->n->data.resize(size_t(size));
    touch(*f->n);
    return 0;
}

int hostfs::stat(const char *path, struct stat *st) {
    std::lock_guard<std::mutex> hold(fslock);
    place at;
    if (existing(path, at) != 0) return -1;
    fillstat(*at.n, st);
    return 0;
}

int hostfs::lstat(const char *path, struct stat *st) {
    return hostfs::stat(path, st);
}

int hostfs::access(const char *path, int mode) {
    std::lock_guard<std::mutex> hold(fslock);
    place at;
    if (existing(path, at) != 0) return -1;
    const mode_t m = at.n->mode;
    if (((mode & R_OK) && !(m & S_IRUSR)) || ((mode & W_OK) && !(m & S_IWUSR)) ||
        ((mode & X_OK) && !(m & S_IXUSR)))
        return fail(EACCES);
    return 0;
}

ssize_t hostfs::readlink(const char *path, char *, size_t) {
    std::lock_guard<std::mutex> hold(fslock);
    place at;
    if (existing(path, at) != 0) return -1;
    return fail(EINVAL);
}

int hostfs::rename(const char *from, const char *to) {
    std::lock_guard<std::mutex> hold(fslock);
    place src, dst;
    if (existing(from, src) != 0) return -1;
    // The directories above the target, for a directory that would go into itself.
    walkinto(to, dst, src.n->isdir);
    if (dst.error) return fail(dst.error);
    if (!src.parent || !dst.parent) return fail(EBUSY);
    if (!writable(*src.parent) || !writable(*dst.parent)) return fail(EACCES);
    if (dst.n == src.n) return 0;
    if (std::find(dst.upto.begin(), dst.upto.end(), src.n) != dst.upto.end()) return fail(EINVAL);
    if (dst.n) {
        if (src.n->isdir && !dst.n->isdir) return fail(ENOTDIR);
        if (!src.n->isdir && dst.n->isdir) return fail(EISDIR);
        if (dst.n->isdir && !dst.n->entries.empty()) return fail(ENOTEMPTY);
        drop(*dst.parent, dst.leaf);
    } else if (!src.n->isdir && to[std::strlen(to) - 1] == '/') {
        return fail(ENOTDIR);
    }
    const nodeptr n = share(src.n);
    drop(*src.parent, src.leaf);
    enter(*dst.parent, dst.leaf, n);
    return 0;
}

int hostfs::link(const char *from, const char *to) {
    std::lock_guard<std::mutex> hold(fslock);
    place src, dst;
    if (existing(from, src) != 0) return -1;
    if (src.n->isdir) return fail(EPERM);
    walkinto(to, dst, false);
    if (dst.error) return fail(dst.error);
    if (dst.n) return fail(EEXIST);
    if (!dst.parent) return fail(ENOENT);
    if (!writable(*dst.parent)) return fail(EACCES);
    enter(*dst.parent, dst.leaf, share(src.n));
    return 0;
}

int hostfs::unlink(const char *path) {
    std::lock_guard<std::mutex> hold(fslock);
    place at;
    if (existing(path, at) != 0) return -1;
    if (at.n->isdir) return fail(EISDIR);
    if (!writable(*at.parent)) return fail(EACCES);
    drop(*at.parent, at.leaf);
    return 0;
}

int hostfs::mkdir(const char *path, mode_t mode) {
    std::lock_guard<std::mutex> hold(fslock);
    place at = walk(path);
    if (at.error) return fail(at.error);
    if (at.n) return fail(EEXIST);
    if (!writable(*at.parent)) return fail(EACCES);
    enter(*at.parent, at.leaf, makenode(true, mode & ~mode_t(022)));
    return 0;
}

int hostfs::rmdir(const char *path) {
    std::lock_guard<std::mutex> hold(fslock);
    place at;
    if (existing(path, at) != 0) return -1;
    if (!at.n->isdir) return fail(ENOTDIR);
    if (!at.parent) return fail(at.n == root.get() ? EBUSY : EINVAL);
    if (!at.n->entries.empty()) return fail(ENOTEMPTY);
    if (!writable(*at.parent)) return fail(EACCES);
    drop(*at.parent, at.leaf);
    return 0;
}

int hostfs::chown(const char *path, uid_t uid, gid_t gid) {
    std::lock_guard<std::mutex> hold(fslock);
    place at;
    if (existing(path, at) != 0) return -1;
    const bool mine = (uid == uid_t(-1) || uid == owner) && (gid == gid_t(-1) || gid == group);
    return mine ? 0 : fail(EPERM);
}

int hostfs::chmod(const char *path, mode_t mode) {
    std::lock_guard<std::mutex> hold(fslock);
    place at;
    if (existing(path, at) != 0) return -1;
    at.n->mode = mode & 07777;
    return 0;
}

hostfs::DIR *hostfs::opendir(const char *path) {
    std::lock_guard<std::mutex> hold(fslock);
    place at;
    if (existing(path, at) != 0) return nullptr;
    if (!at.n->isdir) {
        errno = ENOTDIR;
        return nullptr;
    }
    auto *dp = new DIR;
    dp->names.reserve(at.n->entries.size() + 2);
    dp->names.emplace_back(".", true);
    dp->names.emplace_back("..", true);
    for (const auto &[name, n] : at.n->entries) dp->names.emplace_back(name, n->isdir);
    return dp;
}

dirent *hostfs::readdir(DIR *dp) {
    if (dp->next >= dp->names.size()) return nullptr;
    const auto &[name, isdir] = dp->names[dp->next++];
    dp->entry.d_ino = ino_t(dp->next);
    dp->entry.d_type = isdir ? DT_DIR : DT_REG;
    // Every name is shorter than the entry's field (NAMEMAX).
    std::memcpy(dp->entry.d_name, name.c_str(), name.size() + 1);
    return &dp->entry;
}

int hostfs::closedir(DIR *dp) {
    delete dp;
    return 0;
}

char *hostfs::getcwd(char *buf, size_t size) {
    std::lock_guard<std::mutex> hold(fslock);
    if (cwd.size() + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buf, cwd.c_str(), cwd.size() + 1);
    return buf;
}

int hostfs::chdir(const char *path) {
    std::lock_guard<std::mutex> hold(fslock);
    place at;
    if (existing(path, at, true) != 0) return -1;
    if (!at.n->isdir) return fail(ENOTDIR);
    if (!(at.n->mode & S_IXUSR)) return fail(EACCES);
    cwd = at.path;
    return 0;
}
