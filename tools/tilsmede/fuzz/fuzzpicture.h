// What the reader fuzz targets share: the input as a picture file, read onto a
// virtual screen in the editor's mode.
#pragma once

#include "screen/screen.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline int fuzzpicture(const uint8_t *data, size_t size, const char *extension,
                       int (*load)(const char *)) {
    static const std::string name = [extension] {
        seteditormode();
        return "/tmp/tilsmede-fuzz-" + std::to_string(getpid()) + extension;
    }();
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    load(name.c_str());
    return 0;
}
