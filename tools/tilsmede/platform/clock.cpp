// The clock the key script's pauses, the retrace and the presenting run on:
// virtual when the host has it so (it moves only while the program waits, one
// frame at a time), real time otherwise.
#include "platform/machine.h"

#include <chrono>

namespace {

std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now(); // real time 0
int64_t virtualframes = 0; // frames the virtual clock has moved

} // namespace

int64_t clocknow() {
    if (host->virtualclock) return virtualframes * CLOCKPERFRAME;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now() - epoch)
                  .count();
    return ns * CLOCKPERMS / 1000000;
}

void advanceclock() {
    virtualframes++;
    runvirtualticks();
}

void resetclock() {
    epoch = std::chrono::steady_clock::now();
    virtualframes = 0;
}
