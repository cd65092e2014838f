// Key scripts: the parser, and the queue as kbhit, getch and the mouse driver see
// it in headless mode with its virtual clock.
#include "harness.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

// Flattens key events into the byte sequence getch hands out, so an extended key adds two numbers:
// 0, then its code. An event of another kind fails the expectation without stopping the loop.
std::vector<int> keybytes(const std::vector<scriptevent> &events) {
    std::vector<int> out;
    for (const scriptevent &ev : events) {
        EXPECT_EQ(ev.kind, scriptkind::key);
        for (int i = 0; i < ev.nbytes; i++) out.push_back(ev.bytes[i]);
    }
    return out;
}

// Each script must give exactly its bytes. Line ends between keys give none, a lone closing brace
// is an ordinary key, and names match in either case. Shift turns a letter into its capital but
// leaves an arrow's bytes as they are, which is why events also carry a shift flag.
TEST(BackendKeyscriptParse, KeysAndNames) {
    struct keycase {
        const char *script;
        std::vector<int> bytes;
    } cases[] = {
        {"ab 1", {'a', 'b', ' ', '1'}},
        {"x\r\ny\n", {'x', 'y'}},
        {"}", {'}'}},
        {"{esc}{enter}{tab}{bs}{space}{lbrace}", {27, 13, 9, 8, 32, '{'}},
        {"{ESC}{Enter}{PgDn}", {27, 13, 0, 0x51}},
        {"{up}{down}{left}{right}", {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
        {"{pgup}{pgdn}{home}{end}{ins}{del}",
         {0, 0x49, 0, 0x51, 0, 0x47, 0, 0x4F, 0, 0x52, 0, 0x53}},
        {"{f1}{f10}{f11}{f12}", {0, 0x3B, 0, 0x44, 0, 0x85, 0, 0x86}},
        {"{alt-q}{alt-p}{alt-a}{alt-l}{alt-z}{alt-m}",
         {0, 0x10, 0, 0x19, 0, 0x1E, 0, 0x26, 0, 0x2C, 0, 0x32}},
        {"{alt-u}{alt-r}{alt-d}{ALT-U}", {0, 0x16, 0, 0x13, 0, 0x20, 0, 0x16}},
        {"{alt-1}{alt-2}{alt-9}{alt-0}", {0, 0x78, 0, 0x79, 0, 0x80, 0, 0x81}},
        {"{ctrl-a}{ctrl-c}{ctrl-Z}", {1, 3, 26}},
        {"{shift-up}{shift-a}", {0, 0x48, 'A'}},
    };
    for (const keycase &kc : cases) {
        keyscript script;
        std::string error;
        // A script that does not parse ends the test here, since its events would mean nothing to
        // the comparison below.
        ASSERT_EQ(parsekeyscript(kc.script, script, error), 0) << kc.script << ": " << error;
        EXPECT_EQ(keybytes(scriptevents(script)), kc.bytes) << kc.script;
    }
}

// Both keys give the same two bytes, so the flag alone tells them apart. It must not carry over
// from the first to the second.
TEST(BackendKeyscriptParse, ShiftMarksOnlyItsKey) {
    keyscript script;
    std::string error;
    ASSERT_EQ(parsekeyscript("{shift-left}{left}", script, error), 0);
    const std::vector<scriptevent> events = scriptevents(script);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].shift);
    EXPECT_FALSE(events[1].shift);
}

