// The editor core's shared state: the tile tables, the archive file table, the
// tile pool, the working tile, the edit loop's state and the home directory.
#pragma once

#include "platform/commit.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

constexpr long MAXTILES = 6144;
constexpr long MAXTILEFILES = 256;
constexpr long BUFSIZE = 524288; // the working buffer and the scratch buffer
constexpr long BUFPITCH = 1024;  // row stride of both
constexpr long MAXXDIM = 1024, MAXYDIM = 512;
constexpr long POOLMAX = 16777216;
constexpr int NAMELEN = 40;

// ---------------------------------------------------------------------------
// Per-tile tables.

inline std::array<int16_t, MAXTILES> tilesizx{}; // width of each tile, 0 when empty
inline std::array<int16_t, MAXTILES> tilesizy{}; // height of each tile, 0 when empty
// Attribute word: frames, animation type, centre offsets, speed, registered mark.
inline std::array<int32_t, MAXTILES> picanm{};
inline std::array<uint8_t *, MAXTILES> waloff{}; // pixels in the pool (loaded file only)
alignas(4096) inline std::array<std::array<char, NAMELEN>,
                                MAXTILES> names{}; // names.h, zero-terminated
inline std::array<int16_t, MAXTILES> tilookup{};   // start-up number of the tile now here, or -1
inline std::array<int16_t, MAXTILES> tilookup2{};  // maps: new number of each old one, or counts
// Every tile's own number: tilookup before any move, the renumbering that changes nothing.
constexpr std::array<int16_t, MAXTILES> STARTNUMBERS = [] {
    std::array<int16_t, MAXTILES> n{};
    for (long t = 0; t < MAXTILES; t++) n[size_t(t)] = int16_t(t);
    return n;
}();
// Most renumberings move few tiles: the tables are compared with the start-up
// numbers a block at a time, and a block that keeps them all is passed whole.
constexpr long NUMBERBLOCK = 64;
static_assert(MAXTILES % NUMBERBLOCK == 0);
inline bool keepsnumbers(const std::array<int16_t, MAXTILES> &to, long o) {
    return std::memcmp(&to[size_t(o)], &STARTNUMBERS[size_t(o)], sizeof(int16_t) * NUMBERBLOCK) ==
           0;
}
// Whether the block of a table from entry o holds only zeros: most of a set is
// empty, and a map names few tiles.
template <typename T> bool zeroblock(const std::array<T, MAXTILES> &table, long o) {
    static constexpr std::array<T, NUMBERBLOCK> ZERO{};
    return std::memcmp(&table[size_t(o)], ZERO.data(), sizeof ZERO) == 0;
}

// The fields of an attribute word, as the archive files hold it.
constexpr uint32_t PICANM_FRAMES = 0x0000003F; // frame count, 0 to 63
constexpr uint32_t PICANM_TYPE = 0x000000C0;   // none, oscillate, forward, backward
constexpr uint32_t PICANM_TYPESHIFT = 6;
constexpr uint32_t PICANM_XSHIFT = 8; // centre offsets: signed bytes
constexpr uint32_t PICANM_YSHIFT = 16;
constexpr uint32_t PICANM_SPEED = 0x0F000000; // 0 to 15
constexpr uint32_t PICANM_SPEEDSHIFT = 24;
constexpr uint32_t PICANM_FLAGSSHIFT = 28;         // four flag bits
constexpr uint32_t PICANM_REGISTERED = 0x80000000; // the top one: the report mode's mark
constexpr long MAXFRAMES = 63, MAXSPEED = 15;

// A centre offset of an attribute word (shift PICANM_XSHIFT or PICANM_YSHIFT),
// and the word with that offset set.
constexpr int8_t picanmoffset(uint32_t word, uint32_t shift) {
    return static_cast<int8_t>(word >> shift & 255);
}
constexpr uint32_t withpicanmoffset(uint32_t word, uint32_t shift, long value) {
    return (word & ~(255u << shift)) | (static_cast<uint32_t>(value) & 255) << shift;
}

// ---------------------------------------------------------------------------
// Archive file table.

