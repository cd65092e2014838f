// Presenting: the window, and the card's picture composed and shown in it at no
// more than the frame rate.  The picture goes up to the renderer as it is, only
// when it changed; the renderer scales it, with nearest sampling into a whole
// multiple of it, and from there smoothly to the window.  Without a graphics card
// to do that, the same two steps are done here, straight into the window's
// pixels, and only for the part of the picture that changed.  The window's size,
// place and full-screen state are kept between runs.
#include "platform/machine.h"
#include "platform/platform.h"

#include "platform/windowlibs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int MAXUPSCALE = 8; // the whole-multiple copy grows no further
// The title says which way the mouse works.
constexpr char TITLE[] = "tilsmede - pointer mode (Ctrl+F10 captures the mouse)";
constexpr char CAPTUREDTITLE[] = "tilsmede - mouse captured (Ctrl+F10 releases it)";

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *source = nullptr; // the picture as composed
SDL_Texture *target = nullptr; // the picture in whole multiples, nearest sampled
int sourcew = 0, sourceh = 0, targetw = 0, targeth = 0;
bool targetsupported = false; // else the whole multiple is made here, as pixels
picture shown;                // the picture last composed
std::vector<uint32_t> pixels; // the picture (or its multiple) as the texture takes it
bool mustpresent = true;      // exposed or resized: present even if the picture is the same
bool direct = false;          // scaling here into the window's pixels, without a renderer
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
    dossavewhole(temp.c_str(), name.c_str(), text, n);
}

// Whether a remembered place still lies on one of the displays.
bool ondisplay(int x, int y) {
    for (int i = 0; i < sdl.SDL_GetNumVideoDisplays(); i++) {
        SDL_Rect b;
        if (sdl.SDL_GetDisplayBounds(i, &b) == 0 && x >= b.x && y >= b.y && x < b.x + b.w - 32 &&
            y < b.y + b.h - 32)
            return true;
    }
    return false;
}

void notewindowed() {
    if (!window || fullscreen) return;
    sdl.SDL_GetWindowSize(window, &windowed.w, &windowed.h);
    sdl.SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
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
    SDL_Texture *t = sdl.SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, w, h);
    if (t) sdl.SDL_SetTextureScaleMode(t, mode);
    return t;
}

// The composed picture into the source texture, as it is or (without render
// targets) already multiplied fx x fy.
bool upload(int fx, int fy) {
    int w = shown.width * fx, h = shown.height * fy;
    if (!source || sourcew != w || sourceh != h) {
        if (source) sdl.SDL_DestroyTexture(source);
        source = maketexture(SDL_TEXTUREACCESS_STREAMING, w, h,
                             targetsupported ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        if (!source) return false;
        sourcew = w, sourceh = h;
    }
    pixels.resize(size_t(w) * h);
    upscalepicture(shown, fx, fy, pixels.data());
    return sdl.SDL_UpdateTexture(source, nullptr, pixels.data(), w * 4) == 0;
}

// Each position of a `to`-long row (or column) blends two neighbouring source
// positions, as SDL's linear stretch blends them.
struct scaletap {
    int first, next; // the two source positions
    int weight;      // next's share, out of 128
};

void lineartaps(int from, int to, scaletap *taps) {
    // Window pixel centres mapped back onto the source in 16.16 fixed point, the
    // first centre rounded as SDL's linear stretch rounds it.
    const int64_t step = (int64_t(from) << 16) / to;
    int64_t pos = (step + 1) / 2 - 0x8000;
    for (int i = 0; i < to; i++, pos += step) {
        scaletap &t = taps[i];
        if (pos < 0) {
            t = {0, 0, 0};
        } else if ((pos >> 16) > from - 2) {
            t = {from - 1, from - 1, 0};
        } else {
            t = {int(pos >> 16), int(pos >> 16) + 1, int(pos >> 9 & 127)};
        }
    }
}

// One channel of four neighbours blended, down first and then across, rounded
// down once at the end as SDL's stretch does.
inline uint32_t blend(uint32_t tl, uint32_t bl, uint32_t tr, uint32_t br, uint32_t wy,
                      uint32_t wx) {
    uint32_t left = tl * (128 - wy) + bl * wy, right = tr * (128 - wy) + br * wy;
    return (left * (128 - wx) + right * wx) >> 14;
}

void blendrect(const uint32_t *in, int inpitch, const scaletap *columns, const scaletap *rows,
               int x0, int y0, int x1, int y1, uint32_t *out, int outpitch) {
    for (int y = y0; y < y1; y++) {
        const scaletap &ry = rows[y];
        const uint32_t *a = in + size_t(ry.first) * inpitch, *b = in + size_t(ry.next) * inpitch;
        uint32_t *o = out + size_t(y) * outpitch;
        for (int x = x0; x < x1; x++) {
            const scaletap &cx = columns[x];
            const uint32_t tl = a[cx.first], bl = b[cx.first], tr = a[cx.next], br = b[cx.next];
            uint32_t px = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8)
                px |= blend(tl >> shift & 255, bl >> shift & 255, tr >> shift & 255,
                            br >> shift & 255, ry.weight, cx.weight)
                      << shift;
            o[x] = px;
        }
    }
}

