// What the core data asks of the screen above it: the one way up out of the core.
// The screen layer defines these; the core's own tests link a stand-in.
#pragma once

#include <cstdio>

// The status line of the edit screen shows text (text.cpp).
void printmessage(const char *name);
// ... and a message with one file name in it, at fmt's %s.
inline void printmessagename(const char *fmt, const char *name) {
    char msg[64];
    std::snprintf(msg, sizeof msg, fmt, name);
    printmessage(msg);
}
// The edit screen's panning follows the working tile's cursor (editscreen.cpp).
void updatepanning();
