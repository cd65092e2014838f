// Presenting: the window, and the card's picture composed and shown in it at no
// more than the frame rate.  The picture goes up to the renderer as it is, only
// when it changed; the renderer scales it, with nearest sampling into a whole
// multiple of it, and from there smoothly to the window.  The window's size,
// place and full-screen state are kept between runs.
#include "platform/machine.h"
#include "platform/platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int MAXUPSCALE = 8; // the whole-multiple copy grows no further
constexpr char TITLE[] = "tilsmede";
constexpr char CAPTUREDTITLE[] = "tilsmede - Ctrl+F10 releases the mouse";

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *source = nullptr; // the picture as composed
SDL_Texture *target = nullptr; // the picture in whole multiples, nearest sampled
int sourcew = 0, sourceh = 0, targetw = 0, targeth = 0;
bool targetsupported = false; // else the whole multiple is made here, as pixels
picture shown;                // the picture last composed
std::vector<uint32_t> pixels; // the picture (or its multiple) as the texture takes it
bool mustpresent = true;      // exposed or resized: present even if the picture is the same
int64_t lastpresentframe = -1;
bool fullscreen = false;
bool integerscale = false;
bool captured = false;

// The window as the settings keep it: its size and place when not full screen.
struct windowplace {
    int x = 0, y = 0, w = 0, h = 0;
    bool placed = false; // x and y known
    bool fullscreen = false;
};
windowplace windowed;        // the last windowed size and place of this run
bool keptfullscreen = false; // the full-screen state to remember

// $XDG_CONFIG_HOME/tilsmede, or ~/.config/tilsmede.  Empty when neither is known.
std::string settingsdir() {
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/tilsmede";
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/tilsmede";
    return "";
}

std::string settingsfile() {
    std::string dir = settingsdir();
    return dir.empty() ? dir : dir + "/window.conf";
}

// "key value" lines; unknown keys and bad lines are passed over.
windowplace readsettings() {
    windowplace p;
    std::string name = settingsfile();
    if (name.empty()) return p;
    int fh = dosopen(name.c_str(), OPEN_READ);
    if (fh < 0) return p;
    char text[512];
    long n = dosread(fh, text, sizeof text - 1);
    dosclose(fh);
    text[std::max(n, 0L)] = 0;
    bool hasx = false, hasy = false;
    for (char *line = std::strtok(text, "\n"); line; line = std::strtok(nullptr, "\n")) {
        char key[16];
        int v;
        if (std::sscanf(line, "%15s %d", key, &v) != 2) continue;
        if (!std::strcmp(key, "width")) p.w = v;
        if (!std::strcmp(key, "height")) p.h = v;
        if (!std::strcmp(key, "x")) p.x = v, hasx = true;
        if (!std::strcmp(key, "y")) p.y = v, hasy = true;
        if (!std::strcmp(key, "fullscreen")) p.fullscreen = v != 0;
    }
    p.placed = hasx && hasy;
    if (p.w < 320 || p.h < 240 || p.w > 16384 || p.h > 16384) p.w = p.h = 0;
    return p;
}

void writesettings() {
    std::string dir = settingsdir();
    if (dir.empty() || windowed.w <= 0) return;
    std::string parent = dir.substr(0, dir.find_last_of('/'));
    if (dosmkdir(parent.c_str()) < 0 || dosmkdir(dir.c_str()) < 0) return;
    char text[160];
    int n = std::snprintf(text, sizeof text, "width %d\nheight %d\nx %d\ny %d\nfullscreen %d\n",
                          windowed.w, windowed.h, windowed.x, windowed.y, keptfullscreen ? 1 : 0);
    std::string name = settingsfile(), temp = name + ".tmp";
    int fh = dossavebegin(temp.c_str(), name.c_str());
    if (fh < 0) return;
    dossaveend(fh, temp.c_str(), name.c_str(), doswrite(fh, text, n) == n);
}

