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
        s.rows.push_back({0, 0, std::vector<uint8_t>(size_t(n))});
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

} // namespace
