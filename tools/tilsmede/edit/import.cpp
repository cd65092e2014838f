// Pictures into the working tile: 'u' captures a box of a picture chosen in the
// file picker (or first the box the capture script recorded for the tile), Alt+U
// captures every recorded tile again.
#include "edit/edit.h"

#include "browser/browser.h"

#include "core/core.h"
#include "screen/screen.h"
#include "pictures/capture.h"
#include "pictures/picture.h"

#include <cstdio>
#include <cstring>

namespace {

// One try at a capture: show the picture named own in the picker's directory
// menupath, let the artist place the box (starting from the one given) and
// capture it into the working tile.  1 when a box was confirmed; 0 when the
// artist left, or the picture could not be shown, with the reason in reason
// (80 bytes).
int captureattempt(const char *own, long x1, long y1, long x2, long y2, char *reason) {
    if (loadpicture(own) != 0 || xres < 1 || yres < 1) {
        std::snprintf(reason, 80, "%s", picerror[0] ? picerror : "Picture has no pixels");
        return 0;
    }
    const int result = selectbox(x1, y1, x2, y2);
    if (result != 1) return result;
    char name[SCRIPTLINE];
    const bool named = recordedname(menupath, own, name, sizeof name) == 0;
    captureit(x1, y1, x2, y2, picnum, name, named ? 1 : 0);
    if (!named) std::snprintf(capfilerror, sizeof capfilerror, "Not recorded: name too long");
    return 1;
}

// The capture the script recorded for picnum, started from its box; the picker
// then opens in the recorded picture's directory.
int recordedattempt(char *reason) {
    char recorded[SCRIPTLINE], dir[PATHSIZE];
    long x1, y1, x2, y2;
    if (loadtileofscript(picnum, recorded, x1, y1, x2, y2) != 1) return 0;
    const char *own;
    int result = 0;
    if (splitpicturename(recorded, dir, &own) != 0 || changedir(dir) != 0) {
        const char *cut = std::strrchr(recorded, '\\');
        std::snprintf(reason, 80, "Cannot find %.16s", cut ? cut + 1 : recorded);
    } else {
        std::memcpy(menupath, dir, PATHSIZE);
        result = captureattempt(own, x1, y1, x2, y2, reason);
        drawmainscreen();
    }
    gohome();
    menuhighlight = 0;
    return result;
}

} // namespace

void importpicture() {
    capfilerror[0] = 0;
    char reason[80] = {};
    int result = recordedattempt(reason);
    while (result == 0) {
        const int i = menuselect(reason[0] ? reason : nullptr);
        reason[0] = 0;
        if (i < 0) {
            gohome();
            showall(buf.data());
            if (i == -2) printmessage("No files found.");
            break;
        }
        menuhighlight = i;
        char own[MENUSLOT];
        std::memcpy(own, menuname[i].data(), MENUSLOT);
        result = captureattempt(own, NOBOX, 0, 0, 0, reason);
        drawmainscreen();
        gohome();
    }
    if (capfilerror[0]) printmessage(capfilerror);
    if (cursoronpixel()) drawdot(static_cast<uint8_t>(buf[c + d * BUFPITCH] + 16));
}

void runcapturescript() {
    if (savewall(buf.data(), picnum) == 0) undoleave();
    savepics();
    recapture(0, MAXTILES - 1);
    loadpics(picnum);
    loadwall(buf.data(), picnum);
    undoenter();
    drawmainscreen();
    showreplaycounts();
}