// Whether a remembered place still lies on one of the displays.
bool ondisplay(int x, int y) {
    for (int i = 0; i < SDL_GetNumVideoDisplays(); i++) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) == 0 && x >= b.x && y >= b.y && x < b.x + b.w - 32 &&
            y < b.y + b.h - 32)
            return true;
    }
    return false;
}

void notewindowed() {
    if (!window || fullscreen) return;
    SDL_GetWindowSize(window, &windowed.w, &windowed.h);
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    windowed.placed = true;
}

// Where the picture goes in a w x h window.  Smooth: the largest 4:3 rectangle,
// centred.  Whole multiples: 320 x 200 times the largest factor that fits, with
// black borders.
SDL_Rect fitrect(int w, int h) {
    SDL_Rect r;
    if (integerscale) {
        int k = std::max(1, std::min(w / 320, h / 200));
        r.w = 320 * k, r.h = 200 * k;
    } else if (int64_t(w) * 3 > int64_t(h) * 4) {
        r.h = h, r.w = h * 4 / 3;
    } else {
        r.w = w, r.h = w * 3 / 4;
    }
    r.x = (w - r.w) / 2, r.y = (h - r.h) / 2;
    return r;
}

SDL_Texture *maketexture(int access, int w, int h, SDL_ScaleMode mode) {
    SDL_Texture *t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h);
    if (t) SDL_SetTextureScaleMode(t, mode);
    return t;
}

// The composed picture into the source texture, as it is or (without render
// targets) already multiplied fx x fy.
bool upload(int fx, int fy) {
    int w = shown.width * fx, h = shown.height * fy;
    if (!source || sourcew != w || sourceh != h) {
        if (source) SDL_DestroyTexture(source);
        source = maketexture(SDL_TEXTUREACCESS_STREAMING, w, h,
                             targetsupported ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        if (!source) return false;
        sourcew = w, sourceh = h;
    }
    pixels.resize(size_t(w) * h);
    upscalepicture(shown, fx, fy, pixels.data());
    return SDL_UpdateTexture(source, nullptr, pixels.data(), w * 4) == 0;
}

void present(bool changed) {
    vga.changed = false;
    mustpresent = false;
    lastpresentframe = clocknow() / CLOCKPERFRAME;
    if (changed || shown.width == 0) composepicture(shown);
    if (shown.width <= 0 || shown.height <= 0) return;

    int ow, oh;
    if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) return;
    const SDL_Rect dst = fitrect(ow, oh);
    const int fx = std::clamp(dst.w / shown.width, 1, MAXUPSCALE);
    const int fy = std::clamp(dst.h / shown.height, 1, MAXUPSCALE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);

    if (targetsupported) {
        if (changed || !source || sourcew != shown.width || sourceh != shown.height)
            if (!upload(1, 1)) return;
        const int tw = shown.width * fx, th = shown.height * fy;
        if (!target || targetw != tw || targeth != th) {
            if (target) SDL_DestroyTexture(target);
            target = maketexture(SDL_TEXTUREACCESS_TARGET, tw, th, SDL_ScaleModeLinear);
            if (!target) return;
            targetw = tw, targeth = th;
        }
        SDL_SetRenderTarget(renderer, target);
        SDL_RenderCopy(renderer, source, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, target, nullptr, &dst);
    } else {
        if (!upload(fx, fy)) return;
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, source, nullptr, &dst);
    }
    SDL_RenderPresent(renderer);
}

// Whether SDL could only offer a video driver without a screen: one a user asked
// for by name (as the tests do) is taken, one SDL fell back on is not.
bool noscreen() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    return !(asked && std::strstr(asked, driver));
}

