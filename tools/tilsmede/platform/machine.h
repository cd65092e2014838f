// What the parts of the platform layer share among themselves.  Only files in
// platform/ and the platform's own tests include this.
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// The card model (vga.cpp).

constexpr int PLANESIZE = 65536;

struct vgastate {
    vgastate(); // the registers, the DAC and the text screen as the card comes up
    // The video memory is not built with the rest: it starts zero, as the program's
    // image has it, and resetcard clears it without touching pages never written.
    alignas(4096) std::array<std::array<uint8_t, PLANESIZE>, 4> plane;
    std::array<uint8_t, 8> seq{};   // sequencer registers
    std::array<uint8_t, 16> gc{};   // graphics controller registers
    std::array<uint8_t, 32> crtc{}; // CRTC registers
    std::array<uint8_t, 32> attr{}; // attribute controller registers
    uint8_t seqindex = 0, gcindex = 0, crtcindex = 0;
    uint8_t attrindex = 0x20;  // last index written to 0x3C0, palette-address bit included
    bool attrflipdata = false; // flip-flop: false when the next 0x3C0 write is an index
    std::array<uint8_t, 768> dac{};
    int dacwrite = 0, dacread = 0; // component positions, 0..767
    int mode = 3;                  // BIOS mode last set
    // Text mode: 80 x 25 cells, low byte the character, high byte its colours
    // (foreground in bits 8-11, background in bits 12-14), and the cursor position.
    std::array<uint16_t, 80 * 25> text{};
    int textx = 0, texty = 0;
    // The visible picture may have changed; whoever presents it clears the flag.
    bool changed = true;
};

extern vgastate vga;
void resetcard(); // the card as it comes up: mode 3, its registers, the default DAC

// The visible picture, as the monitor would show it.
struct picture {
    int width = 0, height = 0; // 320 x 200, 320 x 400, or 640 x 200 in text mode
    std::vector<uint8_t> rgb;  // 8-bit RGB, width * height * 3
};

// Composes the visible picture from the planes, the registers and the DAC.
void composepicture(picture &pic);

// ---------------------------------------------------------------------------
// Screen shots (shot.cpp).

// Writes a picture as an 8-bit RGB PNG.  Returns 0, or -1.
int writepng(const char *filename, const picture &pic);

// ---------------------------------------------------------------------------
// The host (host.cpp): what differs between a run headless and a run in a window.
// platforminit picks one; the rest of the platform asks the one in `host`.

struct hostbackend {
    // The clock moves one 70 Hz frame at a time, only while the program waits, and
    // the timer ticks follow it; otherwise both run in real time.
    bool virtualclock;
    int (*open)(
        const platformoptions &opt); // brings the host up: 0, or -1 with a message on stderr
    void (*close)();                 // gives back what open took; safe before open and twice
    bool (*retrace)();               // port 0x3DA bit 3 (see inretrace)
    void (*idlewait)();              // the program waits for input: present, let a frame pass
    void (*presentnow)(); // present when the picture changed and the frame rate allows it
    void (*timeslice)();  // a long operation between its steps: events handled, no wait
    // The host's own keys and mouse, asked once the key script is used up.  Headless
    // there are none: asking for a key or for motion ends the run.
    bool (*keywaiting)();
    int (*takekey)();                     // next key byte, or -1
    void (*takemouse)(int &dx, int &dy);  // adds the mickeys moved since the last call
    int16_t (*buttons)(int16_t scripted); // button bits; headless the script's last ones stay
    bool (*pointer)(int &x, int &y); // the pointer's place in the picture, when it is the cursor
    int (*wheel)();                  // notches turned since the last call, away from the user > 0
    bool (*spaceheld)();             // the space bar is down
    void (*dropmouse)();             // forgets the motion made so far
};

extern const hostbackend headlesshost; // no window, no sound, the virtual clock
extern const hostbackend windowhost;   // the window, the speaker and real time
// The host in use: headless until platforminit picks one.
inline const hostbackend *host = &headlesshost;

// Port 0x3DA bit 3.  Headless, each wait for the start of a retrace moves the
// virtual clock by one 70 Hz frame; with a window it follows real time and keeps
// the window alive.
bool inretrace();

// Text written to the console reaches here too (standard output).
void consolechanged();
// Text for the text screen of mode 3 alone, not for standard output (console.cpp).
void textscreenprint(const char *text);

// ---------------------------------------------------------------------------
// The clock (clock.cpp), in units of 1/70000 s since platforminit: virtual or
// real, as the host has it.

constexpr int FRAMERATE = 70;
constexpr int64_t CLOCKPERMS = 70, CLOCKPERFRAME = 1000;
int64_t clocknow();
void advanceclock(); // virtual clock: one frame, and the timer ticks due in it
void resetclock();

