// What the reader fuzz targets share: the input as a picture file, read onto a
// virtual screen in the editor's mode.
#pragma once

#include "platform/machine.h"
#include "screen/screen.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The input is written into a scratch directory of the target's own, made fresh,
// the only place its file services reach.
inline int fuzzpicture(const uint8_t *data, size_t size, const char *extension,
                       int (*load)(const char *)) {
    static const std::string name = [extension] {
        seteditormode();
        std::string dir = "/tmp/tilsmede-fuzz-XXXXXX";
        if (!mkdtemp(dir.data())) std::abort();
        confinefiles(dir.c_str());
        // Removed at the end, from copies that outlast the strings.
        static char made[64], file[80];
        std::snprintf(made, sizeof made, "%s", dir.c_str());
        std::snprintf(file, sizeof file, "%s/picture%s", made, extension);
        std::atexit([] {
            unlink(file);
            rmdir(made);
        });
        return std::string(file);
    }();
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    load(name.c_str());
    return 0;
}
