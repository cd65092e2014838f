// The window's events as the program sees them, on SDL's dummy video driver: each
// case runs in a child process of its own, as opening a window is for good.
#include "platform/machine.h"
#include "platform/platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Opens the window, with a key script to read first, and runs the check; the
// child's exit status is 0 when it held.
void inwindow(const std::function<bool()> &check, const char *keys = nullptr) {
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            // The window's settings of a real run are not touched.
            setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
            platformoptions opts;
            opts.mute = true;
            opts.keys = keys;
            if (platforminit(opts) != 0) std::_Exit(10);
            std::_Exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

void push(SDL_Event e) {
    SDL_PushEvent(&e);
}

SDL_Event windowevent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

SDL_Event keydown(SDL_Keycode sym, Uint16 mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

// The window's size, when the picture fills it at 4:3.
bool fourbythree(int &ww, int &wh) {
    ww = wh = 0;
    if (SDL_Window *w = SDL_GetWindowFromID(1)) SDL_GetWindowSize(w, &ww, &wh);
    return ww > 0 && ww * 3 == wh * 4;
}

std::vector<int> typed() {
    std::vector<int> keys;
    while (kbhit()) keys.push_back(getch());
    return keys;
}

TEST(WindowEvents, ClosingTheWindowIsEscape) {
    inwindow([] {
        push(windowevent(SDL_WINDOWEVENT_CLOSE));
        return typed() == std::vector<int>{27};
    });
}

TEST(WindowEvents, HeldKeysRepeatAndFullScreenKeysTypeNothing) {
    inwindow([] {
        push(keydown(SDLK_UP));
        push(keydown(SDLK_UP, 0, true));
        push(keydown(SDLK_F11));
        push(keydown(SDLK_RETURN, KMOD_LALT));
        push(keydown(SDLK_KP_MULTIPLY));
        return typed() == std::vector<int>{0, 0x48, 0, 0x48, '*'};
    });
}

SDL_Event button(Uint32 type, Uint8 which = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    return e;
}

TEST(WindowEvents, FocusLossReleasesShiftButtonsAndThePointer) {
    inwindow([] {
        push(keydown(SDLK_F10, KMOD_LCTRL));
        SDL_SetModState(KMOD_LSHIFT);
        push(keydown(SDLK_LSHIFT, KMOD_LSHIFT));
        push(button(SDL_MOUSEBUTTONDOWN));
        bool held =
            typed().empty() && *keyflagbyte() == 2 && mousebuttons() == 1 && pointercaptured();
        SDL_SetModState(KMOD_NONE);
        push(windowevent(SDL_WINDOWEVENT_FOCUS_LOST));
        pumpevents();
        return held && *keyflagbyte() == 0 && mousebuttons() == 0 && !pointercaptured();
    });
}

// A click is the program's from the first; Ctrl+F10 captures the pointer for the
// relative mouse and gives it back, and the title says which mode is on.
TEST(WindowEvents, ClicksAreTheProgramsAndCtrlF10CapturesThePointer) {
    inwindow([] {
        SDL_Window *w = SDL_GetWindowFromID(1);
        auto title = [w] { return std::string(SDL_GetWindowTitle(w)); };
        if (!w || pointercaptured() || title().find("pointer mode") == std::string::npos)
            return false;
        push(button(SDL_MOUSEBUTTONDOWN));
        pumpevents();
        if (pointercaptured() || mousebuttons() != 1) return false;
        push(button(SDL_MOUSEBUTTONUP));
        push(keydown(SDLK_F10, KMOD_LCTRL));
        pumpevents();
        if (!pointercaptured() || mousebuttons() != 0) return false;
        if (title().find("captured") == std::string::npos) return false;
        push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
        pumpevents();
        if (mousebuttons() != 2) return false;
        push(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
        push(keydown(SDLK_F10, KMOD_LCTRL));
        bool nokey = typed().empty();
        return nokey && !pointercaptured() && title().find("pointer mode") != std::string::npos;
    });
}

// Not captured, the pointer's place is a pixel of the 320 x 200 picture and there
// is no motion; off the picture or captured it has no place.
TEST(WindowEvents, ThePointerIsAPlaceInThePicture) {
    inwindow([] {
        int ww, wh;
        if (!fourbythree(ww, wh)) return false;
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.x = ww / 2;
        m.motion.y = wh / 4;
        m.motion.xrel = 30;
        push(m);
        int16_t x = -1, y = -1, dx = 0, dy = 0;
        const bool placed = mouseposition(&x, &y) == 1 && x == 160 && y == 50;
        mousemotion(&dx, &dy);
        m.motion.x = ww - 1;
        m.motion.y = wh - 1;
        push(m);
        const bool corner = mouseposition(&x, &y) == 1 && x == 319 && y == 199;
        push(keydown(SDLK_F10, KMOD_LCTRL));
        const bool captured = mouseposition(&x, &y) == 0;
        return placed && dx == 0 && dy == 0 && corner && captured;
    });
}

// The close button: Escape at power-on, nothing while the program says so, or the
// end of the program with the status it was given.
TEST(WindowEvents, TheCloseButtonDoesWhatTheProgramAsks) {
    inwindow([] {
        setcloseaction(CLOSE_IGNORED);
        push(windowevent(SDL_WINDOWEVENT_CLOSE));
        if (!typed().empty()) return false;
        setcloseaction(CLOSE_ESCAPE);
        push(windowevent(SDL_WINDOWEVENT_CLOSE));
        return typed() == std::vector<int>{27};
    });
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            platformoptions opts;
            opts.mute = true;
            if (platforminit(opts) != 0) std::_Exit(10);
            setcloseaction(CLOSE_ENDS, 7);
            push(windowevent(SDL_WINDOWEVENT_CLOSE));
            pumpevents();
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(WindowEvents, TheKeyboardsShiftReturnsWithTheFirstKeyAfterTheScript) {
    inwindow(
        [] {
            bool scripted = getch() == 'A' && *keyflagbyte() == 2;
            // Right Shift held in the window: the script's key still owns the flag byte.
            SDL_SetModState(KMOD_RSHIFT);
            push(keydown(SDLK_RSHIFT, KMOD_RSHIFT));
            push(keydown(SDLK_UP, KMOD_RSHIFT));
            pumpevents();
            bool held = *keyflagbyte() == 2;
            bool first = getch() == 0 && *keyflagbyte() == 1;
            SDL_SetModState(KMOD_NONE);
            return scripted && held && first && getch() == 0x48;
        },
        "{shift-a}");
}

TEST(WindowEvents, TwoMickeysPerPixelOfThePicture) {
    inwindow([] {
        int ww, wh;
        if (!fourbythree(ww, wh)) return false;
        push(keydown(SDLK_F10, KMOD_LCTRL));
        pumpevents(); // capturing drops the motion waiting
        // Half a picture pixel twice across, ten pixels down.
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.xrel = ww / 640;
        push(m);
        push(m);
        m.motion.xrel = 0;
        m.motion.yrel = wh / 20;
        push(m);
        pumpevents();
        int16_t dx = 0, dy = 0;
        mousemotion(&dx, &dy);
        return ww % 640 == 0 && dx == 2 && dy == 20;
    });
}

} // namespace
