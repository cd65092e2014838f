// Presenting: the window, and the card's picture composed, upscaled and shown in
// it at no more than the frame rate.
#include "platform/machine.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int MAXUPSCALE = 8; // the nearest-sampled texture grows no further

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr; // the upscaled picture, stretched into the window
int texturew = 0, textureh = 0; // its size
picture shown;                  // the picture last composed
std::vector<uint32_t> scaled;   // the picture upscaled, as the texture takes it
bool mustpresent = true;        // exposed or resized: present even if the picture is the same
int64_t lastpresentframe = -1;  // clock frame of the last present
bool fullscreen = false;        // the window fills the desktop

// Where the picture goes: the largest 4:3 rectangle in w x h, centred.
SDL_Rect fitrect(int w, int h) {
    SDL_Rect r;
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
    int fx = std::clamp(dst.w / shown.width, 1, MAXUPSCALE);
    int fy = std::clamp(dst.h / shown.height, 1, MAXUPSCALE);
    int tw = shown.width * fx, th = shown.height * fy;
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

} // namespace

int openwindow() {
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
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0)
        scale = std::max(1, std::min(dm.w * 3 / 4 / 320, dm.h * 3 / 4 / 240));
    window =
        SDL_CreateWindow("tilsmede", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                         240 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "tilsmede: cannot open a window: %s\n", SDL_GetError());
        return -1;
    }
    SDL_SetWindowMinimumSize(window, 320, 240);
    SDL_StartTextInput();
    mustpresent = true;
    return 0;
}

void closewindow() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr, renderer = nullptr, window = nullptr;
    SDL_Quit();
}

void presentnow() {
    if (!(vga.changed || mustpresent)) return;
    if (clocknow() / CLOCKPERFRAME == lastpresentframe) return;
    present();
}

void windowexposed() {
    mustpresent = true;
}

void togglefullscreen() {
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    mustpresent = true;
}

void shownsize(int &w, int &h) {
    SDL_GetWindowSize(window, &w, &h);
    SDL_Rect r = fitrect(w, h);
    w = r.w, h = r.h;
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
