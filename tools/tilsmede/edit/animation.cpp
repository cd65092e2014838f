// The animation attributes of the working tile: '+' and '-' on the frame count
// and the animation type, the live preview on the 120 Hz clock with its speed
// keys, and the centre-offset editor against the blinking cross.
#include "edit/edit.h"

#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t KEY_ENTER = 13, KEY_ESC = 27;

enum { ANM_NONE, ANM_OSCIL, ANM_FORWARD, ANM_BACKWARD };

uint32_t anmword(long tile) {
    return static_cast<uint32_t>(picanm[tile]);
}
void setanmword(long tile, uint32_t word) {
    picanm[tile] = static_cast<int32_t>(word);
}

// The frame that shows at step i of the animation of tile p.
long previewframe(long p, uint32_t type, long n, long i) {
    switch (type) {
    case ANM_OSCIL: {
        const long k = i % (2 * n);
        return k < n ? p + k : p + 2 * n - k;
    }
    case ANM_FORWARD:
        return p + i % (n + 1);
    default:
        return p - i % (n + 1);
    }
}

// Whether the working tile is what the pool holds for tile p.
bool storedas(long p) {
    if (tilefileof(p) != curtilefile || tilesizx[p] != xdim || tilesizy[p] != ydim) return false;
    const uint8_t *stored = waloff[p];
    for (long x = 0; x < xdim; x++)
        for (long y = 0; y < ydim; y++)
            if (*stored++ != buf[y * BUFPITCH + x]) return false;
    return true;
}

// Shows frame f of the preview in the tile window, its transparent pixels black.
// A frame outside the tile numbers, or outside the loaded archive file, shows as
// an empty window.
void showframe(long f) {
    if (f >= 0 && f < MAXTILES) {
        loadwall(buf.data(), f);
    } else {
        xdim = ydim = 0;
    }
    cleartilewindow();
    if (f >= 0 && f < MAXTILES) copywalltoscreen(buf.data(), f, 1);
}

// The working tile as the artist left it, given back after the preview.
struct workingtile {
    std::array<uint8_t, BUFSIZE> pixels;
    long xdim, ydim, c, d;
};
workingtile kept;

void redrawoffsets() {
    cleartilewindow();
    copywalltoscreen(buf.data(), picnum, 1);
}

} // namespace

void changeframes(int step) {
    uint32_t anm = anmword(picnum);
    const long n = anm & PICANM_FRAMES;
    if (step > 0) {
        if (n < MAXFRAMES) anm++;
    } else if (n > 0) {
        anm--;
    } else {
        anm = (anm & ~PICANM_TYPE) | (((anm >> PICANM_TYPESHIFT) + 1) & 3) << PICANM_TYPESHIFT;
    }
    setanmword(picnum, anm);
    asksave = 1;
    showall(buf.data());
}

// The preview draws a frame only when the frame changes, and between frames it
// waits for the next display frame or a key: the picture is the same as when
// every pass redraws, without keeping a processor busy.
void animationpreview() {
    const long p = picnum;
    const uint32_t anm = anmword(p);
    const uint32_t type = (anm & PICANM_TYPE) >> PICANM_TYPESHIFT;
    const long n = anm & PICANM_FRAMES;
    if (type == ANM_NONE || n == 0) return;

    const long before = asksave;
    kept.pixels = buf;
    kept.xdim = xdim;
    kept.ydim = ydim;
    kept.c = c;
    kept.d = d;
    savewall(buf.data(), p);
    // Changes the artist declined to store stay in the working tile, to be asked
    // about again when it is left.
    const long keptasksave = before != 0 && !storedas(p) ? before : 0;

    printmessage("Use +/- to change speed");
    ch = 0;
    inittimer();
    long animspeed = (anm & PICANM_SPEED) >> PICANM_SPEEDSHIFT;
    long shown = 0;
    bool anyshown = false;
    while (ch != KEY_ENTER && ch != KEY_ESC) {
        const long f = previewframe(p, type, n, totalclock >> animspeed);
        if (!anyshown || f != shown) {
            showframe(f);
            shown = f;
            anyshown = true;
        }
        if (!kbhit()) continue; // kbhit has waited for the next display frame
        ch = static_cast<uint8_t>(getch());
        if (ch == 0) {
            getch(); // an extended key does nothing here
            continue;
        }
        if (ch == '+' && animspeed > 0) animspeed--;
        if (ch == '-' && animspeed < MAXSPEED) animspeed++;
    }
    uninittimer();

    cleartilewindow();
    clearstatusline();
    buf = kept.pixels;
    xdim = kept.xdim;
    ydim = kept.ydim;
    c = kept.c;
    d = kept.d;
    asksave = keptasksave;
    updatepanning();
    showall(buf.data());
    if (ch == KEY_ENTER) {
        setanmword(p, (anmword(p) & ~PICANM_SPEED) | static_cast<uint32_t>(animspeed)
                                                         << PICANM_SPEEDSHIFT);
        asksave = 1;
    }
    ch = 255;
}

