// Pictures into tiles: the file picker, the capture box and the capture script.
#pragma once

#include <array>
#include <cstdint>

// ---------------------------------------------------------------------------
// File picker (picker.cpp).

constexpr int MENUSLOTS = 256;
constexpr int MENUSLOT = 40; // the name, zero-terminated, and the kind in the last byte
constexpr int MENUKIND = MENUSLOT - 1;
constexpr int PATHSIZE = 160; // menupath and curpath, terminator included

// The listing: one slot per entry, kind 1 for a directory, 0 for a file.
inline std::array<std::array<char, MENUSLOT>, MENUSLOTS> menuname{};
inline long menunamecnt = 0;
inline long menuhighlight = 0;

// Appends the current directory's entries that match pattern ("SUBD" for the
// subdirectories) to the listing.  -1 when the search found nothing, else 0.
int getfilenames(const char *pattern);
// Sorts the listing by the bytes of the names.
void sortfilenames();
// The picker in menupath: the index of the chosen file, -1 on Escape, -2 when the
// first listing is empty.  The directory shown is left current.  message, when
// given, is shown on the status line in place of the picker's own prompt.
int menuselect(const char *message = nullptr);
// The picker over the subdirectories of menupath, to choose a folder: 0 when the
// artist chose the one shown, which is left current, or -1 on Escape.
int menuselectfolder();

// The name a capture of picture file dafile in directory dapath is recorded
// under: relative to the home directory when it lies inside it, else the full
// path.  0, or -1 when it does not fit in size bytes.
int recordedname(const char *dapath, const char *dafile, char *out, long size);
// Changes to a directory in the program's form; an empty path is the root.
int changedir(const char *path);

// ---------------------------------------------------------------------------
// Capture box (capture.cpp).

constexpr long NOBOX = INT32_MIN; // in dax1: no box given

// Lets the artist place the capture box on the picture: 1 with the box written
// back, 0 on Escape.
int selectbox(long &dax1, long &day1, long &dax2, long &day2);
// Copies the box (a point box grows around the sprite under it) through the
// conversion table into the working tile, recording it in the capture script when
// capfilmode is 1.  0, or -1 when no pixel of the box lies in the picture and the
// working tile was left as it was.
int captureit(long x1, long y1, long x2, long y2, long datilenum, const char *dafilename,
              uint8_t capfilmode);

// ---------------------------------------------------------------------------
// Capture script (script.cpp).

constexpr int SCRIPTLINE = 160; // a line of the script, terminator included

// One line of the script.
struct scriptline {
    long tile;
    char name[SCRIPTLINE];
    long x1, y1, width, height;
};

// Reads the line at pos of the script text len bytes long and moves pos past it.
// 1 with a line, 0 at the end of the text, -1 for a line that is skipped (too
// short, a field missing or not a number), -2 for a line too long to read, with
// line.tile its first field when that is a number, else -1.
int readscriptline(const uint8_t *text, long len, long &pos, scriptline &line);

// Splits a recorded picture's name into its directory (PATHSIZE bytes) and the
// file's name within it: a name without a backslash lies in the home directory,
// one that begins with a backslash is a full path, any other is relative to the
// home directory.  0, or -1 when the directory does not fit or the file's name is
// empty.
int splitpicturename(const char *name, char *dir, const char **own);
// The first recorded line of tilenum: 1 with the picture's name and the box, else
// 0.  Leaves the home directory current.
int loadtileofscript(long tilenum, char *filename, long &x1, long &y1, long &x2, long &y2);
// Records a capture: the tile's lines are replaced by the new one, in the order of
// the tile numbers.  0, or -1 with the reason in capfilerror and the script as it
// was.
int recordcapture(long datilenum, const char *dafilename, long x1, long y1, long x2, long y2);
inline char capfilerror[80] = {};
// Re-captures the recorded tiles dapicnum1 .. dapicnum2 from their pictures; the
// lines captured and skipped are counted in replaycaptured and replayskipped.
// before, when given, is told of each tile just before it is captured into, its
// file loaded.
void updatescript(long dapicnum1, long dapicnum2, void (*before)(long tile) = nullptr);
inline long replaycaptured = 0, replayskipped = 0;
// The last replay's counts on the status line: "N captured, M skipped".
void showreplaycounts();