// ---------------------------------------------------------------------------
// Key scripts (keyscript.cpp).

// One event of a key script.
enum class scriptkind : uint8_t { key, mouse, point, wait, shot, wheel };
struct scriptevent {
    scriptkind kind = scriptkind::key;
    uint8_t bytes[2] = {}; // key: one byte, or 0 and a scan code
    int nbytes = 0;
    bool shift = false;     // key, point: read with left Shift in the flag byte
    bool space = false;     // point: the space bar held
    int16_t dx = 0, dy = 0; // mouse: raw motion counts; point: the place; wheel: the notches
    int16_t buttons = 0;    // mouse, point: button bits
    long ms = 0;            // wait
    std::string file;       // shot
};

// A key script parsed, stored compactly: each event a tag byte and its fields
// (two bytes for a key, at most six for any event), the shots' file names apart.
struct keyscript {
    std::vector<uint8_t> code;
    std::vector<std::string> files;
};

// Parses a key script.  Returns 0, or -1 with a message naming the position.
int parsekeyscript(const char *text, keyscript &script, std::string &error);
// Every event of a parsed script, in order.
std::vector<scriptevent> scriptevents(const keyscript &script);

// The largest key script file taken; a larger one is refused before it is read.
constexpr long KEYSCRIPTMAX = 64L << 20;

// The queue.
enum class scripthead { key, mouse, held, empty };
void setkeyscript(keyscript script); // replaces the queue
// What the head of the queue holds for a poll, ending the waits due.  A shot at
// the head is taken only by a poll for a key (kbhit, getch): it shows the screen
// after the keys before it.  For a mouse poll it holds the queue.
scripthead peekscript(bool forkey);
const scriptevent &scriptfront();
void popscript();
bool scriptexhausted();
[[noreturn]] void scriptended(); // "key script ended", status 3

// ---------------------------------------------------------------------------
// Keys and mouse as the program sees them (input.cpp).

void resetinput();
void setrealshift(uint8_t bits); // the real keyboard's Shift bits changed

// ---------------------------------------------------------------------------
// Presenting (present.cpp): the window and the picture shown in it.

// 0, or -1 with "No display found" on stderr when there is no screen to open a
// window on.  The size, place and full-screen state come from the settings kept
// by the last run, unless opt chooses.
int openwindow(const platformoptions &opt);
void closewindow();   // keeps the window's size, place and full-screen state for the next run
void presentnow();    // presents when the picture changed and the frame rate allows it
void windowexposed(); // the next present shows the picture even if it is the same
void windowmoved();   // the window was moved or resized by its user
void togglefullscreen();
void shownsize(int &w, int &h); // the picture's rectangle in the window, in window pixels
// Window pixel (wx, wy) as a pixel of the 320 x 200 picture; false off the picture.
bool windowtopicture(int wx, int wy, int &px, int &py);
// The pointer captured (hidden, relative motion, the title saying how to release
// it) or given back.
void capturepointer(bool on);
bool pointercaptured();

// The scaling step of presenting: the picture upscaled fx times across and fy
// times down with nearest sampling, as 32-bit XRGB pixels.
void upscalepicture(const picture &pic, int fx, int fy, uint32_t *out);
// The smooth step, without a graphics card: `out` (w x h, outpitch pixels a row)
// brought from showing `before` to showing `now` through its whole multiple, as
// SDL's linear stretch would show it; only what changed is redone unless `whole`.
// Returns the rectangle of `out` redone as x0, y0, x1, y1 (empty when none).
std::array<int, 4> rescale(const picture &before, const picture &now, bool whole, int w, int h,
                           uint32_t *out, int outpitch);

// ---------------------------------------------------------------------------
// The window's events (events.cpp), and the waits on them.

void pumpevents();      // handles the waiting window events
void windowdropmouse(); // forgets the motion made in the window so far
void idlewait();        // presents when due, then waits for events up to the next frame
void windowtimeslice(); // handles the waiting events and presents when due, without waiting
bool windowretrace();   // port 0x3DA bit 3 in real time, handling events while it waits
bool windowkeywaiting();
int windowtakekey();                     // next byte typed into the window, or -1
void windowtakemouse(int &dx, int &dy);  // adds the mickeys moved in the window
int16_t windowbuttons(int16_t scripted); // the buttons, each press and release read in turn
bool windowpointer(int &x, int &y);      // the pointer over the picture, not captured: its pixel
int windowwheel();                       // the wheel's notches since the last call, not captured
bool windowspaceheld();                  // the space bar down in the window

