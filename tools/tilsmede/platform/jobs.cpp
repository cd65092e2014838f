// Independent jobs spread over the processors: each thread takes the next index
// until none is left; the caller's thread takes its share too.  The threads are
// started at the first batch and wait for the next one between batches, since
// starting them anew cost more than a short batch's jobs.
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

using jobfn = void (*)(long index, void *context);

#ifndef TILSMEDE_FUZZ
namespace {

constexpr long MOSTTHREADS = 16;

// The threads kept between batches, and the one batch they share.  Never freed:
// a thread may still be leaving its last batch while the process ends.
struct pool {
    std::mutex lock;
    std::condition_variable wake, idle;
    long started = 0; // threads of this process started for the pool
    long parked = 0;  // of those, the ones that got as far as waiting for a batch
    long wanted = 0;  // threads the batch may still take in
    long running = 0; // threads in the batch
    jobfn job = nullptr;
    void *context = nullptr;
    long count = 0;
    std::atomic<long> next{0};
    // Held by the one caller whose batch the pool runs.
    std::atomic<bool> busy{false};
    // The pool of the process this one was forked from, whose threads are not in
    // this process; kept only so that it stays reachable.
    pool *parent = nullptr;
};

std::atomic<pool *> current{nullptr};

// In a forked child only the forking thread lives on, and the pool's lock may be
// held by a thread that is not there: the child starts a pool of its own.
void afterfork() {
    if (pool *old = current.load()) {
        pool *fresh = new pool;
        fresh->parent = old;
        current.store(fresh);
    }
}

pool &thepool() {
    static const bool made = [] {
        current.store(new pool);
        pthread_atfork(nullptr, nullptr, afterfork);
        return true;
    }();
    (void)made;
    return *current.load();
}

void takejobs(std::atomic<long> &next, long count, jobfn job, void *context) {
    for (long i; (i = next.fetch_add(1)) < count;) job(i, context);
}

void serve(pool *p) {
    std::unique_lock<std::mutex> hold(p->lock);
    if (++p->parked == p->started) p->idle.notify_one();
    for (;;) {
        p->wake.wait(hold, [p] { return p->wanted > 0; });
        p->wanted--;
        p->running++;
        const jobfn job = p->job;
        void *const context = p->context;
        const long count = p->count;
        hold.unlock();
        takejobs(p->next, count, job, context);
        hold.lock();
        if (--p->running == 0 && p->parked == p->started) p->idle.notify_one();
    }
}

// A batch while the pool runs another (from inside a job, or from a second
// thread): on threads of its own, started for it and ended with it.
void onfreshthreads(long threads, long count, jobfn job, void *context) {
    std::atomic<long> next{0};
    std::vector<std::thread> helpers;
    for (long t = 1; t < threads; t++)
        helpers.emplace_back([&] { takejobs(next, count, job, context); });
    takejobs(next, count, job, context);
    for (auto &h : helpers) h.join();
}

} // namespace
#endif

void runjobs(long count, jobfn job, void *context) {
#ifdef TILSMEDE_FUZZ
    // The fuzz build's files are in memory, where a flush costs nothing and a
    // thread costs more than the jobs it would share: they run here, in order.
    for (long i = 0; i < count; i++) job(i, context);
#else
    // Asked once: the system reads a file for it each time.
    static const long processors = std::max(1L, long(std::thread::hardware_concurrency()));
    const long threads = std::min({count, MOSTTHREADS, processors});
    if (threads <= 1) {
        for (long i = 0; i < count; i++) job(i, context);
        return;
    }
    pool &p = thepool();
    if (p.busy.exchange(true, std::memory_order_acquire)) {
        onfreshthreads(threads, count, job, context);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(p.lock);
        p.job = job;
        p.context = context;
        p.count = count;
        p.next.store(0);
        p.wanted = threads - 1;
        for (; p.started < threads - 1; p.started++) std::thread(serve, &p).detach();
    }
    for (long t = 1; t < threads; t++) p.wake.notify_one();
    takejobs(p.next, count, job, context);
    {
        // Every index is taken: a thread not yet in the batch stays out of it, and
        // those in it end their jobs.  A thread just started is waited for too,
        // so that none is still starting when the process forks after the batch.
        std::unique_lock<std::mutex> hold(p.lock);
        p.wanted = 0;
        p.idle.wait(hold, [&p] { return p.running == 0 && p.parked == p.started; });
    }
    p.busy.store(false, std::memory_order_release);
#endif
}
