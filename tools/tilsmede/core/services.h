// What the core data asks of the screen above it: the one way up out of the core.
// The screen layer defines these; the core's own tests link a stand-in.
#pragma once

// The status line of the edit screen shows text (text.cpp).
void printmessage(const char *name);
// The edit screen's panning follows the working tile's cursor (editscreen.cpp).
void updatepanning();
