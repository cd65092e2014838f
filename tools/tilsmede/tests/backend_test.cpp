// The window side that runs without a window: SDL keys to the program's key
// bytes, and the upscaling step of presenting.
#include "platform/machine.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

// Each row pairs a key symbol and modifier with the exact bytes translatekey must give: a zero and
// a code for extended keys, as F11 gives 0, 0x85, or a single byte, as Ctrl-C gives 3.
TEST(BackendKeyTranslate, SdlKeysToKeyBytes) {
    struct keycase {
        SDL_Keycode sym;
        uint16_t mod;
        // The length is part of the expectation: an empty list means that the key must give no
        // bytes at all.
        std::vector<int> bytes;
    } cases[] = {
        {SDLK_UP, 0, {0, 0x48}},
        {SDLK_DOWN, KMOD_LSHIFT, {0, 0x50}},
        {SDLK_LEFT, 0, {0, 0x4B}},
        {SDLK_RIGHT, 0, {0, 0x4D}},
        {SDLK_PAGEUP, 0, {0, 0x49}},
        {SDLK_PAGEDOWN, 0, {0, 0x51}},
        {SDLK_INSERT, 0, {0, 0x52}},
        {SDLK_DELETE, 0, {0, 0x53}},
        {SDLK_HOME, 0, {0, 0x47}},
        {SDLK_END, 0, {0, 0x4F}},
        {SDLK_F1, 0, {0, 0x3B}},
        {SDLK_F5, 0, {0, 0x3F}},
        {SDLK_F10, 0, {0, 0x44}},
        {SDLK_F11, 0, {0, 0x85}},
        {SDLK_F12, 0, {0, 0x86}},
        {SDLK_RETURN, 0, {13}},
        {SDLK_KP_ENTER, 0, {13}},
        {SDLK_ESCAPE, 0, {27}},
        {SDLK_BACKSPACE, 0, {8}},
        {SDLK_TAB, 0, {9}},
        {SDLK_KP_PLUS, KMOD_NUM, {'+'}},
        {SDLK_KP_MINUS, 0, {'-'}},
        {SDLK_KP_MULTIPLY, 0, {'*'}},
        {SDLK_KP_DIVIDE, 0, {'/'}},
        {SDLK_u, KMOD_LALT, {0, 0x16}},
        {SDLK_r, KMOD_RALT, {0, 0x13}},
        {SDLK_d, KMOD_LALT, {0, 0x20}},
        {SDLK_q, KMOD_LALT, {0, 0x10}},
        {SDLK_p, KMOD_LALT, {0, 0x19}},
        {SDLK_a, KMOD_LALT, {0, 0x1E}},
        {SDLK_l, KMOD_LALT, {0, 0x26}},
        {SDLK_z, KMOD_LALT, {0, 0x2C}},
        {SDLK_m, KMOD_LALT, {0, 0x32}},
        {SDLK_1, KMOD_LALT, {0, 0x78}},
        {SDLK_2, KMOD_LALT, {0, 0x79}},
        {SDLK_0, KMOD_LALT, {0, 0x81}},
        {SDLK_c, KMOD_LCTRL, {3}},
        {SDLK_z, KMOD_RCTRL, {26}},
        {SDLK_KP_8, 0, {0, 0x48}}, // keypad as cursor keys without Num Lock
        {SDLK_KP_3, 0, {0, 0x51}},
        {SDLK_KP_PERIOD, 0, {0, 0x53}},
        // Characters come as text input.
        {SDLK_a, 0, {}},
        {SDLK_a, KMOD_LSHIFT, {}},
        {SDLK_SPACE, 0, {}},
        {SDLK_2, 0, {}},
        {SDLK_KP_8, KMOD_NUM, {}},
        {SDLK_LSHIFT, KMOD_LSHIFT, {}},
        {SDLK_CAPSLOCK, 0, {}},
    };
    for (const keycase &kc : cases) {
        // No row expects 0xEE, so a byte that is counted in the result but never written shows up
        // as a mismatch.
        uint8_t out[2] = {0xEE, 0xEE};
        int n = translatekey(kc.sym, kc.mod, out);
        // Only the n bytes reported are compared; with n = 0 the vector is empty and equals a
        // row's {}.
        std::vector<int> got(out, out + n);
        EXPECT_EQ(got, kc.bytes) << SDL_GetKeyName(kc.sym) << " mod " << kc.mod;
    }
}

// The factors differ, 3 across and 2 down, so mixing them up would show. The 2 x 2 picture becomes
// 6 x 4, and output pixel (4, 3) must come from source pixel (4 / 3, 3 / 2) = (1, 1).
TEST(BackendUpscale, NearestSamplingByWholeFactors) {
    picture pic;
    pic.width = 2, pic.height = 2;
    // The last pixel has three different components, so that any swap of channels changes it.
    pic.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3};
    const int fx = 3, fy = 2;
    std::vector<uint32_t> out(size_t(pic.width * fx) * pic.height * fy, 0);
    upscalepicture(pic, fx, fy, out.data());
    // Indexed by row, then column. The RGB bytes are expected packed as ARGB with alpha 0xFF, so
    // 1, 2, 3 becomes 0xFF010203.
    const uint32_t colour[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFF010203}};
    for (int y = 0; y < pic.height * fy; y++)
        for (int x = 0; x < pic.width * fx; x++)
            EXPECT_EQ(out[y * pic.width * fx + x], colour[y / fy][x / fx]) << x << "," << y;
}

// A picture of random colours, or one with a rectangle of it changed.
picture randompicture(int w, int h, std::mt19937 &rng) {
    picture pic;
    pic.width = w, pic.height = h;
    // Three bytes to a pixel, rows following each other without padding; changerect computes its
    // offsets from the same layout.
    pic.rgb.resize(size_t(w) * h * 3);
    for (uint8_t &c : pic.rgb) c = uint8_t(rng());
    return pic;
}

