// What the edit-command tests share: a scratch store of their own in place of
// buf2, a transparent working tile, cleared edit state, and a key through the
// plain-key dispatcher.
#pragma once

#include "core/core.h"
#include "edit/edit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace edittest {

class EditFixture : public testing::Test {
  protected:
    std::vector<uint8_t> store = std::vector<uint8_t>(BUFSIZE, 0xEE);
    uint8_t *savedbuf2 = nullptr;

    void SetUp() override {
        savedbuf2 = buf2;
        buf2 = store.data();
        buf.fill(255);
        picnum = 0;
        picanm.fill(0);
        c = d = 0;
        markx = marky = markxlen = markylen = 0;
        asksave = 0;
        trailstatus = 0;
    }
    void TearDown() override {
        buf2 = savedbuf2;
        trailstatus = 0;
    }

    static void key(uint8_t k) {
        ch = k;
        plainkeys();
    }
    static uint8_t &at(long x, long y) { return buf[x + y * BUFPITCH]; }
};

} // namespace edittest
