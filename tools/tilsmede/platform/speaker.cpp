// The PC speaker: a square wave at the frequency of timer channel 2 while both low
// bits of port 0x61 are set, played through the sound device.  Without a sound
// device, muted or headless, the speaker is silent and everything else the same.
#include "platform/machine.h"

#include "platform/windowlibs.h"
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

constexpr long PITCLOCK = 1193182;
constexpr int RATE = 44100;
constexpr int16_t AMPLITUDE = 4000;

SDL_AudioDeviceID device = 0;
std::atomic<long> tonehz{0};
double phase = 0; // of the square wave, 0 to 1; touched only by the sound thread

void fill(void *, Uint8 *stream, int len) {
    auto *out = reinterpret_cast<int16_t *>(stream);
    int n = len / 2;
    double step = double(tonehz.load()) / RATE;
    for (int i = 0; i < n; i++) {
        out[i] = step > 0 ? (phase < 0.5 ? AMPLITUDE : int16_t(-AMPLITUDE)) : 0;
        phase += step;
        if (phase >= 1) phase -= int(phase);
    }
}

} // namespace

void startspeaker() {
    if (device) return;
    // A machine without sound is no error: keep the sound libraries' complaints
    // about it off the console.
    std::fflush(stderr);
    int saved = dup(2), null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, got{};
        want.freq = RATE;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        want.callback = fill;
        device = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
        if (!device) sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (saved >= 0) dup2(saved, 2);
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
    speakerupdate();
}

void stopspeaker() {
    if (!device) return;
    sdl.SDL_CloseAudioDevice(device);
    sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = 0;
}

bool speakersounding() {
    return speakergate();
}

long speakerhz() {
    return speakersounding() ? PITCLOCK / pitdivisor(2) : 0;
}

void speakerupdate() {
    tonehz = speakerhz();
    // The device runs only while there is something to hear.
    if (device) sdl.SDL_PauseAudioDevice(device, tonehz == 0);
}
