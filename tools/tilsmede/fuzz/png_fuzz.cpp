// loadpng on any bytes: it must end, within its buffers and the virtual screen,
// and say why whenever it refuses.
#include "fuzz/fuzzpicture.h"
#include "pictures/picture.h"
#include "pictures/pngfile.h"

#include <cstdlib>

namespace {
int checkedload(const char *name) {
    picerror[0] = 0;
    const int r = loadpng(name);
    if (r != 0 && picerror[0] == 0) std::abort();
    return r;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzpicture(data, size, ".png", checkedload);
}
