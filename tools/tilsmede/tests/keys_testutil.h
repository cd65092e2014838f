// Keys for code under test that reads them: they are queued as a headless key
// script, so a missing key ends the run as it would end the program.
#pragma once

#include "platform/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace keystest {

inline void typekeys(const char *keys) {
    keyscript events;
    std::string error;
    ASSERT_EQ(parsekeyscript(keys, events, error), 0) << error;
    host = &headlesshost;
    resetinput();
    setkeyscript(std::move(events));
}

} // namespace keystest