TEST(BackendKeyscriptParse, MouseWaitShot) {
    keyscript script;
    std::string error;
    // The script mixes case and blanks on purpose. Blanks just inside the braces are dropped,
    // while the one within the shot's file name is kept. 319 and 199 are the largest coordinates a
    // point takes: ErrorsNameThePosition has 320 and 200 refused.
    ASSERT_EQ(parsekeyscript("{mouse -3 40 5}{Wait 250}{ MOUSE 0 0 0 }{shot out/my shot.png }"
                             "{point 319 199 3}",
                             script, error),
              0)
        << error;
    const std::vector<scriptevent> events = scriptevents(script);
    // The count is asserted first because the lines below index the events without a check of
    // their own.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, scriptkind::mouse);
    EXPECT_EQ(events[0].dx, -3);
    EXPECT_EQ(events[0].dy, 40);
    EXPECT_EQ(events[0].buttons, 5);
    EXPECT_EQ(events[1].kind, scriptkind::wait);
    EXPECT_EQ(events[1].ms, 250);
    EXPECT_EQ(events[2].kind, scriptkind::mouse);
    EXPECT_EQ(events[3].kind, scriptkind::shot);
    EXPECT_EQ(events[3].file, "out/my shot.png");
    EXPECT_EQ(events[4].kind, scriptkind::point);
    EXPECT_EQ(events[4].dx, 319);
    EXPECT_EQ(events[4].dy, 199);
    EXPECT_EQ(events[4].buttons, 3);
}

// The wheel's notches, and what a point says is held on the keyboard, survive the
// compact form.
TEST(BackendKeyscriptParse, WheelAndHeldKeysOfAPoint) {
    keyscript script;
    std::string error;
    // Held keys may come in any order and case: "Space shift" sets both flags, and a point that
    // names none leaves both clear.
    ASSERT_EQ(parsekeyscript("{wheel 3}{WHEEL -32767}{point 5 6 1 shift}{point 7 8 4 Space shift}"
                             "{point 9 10 0}",
                             script, error),
              0)
        << error;
    const std::vector<scriptevent> events = scriptevents(script);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, scriptkind::wheel);
    EXPECT_EQ(events[0].dx, 3);
    EXPECT_EQ(events[1].kind, scriptkind::wheel);
    EXPECT_EQ(events[1].dx, -32767);
    struct pointcase {
        int x, y, buttons;
        bool shift, space;
    } points[] = {{5, 6, 1, true, false}, {7, 8, 4, true, true}, {9, 10, 0, false, false}};
    for (int i = 0; i < 3; i++) {
        // The two wheel events come first, so point i is event i + 2.
        const scriptevent &e = events[size_t(i) + 2];
        const pointcase &p = points[i];
        EXPECT_EQ(e.kind, scriptkind::point) << i;
        EXPECT_EQ(e.dx, p.x) << i;
        EXPECT_EQ(e.dy, p.y) << i;
        EXPECT_EQ(e.buttons, p.buttons) << i;
        EXPECT_EQ(e.shift, p.shift) << i;
        EXPECT_EQ(e.space, p.space) << i;
    }
}

// A parsed script holds a few bytes per event, whatever the events are.
TEST(BackendKeyscriptParse, AScriptHoldsAFewBytesPerEvent) {
    struct sizecase {
        std::string unit;
        long perevent; // bytes held at most
    } cases[] = {{"a", 3},
                 {"{left}", 3},
                 {"{shift-f12}", 3},
                 {"{mouse -300 20 1}", 7},
                 {"{wait 10}", 6},
                 {"{wheel -2}", 4},
                 {"{point 1 2 1 shift space}", 7}};
    // With 1048576 events, the 65536 bytes of slack below come to a sixteenth of a byte per event.
    // One byte too many for each event therefore breaks the limit: for "a" it is 3 * 1048576 +
    // 65536 = 3211264 bytes in all.
    constexpr long EVENTS = 1 << 20;
    for (const sizecase &c : cases) {
        std::string text;
        for (long i = 0; i < EVENTS; i++) text += c.unit;
        // Large blocks are mapped outside the heap proper and counted in hblkhd, so both figures
        // are needed. The text is complete before this reading, which keeps its own memory out of
        // the difference.
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        keyscript script;
        std::string error;
        ASSERT_EQ(parsekeyscript(text.c_str(), script, error), 0) << error;
        // Read before scriptevents expands the script, as the vector of full events would
        // otherwise count as held.
        const size_t held = mallinfo2().uordblks + mallinfo2().hblkhd - before;
        EXPECT_LE(long(held), c.perevent * EVENTS + 65536) << c.unit;
        const std::vector<scriptevent> events = scriptevents(script);
        // Shows that the script is small because it is compact and not because events were
        // dropped.
        ASSERT_EQ(long(events.size()), EVENTS) << c.unit;
    }
}

