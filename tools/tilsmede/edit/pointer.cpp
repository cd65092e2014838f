// What the pointer does on the edit screen beyond painting: a click on the palette
// chooses the colour, the right button takes the colour under it, the wheel zooms
// around it, and the middle button (or the left with the space bar held) drags the
// view of a tile larger than the window.
#include "edit/edit.h"

#include "core/core.h"
#include "screen/screen.h"
#include "platform/platform.h"

#include <algorithm>

namespace {

constexpr int16_t LEFT = 1, RIGHT = 2, MIDDLE = 4;
constexpr long BANDTOP = 184;             // the fixed band's first screen row
constexpr long STRIPX = 224, STRIPW = 96; // the palette strip in it: 32 colours of 3 pixels
constexpr long DRAGGING = 0x100;          // pointerheld: a drag of the view, with its button

// The view stays as it is shown while the cursor's marker goes and comes back:
// the pointer acts on what is under it.
void erasecursormark() {
    panheld = true;
    if (cursoronpixel()) drawdot(buf[c + d * BUFPITCH]);
    panheld = false;
}

void showcursorheld() {
    panheld = true;
    showcursor();
    panheld = false;
}

// The cursor put on the tile pixel under the pointer, when there is one.
void cursortopointer(long px, long py) {
    long tx, ty;
    if (pointedpixel(px, py, tx, ty) != 1) return;
    c = tx;
    d = ty;
}

bool choosecolour(long px, long py) {
    if (py < BANDTOP || px < STRIPX || px >= STRIPX + STRIPW) return false;
    drawcolordot(col);
    col = static_cast<uint8_t>(32 * ((py - BANDTOP) >> 1) + (px - STRIPX) / 3);
    drawcolordot(static_cast<uint8_t>(col + 16));
    return true;
}

void takecolour(long px, long py) {
    long tx, ty;
    if (pointedpixel(px, py, tx, ty) != 1) return;
    erasecursormark();
    c = tx;
    d = ty;
    showcursorheld();
    pickcolor();
}

void drag(long dx, long dy, long px, long py) {
    if (dx == 0 && dy == 0) return;
    erasecursormark();
    dragview(dx, dy);
    cursortopointer(px, py);
    showcursorheld();
}

} // namespace

bool pointeractions(long px, long py, long lastx, long lasty, int16_t pressed) {
    if (pointerheld & DRAGGING) {
        if (bstatus & pointerheld & 7) {
            if (lastx >= 0) drag(px - lastx, py - lasty, px, py);
            return true;
        }
        pointerheld = 0;
    }
    if (pointerheld != 0) {
        // A press on the palette paints nothing until it is let go.
        if (bstatus & pointerheld) return true;
        pointerheld = 0;
    }
    if (pressed & MIDDLE) {
        pointerheld = DRAGGING | MIDDLE;
        return true;
    }
    if ((pressed & LEFT) && spaceheld()) {
        pointerheld = DRAGGING | LEFT;
        return true;
    }
    if ((pressed & LEFT) && choosecolour(px, py)) {
        pointerheld = LEFT;
        return true;
    }
    if (pressed & RIGHT) {
        takecolour(px, py);
        return true;
    }
    return false;
}

void wheelstep(long px, long py) {
    long tx, ty;
    if (mousz == 0 || pointedpixel(px, py, tx, ty) < 0) return;
    long zoom = editzoom;
    for (long n = mousz; n > 0 && zoom < 8; n--) zoom *= 2;
    for (long n = mousz; n < 0 && zoom > 1; n++) zoom /= 2;
    if (zoom == editzoom) return;
    erasecursormark();
    zoomview(zoom, px, py);
    cursortopointer(px, py);
    updatepanning();
    showall(buf.data());
    showcursor();
}
