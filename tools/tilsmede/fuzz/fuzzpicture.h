// What the reader fuzz targets share: the input as a picture file, read onto a
// virtual screen in the editor's mode.
#pragma once

#include "platform/hostfs.h"
#include "platform/machine.h"
#include "screen/screen.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>

// The input is written into a scratch directory of the target's own in the fuzz
// build's file system in memory, the only place its file services reach.
inline int fuzzpicture(const uint8_t *data, size_t size, const char *extension,
                       int (*load)(const char *)) {
    static const std::string name = [extension] {
        seteditormode();
        const std::string dir = "/tilsmede-fuzz";
        if (hostfs::mkdir(dir.c_str(), 0700) != 0) std::abort();
        confinefiles(dir.c_str());
        return dir + "/picture" + extension;
    }();
    const int fd = hostfs::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || hostfs::write(fd, data, size) != ssize_t(size)) std::abort();
    hostfs::close(fd);
    load(name.c_str());
    return 0;
}
