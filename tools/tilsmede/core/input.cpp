// What the edit loop and its modal screens read from the artist: the answer to a
// yes-or-no question, and the mouse.
#include "core/core.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>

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
    mousz = static_cast<int16_t>(std::clamp(mousewheel(), -32767, 32767));
}

bool doubleclick(long x, long y) {
    const int64_t now = clockms();
    const bool second = clickms >= 0 && now - clickms <= DOUBLECLICKMS &&
                        std::labs(x - clickx) <= 2 && std::labs(y - clicky) <= 2;
    clickms = second ? -1 : now;
    clickx = x;
    clicky = y;
    return second;
}
