// What the edit-command tests share: the program at power-on with a scratch
// store of its own in place of buf2 and a transparent working tile, and a key
// through the plain-key dispatcher.
#pragma once

#include "core/core.h"
#include "edit/edit.h"
#include "poweron_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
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

using point = std::pair<long, long>;

// The pixels of the line from (x0, y0) to (x1, y1): one for each step along the
// longer axis, the shorter axis at the exact position rounded, halves away from
// the start.
inline std::set<point> modelline(long x0, long y0, long x1, long y1) {
    const long ax = std::labs(x1 - x0), ay = std::labs(y1 - y0);
    const long sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    const long n = std::max(ax, ay);
    std::set<point> pts;
    for (long i = 0; i <= n; i++) {
        const long minor = n == 0 ? 0 : (2 * i * std::min(ax, ay) + n) / (2 * n);
        if (ax >= ay)
            pts.insert({x0 + sx * i, y0 + sy * minor});
        else
            pts.insert({x0 + sx * minor, y0 + sy * i});
    }
    return pts;
}

} // namespace edittest
