// The interval timer's ports, the speaker gate, and the timer interrupt's thread
// in real time and on the virtual clock.
#include "core/core.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

TEST(BackendTimerPorts, DivisorFromModeAndDataBytes) {
    struct pitcase {
        std::vector<std::pair<int, int>> writes;
        int channel;
        long divisor;
    } cases[] = {
        {{{0x43, 0x36}, {0x40, 0xD6}, {0x40, 0x26}}, 0, 9942},
        {{{0x43, 0x36}, {0x40, 0xFF}, {0x40, 0xFF}}, 0, 65535},
        {{{0x43, 0x36}, {0x40, 0x00}, {0x40, 0x00}}, 0, 65536},
        {{{0x43, 0xB6}, {0x42, 0x10}, {0x42, 0x10}}, 2, 4112},
        {{{0x43, 0x16}, {0x40, 0x20}}, 0, 0x20},  // low byte only
        {{{0x43, 0x26}, {0x40, 0x02}}, 0, 0x200}, // high byte only
        {{{0x43, 0xB6}, {0x42, 0x34}}, 2, 4112},  // the high byte is still to come
    };
    for (const pitcase &pc : cases) {
        for (auto [port, value] : pc.writes) timerport(port, value);
        EXPECT_EQ(pitdivisor(pc.channel), pc.divisor) << std::hex << pc.writes[1].second;
    }
    timerport(0x42, 0x12); // completes the pair
    EXPECT_EQ(pitdivisor(2), 0x1234);
}

TEST(BackendTimerPorts, DataReadsBackLowThenHigh) {
    timerport(0x43, 0x36);
    timerport(0x40, 0xD6);
    timerport(0x40, 0x26);
    timerport(0x43, 0x36);
    EXPECT_EQ(timerportread(0x40), 0xD6);
    EXPECT_EQ(timerportread(0x40), 0x26);
}

TEST(BackendSpeaker, SoundsOnlyWithBothGateBits) {
    timerport(0x61, 0);
    EXPECT_EQ(timerportread(0x61), 0);
    timerport(0x43, 0xB6);
    timerport(0x42, 0x10);
    timerport(0x42, 0x10);
    EXPECT_FALSE(speakersounding());
    for (int gate : {1, 2, 0xFC}) {
        timerport(0x61, gate);
        EXPECT_FALSE(speakersounding()) << gate;
        EXPECT_EQ(speakerhz(), 0) << gate;
    }
    // On and off as the program does it: read, modify, write.
    timerport(0x61, 0x30);
    timerport(0x61, timerportread(0x61) | 3);
    EXPECT_EQ(timerportread(0x61), 0x33);
    EXPECT_TRUE(speakersounding());
    EXPECT_EQ(speakerhz(), 1193182 / 4112);
    // A new tone while it sounds.
    timerport(0x43, 0xB6);
    timerport(0x42, 0xA9);
    timerport(0x42, 0x04);
    EXPECT_EQ(speakerhz(), 1193182 / 0x4A9);
    timerport(0x61, timerportread(0x61) & 0xFC);
    EXPECT_EQ(timerportread(0x61), 0x30);
    EXPECT_FALSE(speakersounding());
    timerport(0x61, 0);
}

std::atomic<int> ticks{0};
void countingtick() {
    ticks++;
}

void setrate(int low, int high) {
    timerport(0x43, 0x36);
    timerport(0x40, low);
    timerport(0x40, high);
}

TEST(BackendTimerThread, RunsTheInstalledHandlerInRealTime) {
    host = &windowhost;
    interrupthandler old = getintvector(8);
    ASSERT_NE(old, nullptr);
    old(); // the default handler does nothing
    ticks = 0;
    setrate(0xD6, 0x26); // about 120 Hz
    setintvector(8, countingtick);
    EXPECT_EQ(getintvector(8), countingtick);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    setintvector(8, old);
    int got = ticks;
    // 36 expected; a loaded machine may give fewer, never a flood.
    EXPECT_GE(got, 5);
    EXPECT_LE(got, 45);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_LE(ticks - got, 1); // a tick already under way may still land
    int after = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(ticks, after);
    setrate(0xFF, 0xFF);
    host = &headlesshost;
}

TEST(BackendTimerThread, HeadlessTicksFollowTheVirtualClock) {
    host = &headlesshost;
    interrupthandler old = getintvector(8);
    ticks = 0;
    setrate(0xD6, 0x26);
    setintvector(8, countingtick);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks, 0); // no frames, no ticks
    for (int i = 0; i < FRAMERATE; i++) advanceclock();
    EXPECT_EQ(ticks, 120); // 1193182 / 9942 = 120.01 a second
    setintvector(8, old);
    for (int i = 0; i < FRAMERATE; i++) advanceclock();
    EXPECT_EQ(ticks, 120);
    setrate(0xFF, 0xFF);
}

TEST(BackendTimerThread, TotalclockCountsWithTheProgramsHandler) {
    host = &headlesshost;
    interrupthandler old = getintvector(8);
    totalclock = 0;
    setrate(0xD6, 0x26);
    setintvector(8, timerhandler);
    for (int i = 0; i < 7; i++) advanceclock();
    setintvector(8, old);
    setrate(0xFF, 0xFF);
    // One tenth of a second at 120 Hz.
    EXPECT_EQ(totalclock, 12);
}

TEST(BackendDosMemory, BlocksAreUsableAndBounded) {
    uintptr_t a = dosallocate(4096);
    ASSERT_NE(a, 0u);
    auto *p = reinterpret_cast<uint8_t *>(a);
    p[0] = 1;
    p[65535] = 2;
    EXPECT_EQ(p[65535], 2);
    uintptr_t b = dosallocate(1);
    EXPECT_NE(b, 0u);
    EXPECT_NE(b, a);
    std::free(p);
    std::free(reinterpret_cast<void *>(b));
    EXPECT_EQ(dosallocate(0), 0u);
    EXPECT_EQ(dosallocate(-1), 0u);
    EXPECT_EQ(dosallocate(0x10000), 0u);
    EXPECT_GE(dosrand(), 0);
}

// A clear zeroes exactly the bytes asked for, written or not, in the program's
// image and on the heap, and the memory stays writable (each case writes it all).
alignas(4096) std::array<uint8_t, 1 << 20> image;

TEST(BackendDosMemory, AClearZeroesJustItsBytes) {
    std::vector<uint8_t> heap(3 << 20);
    struct clearcase {
        uint8_t *base;
        size_t size, from, n;
    };
    const clearcase cases[] = {
        {image.data(), image.size(), 0, image.size()},  // whole pages
        {image.data(), image.size(), 4095, 300000},     // ragged at both ends
        {image.data(), image.size(), 5, 100},           // within a page
        {heap.data(), heap.size(), 1, heap.size() - 2}, // most of a large block
        {heap.data(), heap.size(), 0, 0},
    };
    for (const clearcase &k : cases) {
        SCOPED_TRACE(k.from);
        SCOPED_TRACE(k.n);
        for (size_t i = 0; i < k.size; i++) k.base[i] = uint8_t(i % 251 + 1);
        clearmemory(k.base + k.from, k.n);
        for (size_t i = 0; i < k.size; i++) {
            const bool inside = i >= k.from && i < k.from + k.n;
            ASSERT_EQ(k.base[i], inside ? 0 : uint8_t(i % 251 + 1)) << i;
        }
    }
    clearmemory(image);
    EXPECT_EQ(std::count(image.begin(), image.end(), 0), long(image.size()));
}

} // namespace