inline long numtilefiles = 0;                           // archive files in the series
inline std::array<long, MAXTILEFILES> localtilestart{}; // first tile of each file
inline std::array<long, MAXTILEFILES> localtileend{};   // last tile of each file
inline long curtilefile = -1;                           // the file in the pool, or -1
inline char artfilename[20] = "tiles000.art"; // the loaded file's name, series prefix first
inline long artversion = 1;                   // version word of the archives
inline long numtiles = 0;                     // header word: tiles up to the last non-empty one
inline long allasksave = 0;                   // the loaded file changed
inline uint64_t poolchanges = 0; // changes of the pool, counted for the recovery record
// The loaded file changed: it is to be saved, and the change counted.
inline void poolchanged() {
    allasksave = 1;
    poolchanges++;
}
inline long mustsavelocals = 0; // the other files' headers need rewriting
// A load failed after reading over the pool, and the file loaded before could not
// be read back: the pool holds no file whole, so nothing is saved from it.
inline long poollost = 0;

// ---------------------------------------------------------------------------
// Tile pool and scratch buffer.

inline uint8_t *pic = nullptr;  // the tile pool: the loaded file's pixels, column by column
inline long totpicmem = 0;      // bytes the pool holds
inline long totpicsiz = 0;      // bytes of it in use
inline uint8_t *buf2 = nullptr; // scratch: the region clipboard and copies, or null

// ---------------------------------------------------------------------------
// Working tile.

alignas(4096) inline std::array<uint8_t,
                                BUFSIZE> buf{}; // the working tile, pixel (x, y) at y * 1024 + x
inline long picnum = 0;                         // its tile number
inline long xdim = 0, ydim = 0;                 // its size
inline long c = 0, d = 0;                       // the cursor
inline long asksave = 0; // changed: 1 ask before storing, 2 store without asking

// ---------------------------------------------------------------------------
// The edit loop's state, shared with the commands it dispatches.

inline uint8_t ch = 0;                 // the current key; 255 once a command took it
inline uint8_t keystate = 0;           // the shift flags read with an extended key
inline uint8_t *keystateptr = nullptr; // the keyboard flag byte
inline long markx = 0, marky = 0, markxlen = 0, markylen = 0; // first corner, clipboard size
// Where the next line starts: the last painted pixel, or a first corner set after it; -1 none.
inline long linex = -1, liney = -1;
inline uint8_t col = 0;          // the drawing colour
inline uint8_t trailstatus = 0;  // 1 while the cursor paints as it moves
inline long needtosavenames = 0; // names.h must be rewritten
inline char printbuf[128] = {};  // formatting room for messages
inline int16_t moustat = 0, mousx = 0, mousy = 0, bstatus = 0; // mouse: present, motion, buttons
inline long pointerx = -1, pointery = -1; // the pointer's last place in the picture, or -1
inline int16_t pointerbuttons = 0;        // the buttons at the pointer's last step
inline long strokex = -1, strokey = -1;   // the pointer stroke's last pixel, or -1 between strokes
inline long pointerheld = 0;              // the edit screen's press beside painting, or 0
inline int16_t mousz = 0;                 // the wheel's notches since the last read, up > 0
inline int64_t clickms = -1;              // the clock at the last left press, -1 for none
inline long clickx = 0, clicky = 0;       // where it was
inline volatile int32_t totalclock = 0;   // ticks counted by the timer handler

// ---------------------------------------------------------------------------
// Home directory, and the file picker's directory.

inline char curpath[160] = {};  // the home directory, program form
inline char menupath[160] = {}; // the file picker's directory

// tables.dat
inline std::array<int16_t, 2048> sintable{}; // the sine table

// ---------------------------------------------------------------------------
// Tile archive (archive.cpp).

