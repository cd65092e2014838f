// The undo histories' memory bound: the oldest steps of all histories go first,
// a new step drops what could have been redone, and the drop is told once.
#include "core/history.h"

#include <gtest/gtest.h>

namespace {

class History : public testing::Test {
  protected:
    void SetUp() override { resethistory(); }
    void TearDown() override { resethistory(); }

    static tilestep rowsof(long n) {
        tilestep s;
        s.rows.push_back({0, 0, int32_t(n)});
        s.pixels.resize(size_t(n));
        return s;
    }
    static setstep tilesof(long n) {
        setstep s;
        s.tiles.push_back({});
        s.tiles[0].pixels.resize(size_t(n));
        return s;
    }
};

TEST_F(History, TheOldestStepsOfAllHistoriesGoFirst) {
    historylimit = 10000;
    EXPECT_FALSE(addtilestep(1, rowsof(3000)));
    EXPECT_FALSE(addsetstep(tilesof(3000)));
    EXPECT_FALSE(addtilestep(2, rowsof(3000)));
    // Past the bound: tile 1's step is the oldest of all, then the set's.
    EXPECT_TRUE(addtilestep(2, rowsof(3000)));
    EXPECT_TRUE(tilehistories[1].steps.empty());
    EXPECT_EQ(tilehistories[1].done, 0u);
    EXPECT_EQ(sethistory.steps.size(), 1u);
    EXPECT_EQ(tilehistories[2].steps.size(), 2u);
    EXPECT_LE(historybytes, historylimit);
    // Dropped again, and not told again.
    EXPECT_FALSE(addtilestep(3, rowsof(3000)));
    EXPECT_TRUE(sethistory.steps.empty());
    EXPECT_EQ(tilehistories[2].steps.size(), 2u);
    EXPECT_TRUE(historydropped);
    long held = 0;
    for (const tilehistory &h : tilehistories)
        for (const tilestep &s : h.steps) held += s.bytes;
    EXPECT_EQ(historybytes, held);
}

// The bound at power-on is 64 MiB, not 64 million bytes: steps of all histories
// holding 66 million bytes all stay.
TEST_F(History, StepsOfSixtySixMillionBytesAllStay) {
    constexpr long STEP = 1000000, STEPS = 66;
    for (long i = 0; i < STEPS; i++) {
        EXPECT_FALSE(i % 2 ? addtilestep(i, rowsof(STEP)) : addsetstep(tilesof(STEP))) << i;
    }
    EXPECT_GT(historybytes, 64000000);
    EXPECT_LE(historybytes, 64L << 20);
    EXPECT_FALSE(historydropped);
    EXPECT_EQ(sethistory.steps.size(), size_t(STEPS / 2));
    for (long i = 1; i < STEPS; i += 2) EXPECT_EQ(tilehistories[i].steps.size(), 1u) << i;
}

TEST_F(History, ANewStepDropsTheRedoAndTheNewestStaysAlone) {
    addtilestep(5, rowsof(100));
    addtilestep(5, rowsof(200));
    tilehistories[5].done = 1; // one undone
    addtilestep(5, rowsof(300));
    ASSERT_EQ(tilehistories[5].steps.size(), 2u);
    EXPECT_EQ(tilehistories[5].done, 2u);
    EXPECT_EQ(historybytes, tilehistories[5].steps[0].bytes + tilehistories[5].steps[1].bytes);
    // A step larger than the bound is kept, alone.
    historylimit = 50;
    EXPECT_TRUE(addtilestep(6, rowsof(1000)));
    EXPECT_TRUE(tilehistories[5].steps.empty());
    EXPECT_EQ(tilehistories[6].steps.size(), 1u);
}

TEST_F(History, AHistoryUndoneToItsStartLosesAllItsSteps) {
    historylimit = 10000;
    addtilestep(1, rowsof(2000));
    addtilestep(1, rowsof(2000));
    tilehistories[1].done = 0; // both undone: the first redo would be gone
    addtilestep(2, rowsof(7000));
    EXPECT_TRUE(tilehistories[1].steps.empty());
    EXPECT_EQ(tilehistories[2].steps.size(), 1u);
}

// The histories read back as they were saved, and bytes cut short or holding a
// number outside the set refused whole.
TEST_F(History, HistoriesReadBackAsSaved) {
    tilestep a = rowsof(5);
    a.label = "Fill";
    a.pixels = {1, 2, 3, 4, 5};
    a.rows[0].y = 7;
    a.xdim = 8, a.ydim = 9, a.anm = 0x1234, a.beforec = 3, a.afterd = 4;
    std::snprintf(a.name.data(), NAMELEN, "DOOR");
    addtilestep(17, std::move(a));
    addtilestep(17, rowsof(2));
    tilehistories[17].done = 1;
    tilehistories[17].endhash = 99;
    setstep s = tilesof(6);
    s.label = "Swap 5 and 9";
    s.kind = setkind::remove;
    s.tile = 5;
    s.tiles[0].tile = 9, s.tiles[0].sizx = 2, s.tiles[0].sizy = 3;
    s.swaps = {{5, 9}};
    s.lookup = {{5, 9, 5}};
    addsetstep(std::move(s));
    std::vector<uint8_t> saved;
    savehistories(saved);
    const long bytes = historybytes;

    ASSERT_EQ(loadhistories(saved), 0);
    std::vector<uint8_t> again;
    savehistories(again);
    EXPECT_EQ(again, saved);
    EXPECT_EQ(historybytes, bytes);
    const tilehistory &h = tilehistories[17];
    ASSERT_EQ(h.steps.size(), 2u);
    EXPECT_EQ(h.done, 1u);
    EXPECT_EQ(h.endhash, 99u);
    EXPECT_STREQ(h.steps[0].label, "Fill");
    EXPECT_EQ(h.steps[0].rows[0].len, 5);
    EXPECT_EQ(h.steps[0].pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_STREQ(h.steps[0].name.data(), "DOOR");
    EXPECT_EQ(sethistory.steps[0].label, "Swap 5 and 9");
    EXPECT_EQ(sethistory.steps[0].tiles[0].pixels.size(), 6u);

    for (size_t cut : {size_t(1), saved.size() / 2, saved.size() - 1}) {
        EXPECT_EQ(loadhistories(std::vector<uint8_t>(saved.begin(), saved.end() - long(cut))), -1);
        EXPECT_TRUE(tilehistories[17].steps.empty());
    }
    std::vector<uint8_t> outside = saved;
    outside[8 + 4] = 0xFF, outside[8 + 5] = 0xFF; // tile 65535
    EXPECT_EQ(loadhistories(outside), -1);
}

} // namespace
