// The machine the editor runs on: a VGA card with four planes behind a 64 KiB
// window, the BIOS keyboard and video services, a mouse driver, the timer
// interrupt with its interval timer, the PC speaker, conventional memory and the
// DOS file calls.  Everything here is provided by the platform layer; nothing
// above it knows that it runs on Linux.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------
// Start and end of the machine (host.cpp).

struct platformoptions {
    bool headless = false;          // no window, no sound, virtual clock
    bool mute = false;              // no speaker sound
    const char *keys = nullptr;     // key script text (see keyscript.cpp)
    const char *keysfile = nullptr; // file holding a key script
    int fullscreen = -1;       // the window: -1 as the last run left it, 0 windowed, 1 full screen
    bool integerscale = false; // whole multiples of the picture, else a smooth 4:3 fit
};

// Brings the machine up.  Returns 0, or -1 with a message on stderr; -2 (a bad
// command line) when the key script file is larger than the 64 MiB taken.
int platforminit(const platformoptions &opt);

// The machine as at power-on: the card, the keyboard and mouse, the clock, an
// empty key script, the interval timer and the runtime's random numbers.  An open
// window stays open.
void resetplatform();

// Returns the window and the terminal to a sane state and ends the program with
// the given status.  Every exit of the program goes through here.
// In the fuzz build it throws programexited instead, for the target to catch.
[[noreturn]] void programexit(int status);
struct programexited {
    int status;
};

// The command that starts this program from a shell: "tilsmede" when the search
// path finds this very program by that name, else its full path.
void programcommand(char *out, int size);
// Another program run with the arguments (argv[0] looked up in the search path),
// standard input empty, standard error thrown away and standard output into out
// (process.cpp): its exit status, or -1 when it could not be run or was killed.
int dosrun(const std::vector<std::string> &argv, std::string &out);

// 1 when the program runs in a window, 0 headless.
int hostwindowed();

// A start-up that cannot go on: the message on the terminal, and in a window on its
// text screen too, until a key is pressed or the window is closed.  Status 1.
[[noreturn]] void startupfailed(const char *message);

// What the window's close button does: stand for Escape (as at power-on), nothing,
// or end the program at once with the given status, writing nothing.
enum closeaction { CLOSE_ESCAPE, CLOSE_IGNORED, CLOSE_ENDS };
void setcloseaction(int action, int status = 0);

// ---------------------------------------------------------------------------
// The card (vga.cpp), with the interval timer and the speaker gate reached
// through the same ports, as the VGA and the PC have them (named in ports.h).

void outp(int port, int value);
int inp(int port);

// The 64 KiB window at 0xA0000: addresses are taken modulo 65536.
void writevideo8(uint32_t addr, uint8_t value);
void writevideo32(uint32_t addr, uint32_t value); // lowest byte at addr
uint8_t readvideo8(uint32_t addr);
uint32_t readvideo32(uint32_t addr); // four addresses, lowest byte from addr
// The n bytes at src to addresses addr, addr + 1, ..., as a string move into the
// window writes them.
void writevideoblock(uint32_t addr, const uint8_t *src, long n);
// count double words of value to addr, addr + 4, ..., as a string store into the
// window writes them.
void fillvideo(uint32_t addr, uint32_t value, long count);

// BIOS video service, function 0: 0x13 (320 x 200, 256 colours, chained) or 3 (80 x
// 25 text).
void setvideomode(int mode);

// BIOS video service 0x1130 (romfont.cpp): the card's own 8 x 8 font, 256 glyphs of 8 rows, top
// row first, bit 7 the leftmost pixel.
const uint8_t *romfont8x8();

// ---------------------------------------------------------------------------
// Console (console.cpp): the text screen of mode 3 and standard output.  Text printed while the
// card is in a graphics mode still reaches standard output.

void conprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Keyboard, as the BIOS has it (input.cpp).

int kbhit();            // non-zero when a key byte is waiting; consumes nothing
int getch();            // waits for a key byte: a character, or 0 then a scan code
uint8_t *keyflagbyte(); // the BIOS keyboard flag byte (linear 0x417); bits 0, 1: Shift

// ---------------------------------------------------------------------------
// Mouse driver, interrupt 33h (input.cpp).

int mousereset();                           // function 0; result: buttons, or 0
void mousemotion(int16_t *dx, int16_t *dy); // function 0x0B: mickeys since last call
int16_t mousebuttons();                     // function 5: button bits
// Function 3: the pointer's place in the 320 x 200 picture while the pointer is the
// cursor (in a window with the pointer not captured and over the picture; headless
// from the last {point} report).  1 with the place, else 0.
int mouseposition(int16_t *x, int16_t *y);
// The wheel, as the wheel drivers added it to function 3: the notches turned since
// the last call, positive away from the user, while the pointer is the cursor (a
// window's wheel with the pointer not captured; headless the script's {wheel}).
int mousewheel();
// 1 while the space bar is held down (headless: a {point} report that says so).
int spaceheld();

