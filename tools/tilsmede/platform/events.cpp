// The window's events turned into what the BIOS and the mouse driver would have
// reported: key bytes, mickeys and button bits; and the waits on those events.
#include "platform/machine.h"
#include "platform/scancodes.h"

#include "platform/windowlibs.h"

#include <deque>

namespace {

constexpr int64_t RETRACELEN = CLOCKPERFRAME / 14;

std::deque<uint8_t> realkeys; // key bytes typed into the window, not yet read
bool skiptext = false;        // the key just handled also arrives as text input
double fracx = 0, fracy = 0;  // motion not yet made into whole picture pixels
int realmx = 0, realmy = 0;   // mickeys moved since the last poll
int16_t buttonbits = 0;       // buttons held in the window
// The buttons after each press and release not yet read, oldest first, with the
// clock then, so that a click, or a double click, quicker than the program's polls
// is seen whole; one older than BUTTONKEEP (made while no one read the mouse, at a
// prompt) is let go.
struct buttonchange {
    int16_t bits;
    int64_t at;
};
std::deque<buttonchange> buttonchanges;
constexpr size_t BUTTONCHANGES = 16;
constexpr int64_t BUTTONKEEP = 250 * CLOCKPERMS;
bool pointin = false; // the pointer is over the picture, at (pointx, pointy)
int pointx = 0, pointy = 0;
int wheelnotches = 0;   // the wheel turned, the pointer not captured; not yet read
bool spacedown = false; // the space bar is held in the window
int onclose = CLOSE_ESCAPE, closestatus = 0; // what the close button does

void noteshift() {
    SDL_Keymod mod = sdl.SDL_GetModState();
    setrealshift(uint8_t((mod & KMOD_RSHIFT ? 1 : 0) | (mod & KMOD_LSHIFT ? 2 : 0)));
}

// Window pixels to mickeys while the pointer is captured: two per pixel of the 320 x
// 200 picture as shown.  The fractions kept are of a picture pixel, so that the
// program, which halves the counts of each poll, never loses slow motion.  Not
// captured, the pointer's place is the cursor's.
void notemotion(int x, int y, int xrel, int yrel) {
    if (!scriptexhausted()) return;
    if (!pointercaptured()) {
        pointin = windowtopicture(x, y, pointx, pointy);
        return;
    }
    int w, h;
    shownsize(w, h);
    if (w <= 0 || h <= 0) return;
    fracx += xrel * (320.0 / w);
    fracy += yrel * (200.0 / h);
    int ix = int(fracx), iy = int(fracy);
    fracx -= ix, fracy -= iy;
    realmx += 2 * ix, realmy += 2 * iy;
}

int16_t buttonbit(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

void notebuttons() {
    if (buttonchanges.size() >= BUTTONCHANGES) buttonchanges.pop_front();
    buttonchanges.push_back({buttonbits, clocknow()});
}

void closerequested() {
    switch (onclose) {
    case CLOSE_ENDS:
        programexit(closestatus);
    case CLOSE_IGNORED:
        break;
    default:
        realkeys.push_back(27);
        break;
    }
}

void handleevent(const SDL_Event &e) {
    switch (e.type) {
    case SDL_KEYDOWN: {
        SDL_Keycode sym = e.key.keysym.sym;
        uint16_t mod = e.key.keysym.mod;
        noteshift();
        if (sym == SDLK_SPACE) spacedown = true;
        if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT) break;
        if (sym == SDLK_F10 && (mod & KMOD_CTRL)) {
            if (!e.key.repeat) capturepointer(!pointercaptured());
            pointin = false;
            skiptext = true;
            break;
        }
        bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
        if (sym == SDLK_F11 || (enter && (mod & KMOD_ALT))) {
            if (!e.key.repeat) togglefullscreen();
            skiptext = true;
            break;
        }
        uint8_t bytes[2];
        int n = translatekey(sym, mod, bytes);
        skiptext = n > 0;
        for (int i = 0; i < n; i++) realkeys.push_back(bytes[i]);
        break;
    }
    case SDL_KEYUP:
        noteshift();
        if (e.key.keysym.sym == SDLK_SPACE) spacedown = false;
        break;
    case SDL_TEXTINPUT:
        if (skiptext) {
            skiptext = false;
            break;
        }
        // Only plain ASCII: the program knows no other characters.
        for (const char *p = e.text.text; *p; p++) {
            uint8_t b = uint8_t(*p);
            if (b >= 32 && b < 127) realkeys.push_back(b);
        }
        break;
    case SDL_MOUSEMOTION:
        notemotion(e.motion.x, e.motion.y, e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (!pointercaptured()) pointin = windowtopicture(e.button.x, e.button.y, pointx, pointy);
        buttonbits = int16_t(buttonbits | buttonbit(e.button.button));
        notebuttons();
        break;
    case SDL_MOUSEBUTTONUP:
        buttonbits = int16_t(buttonbits & ~buttonbit(e.button.button));
        notebuttons();
        break;
    case SDL_MOUSEWHEEL:
        // The design's relative mouse has no wheel.
        if (scriptexhausted() && !pointercaptured())
            wheelnotches += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            closerequested();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            setrealshift(0);
            buttonbits = 0;
            buttonchanges.clear();
            spacedown = false;
            capturepointer(false);
            pointin = false;
            break;
        case SDL_WINDOWEVENT_MOVED:
            windowmoved();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            windowmoved();
            windowexposed();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            windowexposed();
            break;
        case SDL_WINDOWEVENT_LEAVE:
            pointin = false;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// Waits on window events until the clock reaches target.
void waituntil(int64_t target) {
    for (;;) {
        int64_t now = clocknow();
        if (now >= target) return;
        int ms = int((target - now + CLOCKPERMS - 1) / CLOCKPERMS);
        SDL_Event e;
        if (sdl.SDL_WaitEventTimeout(&e, ms)) handleevent(e);
    }
}

} // namespace

void setcloseaction(int action, int status) {
    onclose = action;
    closestatus = status;
}

void windowdropmouse() {
    pumpevents();
    realmx = realmy = 0;
    fracx = fracy = 0;
}

void pumpevents() {
    SDL_Event e;
    while (sdl.SDL_PollEvent(&e)) handleevent(e);
}

void windowtimeslice() {
    pumpevents();
    presentnow();
}

void idlewait() {
    windowtimeslice();
    int64_t now = clocknow();
    int64_t next = (now / CLOCKPERFRAME + 1) * CLOCKPERFRAME;
    SDL_Event e;
    if (sdl.SDL_WaitEventTimeout(&e, int((next - now + CLOCKPERMS - 1) / CLOCKPERMS))) {
        handleevent(e);
        pumpevents();
    }
    presentnow();
}

bool windowretrace() {
    // The last answer: a program reading the port in a loop waits for it to change.
    static bool lastin = true;
    pumpevents();
    presentnow();
    int64_t now = clocknow();
    int64_t framestart = now - now % CLOCKPERFRAME;
    bool in = now - framestart < RETRACELEN;
    if (in && lastin) {
        waituntil(framestart + RETRACELEN);
        in = false;
    } else if (!in && !lastin) {
        waituntil(framestart + CLOCKPERFRAME);
        presentnow();
        in = true;
    }
    lastin = in;
    return in;
}

bool windowkeywaiting() {
    pumpevents();
    return !realkeys.empty();
}

int windowtakekey() {
    pumpevents();
    if (realkeys.empty()) return -1;
    int k = realkeys.front();
    realkeys.pop_front();
    return k;
}

void windowtakemouse(int &dx, int &dy) {
    pumpevents();
    dx += realmx, dy += realmy;
    realmx = realmy = 0;
}

int16_t windowbuttons(int16_t) {
    const int64_t now = clocknow();
    while (!buttonchanges.empty() && now - buttonchanges.front().at > BUTTONKEEP)
        buttonchanges.pop_front();
    if (buttonchanges.empty()) return buttonbits;
    const int16_t bits = buttonchanges.front().bits;
    buttonchanges.pop_front();
    return bits;
}

bool windowpointer(int &x, int &y) {
    pumpevents();
    if (!pointin || pointercaptured()) return false;
    x = pointx;
    y = pointy;
    return true;
}

int windowwheel() {
    pumpevents();
    int n = wheelnotches;
    wheelnotches = 0;
    return n;
}

bool windowspaceheld() {
    pumpevents();
    return spacedown;
}

int translatekey(int32_t sym, uint16_t mod, uint8_t *out) {
    auto one = [&](uint8_t b) {
        out[0] = b;
        return 1;
    };
    auto extended = [&](uint8_t scan) {
        out[0] = 0;
        out[1] = scan;
        return 2;
    };
    bool numlock = mod & KMOD_NUM;
    switch (sym) {
    case SDLK_UP:
        return extended(KEY_UP);
    case SDLK_DOWN:
        return extended(KEY_DOWN);
    case SDLK_LEFT:
        return extended(KEY_LEFT);
    case SDLK_RIGHT:
        return extended(KEY_RIGHT);
    case SDLK_PAGEUP:
        return extended(KEY_PGUP);
    case SDLK_PAGEDOWN:
        return extended(KEY_PGDN);
    case SDLK_INSERT:
        return extended(KEY_INSERT);
    case SDLK_DELETE:
        return extended(KEY_DELETE);
    case SDLK_HOME:
        return extended(KEY_HOME);
    case SDLK_END:
        return extended(KEY_END);
    case SDLK_F11:
        return extended(KEY_F11);
    case SDLK_F12:
        return extended(mod & KMOD_SHIFT ? KEY_SHIFTF12 : KEY_F12);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return one(13);
    case SDLK_ESCAPE:
        return one(27);
    case SDLK_BACKSPACE:
        return one(8);
    case SDLK_TAB:
        return one(9);
    case SDLK_KP_PLUS:
        return one('+');
    case SDLK_KP_MINUS:
        return one('-');
    case SDLK_KP_MULTIPLY:
        return one('*');
    case SDLK_KP_DIVIDE:
        return one('/');
    default:
        break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return extended(uint8_t(KEY_F1 + (sym - SDLK_F1)));
    // Without Num Lock the keypad is the cursor block.
    if (!numlock) {
        switch (sym) {
        case SDLK_KP_8:
            return extended(KEY_UP);
        case SDLK_KP_2:
            return extended(KEY_DOWN);
        case SDLK_KP_4:
            return extended(KEY_LEFT);
        case SDLK_KP_6:
            return extended(KEY_RIGHT);
        case SDLK_KP_9:
            return extended(KEY_PGUP);
        case SDLK_KP_3:
            return extended(KEY_PGDN);
        case SDLK_KP_0:
            return extended(KEY_INSERT);
        case SDLK_KP_PERIOD:
            return extended(KEY_DELETE);
        case SDLK_KP_7:
            return extended(KEY_HOME);
        case SDLK_KP_1:
            return extended(KEY_END);
        default:
            break;
        }
    }
    bool letter = sym >= SDLK_a && sym <= SDLK_z, digit = sym >= SDLK_0 && sym <= SDLK_9;
    if ((mod & KMOD_ALT) && (letter || digit)) return extended(altscancode(int(sym)));
    if ((mod & KMOD_CTRL) && letter) return one(uint8_t(sym - SDLK_a + 1));
    return 0;
}
