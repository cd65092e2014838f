// TEMPORARY development stubs so that every piece links while the others are
// being written.  Each real definition overrides its weak stub.  This file is
// removed once everything is in.
#include "core/core.h"
#include "display/screen.h"
#include "edit/edit.h"
#include "image/palette.h"
#include "platform/platform.h"
#include "platform/machine.h"
#include <cstdlib>
// Behaves like a machine with nothing attached: output to ports and video memory vanishes, files
// cannot be opened, and no key or mouse movement is reported. Failing calls return error or end
// values, so callers take their ordinary failure paths. What little state there is lives in
// zero-initialised statics.
#define W __attribute__((weak))
W int platforminit(const platformoptions &) { return 0; }
W void programexit(int status) { std::exit(status); }
W void outp(int, int) {}
W int inp(int) { return 0; }
W void writevideo8(uint32_t, uint8_t) {}
W void writevideo32(uint32_t, uint32_t) {}
W uint8_t readvideo8(uint32_t) { return 0; }
W void setvideomode(int) {}
static uint8_t stubfont[2048];
W const uint8_t *romfont8x8() { return stubfont; }
W void conprintf(const char *, ...) {}
W int kbhit() { return 0; }
// Returns 27, Escape, at once instead of blocking, even though kbhit reports nothing waiting.
W int getch() { return 27; }
static uint8_t stubflags;
// The pointer must stay valid and writable after the call, hence a static byte.
W uint8_t *keyflagbyte() { return &stubflags; }
W int mousereset() { return 0; }
W void mousemotion(int16_t *dx, int16_t *dy) { *dx = *dy = 0; }
W int16_t mousebuttons() { return 0; }
W interrupthandler getintvector(int) { return nullptr; }
W void setintvector(int, interrupthandler) {}
W uintptr_t dosallocate(long) { return 0; }
W int dosopen(const char *, int) { return -1; }
W long dosread(int, void *, long) { return 0; }
W long doswrite(int, const void *, long) { return 0; }
W long dosseek(int, long, int) { return -1; }
W int doseof(int) { return 1; }
W void dosclose(int) {}
W int doschdir(const char *) { return -1; }
W int dosrename(const char *, const char *) { return -1; }
W int dosremove(const char *) { return -1; }
// Nonzero means no match; entry is left unfilled.
W int dosfindfirst(const char *, int, findentry *) { return 1; }
W int dosfindnext(findentry *) { return 1; }
W void dosgetcwd(char *path, int) { path[0] = 0; }
W int dosrand() { return 0; }
// Alternates true, false, true from the first call, so a loop waiting for either state ends within
// two calls.
W bool inretrace() {
    static bool b;
    b = !b;
    return b;
}
W void timerport(int, int) {}
W int timerportread(int) { return 0xFF; }
W void consolechanged() {}
