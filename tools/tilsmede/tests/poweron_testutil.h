// Every global of every layer back to its power-on value, as a fresh program
// starts with: what each test fixture begins (and ends) with.
#pragma once

#include "browser/browser.h"
#include "core/core.h"
#include "core/recovery.h"
#ifndef TILSMEDE_CORE_ONLY
#include "edit/edit.h"
#include "screen/screen.h"
#endif
#include "palette/palette.h"
#include "platform/platform.h"

namespace harness {

inline void poweron() {
    resetplatform();
    resetpalette();
    resetcore();
    resetrecovery();
#ifndef TILSMEDE_CORE_ONLY // the core's own tests link nothing above it
    resetdisplay();
    resetbrowser();
    resetundo();
#endif
}

} // namespace harness
