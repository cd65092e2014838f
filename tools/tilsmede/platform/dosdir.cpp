// Directories: making and removing one level at a time, the program's own state
// directory, and what a file's entry says of it.
#include "platform/hostfs.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string slashes(const char *path) {
    std::string p(path);
    for (char &ch : p)
        if (ch == '\\') ch = '/';
    return p;
}

} // namespace

// Gives 0 for a directory made now, 1 for one that already stood there, and -1 for a failure.
int dosmkdir(const char *path) {
    std::string p = slashes(path);
    if (outsideconfinement(p)) return -1;
    if (hostfs::mkdir(p.c_str(), 0777) == 0) return 0;
    struct stat st;
    // errno is tested first, since stat may overwrite it; stat follows links, so a link to a
    // directory gives 1, while a plain file gives -1.
    if (errno == EEXIST && hostfs::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 1;
    return -1;
}

int dosrmdir(const char *path) {
    const std::string p = slashes(path);
    return !outsideconfinement(p) && hostfs::rmdir(p.c_str()) == 0 ? 0 : -1;
}

// Device and inode are compared, not path text, so a HOME that goes through a symbolic link still
// matches.
bool hostathome() {
    const char *home = std::getenv("HOME");
    struct stat here, there;
    return home && home[0] == '/' && hostfs::stat(".", &here) == 0 &&
           hostfs::stat(home, &there) == 0 && here.st_dev == there.st_dev &&
           here.st_ino == there.st_ino;
}

// lstat does not follow links, so a link to nowhere still counts as taken.
bool dosnametaken(const char *name) {
    struct stat st;
    return hostfs::lstat(slashes(name).c_str(), &st) == 0;
}

void dosstatedir(char *path, int size) {
    const char *xdg = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    // A relative value is passed over, as it would change meaning with the current directory.
    if (xdg && xdg[0] == '/') {
        std::snprintf(path, size_t(size), "%s/tilsmede", xdg);
    } else if (home && home[0] == '/') {
        std::snprintf(path, size_t(size), "%s/.local/state/tilsmede", home);
    } else {
        path[0] = 0;
    }
}