// SDL keycode and modifiers to key bytes: returns 0, 1 or 2 bytes in out.
// Printable characters without Alt or Ctrl give none: they come as text input.
int translatekey(int32_t sym, uint16_t mod, uint8_t *out);

// ---------------------------------------------------------------------------
// The interval timer and the speaker gate (timer.cpp).

// The ports of the interval timer and the speaker gate (see ports.h).
void timerport(int port, int value);
int timerportread(int port);
long pitdivisor(int channel); // 1 to 65536
void stoptimer();
void resettimer(); // the ticker stopped, the channels, the gate and every vector as at power-on
void runvirtualticks(); // virtual clock: the timer ticks due in one frame
bool speakergate();     // both gate bits of the speaker port set

// ---------------------------------------------------------------------------
// The speaker (speaker.cpp).

void speakerupdate(); // channel 2 or the gate changed
bool speakersounding();
long speakerhz(); // 0 while silent
void startspeaker();
void stopspeaker();

// ---------------------------------------------------------------------------
// A fault injected into the file services (dosfile.cpp), for the tests of every
// save and every load: counting from the call of setfilefault, the nth call of
// the kind fails with the given errno (ENOSPC, EIO, EACCES); 0 counts without
// failing.  The kinds: each open, write, fsync of a file or rename; each read,
// failing before any byte came; each read, failing after at most half of the
// bytes asked for came (one that asks for one byte, or meets the end, gets
// them); each read, before which another program cuts the file to half of what
// is left to read (the errno unused); each fsync of a directory after a save's
// rename.  filefaultcalls() tells how many such calls were made since.
enum filefaultkind { FAULT_WRITES, FAULT_READS, FAULT_PARTREADS, FAULT_SHRINKS, FAULT_DIRSYNCS };
void setfilefault(long nth, int error, int kind = FAULT_WRITES);
long filefaultcalls();
// The kill walk's hook (commit.cpp): with TILSMEDE_TEST_KILLAT=N in the
// environment, the program ends at once (_exit with KILLSTATUS, nothing flushed
// or cleaned up) at the Nth rename, link, unlink or fsync the file services make;
// each of them calls this first.
// setkillpoint sets N in a test's own process (0: never), counting from then.
constexpr int KILLSTATUS = 86;
void killpoint();
void setkillpoint(long nth);

// What the safe-save path knows, for the commit of a change (commit.cpp).
// Where the copies of tempnames are.
std::vector<std::string> savetemphosts(const std::vector<std::string> &tempnames);
std::string savetargethost(const char *name); // the file a save of name replaces
// The files saves of names replace, the names of one directory looked up at once;
// absent tells where the directory's index knows of nothing at the target nor at
// its COMMITASIDE name (no link to follow, nothing to refuse, keep or remove).
std::vector<std::string> savetargethosts(const std::vector<std::string> &names,
                                         std::vector<char> &absent);
// Whether the program may not replace the file at target; if it may, the copy is
// given the file's mode, owner and group.
bool saveprepare(const std::string &temphost, const std::string &target);
bool saveremoverefused(const std::string &host);   // one the program may not remove
bool saverenamefaulted(const std::string &target); // the tests' rename fault strikes
bool savefaulted();                                // the tests' fault strikes this call
// The copies no longer wait.
void saveforget(const std::vector<std::string> &tempnames);
void savedrop(const char *tempname);     // the copy removed
int savesyncdir(const std::string &dir); // the directory flushed: 0, or -1
// The copies among tempnames that dossavehold left unflushed, flushed on the
// batch jobs' threads: the index of the first that could not be, or -1.
long saveflushall(const std::vector<std::string> &tempnames);
void savecounted(long placed); // files put in place by a save

// ---------------------------------------------------------------------------
// Behind the program's back (background.cpp).

void platformidle(); // a wait for a key: an end asked for, the idle handler
void countinput();   // a key byte or a mouse report taken
[[noreturn]] void endedfromoutside(int status); // the end handler, then the end
[[noreturn]] void displaylost(); // the end handler, then the end without touching the window
void resetbackground();
// Every rename onto a file of this name (its last part, without regard to case)
// fails with EIO; null or empty for none.  The environment variable
// TILSMEDE_TEST_FAILRENAME sets it in the real program, for the end-to-end tests.
void setrenamefault(const char *leaf);

// Every file service refuses a path that leads outside root, after ".", "..",
// backslashes and symbolic links; null for no confinement.  The fuzz build
// refuses every path until its target names its scratch directory here.
void confinefiles(const char *root);
// Whether a host path leads outside the confinement.
bool outsideconfinement(const std::string &path);

// How many times the file services have read a whole directory to match a name
// without regard to case, since the program started (dosfile.cpp).
long directoryreads();
// The directories' index dropped and its watches ended, as at power-on.
void resetfileindex();