void editoffsets() {
    if (xdim > 320 || ydim > 200) return;
    printmessage("Use arrows to change center");
    const uint32_t saved = anmword(picnum);
    ch = 0;
    copywalltoscreen(buf.data(), picnum, 1);
    uint8_t crosscol = whitecol;
    // The pointer carries the tile: where it was first seen, and the offsets then.
    long grabx = -1, graby = 0, grabxo = 0, grabyo = 0;
    while (ch != KEY_ENTER && ch != KEY_ESC && ch != '`' && ch != '~') {
        if (kbhit()) {
            ch = static_cast<uint8_t>(getch());
            uint32_t anm = anmword(picnum);
            if (ch == '/' || ch == '?') {
                setanmword(picnum, withpicanmoffset(withpicanmoffset(anm, PICANM_XSHIFT, 0),
                                                    PICANM_YSHIFT, 0));
                redrawoffsets();
            } else if (ch == 0) {
                const uint8_t scan = static_cast<uint8_t>(getch());
                const long xo = picanmoffset(anm, PICANM_XSHIFT),
                           yo = picanmoffset(anm, PICANM_YSHIFT);
                // The fields wrap: 127 and one more gives -128.
                if (scan == KEY_LEFT) anm = withpicanmoffset(anm, PICANM_XSHIFT, xo + 1);
                if (scan == KEY_RIGHT) anm = withpicanmoffset(anm, PICANM_XSHIFT, xo - 1);
                if (scan == KEY_UP) anm = withpicanmoffset(anm, PICANM_YSHIFT, yo + 1);
                if (scan == KEY_DOWN) anm = withpicanmoffset(anm, PICANM_YSHIFT, yo - 1);
                setanmword(picnum, anm);
                redrawoffsets();
                // A scan code is no key of this loop, not even one that equals Escape.
                ch = 0;
            }
            grabx = -1;
        }
        readmouse();
        int16_t px, py;
        if (mouseposition(&px, &py)) {
            const uint32_t anm = anmword(picnum);
            const long xo = picanmoffset(anm, PICANM_XSHIFT), yo = picanmoffset(anm, PICANM_YSHIFT);
            if (grabx < 0) {
                grabx = px;
                graby = py;
                grabxo = xo;
                grabyo = yo;
            }
            // As motion: the offsets that keep the grabbed tile pixel under the pointer.
            const long wantxo = std::clamp(grabxo - floordiv(px - grabx, editzoom), -128L, 127L);
            const long wantyo = std::clamp(grabyo - floordiv(py - graby, editzoom), -128L, 127L);
            mousx = static_cast<int16_t>(xo - wantxo);
            mousy = static_cast<int16_t>(yo - wantyo);
        }
        if (mousx != 0 || mousy != 0) {
            const uint32_t anm = anmword(picnum);
            const long xo = std::clamp(picanmoffset(anm, PICANM_XSHIFT) - long(mousx), -128L, 127L);
            const long yo = std::clamp(picanmoffset(anm, PICANM_YSHIFT) - long(mousy), -128L, 127L);
            setanmword(picnum, withpicanmoffset(withpicanmoffset(anm, PICANM_XSHIFT, xo),
                                                PICANM_YSHIFT, yo));
            redrawoffsets();
        }
        drawcross(crosscol);
        crosscol ^= blackcol ^ whitecol;
    }
    cleartilewindow();
    clearstatusline();
    if (ch == KEY_ESC)
        setanmword(picnum, saved);
    else
        asksave = 1;
    copywalltoscreen(buf.data(), picnum, 0);
    ch = 255;
}