// ---------------------------------------------------------------------------
// Timer interrupt 8 (timer.cpp).  The handler runs at the rate the interval timer's channel 0
// is programmed to (ports 0x43 and 0x40); it may run on another thread.

using interrupthandler = void (*)();
interrupthandler getintvector(int vec);
void setintvector(int vec, interrupthandler handler);

// ---------------------------------------------------------------------------
// DPMI function 0x0100 (dosmem.cpp): a block of conventional memory.  Returns its linear
// address, or 0 when no block can be had.  The program keeps its blocks to the end;
// function 0x0101, dosrelease, gives one back when a power-on reset drops it.

uintptr_t dosallocate(long paragraphs);
void dosrelease(uintptr_t block);

// Sets size bytes at block to zero.  The whole pages inside it are handed back and
// come again, zero, when next touched, so clearing memory that was never written
// touches none of it: the power-on resets clear megabytes the program image left
// zero.  block must not be in use by another thread meanwhile.
void clearmemory(void *block, size_t size);
template <typename T> void clearmemory(T &table) {
    static_assert(std::is_trivially_copyable_v<T>);
    clearmemory(&table, sizeof table);
}

// Copies n bytes to memory that is not read again soon (an undo step's bytes).
// Long stretches are stored past the caches: the stores neither read the
// destination's lines first nor push out what the program is working on.
// streamend, once after the copies, orders them before the stores that follow.
void streamcopy(uint8_t *to, const uint8_t *from, size_t n);
void streamend();

// ---------------------------------------------------------------------------
// DOS file services (dosfile.cpp; dosmkdir in dosdir.cpp).  Names use backslashes (or slashes)
// between directories and are matched without regard to case, so that a name a directory search
// returns always opens.

enum openway {
    OPEN_READ,          // read-only
    OPEN_READWRITE,     // read-write, existing file only
    OPEN_WRITEEXISTING, // write-only, existing file only, not truncated
    OPEN_WRITECREATE,   // write-only, created if missing, not truncated
    OPEN_WRITETRUNC,    // write-only, created or truncated
};

int dosopen(const char *name, int way); // handle, or -1
// Bytes read, fewer only at the end of the file; -1 on a read error.
long dosread(int handle, void *data, long count);
// The same from offset on, leaving the handle's position: threads may read one
// handle at once.
long dosreadat(int handle, void *data, long count, long offset);
long doswrite(int handle, const void *data, long count); // bytes written
long dosseek(int handle, long offset, int whence); // SEEK_SET/SEEK_CUR/SEEK_END; new position or -1
int doseof(int handle);                            // 1 at the end of the file
// The whole of an open file, from its start, into data: 0, or -1 when not all of
// it could be read.
int dosreadall(int handle, std::vector<uint8_t> &data);
// The whole of the file name into data: 0, or -1 when it cannot be opened or not
// all of it could be read.
int dosreadfile(const char *name, std::vector<uint8_t> &data);
void dosclose(int handle);
int doschdir(const char *path);                  // 0, or -1 (callers may ignore it)
int dosrename(const char *from, const char *to); // replaces `to`; 0 or -1
int dosremove(const char *name);                 // 0 or -1
int dosexists(const char *name); // 1 when a file of that name is there, readable or not
int dosmkdir(const char *path);  // one level: 0 made, 1 already a directory, -1 failure

// Safe saving, the one way every file of the program is written: the contents go
// to a temporary file (tempname, beside name, or beside the file a symbolic link of
// that name leads to), and only a complete, flushed copy takes name's place, with
// name's mode bits, owner and group.  A file the user may not write, and anything
// but a file, are refused (-1; dosreadonly and dosnotfile tell why), and so is a
// copy whose directory cannot be flushed after the rename.
int dossavebegin(const char *tempname, const char *name); // handle, or -1
// Ends the writing: whole says every write succeeded.  When whole, the copy is
// flushed and, if name is given, renamed over it; with a null name it waits for
// dossaveplace.  0, or -1 with the temporary file removed and name untouched.
int dossaveend(int handle, const char *tempname, const char *name, bool whole);
// The copy put in place: 0, or -1 with tempname removed.  With flushdir false the
// directory is not flushed: the caller's next save there flushes it, and until
// then a crash of the system may lose the new name (a kill of the program never
// does).
int dossaveplace(const char *tempname, const char *name, bool flushdir = true);
// The size bytes of data saved whole as name through tempname, the three calls
// above in one; with hold the copy waits for dossaveplace.  0, or -1.
int dossavewhole(const char *tempname, const char *name, const void *data, long size,
                 bool hold = false);
