// What the edit-command tests share: the program at power-on with a scratch
// store of its own in place of buf2 and a transparent working tile, and a key
// through the plain-key dispatcher.
#pragma once

#include "core/core.h"
#include "edit/edit.h"
#include "poweron_testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace edittest {

class EditFixture : public testing::Test {
  protected:
    std::vector<uint8_t> store = std::vector<uint8_t>(BUFSIZE, 0xEE);

    void SetUp() override {
        harness::poweron();
        buf2 = store.data();
        buf.fill(255);
    }
    void TearDown() override { harness::poweron(); }

    static void key(uint8_t k) {
        ch = k;
        plainkeys();
    }
    static uint8_t &at(long x, long y) { return buf[x + y * BUFPITCH]; }
};

} // namespace edittest