int loadpics(long dapicnum);
// The loaded archive written with what follows it (see the .cpp); the files of
// also, when given, go in place in the same change.
int savepics(savechange *also = nullptr);
// Why a save of name was refused, short enough for the status line: "NAME is a
// directory" (a device, not a file), "NAME is read-only", or else "Cannot write
// NAME"; the journal is named as such.  Written into out, which is returned.
const char *notsaved(const char *name, char *out, long size);
uintptr_t convalloc32(long size);
void setuppool(long maxsize = POOLMAX);        // start-up: the tile pool and the scratch buffer
void scanartheaders();                         // start-up: the archive headers
void buildartname(char *name, long fileindex); // the series prefix, three digits, ".art"
void gohome();                                 // make the home directory current
// Every global above back to its power-on value: no tiles, no archive file, no
// pool, an empty working tile, the edit loop at rest and no home directory.
void resetcore();
// The loaded archive file written to tempname as savepics would write it, the
// pixels of every tile of positive size passed through remap; left there for the
// caller to put in place.  0, or -1 with tempname removed.
int saveremappedcopy(const char *tempname, const uint8_t *remap);

// One archive file as stored, read whole into memory, for the commands that work
// on a set's files without loading them into the pool.
struct artcontents {
    int32_t version = 1, numtiles = 0, start = 0, end = -1;
    std::vector<int16_t> sizx, sizy; // per tile of the range
    std::vector<int32_t> anm;
    std::vector<std::vector<uint8_t>> pixels; // per tile, column by column
};
// The pixel bytes an archive holds for a tile of that size, as the loader counts
// them.
long tilepixelbytes(long width, long height);
// n pixels of from through the colour map into to (which may be from itself).
void remappixels(const uint8_t *from, uint8_t *to, long n, const uint8_t *map);
// The archive file name; 0, or -1 with the reason (naming the file) in why.
int readartcontents(const char *name, artcontents &a, char *why, long whysize);
// The same without the pixels: the tables into a (a.pixels left empty) and where
// each tile's pixels start in offsets (one more entry: where the last ends), with
// the same refusals.  The archive's handle, left open for the pixels to be read
// from, or -1 with the reason in why.
int readartlayout(const char *name, artcontents &a, std::vector<long> &offsets, char *why,
                  long whysize);
// The archive of size bytes whose start is head (its header and tables, or all
// of it), laid out without its pixels: the tables into a (a.pixels left empty),
// where each tile's pixels start in offsets (one more entry: where the last
// ends), and where the tiles end.  0, or -1 with why ("it is cut short", "it is
// no tile archive").
int artlayout(const std::vector<uint8_t> &head, long size, artcontents &a,
              std::vector<long> &offsets, long &end, const char *&why);
// The bytes of a's header and tables, and them written to to as the file holds
// them; the tiles' pixels follow them there, one tile after another.
long artheadsize(const artcontents &a);
void writearthead(const artcontents &a, uint8_t *to);
// The archive written to tempname by the safe-save path, left there for the
// caller to put in place over name; 0, or -1 with tempname removed.
int writeartcontents(const char *tempname, const char *name, const artcontents &a);

// Working tile (wall.cpp).
void loadwall(uint8_t *bufptr, long wallnum);
// The tile as stored, in the working buffer's layout (255 around it) with its size,
// without touching the working tile.
void storedwall(uint8_t *bufptr, long wallnum, long &width, long &height);
// The same without the 255 around it: only the tile's own width x height is written.
void storedrows(uint8_t *bufptr, long wallnum, long &width, long &height);
int savewall(uint8_t *bufptr, long wallnum);
int resizetile(long picnume, long oldx, long oldy, long newx, long newy);

// The artist's input (input.cpp).
// Waits for y, Y, n or N (and Escape, as no, when escapeisno): 1 for yes, 0 for no.
int askyesno(bool escapeisno = false);
void readmouse(); // mousx, mousy: the motion since the last call, halved; bstatus: the buttons;
                  // mousz: the wheel
// A press of the left button at (x, y) of the picture: true when it is the second
// of a double click, within DOUBLECLICKMS of the one before and near it.  A third
// press starts afresh.
constexpr int64_t DOUBLECLICKMS = 500;
bool doubleclick(long x, long y);

// The animation preview's clock (timer.cpp): timerhandler counts totalclock on
// every tick and calls the handler that was in place before it.
constexpr long PREVIEWDIVISOR = 9942; // about 120 ticks a second
constexpr long RESTDIVISOR = 65535;   // about 18.2 ticks a second, as the preview leaves it
inline void (*oldtimerhandler)() = nullptr;
void timerhandler();
void inittimer();   // our handler in, channel 0 at 120 Hz, totalclock 0
void uninittimer(); // the saved handler back, channel 0 at its resting rate
// The clock of the edit screen's flashing marks: a second handler that counts
// markclock at the rate the timer runs, chained the same way, in while marks show.
inline volatile int32_t markclock = 0;
inline void (*markoldhandler)() = nullptr;
inline bool markclockon = false;
void startmarkclock();
void stopmarkclock();

