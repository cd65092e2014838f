// TEMPORARY development stubs so that every piece links while the others are
// being written.  Each real definition overrides its weak stub.  This file is
// removed once everything is in.
#include "core/core.h"
#include "display/screen.h"
#include "edit/edit.h"
#include "image/palette.h"
#include "platform/platform.h"
#include <cstdlib>
// Supplies weak do-nothing definitions of the editor's functions. At link time a strong definition
// with the same name and parameter types takes the place of the weak one, and the stub serves only
// where there is none. Apart from the exit stub they touch no shared state: a call returns at once
// with a constant or with one of its own arguments, so the globals in core.h keep their values.
#define W __attribute__((weak))
W int platforminit(const platformoptions &) { return 0; }
// The one stub that acts: a caller that ends the program must not get control back, so this runs
// the normal exit path with the given status.
W void programexit(int status) { std::exit(status); }
W int loadpics(long) { return 0; }
W int savepics() { return 0; }
W uintptr_t convalloc32(long) { return 0; }
W void setuppool() {}
W void scanartheaders() {}
W void buildartname(char *, long) {}
W void gohome() {}
// The buffer is not written, so after a stubbed load it still holds whatever was there before.
W void loadwall(uint8_t *, long) {}
W int savewall(uint8_t *, long) { return 0; }
W int resizetile(long, long, long, long, long) { return 0; }
W void initmenupaths(const char *) {}
W void loadtables() {}
W void timerhandler() {}
W int askyesno() { return 0; }
W int swapwalls(long, long) { return 0; }
W int loadnames() { return 0; }
W int savenames() { return 0; }
W void updatemaps() {}
W void reportmaps() {}
W int makestarterset(const char *) { return -1; }
W int makestarternames(const char *) { return 0; }
W int makestartermap(const char *) { return 0; }
W void seteditormode() {}
W void editscreenconfig() {}
W void browserconfig() {}
W void leavebrowserconfig() {}
W void captureconfig() {}
W void setdisplaystart(long) {}
W void waitretrace() {}
W void loadpalette(const uint8_t *) {}
W void readpalette(uint8_t *) {}
W void drawpixel(long, long, uint8_t) {}
W uint8_t readpixel(long, long) { return 0; }
W void clearscreen(uint8_t) {}
W void drawxorbox(long, long, long, long, uint8_t) {}
W void drawmaskedbox(long, long, long, long, uint8_t, uint8_t, uint8_t) {}
W void printext256(long, long, int16_t, int16_t, const char *) {}
W void printmessage(const char *) {}
W void clearstatusline() {}
W void drawmainscreen() {}
W void showall(uint8_t *) {}
W void copywalltoscreen(uint8_t *, long, uint8_t) {}
W int drawdot(uint8_t) { return 0; }
W void drawcolordot(uint8_t) {}
W void updatepanning() {}
W void updatepanningforumode(long, long) {}
W long gettile(long t) { return t; }
W void drawtilescreen(long) {}
W void loadpalettefile() {}
W void getpaletteconversion() {}
W void getpalookup() {}
W void gettextcolors() {}
// The first colour comes back unmixed: gettrans(5, 9) gives 5.
W int gettrans(uint8_t a, uint8_t) { return a; }
W void extendedkeys() {}
W void plainkeys() {}
W void mousestep() {}
W void updatescript(long, long) {}
W void screencapture() {}
W void translucentpaste() {}
W void changeframes(int) {}
W void importpicture() {}
W void animationpreview() {}
W void editoffsets() {}
W void runcapturescript() {}
