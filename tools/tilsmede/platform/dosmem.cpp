// Conventional memory and the runtime's random numbers.
#include "platform/platform.h"

#include <cstdlib>

uintptr_t dosallocate(long paragraphs) {
    // The DPMI call takes the paragraph count in a 16-bit register.
    if (paragraphs <= 0 || paragraphs > 0xFFFF) return 0;
    return reinterpret_cast<uintptr_t>(std::calloc(size_t(paragraphs), 16));
}

void dosrelease(uintptr_t block) {
    std::free(reinterpret_cast<void *>(block));
}

int dosrand() {
    return std::rand();
}
