#include "core/core.h"
#include "platform/platform.h"
#include "screen/screen.h"
