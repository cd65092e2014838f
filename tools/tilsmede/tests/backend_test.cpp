// The window side that runs without a window: SDL keys to the program's key
// bytes, and the upscaling step of presenting.
#include "platform/machine.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BackendKeyTranslate, SdlKeysToKeyBytes) {
    struct keycase {
        SDL_Keycode sym;
        uint16_t mod;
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
        uint8_t out[2] = {0xEE, 0xEE};
        int n = translatekey(kc.sym, kc.mod, out);
        std::vector<int> got(out, out + n);
        EXPECT_EQ(got, kc.bytes) << SDL_GetKeyName(kc.sym) << " mod " << kc.mod;
    }
}

TEST(BackendUpscale, NearestSamplingByWholeFactors) {
    picture pic;
    pic.width = 2, pic.height = 2;
    pic.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3};
    const int fx = 3, fy = 2;
    std::vector<uint32_t> out(size_t(pic.width * fx) * pic.height * fy, 0);
    upscalepicture(pic, fx, fy, out.data());
    const uint32_t colour[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFF010203}};
    for (int y = 0; y < pic.height * fy; y++)
        for (int x = 0; x < pic.width * fx; x++)
            EXPECT_EQ(out[y * pic.width * fx + x], colour[y / fy][x / fx]) << x << "," << y;
}

} // namespace
