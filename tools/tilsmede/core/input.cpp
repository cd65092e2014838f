// What the edit loop and its modal screens read from the artist: the answer to a
// yes-or-no question, and the mouse.
#include "core/core.h"
#include "platform/platform.h"

int askyesno(bool escapeisno) {
    for (;;) {
        int key = getch();
        // An extended key's scan code is no answer: Alt+2 comes as 0 and 'y'.
        if (key == 0) {
            getch();
            continue;
        }
        if (key == 'y' || key == 'Y') return 1;
        if (key == 'n' || key == 'N' || (escapeisno && key == 27)) return 0;
    }
}

void readmouse() {
    int16_t dx = 0, dy = 0;
    mousemotion(&dx, &dy);
    mousx = static_cast<int16_t>(dx >> 1);
    mousy = static_cast<int16_t>(dy >> 1);
    bstatus = mousebuttons();
}
