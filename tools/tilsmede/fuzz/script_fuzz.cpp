// The capture script's line reader on any bytes: it must end, move forward at
// every line, and stay within the text and its line buffer.
#include "pictures/capture.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const long len = long(size);
    long pos = 0, before = 0;
    scriptline line;
    for (int r; (r = readscriptline(data, len, pos, line)) != 0; before = pos) {
        if (pos <= before || pos > len) std::abort();
        if (r == 1 && strnlen(line.name, sizeof line.name) == sizeof line.name) std::abort();
    }
    return 0;
}
