// Undo and redo through the real program, headless on the starter set: every
// kind of step of the edit screen undone and redone, the history kept across
// tiles, the memory bound, and the tile browser's steps undone with the archive,
// names.h and the maps following byte for byte.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using harness::bytes;
using harness::readbytes;

namespace {

std::string repeat(const std::string &key, long n) {
    std::string s;
    for (long i = 0; i < n; i++) s += key;
    return s;
}

// Quit, saving the working tile.
const std::string QUIT = "{esc}yy";
const std::string TILE2 = "g{bs}2{enter}";   // the 32 x 32 brick wall
const std::string TILE7 = "g{bs}7{enter}";   // an animated propeller
const std::string TILE20 = "g{bs}20{enter}"; // an empty tile

class UndoE2e : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set", keys = dir / "keys.txt";
    harness::run last{};

    void SetUp() override { harness::makestarter(set); }

    // The set's files after a run of the script from a fresh starter set.
    struct files {
        bytes art, names, map, oldmap;
        bool operator==(const files &) const = default;
    };
    files play(const std::string &script) {
        fs::remove_all(set);
        harness::makestarter(set);
        harness::writebytes(set / "old.map", oldmap());
        std::ofstream(keys, std::ios::binary) << " " << script;
        last = harness::runtilsmede(set, {"--headless", "--mute", "--keys-file", keys.string()});
        EXPECT_EQ(last.status, 0) << script << "\n" << last;
        return {readbytes(set / "tiles000.art"), readbytes(set / "names.h"),
                readbytes(set / "start.map"), readbytes(set / "old.map")};
    }

    // A map of the old layout: one board whose grid holds tiles 0 to 15 over and
    // over, and two sprites of tiles 5 and 9.
    static bytes oldmap() {
        bytes b = {0, 0, 1, 0, 1, 0, 2, 0};
        b.resize(4 + 2 + 2 * 64 + 14);
        for (int i = 0; i < 4096; i++) b.insert(b.end(), {uint8_t(i % 16), 0});
        for (uint8_t t : {5, 9}) {
            bytes sprite(18, 0);
            sprite[14] = t;
            b.insert(b.end(), sprite.begin(), sprite.end());
        }
        return b;
    }
};

struct editstep {
    const char *what, *setup, *step;
};

// Each step after its set-up, which changes nothing a save keeps, or which the
// step's undo does not reach.
const editstep editsteps[] = {
    {"Space", "{shift-down}", " "},
    // In trail mode the undo keys do not paint, and the cursor goes back: Escape
    // paints where it stands.
    {"trail", "{shift-down}t", "{right}"},
    {"mouse stroke", "{shift-down}{mouse 4 0 0}", "{mouse 12 4 1}{mouse 1 -6 1}{mouse -3 0 0}"},
    {"spray", "{shift-down}", "j"},
    {"colour replace", "{shift-down}", "c"},
    {"fill", "{shift-down}", "f"},
    {"shade", "{left}{left}{up}1{right}{right}{right}{down}{down}", ","},
    {"smooth", "", "]"},
    {"random smooth", "", "["},
    {"edge shade", "", "'"},
    {"reverse edge shade", "", ";"},
    {"scroll", "", "r{left}"},
    {"paste", "{left}{left}{up}{up}1{right}{right}2{down}{down}{down}", "3"},
    {"translucent paste", "{left}{left}{up}{up}1{right}{right}2{down}{down}{down}", "8"},
    {"trim", "s{bs}{bs}40{enter}{bs}{bs}40{enter}", "o"},
    {"size", "", "s{bs}{bs}40{enter}{bs}{bs}9{enter}"},
    {"Delete", "", "{del}"},
    {"Alt+2", "s{bs}{bs}40{enter}{enter}", "{alt-2}"},
    {"frames", "", "+"},
    {"animation type", "", "-"},
    {"centre offsets", "", "`{left}{left}{up}{enter}"},
    {"name", "", "nXY{enter}"},
    {"restore from memory", "{shift-down}m ", "p"},
};

TEST_F(UndoE2e, EveryEditStepIsUndoneAndRedone) {
    for (const editstep &e : editsteps) {
        SCOPED_TRACE(e.what);
        const std::string setup = TILE2 + e.setup;
        const files before = play(setup + QUIT);
        const files after = play(setup + e.step + QUIT);
        EXPECT_FALSE(after == before) << "the step changes nothing";
        EXPECT_TRUE(play(setup + e.step + "{ctrl-z}" + QUIT) == before);
        EXPECT_TRUE(play(setup + e.step + "{ctrl-z}{ctrl-y}" + QUIT) == after);
        // Undone twice and redone twice, the second of each finding nothing.
        EXPECT_TRUE(play(setup + e.step + "{ctrl-z}{ctrl-z}{ctrl-y}{ctrl-y}" + QUIT) == after);
    }
}