void dossavedrop(const char *tempname); // a copy waiting for dossaveplace, removed
// Ends the writing of a copy that joins a change (commit.h) without flushing it:
// the commit flushes all the change's copies at once.  0, or -1 with the
// temporary file removed.
int dossavehold(int handle, const char *tempname, bool whole);
// Copies ended with dossavehold flushed together, on the batch jobs' threads, to
// wait for dossaveplace: 0, or -1 with every one of them removed.
int dossaveflush(const std::vector<std::string> &tempnames);
// 1 when name (or the file a link of that name leads to) exists and may not be
// written: a file without write permission, or a directory no file can be made in.
int dosreadonly(const char *name);
// What stands at name when a save may not replace it, as "NAME is WHAT" says it:
// "a directory", "a device" or "not a file"; null for a file, a link to one, or
// nothing.
const char *dosnotfile(const char *name);
// How many files saves have put in place since the program started.
long dossavecount();

constexpr int ATTR_DIRECTORY = 0x10;

struct findentry {
    char name[13];  // 8.3 in upper case, zero-terminated
    char own[13];   // the same as the host file system writes it, in its own case
    uint8_t attrib; // ATTR_DIRECTORY for a directory
    void *search;   // the platform's own state
};

// attr 0: normal files; ATTR_DIRECTORY: subdirectories and normal files.
// Return 0 with an entry, non-zero at the end.
int dosfindfirst(const char *pattern, int attr, findentry *entry);
int dosfindnext(findentry *entry);

// The same search over every name as the host file system writes it, in its own
// case, up to LONGNAMELEN bytes (longer names, and names holding a backslash,
// which the program would take for a separator, are left out).  Patterns are
// matched without regard to case, '*' standing for any run of characters and '?'
// for one; "*.*" matches every name.  attr as for dosfindfirst.
constexpr int LONGNAMELEN = 38;
struct longfindentry {
    char name[LONGNAMELEN + 1];
    uint8_t attrib;
    void *search;
};
int doslongfindfirst(const char *pattern, int attr, longfindentry *entry);
int doslongfindnext(longfindentry *entry);

// The current directory in the program's own form (backslashes), at most size - 1
// characters.
void dosgetcwd(char *path, int size);
// The same directory as the host system writes it, for messages to the user.
void hostgetcwd(char *path, int size);

// ---------------------------------------------------------------------------
// Multiplex function 0x1680: the rest of the time slice given back to the system,
// as a long operation does between its steps.  The window handles what happened
// to it and shows the picture when due; it never waits (host.cpp).
void releasetimeslice();

// ---------------------------------------------------------------------------
// Independent jobs on the machine's processors (jobs.cpp): job(i, context) for
// every i in 0..count-1, in any order and several at once; returns when all have
// ended.  A job may use the DOS file services and data of its own, nothing else
// of the machine; it may run a batch of its own, and several threads may run
// batches at once.
void runjobs(long count, void (*job)(long index, void *context), void *context);

// ---------------------------------------------------------------------------
// Behind the program's back (background.cpp).

// handler runs whenever the program waits for a key (kbhit, getch), never inside
// itself.
void setidlehandler(void (*handler)());
// handler runs once, when the program waits for a key next, before the program is
// ended from outside: SIGTERM, SIGHUP or SIGINT (status 128 + the signal), or the
// window's display gone (status 1), in which case it runs at once.
void setendhandler(void (*handler)());
long inputcount(); // key bytes and mouse reports the program has taken so far
int64_t clockms(); // milliseconds since platforminit, on the clock of the host
// One job at a time on a thread of its own, which may use the DOS file services
// and data of its own, nothing else of the machine; starting one waits for the one
// before.
void startbackground(void (*job)(void *context), void *context);
int backgroundbusy(); // 1 while the job runs
void waitbackground();

// The program's directory for its own state, $XDG_STATE_HOME/tilsmede or
// ~/.local/state/tilsmede, in the program's form; empty when neither is known
// (dosdir.cpp).
void dosstatedir(char *path, int size);
// The size and modification time (nanoseconds) of a file: 0, or -1 (dosdir.cpp).
int dosstat(const char *name, int64_t &size, int64_t &mtime);
int dosrmdir(const char *path); // an empty directory: 0 or -1
// Whether the current directory is the user's home folder ($HOME) (dosdir.cpp).
bool hostathome();
// Whether anything (a file, a directory, a link) has the name, as it is spelled.
bool dosnametaken(const char *name);

// ---------------------------------------------------------------------------
// The runtime's pseudo-random numbers (dosmem.cpp).

int dosrand();