void upscalerect(const picture &pic, int fx, int fy, int x0, int y0, int x1, int y1,
                 uint32_t *out) {
    const size_t outw = size_t(pic.width) * fx;
    for (int y = y0; y < y1; y++) {
        const uint8_t *in = pic.rgb.data() + (size_t(y) * pic.width + x0) * 3;
        uint32_t *row = out + size_t(y) * fy * outw, *o = row + size_t(x0) * fx;
        for (int x = x0; x < x1; x++, in += 3) {
            uint32_t px = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            for (int i = 0; i < fx; i++) *o++ = px;
        }
        for (int i = 1; i < fy; i++)
            std::memcpy(row + i * outw + size_t(x0) * fx, row + size_t(x0) * fx,
                        size_t(x1 - x0) * fx * 4);
    }
}

// The direct path's state: the picture just composed (compared with `shown`), the
// picture in whole multiples, and for each window row and column the two samples
// of the whole multiple it blends and the second one's weight out of 128.
picture composed;
std::vector<uint32_t> multiple;
int multiplew = 0, multipleh = 0;
std::vector<scaletap> rowtaps, columntaps;
SDL_Surface *lastsurface = nullptr;
int lastsurfacew = 0, lastsurfaceh = 0;

// The rectangle of the picture that differs between two pictures of one size, as
// x0, y0, x1, y1 (x1 <= x0 when they are the same).
std::array<int, 4> changedrect(const picture &a, const picture &b) {
    std::array<int, 4> r{a.width, a.height, 0, 0};
    const size_t rowbytes = size_t(a.width) * 3;
    for (int y = 0; y < a.height; y++) {
        const uint8_t *p = a.rgb.data() + y * rowbytes, *q = b.rgb.data() + y * rowbytes;
        if (!std::memcmp(p, q, rowbytes)) continue;
        size_t first = 0, last = rowbytes;
        while (p[first] == q[first]) first++;
        while (p[last - 1] == q[last - 1]) last--;
        r[0] = std::min(r[0], int(first / 3)), r[2] = std::max(r[2], int((last + 2) / 3));
        r[1] = std::min(r[1], y), r[3] = y + 1;
    }
    return r;
}

// The range [lo, hi) of window positions whose taps reach into [from, to).
std::pair<int, int> reached(const std::vector<scaletap> &taps, int from, int to) {
    int lo = int(taps.size()), hi = 0;
    for (int i = 0; i < int(taps.size()); i++) {
        if (taps[i].next < from || taps[i].first >= to) continue;
        lo = std::min(lo, i), hi = i + 1;
    }
    return {lo, hi};
}