// x1 and y1 are excluded, so 0, 0, 1, 1 changes one pixel and 0, 0, 0, 0 none. Nothing is clipped:
// the rectangle must lie within the picture.
void changerect(picture &pic, int x0, int y0, int x1, int y1, std::mt19937 &rng) {
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int k = 0; k < 3; k++)
                pic.rgb[(size_t(y) * pic.width + x) * 3 + k] = uint8_t(rng());
}

// A picture of pw x ph pixels and the w x h area it is stretched to.
struct fitcase {
    int pw, ph, w, h;
};
// Whole multiples exactly, only down, both ways, a text picture, a tall picture.
constexpr fitcase fits[] = {{320, 200, 960, 600}, {320, 200, 960, 720}, {320, 200, 1001, 750},
                            {320, 200, 700, 525}, {640, 200, 933, 700}, {320, 400, 640, 480},
                            {320, 200, 320, 240}};

// The expected image is built in two steps, upscalepicture by whole factors and then SDL's linear
// stretch to the final size, and rescale must give the same colours in one call.
TEST(BackendRescale, MatchesSdlLinearStretchOfTheWholeMultiple) {
    std::mt19937 rng(7);
    for (const fitcase &f : fits) {
        picture before, pic = randompicture(f.pw, f.ph, rng);
        std::vector<uint32_t> ours(size_t(f.w) * f.h, 0);
        rescale(before, pic, true, f.w, f.h, ours.data(), f.w);

        // Integer division takes the largest whole multiple that fits, and the lower bound keeps a
        // factor from becoming 0. For 640 x 200 into 933 x 700 this gives 1 and 3, so SDL
        // stretches 640 x 600 to the final size.
        const int fx = std::clamp(f.w / f.pw, 1, 8), fy = std::clamp(f.h / f.ph, 1, 8);
        std::vector<uint32_t> multiple(size_t(f.pw * fx) * f.ph * fy);
        upscalepicture(pic, fx, fy, multiple.data());
        std::vector<uint32_t> theirs(size_t(f.w) * f.h, 0);
        // Both surfaces borrow the vectors' memory, so the vectors must outlive them and freeing a
        // surface leaves the pixels readable. SDL takes the pitch in bytes, hence the 4, while
        // rescale is given it in pixels.
        SDL_Surface *src = SDL_CreateRGBSurfaceWithFormatFrom(
            multiple.data(), f.pw * fx, f.ph * fy, 32, f.pw * fx * 4, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface *dst = SDL_CreateRGBSurfaceWithFormatFrom(theirs.data(), f.w, f.h, 32, f.w * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
        ASSERT_TRUE(src && dst) << SDL_GetError();
        ASSERT_EQ(SDL_SoftStretchLinear(src, nullptr, dst, nullptr), 0) << SDL_GetError();
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
        int wrong = 0;
        // Alpha is masked out, and mismatches are counted so that a bad fit reports one failure
        // instead of one for each pixel.
        for (size_t i = 0; i < ours.size(); i++)
            wrong += (ours[i] & 0xFFFFFF) != (theirs[i] & 0xFFFFFF);
        EXPECT_EQ(wrong, 0) << f.pw << "x" << f.ph << " into " << f.w << "x" << f.h;
    }
}

// One buffer is kept up to date by partial redraws while another is redrawn whole after each
// change; the two must stay identical.
TEST(BackendRescale, ChangedPartsLeaveWhatAWholeRedrawWouldShow) {
    std::mt19937 rng(11);
    for (const fitcase &f : fits) {
        const int pitch = f.w + 5; // the window's rows may be longer than the picture's
        picture before, now = randompicture(f.pw, f.ph, rng);
        std::vector<uint32_t> kept(size_t(pitch) * f.h, 0), fresh(kept.size(), 0);
        rescale(before, now, true, f.w, f.h, kept.data(), pitch);
        // Corners, edges, a single pixel, a band across, and nothing at all.
        const int x = f.pw, y = f.ph;
        // Left, top, right and bottom in picture pixels, the last two excluded. For a height of
        // 200 the band covers rows 66 to 72.
        const std::array<int, 4> changes[] = {{0, 0, 1, 1},
                                              {x - 1, y - 1, x, y},
                                              {x / 2, 0, x / 2 + 1, y},
                                              {0, y / 3, x, y / 3 + 7},
                                              {5, 9, 40, 11},
                                              {x - 3, 0, x, 2},
                                              {0, 0, 0, 0}};
        for (const auto &c : changes) {
            // The copy must be taken before the change, as rescale is handed both states. Changes
            // pile up in now and kept, so a stale pixel left by one step can still fail a later
            // one.
            before = now;
            changerect(now, c[0], c[1], c[2], c[3], rng);
            std::array<int, 4> r = rescale(before, now, false, f.w, f.h, kept.data(), pitch);
            // Checks only that something was redone exactly when something changed; a redone area
            // that is too small is caught by the buffer comparison below.
            EXPECT_EQ(r[2] > r[0], c[2] > c[0])
                << "redone " << r[0] << "," << r[1] << "-" << r[2] << "," << r[3];
            rescale(before, now, true, f.w, f.h, fresh.data(), pitch);
            // Compares whole buffers, alpha and the 5 spare pixels of each row included, so a
            // write into the padding by just one of the calls also fails.
            EXPECT_EQ(kept, fresh)
                << f.pw << "x" << f.ph << " into " << f.w << "x" << f.h << " after " << c[0] << ","
                << c[1] << "-" << c[2] << "," << c[3];
        }
    }
}

} // namespace
