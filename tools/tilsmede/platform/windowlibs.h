// SDL and Xlib, for the window and the speaker alone.  They are loaded when the
// first window opens, not when the program starts: a run without a window (the
// headless mode, the batch commands) never loads them and their many libraries.
// Only the platform's window files include this.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

// Every SDL function the window, its events and the speaker call.
#define SDLFUNCTIONS(F)                                                                            \
    F(SDL_CloseAudioDevice)                                                                        \
    F(SDL_CreateRenderer)                                                                          \
    F(SDL_CreateTexture)                                                                           \
    F(SDL_CreateWindow)                                                                            \
    F(SDL_Delay)                                                                                   \
    F(SDL_DestroyRenderer)                                                                         \
    F(SDL_DestroyTexture)                                                                          \
    F(SDL_DestroyWindow)                                                                           \
    F(SDL_FillRect)                                                                                \
    F(SDL_GL_GetProcAddress)                                                                       \
    F(SDL_GetCurrentVideoDriver)                                                                   \
    F(SDL_GetDesktopDisplayMode)                                                                   \
    F(SDL_GetDisplayBounds)                                                                        \
    F(SDL_GetModState)                                                                             \
    F(SDL_GetNumVideoDisplays)                                                                     \
    F(SDL_GetNumVideoDrivers)                                                                      \
    F(SDL_GetRendererInfo)                                                                         \
    F(SDL_GetRendererOutputSize)                                                                   \
    F(SDL_GetVideoDriver)                                                                          \
    F(SDL_GetWindowBordersSize)                                                                    \
    F(SDL_GetWindowPosition)                                                                       \
    F(SDL_GetWindowSize)                                                                           \
    F(SDL_GetWindowSurface)                                                                        \
    F(SDL_GetWindowWMInfo)                                                                         \
    F(SDL_Init)                                                                                    \
    F(SDL_InitSubSystem)                                                                           \
    F(SDL_MapRGB)                                                                                  \
    F(SDL_OpenAudioDevice)                                                                         \
    F(SDL_PauseAudioDevice)                                                                        \
    F(SDL_PollEvent)                                                                               \
    F(SDL_PumpEvents)                                                                              \
    F(SDL_Quit)                                                                                    \
    F(SDL_QuitSubSystem)                                                                           \
    F(SDL_RenderClear)                                                                             \
    F(SDL_RenderCopy)                                                                              \
    F(SDL_RenderPresent)                                                                           \
    F(SDL_RenderTargetSupported)                                                                   \
    F(SDL_SetHint)                                                                                 \
    F(SDL_SetRelativeMouseMode)                                                                    \
    F(SDL_SetRenderDrawColor)                                                                      \
    F(SDL_SetRenderTarget)                                                                         \
    F(SDL_SetTextureScaleMode)                                                                     \
    F(SDL_SetWindowFullscreen)                                                                     \
    F(SDL_SetWindowMinimumSize)                                                                    \
    F(SDL_SetWindowPosition)                                                                       \
    F(SDL_SetWindowTitle)                                                                          \
    F(SDL_StartTextInput)                                                                          \
    F(SDL_UpdateTexture)                                                                           \
    F(SDL_UpdateWindowSurfaceRects)                                                                \
    F(SDL_WaitEventTimeout)

// The Xlib functions that ask the X server whether a window manager runs, and the
// one that says what to do when the display goes away.
#define XLIBFUNCTIONS(F)                                                                           \
    F(XFree)                                                                                       \
    F(XGetWindowProperty)                                                                          \
    F(XInternAtom)                                                                                 \
    F(XSetIOErrorHandler)

#define WINDOWLIBRARYPOINTER(name) decltype(&::name) name = nullptr;
struct sdllibrary {
    SDLFUNCTIONS(WINDOWLIBRARYPOINTER)
};
struct xliblibrary {
    XLIBFUNCTIONS(WINDOWLIBRARYPOINTER)
};
#undef WINDOWLIBRARYPOINTER

// Called through these: sdl.SDL_Init(...), xlib.XFree(...).  Empty until loaded.
extern sdllibrary sdl;
extern xliblibrary xlib;

// Loads SDL once, and Xlib with it where there is one: 0, or -1 with the reason
// on stderr when SDL cannot be had.  A missing Xlib leaves xlib empty.
int loadwindowlibraries();
bool windowlibrariesloaded();
