// The batch jobs: every job of a batch run once and ended before runjobs returns,
// whether batches nest, come from several threads at once, or come from a forked
// child of a process whose threads already ran batches.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A batch whose jobs count their runs, and the check that each ran once.
struct counted {
    std::vector<std::atomic<int>> runs;
    explicit counted(long count) : runs(size_t(count)) {}
    static void job(long i, void *context) { static_cast<counted *>(context)->runs[size_t(i)]++; }
    long wrong() const {
        long n = 0;
        for (const auto &r : runs) n += r.load() != 1;
        return n;
    }
};

long runcounted(long count) {
    counted batch(count);
    runjobs(count, counted::job, &batch);
    return batch.wrong();
}

TEST(Jobs, EveryJobOnceBeforeTheReturn) {
    for (long count : {0L, 1L, 2L, 3L, 17L, 1000L, 100000L}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(runcounted(count), 0);
    }
}

TEST(Jobs, BatchesInsideJobs) {
    std::atomic<long> wrong{0};
    runjobs(
        8,
        [](long, void *context) {
            *static_cast<std::atomic<long> *>(context) += runcounted(50) + runcounted(3);
        },
        &wrong);
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Jobs, BatchesFromSeveralThreadsAtOnce) {
    std::atomic<long> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; t++)
        callers.emplace_back([&wrong] {
            for (int n = 0; n < 200; n++) wrong += runcounted(1 + n % 40);
        });
    for (auto &c : callers) c.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Jobs 0 and 1 each wait for the other to have started: they end only when they
// run at once.
struct meeting {
    std::atomic<int> arrived{0};
    std::atomic<int> met{0};
    static void job(long i, void *context) {
        auto *m = static_cast<meeting *>(context);
        if (i > 1) return;
        m->arrived++;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m->arrived.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        if (m->arrived.load() == 2) m->met++;
    }
};

// A forked child's batch of jobs that meet, and of counted jobs: "" when right.
std::string childbatches() {
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        meeting m;
        runjobs(4, meeting::job, &m);
        _exit(m.met.load() == 2 && runcounted(1000) == 0 ? 0 : 1);
    }
    if (child < 0) return "no fork";
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "no wait";
    if (!WIFEXITED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return WEXITSTATUS(status) == 0 ? "" : "jobs not run at once, or not each once";
}

TEST(Jobs, ForkedChildRunsBatchesOnThreadsOfItsOwn) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
    // The parent's threads waiting for a batch at the fork.
    EXPECT_EQ(runcounted(1000), 0);
    EXPECT_EQ(childbatches(), "");
    // A batch of another thread in the middle of its jobs at the fork.
    struct holding {
        meeting m;
        std::atomic<bool> forked{false};
    } hold;
    std::thread busy([&hold] {
        runjobs(
            2,
            [](long i, void *context) {
                auto *h = static_cast<holding *>(context);
                meeting::job(i, &h->m);
                while (!h->forked.load()) std::this_thread::yield();
            },
            &hold);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hold.m.met.load() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    const bool held = hold.m.met.load() == 2;
    if (held) {
        EXPECT_EQ(childbatches(), "");
    }
    hold.forked = true;
    busy.join();
    EXPECT_TRUE(held) << "the batch's jobs did not run at once";
    EXPECT_EQ(runcounted(1000), 0);
}

} // namespace
