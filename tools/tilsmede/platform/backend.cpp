// The machine's front: start and end, the window that shows the card's picture,
// and the window's keys and mouse turned into what the BIOS and the mouse driver
// would have reported.
#include "platform/machine.h"
#include "platform/platform.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// Traffic runs both ways through one window and the state below. Outward, presentnow calls present
// when the card's picture changed or the window asks for it, at most once per clock frame. Inward,
// pumpevents and the waiting functions pass SDL events to handleevent, which fills the key queue,
// the mickey counts and the button and shift bits until the take and real functions read them.
// platforminit must run first. Without a window the pumping and presenting functions return at
// once, and inretrace moves the clock itself.
constexpr int MAXUPSCALE = 8; // the nearest-sampled texture grows no further
constexpr int64_t RETRACELEN = CLOCKPERFRAME / 14;

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;
int texturew = 0, textureh = 0;
picture shown;
std::vector<uint32_t> scaled;
bool mustpresent = true; // exposed or resized: present even if the picture is the same
// The clock frame of the last present; -1 matches no frame, so the first present is not held back.
int64_t lastpresentframe = -1;
bool fullscreen = false;

std::deque<uint8_t> realkeys;
// Set when a key press has already queued its bytes, so that the text event for the same press
// does not queue the character twice. The next translated press sets it afresh, so a key without
// text, such as an arrow, leaves nothing behind.
bool skiptext = false; // the key just handled also arrives as text input
uint8_t shiftbits = 0;
// The part of a picture pixel not yet turned into mickeys; realmx and realmy hold the whole counts
// until takerealmouse fetches them.
double fracx = 0, fracy = 0;
int realmx = 0, realmy = 0;
int16_t buttonbits = 0;

bool cleanedup = false;

// Reached from programexit and again as an exit handler, so the flag turns the second run into
// nothing. The texture goes before its renderer and the renderer before its window; the null
// pointers then make windowactive answer false.
void cleanup() {
    if (cleanedup) return;
    cleanedup = true;
    stoptimer();
    stopspeaker();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr, renderer = nullptr, window = nullptr;
    SDL_Quit();
    std::fflush(stdout);
}

// Where the picture goes: the largest 4:3 rectangle in w x h, centred.
SDL_Rect fitrect(int w, int h) {
    SDL_Rect r;
    // Compares w/h with 4/3 without dividing, in 64 bits so the products cannot overflow. For 1920
    // x 1080, 5760 is more than 4320, so the height rules: 1440 x 1080, with 240 pixels left at
    // either side.
    if (int64_t(w) * 3 > int64_t(h) * 4) {
        r.h = h, r.w = h * 4 / 3;
    } else {
        r.w = w, r.h = w * 3 / 4;
    }
    r.x = (w - r.w) / 2, r.y = (h - r.h) / 2;
    return r;
}

