// What the fuzz targets over the editor's own files share: a scratch home
// directory emptied for every input, in the fuzz build's file system in memory;
// the program's state back at power-on with a pool made once; and the checks
// that must hold whatever the input.  The home directory is current only for the
// file services: libFuzzer's corpus and artifacts are on the disk, where the
// process stands.
#pragma once

#include "browser/browser.h"
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/hostfs.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fuzzset {

using bytes = std::vector<uint8_t>;
using files = std::map<std::string, bytes>;

// The pool is kept small, so that a short input can claim more than it holds:
// just above 1 MiB, so the scratch buffer is split off and can be given back.
constexpr long FUZZPOOL = 1048576 + 65536;

[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
inline void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

// The lowest free descriptors of the host and of the file services: the same
// after every input when no handle stays open.
inline std::pair<int, int> lowestfd() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(fd);
    const int handle = hostfs::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    hostfs::close(handle);
    return {fd, handle};
}

// The names in a directory of the file services, "." and ".." left out.
inline std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> out;
    hostfs::DIR *dp = hostfs::opendir(dir.c_str());
    while (dirent *de = dp ? hostfs::readdir(dp) : nullptr)
        if (std::strcmp(de->d_name, ".") != 0 && std::strcmp(de->d_name, "..") != 0)
            out.push_back(de->d_name);
    if (dp) hostfs::closedir(dp);
    return out;
}

// The target's scratch directory, and the only place its file services reach: a
// path an input names outside it is refused.  The file system in memory is the
// process's own, so the name is fixed.
inline const std::string &home() {
    static const std::string dir = [] {
        const std::string d = "/tilsmede-fuzz";
        if (hostfs::mkdir(d.c_str(), 0700) != 0) fail("cannot make the scratch directory");
        if (hostfs::chdir(d.c_str()) != 0) fail("cannot enter the scratch directory");
        confinefiles(d.c_str());
        return d;
    }();
    return dir;
}

// Every entry of the scratch directory with its bytes (none for a directory);
// and nothing anywhere else.
inline files ondisk() {
    files out;
    const std::string &dir = home();
    const std::vector<std::string> top = entries("/");
    check(top.size() == 1 && "/" + top[0] == dir, "nothing written outside the scratch directory");
    for (const std::string &n : entries(dir)) {
        bytes &b = out[n];
        const int fd = hostfs::open((dir + "/" + n).c_str(), O_RDONLY | O_CLOEXEC);
        // Read whole in one block of the size the file has.
        struct stat st;
        if (fd >= 0 && hostfs::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            b.resize(size_t(st.st_size));
            if (hostfs::read(fd, b.data(), b.size()) != ssize_t(b.size()))
                fail("cannot read a scratch file");
        }
        if (fd >= 0) hostfs::close(fd);
    }
    return out;
}