// The position is that of the opening brace of the bad item, counted from 1, even when the fault
// is a missing closing brace further on. In "abc{esc}{f13}" the letters take 1 to 3 and {esc} 4 to
// 8, so the error is at 9. The colon in each expected text keeps "position 1:" from matching
// position 10 or above.
TEST(BackendKeyscriptParse, ErrorsNameThePosition) {
    struct errcase {
        const char *script;
        const char *position;
    } cases[] = {
        {"{foo}", "position 1:"},
        {"ab{esc", "position 3:"},
        {"ab{es{c}", "position 3:"},
        {"a{esc\n}", "position 2:"},
        {"{}", "position 1:"},
        {"xy{mouse 1 2}", "position 3:"},
        {"{mouse 1 x 0}", "position 1:"},
        {"{mouse 1 2 8}", "position 1:"},
        {"{mouse 40000 0 0}", "position 1:"},
        {"{point 320 0 0}", "position 1:"},
        {"{point 0 200 0}", "position 1:"},
        {"{point -1 0 0}", "position 1:"},
        {"a{point 1 2}", "position 2:"},
        {"{point 1 2 0 ctrl}", "position 1:"},
        {"{point 1 2 0 shift shift}", "position 1:"},
        {"{wheel}", "position 1:"},
        {"{wheel 0}", "position 1:"},
        {"{wheel 1 2}", "position 1:"},
        {"{wheel 40000}", "position 1:"},
        {"{wheel up}", "position 1:"},
        {"{wait}", "position 1:"},
        {"{wait -1}", "position 1:"},
        {"{wait 10ms}", "position 1:"},
        {"{shot}", "position 1:"},
        {"{shot  }", "position 1:"},
        {"{alt-!}", "position 1:"},
        {"{alt-up}", "position 1:"},
        {"{ctrl-1}", "position 1:"},
        {"{shift-foo}", "position 1:"},
        {"{up down}", "position 1:"},
        {"abc{esc}{f13}", "position 9:"},
    };
    for (const errcase &ec : cases) {
        keyscript script;
        std::string error;
        EXPECT_EQ(parsekeyscript(ec.script, script, error), -1) << ec.script;
        EXPECT_NE(error.find(ec.position), std::string::npos) << ec.script << ": " << error;
        // A refused script comes back empty, even when good keys stood before the error, so a
        // caller cannot play the first half of it.
        EXPECT_TRUE(script.code.empty() && script.files.empty()) << ec.script;
    }
}

// ---------------------------------------------------------------------------
// The queue, headless.

class BackendKeyscriptQueue : public ::testing::Test {
  protected:
    // Takes the script in through platforminit, as a program start does. An ASSERT in a helper
    // returns from the helper alone: after a failed start the failure is recorded, but the calling
    // test goes on.
    void start(const char *script) {
        platformoptions opt;
        opt.headless = true;
        opt.keys = script;
        ASSERT_EQ(platforminit(opt), 0);
    }
    // The queue and the clock belong to the platform and not to the fixture. The tests compare
    // clocknow with absolute frame counts, so each has to begin from a reset platform.
    void SetUp() override { resetplatform(); }
    void TearDown() override { resetplatform(); }
};

// An extended key takes two reads, so four keys make six. kbhit must also be true between the 0
// and the code that follows it.
TEST_F(BackendKeyscriptQueue, KeysComeInOrderWithExtendedBytes) {
    start("a{pgdn}{alt-u}b");
    std::vector<int> got;
    for (int i = 0; i < 6; i++) {
        EXPECT_TRUE(kbhit());
        got.push_back(getch());
    }
    EXPECT_EQ(got, (std::vector<int>{'a', 0, 0x51, 0, 0x16, 'b'}));
}

