// SDL and Xlib loaded by name at run time (see windowlibs.h).
#include "platform/windowlibs.h"

#include <dlfcn.h>

#include <cstdio>

sdllibrary sdl;
xliblibrary xlib;

namespace {

constexpr const char *SDLNAME = "libSDL2-2.0.so.0", *XLIBNAME = "libX11.so.6";
bool loaded = false;

template <typename Pointer> void take(void *handle, Pointer &pointer, const char *name, bool &all) {
    pointer = reinterpret_cast<Pointer>(dlsym(handle, name));
    all = all && pointer;
}

#define WINDOWLIBRARYTAKE(name) take(handle, lib.name, #name, all);

// Every function of the list from the library, or false when one is missing.
bool bind(void *handle, sdllibrary &lib) {
    bool all = true;
    SDLFUNCTIONS(WINDOWLIBRARYTAKE)
    return all;
}

bool bind(void *handle, xliblibrary &lib) {
    bool all = true;
    XLIBFUNCTIONS(WINDOWLIBRARYTAKE)
    return all;
}

#undef WINDOWLIBRARYTAKE

} // namespace

int loadwindowlibraries() {
    if (loaded) return 0;
    void *handle = dlopen(SDLNAME, RTLD_NOW | RTLD_GLOBAL);
    if (!handle || !bind(handle, sdl)) {
        std::fprintf(stderr, "tilsmede: the window needs SDL 2 (%s): %s; run with --headless\n",
                     SDLNAME, handle ? "a function is missing" : dlerror());
        sdl = {};
        return -1;
    }
    if (void *x = dlopen(XLIBNAME, RTLD_NOW | RTLD_GLOBAL); !x || !bind(x, xlib)) xlib = {};
    loaded = true;
    return 0;
}

bool windowlibrariesloaded() {
    return loaded;
}
