// The onion skin's choice of ghost, within animations of every kind and at the
// ends of the tile range, and the palette's undo steps under the histories' bound.
#include "core/history.h"
#include "poweron_testutil.h"

#include <gtest/gtest.h>

namespace {

class LightView : public testing::Test {
  protected:
    void SetUp() override { harness::poweron(); }
    void TearDown() override { harness::poweron(); }
};

constexpr int32_t animation(long frames, long type) {
    return int32_t(frames | type << PICANM_TYPESHIFT);
}

} // namespace

TEST_F(LightView, TheGhostIsTheNeighbourWithinTheAnimation) {
    struct ghostcase {
        const char *what;
        long first;  // the tile whose attribute word holds the animation, or -1
        int32_t anm; // that word
        long tile;   // the working tile
        long step;   // the onion skin: -1 before, 1 after
        long ghost;
    };
    const ghostcase cases[] = {
        {"no animation, before", -1, 0, 10, -1, 9},
        {"no animation, after", -1, 0, 10, 1, 11},
        {"nothing before tile 0", -1, 0, 0, -1, -1},
        {"nothing after the last tile", -1, 0, MAXTILES - 1, 1, -1},
        {"forward, its first frame wraps to its last", 20, animation(3, 2), 20, -1, 23},
        {"forward, a middle frame", 20, animation(3, 2), 22, 1, 23},
        {"forward, its last frame wraps to its first", 20, animation(3, 2), 23, 1, 20},
        {"past the animation's frames", 20, animation(3, 2), 24, -1, 23},
        {"oscillating as forward", 20, animation(2, 1), 22, 1, 20},
        {"backward frames run down from the tile", 30, animation(2, 3), 28, -1, 30},
        {"backward, a middle frame", 30, animation(2, 3), 29, 1, 30},
        {"a frame count without a type", 40, animation(1, 0), 41, 1, 40},
        {"cut at the end of the tiles", MAXTILES - 2, animation(5, 2), MAXTILES - 1, 1,
         MAXTILES - 2},
    };
    for (const ghostcase &g : cases) {
        SCOPED_TRACE(g.what);
        harness::poweron();
        if (g.first >= 0) picanm[g.first] = g.anm;
        onionskin = g.step;
        EXPECT_EQ(oniontile(g.tile), g.ghost);
        onionskin = 0;
        EXPECT_EQ(oniontile(g.tile), -1) << "off";
    }
}

TEST_F(LightView, PaletteStepsShareTheBoundAndGoOldestFirst) {
    historylimit = 4 * long(sizeof(palettestep));
    for (int i = 0; i < 4; i++) EXPECT_FALSE(addpalettestep(palettestep{}));
    EXPECT_EQ(palettehistory.steps.size(), 4u);
    tilestep t;
    t.rows.push_back({0, 0, 100});
    t.pixels.resize(100);
    // The tile's step passes the bound: the oldest palette steps make room for it.
    EXPECT_TRUE(addtilestep(5, std::move(t)));
    EXPECT_LT(palettehistory.steps.size(), 4u);
    EXPECT_EQ(palettehistory.done, palettehistory.steps.size());
    EXPECT_EQ(tilehistories[5].steps.size(), 1u);
    EXPECT_LE(historybytes, historylimit);
    resethistory();
    EXPECT_TRUE(palettehistory.steps.empty());
}
