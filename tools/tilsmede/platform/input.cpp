// The keyboard and the mouse driver as the program sees them: the key script
// first, then the host's own keys and mouse.
#include "platform/machine.h"
#include "platform/platform.h"

#include <algorithm>

namespace {

uint8_t flagbyte = 0;
uint8_t pending[2]; // the rest of a key whose first byte was read
int npending = 0, pendingat = 0;
bool lastkeyscript = false; // the flag byte follows the script's key, not the keyboard
uint8_t realbits = 0;       // the real keyboard's Shift bits, as last reported
int mickeyx = 0, mickeyy = 0;
int16_t scriptbuttons = 0;
bool scriptpointed = false; // a {point} report gave the pointer's place
int16_t scriptpointx = 0, scriptpointy = 0;
int scriptwheel = 0;         // notches of {wheel} reports not yet read
bool scriptspace = false;    // the last {point} report held the space bar
int keypollsbehindmouse = 0; // key tests since the mouse was last read, with a report ahead
// After this many, a loop is taken to wait for keys alone (a loop that reads the
// mouse reads it far more often).
constexpr int MOUSEHELDPOLLS = 16;

void takescriptkey(const scriptevent &ev) {
    pending[0] = ev.bytes[0];
    pending[1] = ev.bytes[1];
    npending = ev.nbytes;
    pendingat = 0;
    flagbyte = uint8_t((flagbyte & ~3) | (ev.shift ? 2 : 0));
    lastkeyscript = true;
}

void foldmouse(const scriptevent &ev) {
    if (ev.kind == scriptkind::wheel) {
        scriptwheel = std::clamp(scriptwheel + ev.dx, -32767, 32767);
        return;
    }
    if (ev.kind == scriptkind::point) {
        scriptpointed = true;
        scriptpointx = ev.dx;
        scriptpointy = ev.dy;
        scriptspace = ev.space;
        // The point says what Shift is, as a scripted key does.
        flagbyte = uint8_t((flagbyte & ~3) | (ev.shift ? 2 : 0));
        lastkeyscript = true;
    } else {
        mickeyx += ev.dx;
        mickeyy += ev.dy;
    }
    scriptbuttons = ev.buttons;
}

int16_t clampmickeys(int v) {
    return int16_t(std::clamp(v, -32768, 32767));
}

} // namespace

void resetinput() {
    flagbyte = 0;
    npending = pendingat = 0;
    lastkeyscript = false;
    realbits = 0;
    mickeyx = mickeyy = 0;
    scriptbuttons = 0;
    scriptpointed = false;
    scriptpointx = scriptpointy = 0;
    scriptwheel = 0;
    scriptspace = false;
    keypollsbehindmouse = 0;
}

void setrealshift(uint8_t bits) {
    realbits = bits;
    if (!lastkeyscript) flagbyte = uint8_t((flagbyte & ~3) | (bits & 3));
}

int kbhit() {
    if (pendingat < npending) return 1;
    for (;;) {
        switch (peekscript(true)) {
        case scripthead::key:
            return 1;
        case scripthead::empty:
            if (host->keywaiting()) return 1;
            platformidle();
            host->idlewait();
            return 0;
        case scripthead::mouse:
            // A loop that waits for a key without reading the mouse would wait
            // for ever behind a scripted report: as the driver does, the motion
            // is kept for the next poll and the keys behind it come through.
            if (++keypollsbehindmouse >= MOUSEHELDPOLLS) {
                keypollsbehindmouse = 0;
                foldmouse(scriptfront());
                popscript();
                continue;
            }
            platformidle();
            host->idlewait();
            return 0;
        default:
            platformidle();
            host->idlewait();
            return 0;
        }
    }
}

int getch() {
    for (;;) {
        if (pendingat < npending) {
            countinput();
            return pending[pendingat++];
        }
        switch (peekscript(true)) {
        case scripthead::key:
            takescriptkey(scriptfront());
            popscript();
            break;
        case scripthead::mouse:
            // A prompt waiting for a key must not stall on a mouse report.
            foldmouse(scriptfront());
            popscript();
            break;
        case scripthead::held:
            platformidle();
            host->idlewait();
            break;
        case scripthead::empty: {
            int k = host->takekey();
            if (k >= 0) {
                countinput();
                if (lastkeyscript) {
                    lastkeyscript = false;
                    setrealshift(realbits);
                }
                return k;
            }
            platformidle();
            host->idlewait();
            break;
        }
        }
    }
}

uint8_t *keyflagbyte() {
    return &flagbyte;
}

// Motion made before the reset (while the start-up notice waited) is forgotten.
int mousereset() {
    host->dropmouse();
    mickeyx = mickeyy = 0;
    return 2;
}

void mousemotion(int16_t *dx, int16_t *dy) {
    keypollsbehindmouse = 0;
    switch (peekscript(false)) {
    case scripthead::mouse:
        foldmouse(scriptfront());
        popscript();
        break;
    case scripthead::empty:
        host->takemouse(mickeyx, mickeyy);
        break;
    default:
        break;
    }
    if (mickeyx != 0 || mickeyy != 0) countinput();
    *dx = clampmickeys(mickeyx);
    *dy = clampmickeys(mickeyy);
    mickeyx = mickeyy = 0;
}

int mouseposition(int16_t *x, int16_t *y) {
    int px = scriptpointx, py = scriptpointy;
    if (scriptexhausted() && !host->pointer(px, py)) return 0;
    if (!scriptexhausted() && !scriptpointed) return 0;
    *x = int16_t(px);
    *y = int16_t(py);
    return 1;
}

int16_t mousebuttons() {
    return scriptexhausted() ? host->buttons(scriptbuttons) : scriptbuttons;
}

int mousewheel() {
    int n = scriptwheel;
    scriptwheel = 0;
    if (scriptexhausted()) n += host->wheel();
    return n;
}

int spaceheld() {
    return (scriptexhausted() ? host->spaceheld() : scriptspace) ? 1 : 0;
}
