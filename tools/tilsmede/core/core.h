// The editor core's shared state: the tile tables, the archive file table, the
// tile pool, the working tile, the edit loop's state and the home directory.
#pragma once

#include <array>
#include <cstdint>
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

inline std::array<int16_t, MAXTILES> tilesizx{};
inline std::array<int16_t, MAXTILES> tilesizy{};
inline std::array<int32_t, MAXTILES> picanm{};
inline std::array<uint8_t *, MAXTILES> waloff{};
inline std::array<std::array<char, NAMELEN>, MAXTILES> names{};
inline std::array<int16_t, MAXTILES> tilookup{};
inline std::array<int16_t, MAXTILES> tilookup2{};

// ---------------------------------------------------------------------------
// Archive file table.

inline long numtilefiles = 0;
inline std::array<long, MAXTILEFILES> localtilestart{};
inline std::array<long, MAXTILEFILES> localtileend{};
inline long curtilefile = -1;
inline char artfilename[20] = "tiles000.art";
inline long artversion = 1;
inline long numtiles = 0;
inline long allasksave = 0;
inline long mustsavelocals = 0;

// ---------------------------------------------------------------------------
// Tile pool and scratch buffer.

inline uint8_t *pic = nullptr;
inline long totpicmem = 0;
inline long totpicsiz = 0;
inline uint8_t *buf2 = nullptr;

// ---------------------------------------------------------------------------
// Working tile.

inline std::array<uint8_t, BUFSIZE> buf{};
inline long picnum = 0;
inline long xdim = 0, ydim = 0;
inline long c = 0, d = 0;
inline long asksave = 0;

// ---------------------------------------------------------------------------
// The edit loop's state, shared with the commands it dispatches.

inline uint8_t ch = 0;
inline uint8_t keystate = 0;
inline uint8_t *keystateptr = nullptr;
inline long markx = 0, marky = 0, markxlen = 0, markylen = 0;
inline uint8_t col = 0;
inline uint8_t trailstatus = 0;
inline long needtosavenames = 0;
inline char printbuf[128] = {};
inline int16_t moustat = 0, mousx = 0, mousy = 0, bstatus = 0;
inline volatile int32_t totalclock = 0;

// ---------------------------------------------------------------------------
// Home directory, and the file picker's directory.

inline char curpath[160] = {};
inline char menupath[160] = {};

// tables.dat
inline std::array<int16_t, 2048> sintable{};

// ---------------------------------------------------------------------------
// Tile archive (archive.cpp).

int loadpics(long dapicnum);
int savepics();
uintptr_t convalloc32(long size);
void setuppool(long maxsize = POOLMAX);        // start-up: the tile pool and the scratch buffer
void scanartheaders();                         // start-up: the archive headers
void buildartname(char *name, long fileindex); // the series prefix, three digits, ".art"
void gohome();                                 // make the home directory current

// Working tile (wall.cpp).
void loadwall(uint8_t *bufptr, long wallnum);
int savewall(uint8_t *bufptr, long wallnum);
int resizetile(long picnume, long oldx, long oldy, long newx, long newy);

// Start-up, edit loop, shutdown (editor.cpp).
// series: the archive prefix, or null for "tiles".  0, or 1 when the archive file
// or names.h could not be written at the end.
int editormain(const char *series);
void initmenupaths(const char *filename);
void loadtables();
void timerhandler();
inline void (*oldtimerhandler)() = nullptr; // the timer handler in place before ours
inline int capfil = -1;                     // the capture script's handle while it is open
int askyesno();                             // waits for y, Y, n or N: 1 for yes, 0 for no

// Tile relocation (relocate.cpp).
int swapwalls(long swapwall1, long swapwall2);
// Index of the archive file whose range holds the tile, or -1.
long tilefileof(long tilenum);
// The progress tone: channel 2 of the interval timer at about 290 Hz, and the
// speaker gate switched on and off.
void speakertone();
void speakeron();
void speakeroff();

// Names header (names.cpp).
int loadnames();
int savenames();
inline constexpr char NAMESCOMMENT[] =
    "//Be careful when changing this file - it is parsed by Vexlor and Quarn.\r\n";
// Assembles one "#define NAME N" line with CR LF into out (64 bytes); its length.
long namesline(char *out, const char *name, long tilenum);

// Map renumbering (maps.cpp).
inline int16_t nummaps = 0;                  // boards of an old-format map file
inline std::array<int16_t, 64> numsprites{}; // their sprite counts
void updatemaps();
void reportmaps();
// One map file: its tile numbers renumbered through tilookup2 (a negative entry
// leaves the number as it is), or its uses added to the counts in tilookup2.
void updatemapfile(const char *filename);
void countmapfile(const char *filename);

// The starter tile set (starter.cpp): creates dir with its files.  0, or -1 with a
// message on stderr; refuses to overwrite existing files.
int makestarterset(const char *dir);
// Its names header and map file (startermap.cpp); 0, or -1 with a message.
int makestarternames(const char *dir);
int makestartermap(const char *dir);
// One file of the starter set, written safely; 0, or -1.
int writestarterfile(const std::string &path, const std::vector<uint8_t> &data);
