// Independent jobs spread over the processors: each thread takes the next index
// until none is left; the caller's thread takes its share too.
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void runjobs(long count, void (*job)(long index, void *context), void *context) {
#ifdef TILSMEDE_FUZZ
    // The fuzz build's files are in memory, where a flush costs nothing and a
    // thread costs more than the jobs it would share: they run here, in order.
    for (long i = 0; i < count; i++) job(i, context);
#else
    constexpr long MOSTTHREADS = 16;
    // Asked once: the system reads a file for it each time.
    static const long processors = std::max(1L, long(std::thread::hardware_concurrency()));
    const long threads = std::min({count, MOSTTHREADS, processors});
    std::atomic<long> next{0};
    auto work = [&] {
        for (long i; (i = next.fetch_add(1)) < count;) job(i, context);
    };
    std::vector<std::thread> helpers;
    for (long t = 1; t < threads; t++) helpers.emplace_back(work);
    work();
    for (auto &h : helpers) h.join();
#endif
}