// Steps of every kind mixed, sizes changing between them: undoing them all
// gives back the tile as it was, redoing them all the tile as they left it.
TEST_F(UndoE2e, AnyMixOfStepsIsUndoneToTheStartAndRedoneToTheEnd) {
    const files start = play(TILE2 + QUIT);
    for (uint32_t seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::string mix = TILE2;
        for (int i = 0; i < 14; i++) {
            const editstep &e = editsteps[rng() % std::size(editsteps)];
            if (std::string(e.what) == "trail") continue; // Escape would paint
            mix += std::string(e.setup) + e.step;
        }
        const files end = play(mix + QUIT);
        const std::string undoall = repeat("{ctrl-z}", 60);
        EXPECT_TRUE(play(mix + undoall + QUIT) == start);
        EXPECT_TRUE(play(mix + undoall + repeat("{ctrl-y}", 60) + QUIT) == end);
    }
}

TEST_F(UndoE2e, ThePreviewSpeedIsAStep) {
    const files before = play(TILE7 + QUIT);
    const files after = play(TILE7 + "a++{enter}" + QUIT);
    EXPECT_FALSE(after == before);
    EXPECT_TRUE(play(TILE7 + "a++{enter}{ctrl-z}" + QUIT) == before);
    EXPECT_TRUE(play(TILE7 + "a++{enter}{ctrl-z}{ctrl-y}" + QUIT) == after);
}

// Leaving the tile keeps its history, whatever the answer to "Save current
// tile?": declined changes come back as a step of their own.
TEST_F(UndoE2e, TheHistoryStaysWithTheTile) {
    const std::string fill = TILE2 + "{shift-down}f";
    const files before = play(TILE2 + QUIT);
    const files filled = play(fill + QUIT);
    EXPECT_TRUE(play(fill + "{pgdn}y{pgup}{ctrl-z}" + QUIT) == before);
    EXPECT_TRUE(play(fill + "{pgdn}y{pgup}{ctrl-z}{ctrl-y}" + QUIT) == filled);
    EXPECT_TRUE(play(fill + "vy{esc}{ctrl-z}" + QUIT) == before);
    EXPECT_TRUE(play(fill + "{pgdn}n{pgup}{ctrl-z}" + QUIT) == filled);
    EXPECT_TRUE(play(fill + "{pgdn}n{pgup}{ctrl-z}{ctrl-z}" + QUIT) == before);
    // The pixels a smaller size hid come back from the history, the stored tile
    // no longer holding them.
    const std::string shrink = TILE2 + "s{bs}{bs}20{enter}{bs}{bs}24{enter}";
    EXPECT_TRUE(play(shrink + "{pgdn}y{pgup}{ctrl-z}" + QUIT) == before);
    // A tile the browser put elsewhere takes its history along no further: what
    // now stands at the number has none.
    const std::string swapped = fill + "vy {right}{right}{right} {left}{left}{left}{enter}";
    EXPECT_TRUE(play(swapped + "{ctrl-z}" + QUIT) == play(swapped + QUIT));
    // Another tile's history is its own.
    EXPECT_TRUE(play(fill + "{pgdn}y{ctrl-z}{pgup}" + QUIT) == filled);
}

// What a larger size shows beyond the old one is what the buffer held there:
// 255 after a load, the hidden pixels after a smaller size.  An undo puts it
// back, so that the same size made again shows the same.
TEST_F(UndoE2e, ASizeUndoneAndMadeAgainShowsWhatItShowedFirst) {
    const std::string grow = "s{bs}{bs}40{enter}{bs}{bs}48{enter}";
    const std::string shrink = "s{bs}{bs}20{enter}{bs}{bs}24{enter}";
    for (const std::string &start :
         {TILE2, TILE2 + shrink, TILE2 + "{shift-down}f" + shrink, TILE20}) {
        SCOPED_TRACE(start);
        const files once = play(start + grow + QUIT);
        EXPECT_TRUE(play(start + grow + "{ctrl-z}" + grow + QUIT) == once);
        EXPECT_TRUE(play(start + grow + "{ctrl-z}{ctrl-y}{ctrl-z}" + grow + QUIT) == once);
        EXPECT_TRUE(play(start + grow + shrink + "{ctrl-z}{ctrl-z}" + grow + QUIT) == once);
    }
}

