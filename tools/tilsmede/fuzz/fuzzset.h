// What the fuzz targets over the editor's own files share: a scratch home
// directory emptied for every input, the program's state back at power-on with a
// pool made once, and the checks that must hold whatever the input.  The program
// makes its home directory current, so these targets take absolute paths for
// their corpus and artifacts.
#pragma once

#include "browser/browser.h"
#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <string>
#include <unistd.h>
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

// The lowest free descriptor: the same after every input when no handle stays open.
inline int lowestfd() {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(fd);
    return fd;
}

// The target's scratch directory, made fresh, and the only place its file
// services reach: a path an input names outside it is refused.
inline const std::string &home() {
    static const std::string dir = [] {
        // In memory where there is room: every save flushes its file.
        const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string d = std::string(base) + "/tilsmede-fuzz-XXXXXX";
        if (!mkdtemp(d.data())) fail("cannot make the scratch directory");
        if (chdir(d.c_str()) != 0) fail("cannot enter the scratch directory");
        confinefiles(d.c_str());
        // Removed at the end, from a copy that outlasts the string.
        static char made[64];
        std::snprintf(made, sizeof made, "%s", d.c_str());
        std::atexit([] {
            if (DIR *dp = opendir(made)) {
                while (dirent *de = readdir(dp))
                    unlinkat(dirfd(dp), de->d_name, 0); // "." and ".." stay
                closedir(dp);
            }
            rmdir(made);
        });
        return d;
    }();
    return dir;
}

// Every file of the scratch directory with its bytes.
inline files ondisk() {
    files out;
    DIR *dp = opendir(home().c_str());
    while (dirent *de = dp ? readdir(dp) : nullptr) {
        std::string n = de->d_name;
        if (n == "." || n == "..") continue;
        FILE *f = std::fopen((home() + "/" + n).c_str(), "rb");
        bytes b;
        if (f) {
            for (int ch; (ch = std::fgetc(f)) != EOF;) b.push_back(uint8_t(ch));
            std::fclose(f);
        }
        out[n] = std::move(b);
    }
    if (dp) closedir(dp);
    return out;
}

inline void writefile(const std::string &name, const uint8_t *data, size_t size) {
    FILE *f = std::fopen((home() + "/" + name).c_str(), "wb");
    if (!f) fail("cannot write a scratch file");
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// A fresh start for one input: the directory empty and made current as the
// home directory, every layer at power-on, and the pool of the first input back.
inline void poweron() {
    static uint8_t *pool = nullptr;
    static long poolmem = 0;
    static uint8_t *scratch = nullptr;
    for (const auto &[name, b] : ondisk()) unlink((home() + "/" + name).c_str());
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
    std::vector<bytes> out(1);
    const size_t n = std::strlen(sep);
    for (size_t i = 0; i < size; i++) {
        if (out.size() < parts && i + n <= size && std::memcmp(data + i, sep, n) == 0) {
            out.emplace_back();
            i += n - 1;
            continue;
        }
        out.back().push_back(data[i]);
    }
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
