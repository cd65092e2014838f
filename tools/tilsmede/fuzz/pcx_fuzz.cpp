// loadpcx on any bytes: it must end, within its tables and the virtual screen.
#include "fuzz/fuzzpicture.h"
#include "pictures/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzpicture(data, size, ".pcx", loadpcx);
}