TEST_F(UndoE2e, ANewStepDropsTheRedo) {
    const std::string paint = TILE2 + "{shift-down} ";
    const files second = play(TILE2 + "{shift-down}{left} " + QUIT);
    EXPECT_TRUE(play(paint + "{ctrl-z}{left} {ctrl-y}" + QUIT) == second);
}

// Every step of a whole 1024 x 512 tile holds half a megabyte: the oldest go
// once the history passes 64 MiB, so that undoing everything stops short of
// the empty tile.
TEST_F(UndoE2e, TheMemoryBoundDropsTheOldestSteps) {
    const long n = 160;
    play(TILE20 + "s1024{enter}512{enter}" + repeat("{shift-right}f", n) +
         repeat("{ctrl-z}", n + 1) + QUIT);
    const harness::artfile a = harness::readart(set / "tiles000.art");
    ASSERT_EQ(a.sizx[20], 1024);
    ASSERT_EQ(a.sizy[20], 512);
    const uint8_t colour = a.pixels[20][0];
    EXPECT_GT(colour, 0);
    EXPECT_LT(colour, n);
    EXPECT_EQ(std::count(a.pixels[20].begin(), a.pixels[20].end(), colour), 1024 * 512);
}

TEST_F(UndoE2e, TrailModeDoesNotPaintOnTheUndoKeys) {
    // Trail paints every key's pixel: 32 at the start, 32 on the right, then 64
    // there.  Two undos take the 64 and the move back, and Escape paints 64
    // where the cursor went back to, as if the move had never been.
    const std::string trail = TILE2 + "{shift-down}t";
    EXPECT_TRUE(play(trail + "{right}{shift-down}{ctrl-z}{ctrl-z}" + QUIT) ==
                play(trail + "{shift-down}" + QUIT));
}

// Leave the browser, quit saving, and have the maps follow when asked.
const std::string LEAVE = "{esc}{esc}yy";

struct setstep {
    const char *what, *setup, *step;
    bool moves; // tiles change places: both maps follow
};

// Each browser step after its set-up, from tile 0 highlighted; a row holds ten
// tiles.
const setstep setsteps[] = {
    {"swap", "{right}{right}{right}{right}{right} {right}{right}{right}{right}", " ", true},
    {"range move", "{right}1{right}{right}2{down}", "3", true},
    {"range move onto itself", "{right}1{right}{right}2{left}", "3", true}, // 1-3 onto 2
    {"Insert", "{right}{right}", "{ins}", true},
    {"Delete", "{right}{right}", "{del}", true},
    {"registered mark", "{alt-r}{right}{right}", " ", false},
    {"report mode Delete", "{alt-r}{right}{right}", "{del}", false},
    {"delete all marked", "{alt-r}{right}{right} {right}{right}{right} ", "{alt-d}y", false},
};

TEST_F(UndoE2e, EveryBrowserStepIsUndoneAndRedoneWithItsFiles) {
    for (const setstep &e : setsteps) {
        SCOPED_TRACE(e.what);
        const std::string setup = std::string("v") + e.setup;
        const files before = play(setup + LEAVE);
        const files after = play(setup + e.step + LEAVE);
        EXPECT_FALSE(after == before) << "the step changes nothing";
        if (e.moves) {
            EXPECT_NE(after.map, before.map);
            EXPECT_NE(after.oldmap, before.oldmap);
        }
        EXPECT_TRUE(play(setup + e.step + "{ctrl-z}" + LEAVE) == before);
        // The order is back: no map is renumbered, nothing is asked.
        EXPECT_EQ(last.out.find("Some tiles"), std::string::npos) << last;
        EXPECT_TRUE(play(setup + e.step + "{ctrl-z}{ctrl-y}" + LEAVE) == after);
        EXPECT_TRUE(play(setup + e.step + "{ctrl-z}{ctrl-z}{ctrl-y}{ctrl-y}" + LEAVE) == after);
    }
}

TEST_F(UndoE2e, TheBrowsersHistoryLastsTheSession) {
    const std::string swap = "v{right}{right}{right}{right}{right} {right}{right}{right}{right} ";
    const files before = play("v" + LEAVE);
    EXPECT_TRUE(play(swap + "{esc}v{ctrl-z}" + LEAVE) == before);
    // A swap the browser refuses (tile 309 lies in no archive file) is no step.
    EXPECT_TRUE(play(swap + " {pgdn}{pgdn}{pgdn}{pgdn}{pgdn} {ctrl-z}" + LEAVE) == before);
    // The edit screen's undo does not reach the set.
    const files swapped = play(swap + LEAVE);
    EXPECT_TRUE(play(swap + "{esc}{ctrl-z}{esc}yy") == swapped);
}

} // namespace