void presentdirect(bool changed, bool whole) {
    if (changed || shown.width == 0) {
        composepicture(composed);
        std::swap(composed, shown);
    } else {
        whole = true; // nothing new to compare with
    }
    if (shown.width <= 0 || shown.height <= 0) return;
    SDL_Surface *surface = sdl.SDL_GetWindowSurface(window);
    if (!surface) return;
    if (surface != lastsurface || surface->w != lastsurfacew || surface->h != lastsurfaceh)
        whole = true;
    lastsurface = surface, lastsurfacew = surface->w, lastsurfaceh = surface->h;

    const SDL_Rect dst = fitrect(surface->w, surface->h);
    if (whole) sdl.SDL_FillRect(surface, nullptr, sdl.SDL_MapRGB(surface->format, 0, 0, 0));
    auto *bytes = static_cast<uint8_t *>(surface->pixels) + size_t(dst.y) * surface->pitch;
    uint32_t *out = reinterpret_cast<uint32_t *>(bytes) + dst.x;
    std::array<int, 4> r = rescale(composed, shown, whole, dst.w, dst.h, out, surface->pitch / 4);
    if (r[2] <= r[0]) return;
    SDL_Rect band{dst.x + r[0], dst.y + r[1], r[2] - r[0], r[3] - r[1]};
    if (whole) band = SDL_Rect{0, 0, surface->w, surface->h};
    sdl.SDL_UpdateWindowSurfaceRects(window, &band, 1);
}

} // namespace

std::array<int, 4> rescale(const picture &before, const picture &now, bool whole, int w, int h,
                           uint32_t *out, int outpitch) {
    const int fx = std::clamp(w / now.width, 1, MAXUPSCALE);
    const int fy = std::clamp(h / now.height, 1, MAXUPSCALE);
    const int mw = now.width * fx, mh = now.height * fy;
    if (mw != multiplew || mh != multipleh || int(columntaps.size()) != w ||
        int(rowtaps.size()) != h) {
        multiplew = mw, multipleh = mh;
        multiple.resize(size_t(mw) * mh);
        columntaps.resize(w);
        rowtaps.resize(h);
        lineartaps(mw, w, columntaps.data());
        lineartaps(mh, h, rowtaps.data());
        whole = true;
    }
    if (before.width != now.width || before.height != now.height) whole = true;
    std::array<int, 4> r{0, 0, now.width, now.height};
    if (!whole) r = changedrect(before, now);
    if (r[2] <= r[0]) return r;

    upscalerect(now, fx, fy, r[0], r[1], r[2], r[3], multiple.data());
    auto [x0, x1] = reached(columntaps, r[0] * fx, r[2] * fx);
    auto [y0, y1] = reached(rowtaps, r[1] * fy, r[3] * fy);
    blendrect(multiple.data(), mw, columntaps.data(), rowtaps.data(), x0, y0, x1, y1, out,
              outpitch);
    return {x0, y0, x1, y1};
}

namespace {

void present(bool changed) {
    const bool whole = mustpresent;
    vga.changed = false;
    mustpresent = false;
    lastpresentframe = clocknow() / CLOCKPERFRAME;
    if (direct) return presentdirect(changed, whole);
    if (changed || shown.width == 0) composepicture(shown);
    if (shown.width <= 0 || shown.height <= 0) return;

    int ow, oh;
    if (sdl.SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) return;
    const SDL_Rect dst = fitrect(ow, oh);
    const int fx = std::clamp(dst.w / shown.width, 1, MAXUPSCALE);
    const int fy = std::clamp(dst.h / shown.height, 1, MAXUPSCALE);
    sdl.SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);