// The capture script's handle while it is open, or -1.
inline int capfil = -1;

// Tile relocation (relocate.cpp).
int swapwalls(long swapwall1, long swapwall2);
// Index of the archive file whose range holds the tile, or -1.
long tilefileof(long tilenum);
// Loads the tile's archive file; false when it is not the loaded one afterwards.
bool loadtilefile(long t);
// A blank tile at tilenum, the rest of its file moved one place on (the file's
// last tile dropped); the file is saved.  0, or -1 when its file cannot be loaded.
int inserttile(long tilenum);
// The tile emptied; with closegap the rest of its file moves one place back and a
// blank tile ends it.  The file is saved.  0, or -1 when nothing was deleted.
int deletetile(long tilenum, bool closegap);
// The progress tone: channel 2 of the interval timer at about 290 Hz, and the
// speaker gate switched on and off.
void speakertone();
void speakeron();
void speakeroff();

// Names header (names.cpp).
// names.h (or the names header file) read whole and parsed into names: 0, or -1
// when it does not open or cannot be read (names untouched).  A line ends at CR
// LF, at CR or at LF alone.
int loadnames(const char *file = "names.h");
// Where the last load left part of names.h unread: the first line not read in
// full and why ("names.h: line 7 ..."), or empty.
inline char namesnotread[120] = {};
// The first line of the last load whose name is no C identifier, which the
// game's build would not compile ("names.h: line 7 names tile 30 my.tile-2"), or
// empty.  Such a name is kept, and written back as it is.
inline char namesnotc[120] = {};
// Whether name is a C identifier: a letter or _, then letters, digits and _.
bool cidentifier(const char *name);
// names.h as loaded while its parse left part of it unread: kept beside it as
// names.h.bak before it is first written over, then dropped.
inline std::vector<uint8_t> namesoriginal{};
// names.h written when a name changed: 0, or -1 with the reason on the status
// line and the names still in memory.
int savenames();
// names.h as savenames writes it, to tempname, left there for the caller to put in
// place; 0, or -1 with tempname removed.
int savenamescopy(const char *tempname);
inline constexpr char NAMESCOMMENT[] =
    "//Be careful when changing this file - it is parsed by Vexlor and Quarn.\r\n";
// Assembles one "#define NAME N" line with CR LF into out (64 bytes); its length.
long namesline(char *out, const char *name, long tilenum);

// Map renumbering (maps.cpp).
inline int16_t nummaps = 0;                  // boards of an old-format map file
inline std::array<int16_t, 64> numsprites{}; // their sprite counts
// The question at quit and the renumbering; 0, or 1 when a map was not updated.
int updatemaps();
// At a quit whose archive save failed, instead: the maps follow only moves that
// reached the disk, and the journal holds those for the next start.  0.
int keepmapsowed();
// The uses of every tile in the maps counted into tilookup2, by the tile's number
// at start-up: the first map that could not be read (its uses counted up to
// there), or null.
const char *reportmaps();
// From those counts, the map references to the tile now at each position, as the
// renumbering at quit would leave them; a tile inserted since start-up has none.
void reportedcounts(std::array<long, MAXTILES> &at);
// One map file: its tile numbers renumbered through tilookup2 (a negative entry
// leaves the number as it is), or its uses added to the counts in tilookup2.  The
// renumbered map replaces the old one whole; 0, or -1 with the map left as it was
// and named on the console: one that does not open or cannot be written, one cut
// short, or one whose counts do not fit its layout.
int updatemapfile(const char *filename);
// The same with the renumbered copy left in change for the caller's commit: 0
// (nothing added when the map needs no change), or -1.
int updatemapcopy(const char *filename, savechange &change);
// Counts are read as unsigned 16-bit values, and records as far as the file holds
// them.  0, or -1 when a read failed.
int countmapfile(const char *filename);