void present() {
    vga.changed = false;
    mustpresent = false;
    lastpresentframe = clocknow() / CLOCKPERFRAME;
    composepicture(shown);
    if (shown.width <= 0 || shown.height <= 0) return;

    int ow, oh;
    if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) return;
    SDL_Rect dst = fitrect(ow, oh);
    // Whole-number enlargement keeps the pixels sharp, and the linear stretch to dst then has
    // little left to blur. A 320 x 200 picture in 1440 x 1080 gets factors 4 and 5, a texture of
    // 1280 x 1000. The lower bound of 1 covers a picture larger than the window.
    int fx = std::clamp(dst.w / shown.width, 1, MAXUPSCALE);
    int fy = std::clamp(dst.h / shown.height, 1, MAXUPSCALE);
    int tw = shown.width * fx, th = shown.height * fy;
    // The texture is kept while its size stays the same. After a failed creation it is null, so
    // the next present tries again.
    if (!texture || tw != texturew || th != textureh) {
        if (texture) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    tw, th);
        if (!texture) return;
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        texturew = tw, textureh = th;
    }
    scaled.resize(size_t(tw) * th);
    upscalepicture(shown, fx, fy, scaled.data());
    SDL_UpdateTexture(texture, nullptr, scaled.data(), tw * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

void togglefullscreen() {
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    mustpresent = true;
}

// Bit 0 is the right Shift and bit 1 the left, as in the BIOS keyboard flags.
void noteshift() {
    SDL_Keymod mod = SDL_GetModState();
    shiftbits = uint8_t((mod & KMOD_RSHIFT ? 1 : 0) | (mod & KMOD_LSHIFT ? 2 : 0));
    setrealshift(shiftbits);
}

// Window pixels to mickeys: two per pixel of the 320 x 200 picture as shown.  The
// fractions kept are of a picture pixel, so that the program, which halves the
// counts of each poll, never loses slow motion.
void notemotion(int xrel, int yrel) {
    // While the key script still has events, the real mouse must not disturb it.
    if (!scriptexhausted()) return;
    int w, h;
    // Motion events count in window units, which on a high-density display differ from the
    // renderer's output pixels that present uses.
    SDL_GetWindowSize(window, &w, &h);
    SDL_Rect r = fitrect(w, h);
    if (r.w <= 0 || r.h <= 0) return;
    fracx += xrel * (320.0 / r.w);
    fracy += yrel * (200.0 / r.h);
    // The cast cuts towards zero, so the remainder keeps its sign and both directions behave
    // alike. With r.w at 960, a motion of 5 makes 1.67 picture pixels: 2 mickeys are counted and
    // 0.67 is carried over.
    int ix = int(fracx), iy = int(fracy);
    fracx -= ix, fracy -= iy;
    realmx += 2 * ix, realmy += 2 * iy;
}

// The mouse driver's button mask. Other buttons give 0, which leaves buttonbits as it was on press
// and release.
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

void handleevent(const SDL_Event &e) {
    switch (e.type) {
    case SDL_KEYDOWN: {
        SDL_Keycode sym = e.key.keysym.sym;
        uint16_t mod = e.key.keysym.mod;
        noteshift();
        if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT) break;
        bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
        if (sym == SDLK_F11 || (enter && (mod & KMOD_ALT))) {
            // A held key repeats, and without this test the window would flip back and forth.
            if (!e.key.repeat) togglefullscreen();
            skiptext = true;
            break;
        }
        uint8_t bytes[2];
        // 0 bytes means a key that is left to SDL_TEXTINPUT, which knows the keyboard layout.
        int n = translatekey(sym, mod, bytes);
        skiptext = n > 0;
        for (int i = 0; i < n; i++) realkeys.push_back(bytes[i]);
        break;
    }
    case SDL_KEYUP:
        noteshift();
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
        notemotion(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
        buttonbits = int16_t(buttonbits | buttonbit(e.button.button));
        break;
    case SDL_MOUSEBUTTONUP:
        buttonbits = int16_t(buttonbits & ~buttonbit(e.button.button));
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // The program asks whether to quit; it never just goes away.
            realkeys.push_back(27);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Releases that happen while another window has the focus do not arrive here, so held
            // keys and buttons would otherwise seem stuck.
            shiftbits = 0;
            setrealshift(0);
            buttonbits = 0;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            mustpresent = true;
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
        // Rounded up to a whole millisecond; a remainder cut to 0 would make the loop spin. An
        // event ends the wait early, hence the loop.
        int ms = int((target - now + CLOCKPERMS - 1) / CLOCKPERMS);
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, ms)) handleevent(e);
    }
}

// Appends to text, so a script given directly comes before the one from the file. On a read error
// text may hold a part of the file.
int readscriptfile(const char *name, std::string &text) {
    FILE *f = std::fopen(name, "rb");
    if (!f) return -1;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    bool bad = std::ferror(f);
    std::fclose(f);
    return bad ? -1 : 0;
}

// Shots land where the program was started, whatever directory it is in later.
void anchorshots(std::vector<scriptevent> &events) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return;
    for (scriptevent &ev : events)
        if (ev.kind == scriptkind::shot && ev.file[0] != '/')
            ev.file = std::string(cwd) + "/" + ev.file;
}

