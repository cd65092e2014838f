// The edit screen's undo in the program itself: what the status line says, and
// the bound's notice given once.
#include "core/history.h"
#include "display_testutil.h"
#include "palette/palette.h"
#include "edit_testutil.h"

#include <gtest/gtest.h>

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

} // namespace
