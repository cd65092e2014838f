// The 120 Hz clock of the animation preview: a handler of our own on the timer
// interrupt that counts totalclock and passes every tick on to the handler that
// was there before, with channel 0 of the interval timer sped up while it is in.
#include "core/core.h"
#include "platform/platform.h"
#include "platform/ports.h"

namespace {

constexpr int TIMERVECTOR = 8;

void setchannel0(long divisor) {
    outp(PITCONTROL, PIT_CHANNEL0SQUARE);
    outp(PITCHANNEL0, int(divisor & 255));
    outp(PITCHANNEL0, int(divisor >> 8 & 255));
}

} // namespace

void timerhandler() {
    totalclock = totalclock + 1;
    if (oldtimerhandler) oldtimerhandler();
}

void inittimer() {
    oldtimerhandler = getintvector(TIMERVECTOR);
    setintvector(TIMERVECTOR, timerhandler);
    setchannel0(PREVIEWDIVISOR);
    totalclock = 0;
}

namespace {

void markhandler() {
    markclock = markclock + 1;
    if (markoldhandler) markoldhandler();
}

} // namespace

void startmarkclock() {
    if (markclockon) return;
    markoldhandler = getintvector(TIMERVECTOR);
    setintvector(TIMERVECTOR, markhandler);
    markclockon = true;
}

void stopmarkclock() {
    if (!markclockon) return;
    setintvector(TIMERVECTOR, markoldhandler);
    markclockon = false;
}

void uninittimer() {
    setintvector(TIMERVECTOR, oldtimerhandler);
    setchannel0(RESTDIVISOR);
}
