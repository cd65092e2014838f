// Conventional memory and the runtime's random numbers.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

uintptr_t dosallocate(long paragraphs) {
    // The DPMI call takes the paragraph count in a 16-bit register.
    if (paragraphs <= 0 || paragraphs > 0xFFFF) return 0;
    return reinterpret_cast<uintptr_t>(std::calloc(size_t(paragraphs), 16));
}

void dosrelease(uintptr_t block) {
    std::free(reinterpret_cast<void *>(block));
}

void clearmemory(void *block, size_t size) {
#ifdef TILSMEDE_FUZZ
    // The fuzz targets clear the same tables for every input and touch them again
    // at once: fresh pages would cost a fault each, every input over.
    std::memset(block, 0, size);
#else
    static const uintptr_t pagesize = uintptr_t(sysconf(_SC_PAGESIZE));
    // Below this a system call costs more than the pages it spares.
    constexpr uintptr_t fewest = 16;
    auto start = reinterpret_cast<uintptr_t>(block), end = start + size;
    uintptr_t first = (start + pagesize - 1) & ~(pagesize - 1), last = end & ~(pagesize - 1);
    if (first >= last || last - first < fewest * pagesize) {
        std::memset(block, 0, size);
        return;
    }
    // A fresh private mapping over the pages reads as zero, whatever was there.
    void *pages = mmap(reinterpret_cast<void *>(first), last - first, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (pages == MAP_FAILED) {
        std::memset(block, 0, size);
        return;
    }
    std::memset(block, 0, first - start);
    std::memset(reinterpret_cast<void *>(last), 0, end - last);
#endif
}

int dosrand() {
    return std::rand();
}