// Whether the renderer's OpenGL is a software rasteriser (as under a virtual X
// server): it scales on the CPU at several times the cost of SDL's own renderer.
bool softwaregl() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using getstring = const unsigned char *(*)(unsigned);
    auto glgetstring = reinterpret_cast<getstring>(SDL_GL_GetProcAddress("glGetString"));
    if (!glgetstring) return false;
    constexpr unsigned GLRENDERER = 0x1F01;
    const char *name = reinterpret_cast<const char *>(glgetstring(GLRENDERER));
    if (!name) return false;
    for (const char *soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, soft)) return true;
    return false;
}

int nodisplay() {
    std::fprintf(stderr, "No display found: set DISPLAY, or run with --headless\n");
    return -1;
}

// Under X without a window manager nobody resizes a full-screen window: SDL would
// draw for the whole display into a window of the old size, cropped and shifted.
bool nowindowmanager() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display *dpy = info.info.x11.display;
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    int got = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType,
                                 &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return got != Success || count == 0;
}

void setfullscreen(bool on) {
    if (on && nowindowmanager()) {
        std::fprintf(stderr, "tilsmede: full screen needs a window manager; the window stays as "
                             "it is\n");
        return;
    }
    if (on) notewindowed();
    fullscreen = on;
    SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    mustpresent = true;
}

} // namespace

int openwindow(const platformoptions &opt) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return nodisplay();
    if (noscreen()) {
        SDL_Quit();
        return nodisplay();
    }
    integerscale = opt.integerscale;
    windowed = readsettings();
    keptfullscreen = windowed.fullscreen;
    if (windowed.w <= 0) {
        int scale = 2;
        SDL_DisplayMode dm;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
            scale = std::max(1, std::min(dm.w * 3 / 4 / 320, dm.h * 3 / 4 / 240));
        windowed.w = 320 * scale, windowed.h = 240 * scale;
        windowed.placed = false;
    }
    if (windowed.placed && !ondisplay(windowed.x, windowed.y)) windowed.placed = false;
    const int x = windowed.placed ? windowed.x : int(SDL_WINDOWPOS_CENTERED);
    const int y = windowed.placed ? windowed.y : int(SDL_WINDOWPOS_CENTERED);
    window = SDL_CreateWindow(TITLE, x, y, windowed.w, windowed.h,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && softwaregl()) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window && !renderer) {
        // SDL's own renderer, straight into the window's pixels rather than through
        // OpenGL again.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) {
        closewindow();
        return nodisplay();
    }
    targetsupported = SDL_RenderTargetSupported(renderer);
    SDL_SetWindowMinimumSize(window, 320, 240);
    SDL_StartTextInput();
    bool full = opt.fullscreen < 0 ? windowed.fullscreen : opt.fullscreen == 1;
    if (full) setfullscreen(true);
    mustpresent = true;
    return 0;
}

void closewindow() {
    if (window) {
        notewindowed();
        writesettings();
    }
    if (source) SDL_DestroyTexture(source);
    if (target) SDL_DestroyTexture(target);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    source = target = nullptr, renderer = nullptr, window = nullptr;
    sourcew = sourceh = targetw = targeth = 0;
    shown = picture{};
    captured = false;
    SDL_Quit();
}

void presentnow() {
    if (!window || !(vga.changed || mustpresent)) return;
    if (clocknow() / CLOCKPERFRAME == lastpresentframe) return;
    present(vga.changed);
}

void windowexposed() {
    mustpresent = true;
}

void windowmoved() {
    notewindowed();
}

void togglefullscreen() {
    setfullscreen(!fullscreen);
    keptfullscreen = fullscreen;
}

void shownsize(int &w, int &h) {
    SDL_GetWindowSize(window, &w, &h);
    SDL_Rect r = fitrect(w, h);
    w = r.w, h = r.h;
}

void capturepointer(bool on) {
    if (!window || on == captured) return;
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0 && on) return;
    captured = on;
    SDL_SetWindowTitle(window, on ? CAPTUREDTITLE : TITLE);
}

bool pointercaptured() {
    return captured;
}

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