    if (targetsupported) {
        if (changed || !source || sourcew != shown.width || sourceh != shown.height)
            if (!upload(1, 1)) return;
        const int tw = shown.width * fx, th = shown.height * fy;
        if (!target || targetw != tw || targeth != th) {
            if (target) sdl.SDL_DestroyTexture(target);
            target = maketexture(SDL_TEXTUREACCESS_TARGET, tw, th, SDL_ScaleModeLinear);
            if (!target) return;
            targetw = tw, targeth = th;
        }
        sdl.SDL_SetRenderTarget(renderer, target);
        sdl.SDL_RenderCopy(renderer, source, nullptr, nullptr);
        sdl.SDL_SetRenderTarget(renderer, nullptr);
        sdl.SDL_RenderClear(renderer);
        sdl.SDL_RenderCopy(renderer, target, nullptr, &dst);
    } else {
        if (!upload(fx, fy)) return;
        sdl.SDL_RenderClear(renderer);
        sdl.SDL_RenderCopy(renderer, source, nullptr, &dst);
    }
    sdl.SDL_RenderPresent(renderer);
}

// Whether SDL could only offer a video driver without a screen: one a user asked
// for by name (as the tests do) is taken, one SDL fell back on is not.
bool noscreen() {
    const char *driver = sdl.SDL_GetCurrentVideoDriver();
    if (!driver) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    return !(asked && std::strstr(asked, driver));
}

// Whether the renderer's OpenGL is a software rasteriser (as under a virtual X
// server): it scales on the CPU at several times the cost of SDL's own renderer.
bool softwaregl() {
    SDL_RendererInfo info;
    if (sdl.SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using getstring = const unsigned char *(*)(unsigned);
    auto glgetstring = reinterpret_cast<getstring>(sdl.SDL_GL_GetProcAddress("glGetString"));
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
    if (!xlib.XInternAtom || !sdl.SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    Display *dpy = info.info.x11.display;
    Atom check = xlib.XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return true;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    int got = xlib.XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False,
                                      AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) xlib.XFree(data);
    return got != Success || count == 0;
}

// A window manager puts its frame where the window was asked to be, which moves
// the content by the frame's border at every start; the place kept is the
// content's.  Once the frame is known, the content is put back on that place.
void keepcontentplace(int x, int y) {
    if (nowindowmanager()) return;
    int top = 0, left = 0;
    // The frame's size comes with the window manager's first answers; a frame
    // without borders leaves nothing to mend.
    for (int i = 0; i < 50 && top == 0 && left == 0; i++) {
        sdl.SDL_PumpEvents();
        if (sdl.SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) != 0)
            top = left = 0;
        if (top == 0 && left == 0) sdl.SDL_Delay(10);
    }
    if (top != 0 || left != 0) sdl.SDL_SetWindowPosition(window, x, y);
}

void setfullscreen(bool on) {
    if (on && nowindowmanager()) {
        std::fprintf(stderr, "tilsmede: full screen needs a window manager; the window stays as "
                             "it is\n");
        return;
    }
    if (on) notewindowed();
    fullscreen = on;
    sdl.SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    mustpresent = true;
}

int onlostdisplay(Display *) {
    displaylost();
}

// Without a runtime directory no Wayland compositor can be reached, and the
// Wayland library says so on standard error when SDL tries: then SDL is offered
// its other drivers only, unless the user chose one.
void skipunreachablewayland() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR"), *wayland = std::getenv("WAYLAND_DISPLAY");
    if (std::getenv("SDL_VIDEODRIVER") || (runtime && *runtime) || (wayland && *wayland == '/'))
        return;
    std::string others;
    for (int i = 0; i < sdl.SDL_GetNumVideoDrivers(); i++) {
        const char *name = sdl.SDL_GetVideoDriver(i);
        if (std::strcmp(name, "wayland") == 0) continue;
        if (!others.empty()) others += ',';
        others += name;
    }
    sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, others.c_str());
}

} // namespace