TEST_F(BackendKeyscriptQueue, KeyTestDoesNotTakeMouseReport) {
    start("{mouse 5 -7 1}a{mouse 3 0 0}b");
    // A mouse report at the head hides the key behind it. Asking twice shows that kbhit leaves the
    // report in place for mousemotion to take.
    EXPECT_FALSE(kbhit());
    EXPECT_FALSE(kbhit());
    int16_t dx, dy;
    mousemotion(&dx, &dy);
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(dy, -7);
    EXPECT_EQ(mousebuttons(), 1);
    // A poll with a key at the head: no motion, the last buttons.
    mousemotion(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(mousebuttons(), 1);
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 'a');
    // With 'a' gone the second report is at the head, and its buttons replace the 1 held until
    // now.
    mousemotion(&dx, &dy);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(mousebuttons(), 0);
    EXPECT_EQ(getch(), 'b');
}

// getch has to pass the reports to reach its key, but their motion is not lost. It adds up to 4 +
// 1 = 5 and -6 + 1 = -5, the buttons are those of the last report, and the next poll gives the sum
// once.
TEST_F(BackendKeyscriptQueue, GetchFoldsMouseReports) {
    start("{mouse 4 -6 2}{mouse 1 1 3}xy");
    EXPECT_EQ(getch(), 'x');
    EXPECT_EQ(mousebuttons(), 3);
    int16_t dx, dy;
    mousemotion(&dx, &dy);
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(dy, -5);
    mousemotion(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(getch(), 'y');
}

TEST_F(BackendKeyscriptQueue, WaitHoldsKeysForItsTimeOnTheVirtualClock) {
    // 100 ms are 7 frames of 70 Hz: six key tests find the queue held.
    start("{wait 100}a{wait 0}b");
    // Each test that finds the queue held moves the clock one frame; without that, a program
    // looping on kbhit would never see the wait end.
    for (int i = 0; i < 6; i++) EXPECT_FALSE(kbhit()) << i;
    EXPECT_EQ(clocknow(), 6 * CLOCKPERFRAME);
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(clocknow(), 7 * CLOCKPERFRAME);
    EXPECT_EQ(getch(), 'a');
    // A wait of 0 costs no frame: 'b' is there at once and the clock stays at 7.
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 'b');
    EXPECT_EQ(clocknow(), 7 * CLOCKPERFRAME);
}

TEST_F(BackendKeyscriptQueue, MousePollsAndGetchAdvanceTheClockThroughWaits) {
    start("{wait 50}{mouse 2 2 0}ab");
    int16_t dx, dy;
    mousemotion(&dx, &dy); // one frame: 14 ms of 50
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(clocknow(), CLOCKPERFRAME);
    // 50 ms are 3.5 frames, so the wait ends with the fourth. The poll above used one and getch
    // runs the other three.
    EXPECT_EQ(getch(), 'a'); // waits out the rest, folding the report
    EXPECT_EQ(clocknow(), 4 * CLOCKPERFRAME);
    // The motion getch folded in is still due here, although the report itself has left the queue.
    mousemotion(&dx, &dy);
    EXPECT_EQ(dx, 2);
}

// A program waits for the retrace with two loops, one until the bit is clear and one until it is
// set. Alternating answers end both loops, and moving the clock lets a scripted wait run out in a
// program that reads nothing but the retrace.
TEST_F(BackendKeyscriptQueue, RetraceAlternatesAndMovesTheClock) {
    start("{wait 40}a");
    // Until clear, then until set: two reads, one frame.
    EXPECT_FALSE(inretrace());
    EXPECT_TRUE(inretrace());
    EXPECT_EQ(clocknow(), CLOCKPERFRAME);
    EXPECT_FALSE(inretrace());
    EXPECT_TRUE(inretrace());
    EXPECT_FALSE(inretrace());
    EXPECT_TRUE(inretrace());
    EXPECT_EQ(clocknow(), 3 * CLOCKPERFRAME);
    // 43 ms have gone by: the wait is over without another frame.
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(clocknow(), 3 * CLOCKPERFRAME);
}

TEST_F(BackendKeyscriptQueue, ShiftBitWhileTheShiftedKeyIsRead) {
    start("{shift-up}{down}{shift-a}");
    // The pointer is taken once and read again after every getch, since the bits behind it follow
    // the key being read.
    uint8_t *flags = keyflagbyte();
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(*flags & 3, 2);
    EXPECT_EQ(getch(), 0x48);
    // Shift stays down for the second byte too, because a program may look at the flags after
    // either read. The first byte of {down} clears it.
    EXPECT_EQ(*flags & 3, 2);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(*flags & 3, 0);
    EXPECT_EQ(getch(), 0x50);
    EXPECT_EQ(getch(), 'A');
    EXPECT_EQ(*flags & 3, 2);
}

