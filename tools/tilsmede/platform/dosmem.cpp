// Conventional memory and the runtime's random numbers.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

void streamcopy(uint8_t *to, const uint8_t *from, size_t n) {
#ifdef __SSE2__
    // Below this the partly written lines cost more than the reads they spare.
    // Only whole cache lines go past the caches: a line written partly each way
    // would be flushed half-written.
    constexpr size_t shortest = 256;
    if (n >= shortest) {
        const size_t head = (64 - (reinterpret_cast<uintptr_t>(to) & 63)) & 63;
        std::memcpy(to, from, head);
        to += head;
        from += head;
        n -= head;
        for (; n >= 64; n -= 64, to += 64, from += 64) {
            const auto *in = reinterpret_cast<const __m128i *>(from);
            auto *out = reinterpret_cast<__m128i *>(to);
            const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
            const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
            _mm_stream_si128(out, a);
            _mm_stream_si128(out + 1, b);
            _mm_stream_si128(out + 2, c);
            _mm_stream_si128(out + 3, d);
        }
    }
#endif
    std::memcpy(to, from, n);
}

void streamend() {
#ifdef __SSE2__
    _mm_sfence();
#endif
}
