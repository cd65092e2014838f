// Commands that already have their keys and their place in the key order, but
// whose work comes in a later version: the animation and centre-offset commands,
// the translucent paste, the screen capture and the palette adoption.  For now
// they only say so on the status line.
#include "display/screen.h"
#include "edit/edit.h"

static void notyet() {
    printmessage("Not in this version yet");
}

void screencapture() {
    notyet();
}
void translucentpaste() {
    notyet();
}
void changeframes(int) {
    notyet();
}
void animationpreview() {
    notyet();
}
void editoffsets() {
    notyet();
}
int updatepalette() {
    notyet();
    return -1;
}
