// The capture script.  Its replay comes in a later version: for now it only says
// so on the status line.
#include "image/script.h"
#include "display/screen.h"

void updatescript(long, long) {
    printmessage("Not in this version yet");
}
