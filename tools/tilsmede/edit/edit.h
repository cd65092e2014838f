// The edit-mode commands: what one pass of the edit loop runs on the current key
// `ch` and on the mouse.
#pragma once

#include <cstdint>

// The extended-key commands, tested against the scan code in `ch`.
void extendedkeys();
// The plain-key commands, tested against `ch` one after the other.
void plainkeys();
// Mouse motion and strokes, every pass.
void mousestep();