TEST_F(BackendKeyscriptQueue, ShotRunsWhenItReachesTheHead) {
    const harness::tempdir scratch;
    std::string file = (scratch.path / "s.png").string();
    std::string script = "a{shot " + file + "}b";
    start(script.c_str());
    EXPECT_EQ(getch(), 'a');
    // Reading the key before the shot must not run the shot yet.
    EXPECT_FALSE(std::filesystem::exists(file));
    // This one call meets the shot at the head, runs it and goes on to find 'b' behind it.
    EXPECT_TRUE(kbhit());
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // The letters stand at bytes 1 to 3 of a PNG file's signature, after one byte that is not
    // text.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    EXPECT_EQ(getch(), 'b');
}

TEST_F(BackendKeyscriptQueue, ScriptFileSkipsLineEnds) {
    const harness::tempdir scratch;
    auto file = scratch.path / "keys.txt";
    {
        // The inner block closes the stream, so the text is on disk before platforminit reads it.
        // Binary mode keeps the \r\n and \n exactly as written.
        std::ofstream out(file, std::ios::binary);
        out << "a\r\n{esc}\nb\n";
    }
    platformoptions opt;
    opt.headless = true;
    std::string name = file.string();
    opt.keysfile = name.c_str();
    ASSERT_EQ(platforminit(opt), 0);
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(getch(), 27);
    EXPECT_EQ(getch(), 'b');
    std::filesystem::remove(file);
}

TEST_F(BackendKeyscriptQueue, BadScriptIsRefusedWithItsPosition) {
    platformoptions opt;
    opt.headless = true;
    opt.keys = "ab{nokey}";
    testing::internal::CaptureStderr();
    EXPECT_EQ(platforminit(opt), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("position 3"), std::string::npos) << err;
    EXPECT_NE(err.find("nokey"), std::string::npos) << err;

    // Cleared so that the key file is the only source of keys in the second attempt.
    opt.keys = nullptr;
    opt.keysfile = "/nonexistent/keys.txt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(platforminit(opt), -1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/nonexistent/keys.txt"), std::string::npos) << err;
}

using BackendKeyscriptQueueDeathTest = BackendKeyscriptQueue;

TEST_F(BackendKeyscriptQueueDeathTest, EndOfScriptEndsTheProgram) {
    // In this style the child process starts the test program afresh and runs this test again up
    // to the checked statement, instead of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct endcase {
        const char *script;
        // Counts getch calls and not keys, so {up} needs 2.
        int keysfirst; // keys read before the script runs out
        int poll;      // 0 kbhit, 1 getch, 2 mouse poll
    } cases[] = {
        {"", 0, 0},
        {"", 0, 1},
        {"", 0, 2},
        {"a", 1, 0},
        {"{up}", 2, 1},
        {"a{wait 20}", 1, 2},
        {"{mouse 1 1 1}", 0, 1},
    };
    for (const endcase &ec : cases) {
        // Each case starts over the one before it without a reset, so its script has to replace
        // whatever was left.
        start(ec.script);
        for (int i = 0; i < ec.keysfirst; i++) getch();
        int16_t dx, dy;
        // The expected text is anchored at both ends: the closing message must be all that the
        // child writes to stderr. Status 3 tells this end from the exit(0) reached if the polls
        // never end the program.
        EXPECT_EXIT(
            {
                for (int i = 0; i < 1000; i++) {
                    // One call may not be enough: after "a{wait 20}" the polls must first run the
                    // clock through the wait, which takes two frames. The loop's 1000 calls leave
                    // ample room for that.
                    if (ec.poll == 0) kbhit();
                    if (ec.poll == 1) getch();
                    if (ec.poll == 2) mousemotion(&dx, &dy);
                }
                std::exit(0);
            },
            testing::ExitedWithCode(3), "^key script ended\n$")
            << ec.script << " poll " << ec.poll;
    }
}

} // namespace
