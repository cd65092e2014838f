// Every global of every layer back to its power-on value, as a fresh program
// starts with: what each test fixture begins (and ends) with.
#pragma once

#include "core/core.h"
#include "display/screen.h"
#include "image/palette.h"
#include "platform/platform.h"

namespace harness {

inline void poweron() {
    resetplatform();
    resetpalette();
    resetcore();
    resetdisplay();
}

} // namespace harness
