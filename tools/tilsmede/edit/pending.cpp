// Commands that already have their keys and their place in the key order, but
// whose work comes in a later version: picture import and the capture script.
// For now they only say so on the status line.
#include "display/screen.h"
#include "edit/edit.h"

static void notyet() {
    printmessage("Not in this version yet");
}

void importpicture() {
    notyet();
}
void runcapturescript() {
    notyet();
}