// The renumbering the maps still owe, kept as a text file: the journal
// tilsmede-pending.txt in the home directory, written before every archive save
// that moves tiles the maps have not followed yet, and removed once they have (or
// the artist declined at quit); `--renumber-maps FILE` applies such a file.
//
//   # tilsmede map renumbering: OLD NEW pairs, by "maps" groups
//   5 9
//   9 5
//   maps E1.MAP
//   5 9
//
// Lines end in LF or CR LF; blank lines and lines starting with '#' say nothing.
// A pair "OLD NEW" (decimal tile numbers 0 to 6143, each OLD once in its group)
// gives every map reference to tile OLD the number NEW; a tile not listed keeps
// its number.  A line "maps NAME ..." starts a group owed only by the maps it
// names; the pairs before any "maps" line, or after "maps *", are owed by every
// other *.MAP.  No pair at all means nothing is owed.
inline constexpr char PENDINGFILE[] = "tilsmede-pending.txt";
inline constexpr char PENDINGHEAD[] =
    "# tilsmede map renumbering: OLD NEW pairs, by \"maps\" groups";
struct mapdebt {
    std::vector<std::string> maps;    // the maps that owe it; none: every map not named elsewhere
    std::array<int16_t, MAXTILES> to; // entry o: the number map references to tile o must get
    bool operator==(const mapdebt &) const = default;
};
// Owed by the maps when the session started (a journal left behind), before the
// moves of this session (tilookup).
inline std::vector<mapdebt> mapsowed;
// Everything owed now: mapsowed followed by this session's moves, groups that
// change nothing left out.
std::vector<mapdebt> renumberingowed();
// The file read into groups; 0, or -1 with the reason (naming the file) in why.
int readrenumbering(const char *file, std::vector<mapdebt> &owed, char *why, long whysize);
// The same from the file's bytes, named file in the reason.
int parserenumbering(const std::vector<uint8_t> &data, const char *file, std::vector<mapdebt> &owed,
                     char *why, long whysize);
// The groups written to file through the safe-save path, or the file removed when
// there are none; 0, or -1.
int writerenumbering(const char *file, const std::vector<mapdebt> &owed);
std::string renumberingtext(const std::vector<mapdebt> &owed); // the file's text
// The groups as the new content of file in change (its removal when there are
// none), for the caller to commit with the files they belong to.  0, or -1.
int journalchange(savechange &change, const char *file, const std::vector<mapdebt> &owed);
// With an archive save: the journal brought up to what is owed now, in the same
// change, owed set to what it will then hold.  0, or -1 with change as it was.
int pendingchange(savechange &change, std::vector<mapdebt> &owed);
// What the journal on disk holds.
inline std::vector<mapdebt> pendingondisk;
// Every map that owes something renumbered through its group; what is left owed
// goes back to file (removed when nothing is), the command that applies it is
// printed, and the closing line says what failed.  The number of maps not updated;
// owed is left holding what they still owe.
long renumbermaps(std::vector<mapdebt> &owed, const char *file);
// At start-up, in the home directory: a journal left behind by a session that
// ended before the maps followed asks whether to renumber them now.
void startuprenumbering();
// The same journal, when restored work brings its own debt: only taken as what
// the disk holds, with no question.
void takependingjournal();

// At every start, before anything of the set is read: a change of the set's files
// that a kill cut short finished or undone, in the home directory.  0 with nothing
// to do, 1 with what was done in said (one line), -1 when a commit record cannot
// be read (said names it, with the reason).
int recoverset(std::string &said);

// The starter tile set (starter.cpp): creates dir with its files.  0, or -1 with a
// message on stderr; refuses to overwrite existing files.
int makestarterset(const char *dir, bool tell = true); // tell: list the files and how to start
// The starter set's palette and shade tables in place of palette.dat's.
void usestarterpalette();
// Its names header and map file (startermap.cpp); 0, or -1 with a message.
int makestarternames(const char *dir);
int makestartermap(const char *dir);
// One file of the starter set, written safely; 0, or -1.
int writestarterfile(const std::string &path, std::span<const uint8_t> data);
