// Interrupt 8 and the interval timer: channel 0 (port 0x40) sets the tick rate,
// channel 2 (port 0x42) the speaker's tone, port 0x43 selects how each is loaded.
// While a handler of the program's own is in the vector, a thread calls it at
// 1193182 / divisor Hz: in real time with a window, and headless at the ticks due
// in each frame of the virtual clock, so that headless runs stay the same.
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/ports.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr long PITCLOCK = 1193182;

struct pitchannel {
    long reload = 65536;
    int access = 3;        // 1 low byte, 2 high byte, 3 low then high
    bool highnext = false; // the next data write is the high byte
    bool readhigh = false; // the next data read is the high byte
    uint8_t low = 0;
};

pitchannel pit[3];
std::atomic<long> tickdivisor{65536};
uint8_t gateport = 0;

void defaulthandler() {}

std::atomic<interrupthandler> vectors[256];
bool vectorsready = false;

// Never destroyed: a thread may still wait on them while the program exits.
std::mutex &lock = *new std::mutex;
std::condition_variable &wake = *new std::condition_variable;
std::thread *ticker = nullptr;
pid_t tickerpid = 0;
bool quit = false;
bool virtualticks = false; // ticks come from the virtual clock
long ticksdue = 0;         // virtual clock: ticks handed to the thread, not yet run
int64_t pitphase = 0;      // virtual clock: timer input clocks times 70 not yet made into ticks

void initvectors() {
    if (vectorsready) return;
    for (auto &v : vectors) v = defaulthandler;
    vectorsready = true;
}

bool installed() {
    return vectors[8].load() != defaulthandler;
}

void tickerloop() {
    std::unique_lock<std::mutex> hold(lock);
    auto next = std::chrono::steady_clock::now();
    while (!quit) {
        if (virtualticks) {
            wake.wait(hold, [] { return quit || ticksdue > 0; });
            while (ticksdue > 0 && !quit) {
                interrupthandler h = vectors[8];
                hold.unlock();
                h();
                hold.lock();
                ticksdue--;
            }
            wake.notify_all();
            continue;
        }
        if (!installed()) {
            wake.wait(hold, [] { return quit || virtualticks || installed(); });
            next = std::chrono::steady_clock::now();
            continue;
        }
        auto period = std::chrono::nanoseconds(tickdivisor * 1000000000LL / PITCLOCK);
        next += period;
        auto now = std::chrono::steady_clock::now();
        // After a stall, go on from now rather than make up the lost ticks at once.
        if (next < now - std::chrono::milliseconds(100)) next = now;
        if (wake.wait_until(hold, next, [] { return quit; })) break;
        interrupthandler h = vectors[8];
        if (h == defaulthandler || virtualticks) continue;
        hold.unlock();
        h();
        hold.lock();
    }
}

void setreload(int channel, long value) {
    pit[channel].reload = value == 0 ? 65536 : value;
    if (channel == 0) tickdivisor = pit[0].reload;
    if (channel == 2) speakerupdate();
}

} // namespace

interrupthandler getintvector(int vec) {
    initvectors();
    return vectors[vec & 255];
}

void setintvector(int vec, interrupthandler handler) {
    initvectors();
    std::lock_guard<std::mutex> hold(lock);
    vectors[vec & 255] = handler ? handler : defaulthandler;
    if (vec != 8) return;
    virtualticks = host->virtualclock;
    pitphase = 0;
    if (!ticker && installed()) {
        static bool registered = false;
        if (!registered) std::atexit(stoptimer);
        registered = true;
        quit = false;
        tickerpid = getpid();
        ticker = new std::thread(tickerloop);
    }
    wake.notify_all();
}

void runvirtualticks() {
    std::unique_lock<std::mutex> hold(lock);
    if (!ticker || !virtualticks || !installed()) return;
    pitphase += PITCLOCK;
    int64_t per = int64_t(tickdivisor) * FRAMERATE;
    ticksdue += long(pitphase / per);
    pitphase %= per;
    if (ticksdue == 0) return;
    wake.notify_all();
    wake.wait(hold, [] { return ticksdue == 0 || quit; });
}

void stoptimer() {
    // A forked child has no copy of the thread to stop.
    if (!ticker || tickerpid != getpid()) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        quit = true;
    }
    wake.notify_all();
    ticker->join();
    delete ticker;
    ticker = nullptr;
}

void resettimer() {
    stoptimer();
    std::lock_guard<std::mutex> hold(lock);
    for (auto &p : pit) p = pitchannel{};
    tickdivisor = 65536;
    gateport = 0;
    vectorsready = false;
    initvectors();
    virtualticks = false;
    ticksdue = 0;
    pitphase = 0;
}

void timerport(int port, int value) {
    uint8_t v = uint8_t(value);
    if (port == SPEAKERPORT) {
        gateport = v;
        speakerupdate();
        return;
    }
    if (port == PITCONTROL) {
        int channel = v >> 6, access = v >> 4 & 3;
        if (channel == 3 || access == 0) return; // read-back and latch: nothing to keep
        pit[channel].access = access;
        pit[channel].highnext = access == 2;
        pit[channel].readhigh = access == 2;
        return;
    }
    if (port < PITCHANNEL0 || port > PITCHANNEL2) return;
    int channel = port - PITCHANNEL0;
    pitchannel &p = pit[channel];
    switch (p.access) {
    case 1:
        setreload(channel, v);
        break;
    case 2:
        setreload(channel, long(v) << 8);
        break;
    default:
        if (!p.highnext) {
            p.low = v;
            p.highnext = true;
        } else {
            p.highnext = false;
            setreload(channel, p.low | long(v) << 8);
        }
        break;
    }
}

int timerportread(int port) {
    if (port == SPEAKERPORT) return gateport;
    if (port < PITCHANNEL0 || port > PITCHANNEL2) return 0xFF;
    pitchannel &p = pit[port - PITCHANNEL0];
    long r = p.reload & 0xFFFF;
    switch (p.access) {
    case 1:
        return int(r & 255);
    case 2:
        return int(r >> 8);
    default:
        p.readhigh = !p.readhigh;
        return int(p.readhigh ? r & 255 : r >> 8);
    }
}

long pitdivisor(int channel) {
    return pit[channel].reload;
}

bool speakergate() {
    return (gateport & SPEAKERBITS) == SPEAKERBITS;
}