inline void writefile(const std::string &name, const uint8_t *data, size_t size) {
    const int fd =
        hostfs::open((home() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || hostfs::write(fd, data, size) != ssize_t(size))
        fail("cannot write a scratch file");
    hostfs::close(fd);
}

inline void removefile(const std::string &name) {
    hostfs::unlink((home() + "/" + name).c_str());
}

// A path of the file services removed, a directory with all it holds.
inline void removeall(const std::string &path) {
    if (hostfs::unlink(path.c_str()) == 0) return;
    for (const std::string &n : entries(path)) removeall(path + "/" + n);
    hostfs::rmdir(path.c_str());
}

// Whether everything is at power-on with no input run since.
inline bool &untouched() {
    static bool fresh = false;
    return fresh;
}

// A fresh start for one input: the directory empty and made current as the
// home directory, every layer at power-on, and the pool of the first input back.
inline void poweron() {
    if (untouched()) {
        untouched() = false;
        return;
    }
    static uint8_t *pool = nullptr;
    static long poolmem = 0;
    static uint8_t *scratch = nullptr;
    for (const std::string &name : entries(home())) removeall(home() + "/" + name);
    setfilefault(0, 0);
    resetplatform();
    resetpalette();
    resetcore();
    resetdisplay();
    resetbrowser();
    if (!pool) {
        // The console's dialogue of every input would only slow the fuzzing.
        if (!std::freopen("/dev/null", "w", stdout)) fail("cannot silence the console");
        seteditormode();
        setuppool(FUZZPOOL);
        pool = pic, poolmem = totpicmem, scratch = buf2;
    }
    pic = pool, totpicmem = poolmem, buf2 = scratch;
    dosgetcwd(curpath, sizeof curpath);
    std::strcpy(menupath, curpath);
    gohome();
}

// Everything back at power-on when an input ends, so that the input frees what
// it allocated within it: libFuzzer runs an input that leaves more allocated than
// it found once more, with a leak check.  The next input's poweron then has
// nothing to do.
struct poweronatend {
    poweronatend() = default;
    poweronatend(const poweronatend &) = delete;
    poweronatend &operator=(const poweronatend &) = delete;
    ~poweronatend() {
        poweron();
        untouched() = true;
    }
};

// Removes what the input left in the scratch directory, and the file services'
// record of the directories it read, when it goes out of scope at the end of the
// input: what the input allocated is then freed within it, and libFuzzer does not
// run it again to look for a leak.
struct tidyafter {
    tidyafter() = default;
    tidyafter(const tidyafter &) = delete;
    tidyafter &operator=(const tidyafter &) = delete;
    ~tidyafter() {
        for (const std::string &name : entries(home())) removeall(home() + "/" + name);
        resetfileindex();
    }
};

// The pool bytes of tile t: its width times its height when that is positive,
// two negative sizes included, as the archive format has it.
inline long tilebytes(long t) {
    const long s = long(tilesizx[t]) * tilesizy[t];
    return s > 0 ? s : 0;
}

// The file table and the pool layout as every load must leave them.
inline void checkloaded() {
    check(numtilefiles >= 0 && numtilefiles <= MAXTILEFILES, "numtilefiles in range");
    for (long f = 0; f < MAXTILEFILES; f++) {
        if (f >= numtilefiles) {
            check(localtilestart[f] == -1 && localtileend[f] == -1, "free slots are -1");
            continue;
        }
        check(localtilestart[f] == (f == 0 ? 0 : localtileend[f - 1] + 1), "ranges follow");
        check(localtileend[f] >= localtilestart[f] && localtileend[f] < MAXTILES, "range inside");
    }
    check(curtilefile >= -1 && curtilefile < numtilefiles, "curtilefile in the table");
    check(totpicsiz >= 0 && totpicsiz <= totpicmem, "totpicsiz within the pool");
    check(!buf2 || buf2 == pic + totpicmem, "the scratch buffer right above the pool");
    check(totpicmem + (buf2 ? BUFSIZE : 0) <= FUZZPOOL, "the pool never grows");
    if (curtilefile < 0) return;
    long offset = 0;
    for (long t = localtilestart[curtilefile]; t <= localtileend[curtilefile]; t++) {
        check(waloff[t] == pic + offset, "waloff follows the sizes");
        offset += tilebytes(t);
    }
    check(offset == totpicsiz, "totpicsiz is the sum of the sizes");
    char name[20];
    std::memcpy(name, artfilename, sizeof name);
    buildartname(name, curtilefile);
    check(std::strcmp(name, artfilename) == 0, "artfilename names the loaded file");
}

// The input cut at each occurrence of sep, at most parts pieces.
inline std::vector<bytes> split(const uint8_t *data, size_t size, const char *sep, size_t parts) {
    std::vector<bytes> out;
    const size_t seplength = std::strlen(sep);
    const uint8_t *at = data, *end = data + size;
    while (out.size() + 1 < parts) {
        const auto *cut =
            static_cast<const uint8_t *>(memmem(at, size_t(end - at), sep, seplength));
        if (!cut) break;
        out.emplace_back(at, cut);
        at = cut + seplength;
    }
    out.emplace_back(at, end);
    return out;
}

// Runs f with standard error going nowhere: what the program says on it, every
// input over, would only slow the fuzzing.
template <typename F> void quietstderr(F f) {
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 2);
    close(null);
    f();
    dup2(saved, 2);
    close(saved);
}

// Runs f, taking an exit of the program as a result; false when it exited.
template <typename F> bool survives(F f) {
    try {
        f();
        return true;
    } catch (const programexited &) {
        return false;
    }
}

} // namespace fuzzset