int openwindow() {
    // Must come before SDL_Init. SDL would otherwise turn SIGINT and SIGTERM into a quit event,
    // which handleevent ignores.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr,
                     "tilsmede: cannot open a window: %s\n"
                     "(run with --headless to work without one)\n",
                     SDL_GetError());
        return -1;
    }
    int scale = 2;
    SDL_DisplayMode dm;
    // The largest whole multiple of 320 x 240 within three quarters of the desktop: on 1920 x 1080
    // the limits are 4 and 3, so 960 x 720. Without a display mode the scale stays 2.
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
        scale = std::max(1, std::min(dm.w * 3 / 4 / 320, dm.h * 3 / 4 / 240));
    window =
        SDL_CreateWindow("tilsmede", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                         240 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    // Covers a failed window too, as the renderer is then still null.
    if (!renderer) {
        std::fprintf(stderr, "tilsmede: cannot open a window: %s\n", SDL_GetError());
        return -1;
    }
    SDL_SetWindowMinimumSize(window, 320, 240);
    SDL_StartTextInput();
    mustpresent = true;
    return 0;
}

} // namespace

// Returns 0, or -1 after a message on stderr. The key script is read and parsed before the window
// opens, so a bad script fails without one appearing.
int platforminit(const platformoptions &opt) {
    static bool registered = false;
    if (!registered) {
        std::atexit(cleanup);
        registered = true;
    }
    headlessmode = opt.headless;
    resetclock();
    resetinput();

    std::vector<scriptevent> events;
    if (opt.keys || opt.keysfile) {
        std::string text = opt.keys ? opt.keys : "";
        if (opt.keysfile && readscriptfile(opt.keysfile, text) != 0) {
            std::fprintf(stderr, "tilsmede: cannot read the key script %s\n", opt.keysfile);
            return -1;
        }
        std::string error;
        if (parsekeyscript(text.c_str(), events, error) != 0) {
            std::fprintf(stderr, "tilsmede: %s%s%s\n", opt.keysfile ? opt.keysfile : "",
                         opt.keysfile ? ": " : "", error.c_str());
            return -1;
        }
        anchorshots(events);
    }
    setkeyscript(std::move(events));

    if (!headlessmode) {
        if (openwindow() != 0) return -1;
        if (!opt.mute) startspeaker();
    }
    return 0;
}

// Cleans up before the exit handlers run; cleanup is among them and then does nothing.
void programexit(int status) {
    cleanup();
    std::exit(status);
}

bool windowactive() {
    return window != nullptr;
}

void pumpevents() {
    if (!window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleevent(e);
}

// A change that comes within a frame already presented stays flagged, and a call in a later frame
// shows it.
void presentnow() {
    if (!window || !(vga.changed || mustpresent)) return;
    if (clocknow() / CLOCKPERFRAME == lastpresentframe) return;
    present();
}

void releasetimeslice() {
    pumpevents();
    presentnow();
}

// Sleeps until the next frame begins or an event arrives, so a program polling for input does not
// use the whole processor. After a first event the rest of the queue is emptied as well.
void idlewait() {
    if (!window) return;
    pumpevents();
    presentnow();
    int64_t now = clocknow();
    int64_t next = (now / CLOCKPERFRAME + 1) * CLOCKPERFRAME;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, int((next - now + CLOCKPERMS - 1) / CLOCKPERMS))) {
        handleevent(e);
        pumpevents();
    }
    presentnow();
}

// One byte, or -1 when none waits. 0 is a real value: it opens the two-byte code of an extended
// key, whose scan code the next call returns.
int takerealkey() {
    if (realkeys.empty()) return -1;
    int k = realkeys.front();
    realkeys.pop_front();
    return k;
}

bool realkeywaiting() {
    return !realkeys.empty();
}

// Adds to dx and dy rather than setting them, so the caller must start them off. The counts are
// then cleared, but the fractions stay in fracx and fracy.
void takerealmouse(int &dx, int &dy) {
    dx += realmx, dy += realmy;
    realmx = realmy = 0;
}

