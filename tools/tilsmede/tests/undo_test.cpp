// The edit screen's undo in the program itself: what the status line says, and
// the bound's notice given once.
#include "core/history.h"
#include "display_testutil.h"
#include "palette/palette.h"
#include "edit_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

class Undo : public edittest::EditFixture {
  protected:
    void SetUp() override {
        EditFixture::SetUp();
        seteditormode();
        // A font and colours in which every message looks different.
        for (int i = 0; i < 1024; i++) textfont[i] = static_cast<uint8_t>(i * 151 + (i >> 3) * 29);
        yellowcol = 0x44;
        browncol = 0x22;
        xdim = ydim = 8;
        c = d = 3;
        col = 7;
        undoenter();
    }

    // A key as the edit loop dispatches it, with its step.
    static void press(uint8_t k) {
        beginstep();
        key(k);
        endstep(k, false);
    }

    // The status line's pixels.
    static std::vector<uint8_t> statusline() {
        std::vector<uint8_t> v;
        for (long y = 8; y < 16; y++)
            for (long x = 0; x < 320; x++) v.push_back(displaytest::vpix(x, y));
        return v;
    }
    // The status line holds the message, as printmessage writes it.
    static void says(const char *message) {
        const std::vector<uint8_t> shown = statusline();
        printmessage(message);
        EXPECT_EQ(shown, statusline()) << "not \"" << message << "\"";
    }
};

TEST_F(Undo, TheStatusLineNamesTheStep) {
    press(KEY_UNDO);
    says("Nothing to undo");
    press('f');
    press(KEY_UNDO);
    says("Undo: Fill");
    EXPECT_EQ(at(0, 0), 255);
    EXPECT_EQ(asksave, 1);
    press(KEY_REDO);
    says("Redo: Fill");
    EXPECT_EQ(at(0, 0), 7);
    press(KEY_REDO);
    says("Nothing to redo");
    // A rectangle from the first corner, and a line on from its end, in a colour
    // the fill did not leave.
    col = 9;
    press('1');
    c = d = 5;
    press('k');
    press(KEY_UNDO);
    says("Undo: Rectangle");
    press(KEY_REDO);
    c = 0;
    press('l');
    press(KEY_UNDO);
    says("Undo: Line");
}

TEST_F(Undo, TheBoundIsToldOnce) {
    press('f');
    historylimit = historybytes * 3 / 2; // room for one step of a whole 8 x 8 tile
    col = 8;
    press('f');
    says("Oldest undo steps dropped");
    col = 9;
    press('f');
    says("Flood Fill");
    EXPECT_EQ(tilehistories[0].steps.size(), 1u);
}

// Steps of a whole 1024 x 512 tile, of many of its rows and of a stretch of one row,
// one after another past the bound.
class LargeSteps : public Undo {
  protected:
    void SetUp() override {
        Undo::SetUp();
        xdim = MAXXDIM;
        ydim = MAXYDIM;
        buf = picture(0);
        undoenter();
    }

    static std::array<uint8_t, BUFSIZE> picture(long i) {
        std::array<uint8_t, BUFSIZE> p;
        for (long k = 0; k < BUFSIZE; k++) p[size_t(k)] = uint8_t(k * 7 + k / 1000 + i);
        return p;
    }
    // The tile after step i, from the tile before it.
    static void change(long i) {
        if (i % 3 == 0) {
            buf = picture(i);
        } else if (i % 3 == 1) {
            const auto p = picture(i);
            std::copy(p.begin() + 100 * BUFPITCH, p.begin() + 300 * BUFPITCH,
                      buf.begin() + 100 * BUFPITCH);
        } else {
            for (long x = 5; x < 700; x++) at(x, i)++;
        }
    }
    // What the history holds after each of the steps.
    struct held {
        long bytes;
        size_t steps;
        bool dropped;
        bool operator==(const held &) const = default;
    };
    static std::vector<held> steps(long n) {
        std::vector<held> after;
        for (long i = 1; i <= n; i++) {
            change(i);
            endstep('f', false);
            after.push_back({historybytes, tilehistories[0].steps.size(), historydropped});
        }
        return after;
    }
};

TEST_F(LargeSteps, UndoAndRedoGiveBackEveryPixel) {
    historylimit = 2 * BUFSIZE + BUFSIZE / 2;
    std::vector<std::array<uint8_t, BUFSIZE>> states{buf};
    for (long i = 1; i <= 24; i++) {
        change(i);
        endstep('f', false);
        states.push_back(buf);
    }
    ASSERT_TRUE(historydropped);
    const size_t kept = tilehistories[0].steps.size();
    ASSERT_GE(kept, 3u);
    for (size_t k = 1; k <= kept; k++) {
        undoedit(false);
        EXPECT_TRUE(buf == states[states.size() - 1 - k]) << "undo " << k;
    }
    for (size_t k = kept; k-- > 0;) {
        undoedit(true);
        EXPECT_TRUE(buf == states[states.size() - 1 - k]) << "redo to " << k;
    }
    long bytes = 0;
    for (const tilestep &s : tilehistories[0].steps) bytes += s.bytes;
    EXPECT_EQ(historybytes, bytes);
    EXPECT_LE(historybytes, historylimit);
}

// The blocks a reset keeps for new steps change nothing the bound counts: the same
// steps hold the same bytes as in a session that starts with nothing kept.
TEST_F(LargeSteps, AfterAResetStepsCountAsInAFreshSession) {
    // A bound of nothing lets every kept block go.
    historylimit = 0;
    addtilestep(1, tilestep{});
    const auto session = [] {
        resethistory();
        historylimit = 2 * BUFSIZE + BUFSIZE / 2;
        buf = picture(0);
        undoenter();
        return steps(24);
    };
    const std::vector<held> fresh = session();
    EXPECT_TRUE(fresh.back().dropped);
    EXPECT_TRUE(session() == fresh);
    EXPECT_TRUE(session() == fresh);
}

} // namespace
