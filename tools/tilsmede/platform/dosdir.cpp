// Making a directory, one level at a time.
#include "platform/platform.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

int dosmkdir(const char *path) {
    std::string p(path);
    for (char &ch : p)
        if (ch == '\\') ch = '/';
    if (mkdir(p.c_str(), 0777) == 0) return 0;
    struct stat st;
    if (errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 1;
    return -1;
}
