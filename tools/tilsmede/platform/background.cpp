// What goes on behind the program's back: a handler run while it waits for a key,
// a handler run before it is ended from outside (a signal, or the display gone),
// the count of the artist's input, and one job at a time on a thread of its own.
#include "platform/machine.h"
#include "platform/platform.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void (*idlehandler)() = nullptr;
void (*endhandler)() = nullptr;
bool inidle = false;
volatile std::sig_atomic_t endsignal = 0;
long inputs = 0;

std::thread background;
std::atomic<bool> backgroundrunning{false};

extern "C" void onendsignal(int sig) {
    endsignal = sig;
}

} // namespace

void setidlehandler(void (*handler)()) {
    idlehandler = handler;
}

void setendhandler(void (*handler)()) {
    endhandler = handler;
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa = {};
    sa.sa_handler = onendsignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
}

namespace {

void runendhandler() {
    if (!endhandler) return;
    void (*handler)() = endhandler;
    endhandler = nullptr;
    handler();
}

} // namespace

void endedfromoutside(int status) {
    runendhandler();
    programexit(status);
}

void displaylost() {
    runendhandler();
    std::fflush(stdout);
    // Nothing of the window may be touched any more: no clean-up, no exit handlers.
    std::_Exit(1);
}

void platformidle() {
    if (endsignal) endedfromoutside(128 + endsignal);
    if (!idlehandler || inidle) return;
    inidle = true;
    idlehandler();
    inidle = false;
}

void countinput() {
    inputs++;
}

long inputcount() {
    return inputs;
}

int64_t clockms() {
    return clocknow() / CLOCKPERMS;
}

void startbackground(void (*job)(void *context), void *context) {
    waitbackground();
    backgroundrunning = true;
    background = std::thread([job, context] {
        job(context);
        backgroundrunning = false;
    });
}

int backgroundbusy() {
    return backgroundrunning ? 1 : 0;
}

void waitbackground() {
    if (background.joinable()) background.join();
}

void resetbackground() {
    waitbackground();
    idlehandler = nullptr;
    endhandler = nullptr;
    inidle = false;
    endsignal = 0;
    inputs = 0;
}