int openwindow(const platformoptions &opt) {
    if (loadwindowlibraries() != 0) return -1;
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    skipunreachablewayland();
    if (sdl.SDL_Init(SDL_INIT_VIDEO) != 0) return nodisplay();
    xlib.XSetIOErrorHandler(onlostdisplay);
    if (noscreen()) {
        sdl.SDL_Quit();
        return nodisplay();
    }
    integerscale = opt.integerscale;
    windowed = readsettings();
    keptfullscreen = windowed.fullscreen;
    if (windowed.w <= 0) {
        int scale = 2;
        SDL_DisplayMode dm;
        if (sdl.SDL_GetDesktopDisplayMode(0, &dm) == 0)
            scale = std::max(1, std::min(dm.w * 3 / 4 / 320, dm.h * 3 / 4 / 240));
        windowed.w = 320 * scale, windowed.h = 240 * scale;
        windowed.placed = false;
    }
    if (windowed.placed && !ondisplay(windowed.x, windowed.y)) windowed.placed = false;
    const int x = windowed.placed ? windowed.x : int(SDL_WINDOWPOS_CENTERED);
    const int y = windowed.placed ? windowed.y : int(SDL_WINDOWPOS_CENTERED);
    window = sdl.SDL_CreateWindow(TITLE, x, y, windowed.w, windowed.h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window) renderer = sdl.SDL_CreateRenderer(window, -1, 0);
    if (renderer && softwaregl()) {
        sdl.SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window && !renderer) {
        // Without a graphics card: the window's own pixels, scaled into here, when
        // they are laid out as the picture is.
        sdl.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface *s = sdl.SDL_GetWindowSurface(window);
        direct = s && (s->format->format == SDL_PIXELFORMAT_RGB888 ||
                       s->format->format == SDL_PIXELFORMAT_ARGB8888);
    }
    if (window && !renderer && !direct)
        renderer = sdl.SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer && !direct) {
        closewindow();
        return nodisplay();
    }
    targetsupported = renderer && sdl.SDL_RenderTargetSupported(renderer);
    sdl.SDL_SetWindowMinimumSize(window, 320, 240);
    if (windowed.placed) keepcontentplace(x, y);
    sdl.SDL_StartTextInput();
    bool full = opt.fullscreen < 0 ? windowed.fullscreen : opt.fullscreen == 1;
    if (full) setfullscreen(true);
    mustpresent = true;
    return 0;
}

void closewindow() {
    if (!windowlibrariesloaded()) return;
    if (window) {
        notewindowed();
        writesettings();
    }
    if (source) sdl.SDL_DestroyTexture(source);
    if (target) sdl.SDL_DestroyTexture(target);
    if (renderer) sdl.SDL_DestroyRenderer(renderer);
    if (window) sdl.SDL_DestroyWindow(window);
    source = target = nullptr, renderer = nullptr, window = nullptr;
    sourcew = sourceh = targetw = targeth = 0;
    shown = composed = picture{};
    direct = false;
    lastsurface = nullptr;
    lastsurfacew = lastsurfaceh = multiplew = multipleh = 0;
    captured = false;
    sdl.SDL_Quit();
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
    sdl.SDL_GetWindowSize(window, &w, &h);
    SDL_Rect r = fitrect(w, h);
    w = r.w, h = r.h;
}

bool windowtopicture(int wx, int wy, int &px, int &py) {
    if (!window) return false;
    int w, h;
    sdl.SDL_GetWindowSize(window, &w, &h);
    const SDL_Rect r = fitrect(w, h);
    if (r.w <= 0 || r.h <= 0 || wx < r.x || wy < r.y || wx >= r.x + r.w || wy >= r.y + r.h)
        return false;
    px = int(int64_t(wx - r.x) * 320 / r.w);
    py = int(int64_t(wy - r.y) * 200 / r.h);
    return true;
}

void capturepointer(bool on) {
    if (!window || on == captured) return;
    if (sdl.SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0 && on) return;
    captured = on;
    sdl.SDL_SetWindowTitle(window, on ? CAPTUREDTITLE : TITLE);
}

bool pointercaptured() {
    return captured;
}

void upscalepicture(const picture &pic, int fx, int fy, uint32_t *out) {
    upscalerect(pic, fx, fy, 0, 0, pic.width, pic.height, out);
}
