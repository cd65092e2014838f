// The manifest parser on any bytes: it must end within the text, give a reason
// for every refusal, and every entry it gives must come back the same through the
// line the export writes for it.
#include "pictures/pngset.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<manifestentry> entries;
    char why[200] = {};
    if (parsemanifest(data, long(size), entries, why, sizeof why) != 0) {
        if (why[0] == 0) std::abort();
        return 0;
    }
    for (const manifestentry &e : entries) {
        char line[128];
        const long n = manifestline(line, sizeof line, e.tile, e.name, e.width, e.height, e.anm);
        if (n < 0) {
            if (std::strcmp(e.name, "-") != 0) std::abort(); // only "-" cannot be written back
            continue;
        }
        std::vector<manifestentry> back;
        if (parsemanifest(reinterpret_cast<const uint8_t *>(line), n, back, why, sizeof why) != 0 ||
            back.size() != 1 || back[0].tile != e.tile || std::strcmp(back[0].name, e.name) != 0 ||
            back[0].width != e.width || back[0].height != e.height || back[0].anm != e.anm)
            std::abort();
    }
    return 0;
}