int16_t realbuttons() {
    return buttonbits;
}

uint8_t realshift() {
    return shiftbits;
}

bool inretrace() {
    // The last answer: a program reading the port in a loop waits for it to change.
    static bool lastin = true;
    if (!window) {
        // Without a window the answers alternate, and each turn to true moves the clock one frame,
        // so a loop waiting for the retrace ends by itself.
        lastin = !lastin;
        if (lastin) advanceclock();
        return lastin;
    }
    pumpevents();
    presentnow();
    int64_t now = clocknow();
    int64_t framestart = now - now % CLOCKPERFRAME;
    bool in = now - framestart < RETRACELEN;
    // The same answer twice means the caller is waiting for the other one: sleep to the end of the
    // retrace, or below to the start of the next frame. A changed answer is returned without
    // waiting.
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

void consolechanged() {
    presentnow();
}

// Writes up to two bytes to out and returns their number: one character, or 0 and a scan code. Up
// gives 0, 0x48.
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
        return extended(0x48);
    case SDLK_DOWN:
        return extended(0x50);
    case SDLK_LEFT:
        return extended(0x4B);
    case SDLK_RIGHT:
        return extended(0x4D);
    case SDLK_PAGEUP:
        return extended(0x49);
    case SDLK_PAGEDOWN:
        return extended(0x51);
    case SDLK_INSERT:
        return extended(0x52);
    case SDLK_DELETE:
        return extended(0x53);
    case SDLK_HOME:
        return extended(0x47);
    case SDLK_END:
        return extended(0x4F);
    case SDLK_F11:
        return extended(0x85);
    case SDLK_F12:
        return extended(0x86);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return one(13);
    case SDLK_ESCAPE:
        return one(27);
    case SDLK_BACKSPACE:
        return one(8);
    case SDLK_TAB:
        return one(9);
    // Queued here whatever Num Lock says; skiptext then drops the same character arriving as text.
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
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return extended(uint8_t(0x3B + (sym - SDLK_F1)));
    // Without Num Lock the keypad is the cursor block.
    if (!numlock) {
        switch (sym) {
        case SDLK_KP_8:
            return extended(0x48);
        case SDLK_KP_2:
            return extended(0x50);
        case SDLK_KP_4:
            return extended(0x4B);
        case SDLK_KP_6:
            return extended(0x4D);
        case SDLK_KP_9:
            return extended(0x49);
        case SDLK_KP_3:
            return extended(0x51);
        case SDLK_KP_0:
            return extended(0x52);
        case SDLK_KP_PERIOD:
            return extended(0x53);
        case SDLK_KP_7:
            return extended(0x47);
        case SDLK_KP_1:
            return extended(0x4F);
        default:
            break;
        }
    }
    bool letter = sym >= SDLK_a && sym <= SDLK_z, digit = sym >= SDLK_0 && sym <= SDLK_9;
    // Alt is tested before Ctrl, so it wins when both are held. Ctrl with a letter gives 1 to 26,
    // so Ctrl+C is 3.
    if ((mod & KMOD_ALT) && (letter || digit)) return extended(altscancode(int(sym)));
    if ((mod & KMOD_CTRL) && letter) return one(uint8_t(sym - SDLK_a + 1));
    return 0;
}

// out must hold width * fx * height * fy pixels, with both factors at least 1. Each line is
// widened once and then copied fy - 1 times, which leaves out at the start of the next line.
void upscalepicture(const picture &pic, int fx, int fy, uint32_t *out) {
    const size_t outw = size_t(pic.width) * fx;
    const uint8_t *in = pic.rgb.data();
    for (int y = 0; y < pic.height; y++) {
        uint32_t *row = out;
        for (int x = 0; x < pic.width; x++, in += 3) {
            uint32_t px = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            for (int i = 0; i < fx; i++) *out++ = px;
        }
        for (int i = 1; i < fy; i++, out += outw) std::memcpy(out, row, outw * 4);
    }
}
