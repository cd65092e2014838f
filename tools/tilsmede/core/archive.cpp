// The tile archive: the pool, the header scan at start-up, and loading and saving
// one archive file at a time.
#include "core/core.h"
#include "core/history.h"
#include "core/services.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr long HEADERSIZE = 16;
// A load refused after it had read over the pool, which then holds no file whole.
constexpr int POOLLOST = -2;

// A load refused while no file is loaded yet is the start-up's own: with nothing
// in the pool there is nothing to edit, so the whole reason (why) goes to the
// console and the window, and the program ends.  Later the loaded file stays and
// the status line says it shortly (fmt with the file's name).
int loadfailed(const char *fmt, const char *name, const char *why) {
    if (curtilefile >= 0) {
        printmessagename(fmt, name);
        return -1;
    }
    startupfailed(why);
}

// Why an archive cannot be read, with its name: "NAME: reason".
const char *reason(const char *name, const char *fmt, long a = 0, long b = 0) {
    static char why[128];
    int n = std::snprintf(why, sizeof why, "%s: ", name);
    std::snprintf(why + n, sizeof why - size_t(n), fmt, a, b);
    return why;
}

int unreadable(const char *name) {
    return loadfailed("Cannot read %s", name, reason(name, "cannot be read"));
}

int cutshort(const char *name, long needs, long has) {
    return loadfailed(
        "%s is truncated", name,
        reason(name, "cut short (the header needs %ld bytes, the file has %ld)", needs, has));
}

// The range a file at index f must hold so that the ranges follow each other
// without gaps and stay inside the tile numbers.
bool rangefits(long f, long start, long end) {
    long expect = f == 0 ? 0 : localtileend[f - 1] + 1;
    return start == expect && end >= start && end < MAXTILES;
}

// Makes file f the loaded one with all its tiles empty.
void setupempty(long f) {
    for (long t = localtilestart[f]; t <= localtileend[f]; t++) {
        tilesizx[t] = tilesizy[t] = 0;
        picanm[t] = 0;
        waloff[t] = pic;
    }
    totpicsiz = 0;
    curtilefile = f;
    poollost = 0;
    buildartname(artfilename, f);
}

// Appends a file of file 0's span after the last one and makes it the loaded one.
// Nothing reaches the disk until it is saved.
void appendfile() {
    long m = numtilefiles;
    localtilestart[m] = localtileend[m - 1] + 1;
    localtileend[m] = localtilestart[m] + (localtileend[0] - localtilestart[0]);
    if (localtileend[m] >= MAXTILES) localtileend[m] = MAXTILES - 1;
    numtilefiles = m + 1;
    setupempty(m);
}

// Reads file f (already open) into the tables and the pool.  Nothing changes
// unless the whole file can be taken.
int readarchive(int fh, long f, const char *name) {
    static std::array<int16_t, MAXTILES> sizx, sizy;
    static std::array<int32_t, MAXTILES> anm;
    const long filesize = dosseek(fh, 0, SEEK_END);
    if (filesize < 0 || dosseek(fh, 0, SEEK_SET) != 0) {
        return loadfailed("Cannot read %s", name, reason(name, "cannot be read"));
    }
    uint8_t header[HEADERSIZE];
    const long got = dosread(fh, header, HEADERSIZE);
    if (got < 0) return unreadable(name);
    if (got != HEADERSIZE) return cutshort(name, HEADERSIZE, filesize);
    if (le32(header) != 1) {
        return loadfailed("Wrong art version", name,
                          reason(name, "wrong art version %ld", long(le32(header))));
    }
    long start = le32(header + 8), end = le32(header + 12);
    if (start != localtilestart[f] || end != localtileend[f]) {
        return loadfailed("Bad range in %s", name, reason(name, "bad tile range"));
    }
    long n = end - start + 1;
    for (auto [table, size] :
         {std::pair<void *, long>{sizx.data(), 2 * n}, {sizy.data(), 2 * n}, {anm.data(), 4 * n}}) {
        const long got = dosread(fh, table, size);
        if (got < 0) return unreadable(name);
        if (got != size) return cutshort(name, HEADERSIZE + 8 * n, filesize);
    }
    long total = 0;
    bool plausible = true; // every tile a size the editor can hold
    for (long i = 0; i < n; i++) {
        long bytes = tilepixelbytes(sizx[i], sizy[i]);
        total += bytes;
        if (bytes > 0 && (sizx[i] > MAXXDIM || sizy[i] > MAXYDIM || sizx[i] < 0)) plausible = false;
    }
    if (filesize < HEADERSIZE + 8 * n + total && !plausible) {
        return loadfailed("%s is damaged", name, reason(name, "its tile table does not add up"));
    }
    // A file too big for the pool is fatal only at start-up, with nothing loaded
    // yet; later it is refused and the loaded file stays, its tables untouched.
    // Its claimed sizes are judged before its length, and the scratch buffer is
    // given back only to a file that is whole and fits with it.
    if (total >= totpicmem + (buf2 ? BUFSIZE : 0)) {
        return loadfailed("No memory for %s", name, "Not enough memory to fit artwork data.");
    }
    if (filesize < HEADERSIZE + 8 * n + total) {
        return cutshort(name, HEADERSIZE + 8 * n + total, filesize);
    }
    if (dosseek(fh, HEADERSIZE + 8 * n, SEEK_SET) < 0) return unreadable(name);
    if (total >= totpicmem) {
        buf2 = nullptr;
        totpicmem += BUFSIZE;
    }
    // The pixels first: the tables follow only once the whole file is in.  Should
    // the read fail, or the file shrink under us, the pool holds no file whole.
    const long pixels = dosread(fh, pic, total);
    if (pixels != total) {
        if (pixels < 0) {
            unreadable(name);
        } else {
            cutshort(name, HEADERSIZE + 8 * n + total, HEADERSIZE + 8 * n + pixels);
        }
        return POOLLOST;
    }

    long offset = 0;
    for (long i = 0; i < n; i++) {
        tilesizx[start + i] = sizx[i];
        tilesizy[start + i] = sizy[i];
        picanm[start + i] = anm[i];
        waloff[start + i] = pic + offset;
        offset += tilepixelbytes(sizx[i], sizy[i]);
    }
    artversion = 1;
    numtiles = le32(header + 4);
    totpicsiz = total;
    curtilefile = f;
    poollost = 0;
    buildartname(artfilename, f);
    return 0;
}

// Loads file f into the tables and the pool: its tiles empty when it is in the
// table but not on disk (appended and never saved, or removed).  0, -1 with
// nothing changed, or POOLLOST.
int loadfile(long f) {
    char name[20];
    std::memcpy(name, artfilename, sizeof name);
    buildartname(name, f);
    int fh = dosopen(name, OPEN_READ);
    if (fh < 0) {
        if (dosexists(name)) return unreadable(name);
        setupempty(f);
        return 0;
    }
    // Closed on every way out, the start-up's exit in the fuzz build included.
    struct closer {
        int fh;
        ~closer() { dosclose(fh); }
    } file{fh};
    return readarchive(file.fh, f, name);
}

// Why a save failed, on the status line, within its 28 characters: -1.
int savefailed(const char *name) {
    char why[120];
    printmessage(notsaved(name, why, sizeof why));
    return -1;
}

int writeall(int fh, const void *data, long count) {
    return doswrite(fh, data, count) == count ? 0 : -1;
}

// Writes the pool's pixels of tiles start..end, each tile of positive width and
// height through remap when one is given.  0, or -1.
int writepool(int fh, long start, long end, const uint8_t *remap) {
    if (!remap) return writeall(fh, pic, totpicsiz);
    static uint8_t chunk[65536];
    for (long t = start; t <= end; t++) {
        const uint8_t *p = waloff[t];
        const long size = tilepixelbytes(tilesizx[t], tilesizy[t]);
        const bool through = tilesizx[t] > 0 && tilesizy[t] > 0;
        for (long done = 0; done < size;) {
            const long n = std::min(size - done, long(sizeof chunk));
            if (through) {
                remappixels(p + done, chunk, n, remap);
            } else {
                std::memcpy(chunk, p + done, size_t(n));
            }
            if (writeall(fh, chunk, n) != 0) return -1;
            done += n;
            releasetimeslice();
        }
    }
    return 0;
}

// Writes the archive file of tiles start..end to tempname: its header with the
// given version and numtiles words, then the tables and the pool of the loaded
// file (its pixels through remap when given), or all-empty tables.  The copy
// takes name's place only when complete, so a failed save leaves the previous
// file as it was; with hold it stays under tempname for the caller to put in
// place.  0, or -1.
int writeartfile(const char *tempname, const char *name, long start, long end, uint8_t *header,
                 bool loaded, const uint8_t *remap = nullptr, bool hold = false) {
    const long n = end - start + 1;
    int fh = dossavebegin(tempname, name);
    if (fh < 0) return -1;
    static uint8_t tables[8 * MAXTILES];
    std::memset(tables, 0, 8 * n);
    for (long i = 0; i < n && loaded; i++) {
        setle16(tables + 2 * i, tilesizx[start + i]);
        setle16(tables + 2 * n + 2 * i, tilesizy[start + i]);
        setle32(tables + 4 * n + 4 * i, picanm[start + i]);
    }
    setle32(header + 8, start);
    setle32(header + 12, end);
    int bad = writeall(fh, header, HEADERSIZE) || writeall(fh, tables, 2 * n) ||
              writeall(fh, tables + 2 * n, 2 * n) || writeall(fh, tables + 4 * n, 4 * n);
    if (!bad && loaded && writepool(fh, start, end, remap) != 0) {
        conprintf("SAVE UNSUCCESSFUL!\n");
        bad = 1;
    }
    return dossaveend(fh, tempname, hold ? nullptr : name, !bad);
}

// The temporary name beside an archive file: its name with ".tmp".
void arttempname(char *tempname, const char *name) {
    std::memcpy(tempname, name, 20);
    std::strcpy(tempname + 8, ".tmp");
}

// Another archive file f with the header words of this save and its own range,
// the rest copied as it is, to tempname, left there for the caller to put in
// place; a file whose header holds them already is left alone, so that a move
// rarely copies the whole series.  1 written, 0 left alone, or -1.
int saveheaderof(const char *tempname, const char *name, long f, uint8_t *header) {
    const int in = dosopen(name, OPEN_READ);
    if (in < 0) return -1;
    setle32(header + 8, localtilestart[f]);
    setle32(header + 12, localtileend[f]);
    uint8_t old[HEADERSIZE];
    if (dosread(in, old, HEADERSIZE) == HEADERSIZE && std::memcmp(old, header, HEADERSIZE) == 0) {
        dosclose(in);
        return 0;
    }
    const int out = dossavebegin(tempname, name);
    if (out < 0) {
        dosclose(in);
        return -1;
    }
    static uint8_t chunk[65536];
    bool whole =
        dosseek(in, HEADERSIZE, SEEK_SET) == HEADERSIZE && writeall(out, header, HEADERSIZE) == 0;
    for (long got; whole && (got = dosread(in, chunk, sizeof chunk)) != 0;)
        whole = got > 0 && writeall(out, chunk, got) == 0;
    dosclose(in);
    return dossaveend(out, tempname, nullptr, whole) == 0 ? 1 : -1;
}

// The header words of a save: the version, and numtiles counted up to the last
// tile below 4096 that is at least 2 pixels wide or high.
void saveheader(uint8_t *header) {
    long t = 4095;
    while (t >= NUMBERBLOCK && zeroblock(tilesizx, t + 1 - NUMBERBLOCK) &&
           zeroblock(tilesizy, t + 1 - NUMBERBLOCK))
        t -= NUMBERBLOCK;
    while (tilesizx[t] < 2 && tilesizy[t] < 2 && t > 0) t--;
    numtiles = t + 1;
    setle32(header, artversion);
    setle32(header + 4, numtiles);
}

} // namespace

long tilepixelbytes(long width, long height) {
    return width * height > 0 ? width * height : 0;
}

void remappixels(const uint8_t *from, uint8_t *to, long n, const uint8_t *map) {
    // Two pixels a look-up, through a table of every pair, made again only when
    // the map changes: a palette's remapping runs over every tile of the set.
    static std::array<uint8_t, 256> pairsof{};
    static std::array<uint16_t, 65536> pairs{};
    static bool made = false;
    if (!made || std::memcmp(pairsof.data(), map, 256) != 0) {
        std::memcpy(pairsof.data(), map, 256);
        for (int a = 0; a < 256; a++)
            for (int b = 0; b < 256; b++) {
                const uint8_t in[2] = {uint8_t(a), uint8_t(b)}, out[2] = {map[a], map[b]};
                uint16_t at;
                std::memcpy(&at, in, 2);
                std::memcpy(&pairs[at], out, 2);
            }
        made = true;
    }
    long k = 0;
    for (; k + 2 <= n; k += 2) {
        uint16_t two;
        std::memcpy(&two, from + k, 2);
        two = pairs[two];
        std::memcpy(to + k, &two, 2);
    }
    if (k < n) to[k] = map[from[k]];
}

void buildartname(char *name, long fileindex) {
    if (name != artfilename) std::memcpy(name, artfilename, 5);
    name[5] = char('0' + fileindex / 100 % 10);
    name[6] = char('0' + fileindex / 10 % 10);
    name[7] = char('0' + fileindex % 10);
    std::strcpy(name + 8, ".art");
}

void gohome() {
    char path[sizeof curpath + 2];
    std::snprintf(path, sizeof path, "%s\\", curpath);
    doschdir(path);
}

uintptr_t convalloc32(long size) {
    return dosallocate((size + 15) / 16);
}

void setuppool(long maxsize) {
    totpicmem = maxsize;
    pic = nullptr;
    while (totpicmem > 0 && !(pic = static_cast<uint8_t *>(std::malloc(size_t(totpicmem)))))
        totpicmem -= 4096;
    if (!pic) startupfailed("Not enough memory to fit artwork data.");
    buf2 = nullptr;
    if (totpicmem > 1048576) {
        buf2 = pic + totpicmem - BUFSIZE;
        totpicmem -= BUFSIZE;
    }
    totpicsiz = 0;
}

void resetcore() {
    // The tables cleared whole: a fill loops entry by entry where a sanitizer
    // checks each one.
    clearmemory(tilesizx);
    clearmemory(tilesizy);
    clearmemory(picanm);
    clearmemory(waloff);
    clearmemory(names);
    // No tile has moved yet: every tile is where it started.
    tilookup = STARTNUMBERS;
    clearmemory(tilookup2);

    numtilefiles = 0;
    localtilestart.fill(-1);
    localtileend.fill(-1);
    curtilefile = -1;
    std::strcpy(artfilename, "tiles000.art");
    artversion = 1;
    numtiles = 0;
    allasksave = mustsavelocals = 0;
    poolchanges = 0;
    poollost = 0;

    pic = nullptr;
    totpicmem = totpicsiz = 0;
    buf2 = nullptr;

    clearmemory(buf);
    picnum = 0;
    xdim = ydim = 0;
    c = d = 0;
    asksave = 0;

    ch = keystate = 0;
    keystateptr = nullptr;
    markx = marky = markxlen = markylen = 0;
    linex = liney = -1;
    col = 0;
    trailstatus = 0;
    needtosavenames = 0;
    namesnotread[0] = 0;
    namesnotc[0] = 0;
    namesoriginal.clear();
    std::memset(printbuf, 0, sizeof printbuf);
    resethistory();
    moustat = mousx = mousy = bstatus = 0;
    pointerx = pointery = strokex = strokey = -1;
    pointerbuttons = 0;
    pointerheld = 0;
    mousz = 0;
    clickms = -1;
    clickx = clicky = 0;
    totalclock = 0;

    std::memset(curpath, 0, sizeof curpath);
    std::memset(menupath, 0, sizeof menupath);
    clearmemory(sintable);
    oldtimerhandler = nullptr;
    markclock = 0;
    markoldhandler = nullptr;
    markclockon = false;
    capfil = -1;
    nummaps = 0;
    clearmemory(numsprites);
    mapsowed.clear();
    pendingondisk.clear();
}

void scanartheaders() {
    localtilestart.fill(-1);
    localtileend.fill(-1);
    numtilefiles = 0;
    gohome();
    char name[20];
    std::memcpy(name, artfilename, sizeof name);
    for (;;) {
        buildartname(name, numtilefiles);
        int fh = dosopen(name, OPEN_READ);
        if (fh < 0) {
            // One that is there but cannot be opened must not end the series, or
            // an append past the file before it would take its place.
            if (dosexists(name)) startupfailed(reason(name, "cannot be read"));
            break;
        }
        if (numtilefiles == MAXTILEFILES) {
            dosclose(fh);
            conprintf("Only the first %ld archive files are used.\n", MAXTILEFILES);
            break;
        }
        uint8_t header[HEADERSIZE];
        long got = dosread(fh, header, HEADERSIZE);
        dosclose(fh);
        if (got < 0) startupfailed(reason(name, "cannot be read"));
        if (got != HEADERSIZE) {
            startupfailed(reason(name, "cut short (the header needs %ld bytes, the file has %ld)",
                                 HEADERSIZE, got < 0 ? 0 : got));
        }
        artversion = le32(header);
        if (artversion != 1) startupfailed(reason(name, "wrong art version %ld", long(artversion)));
        // A file whose range does not follow the one before cannot be placed in
        // the table; going on without it would let an append replace it.
        if (!rangefits(numtilefiles, le32(header + 8), le32(header + 12))) {
            startupfailed(reason(name, "bad tile range"));
        }
        numtiles = le32(header + 4);
        localtilestart[numtilefiles] = le32(header + 8);
        localtileend[numtilefiles] = le32(header + 12);
        numtilefiles++;
    }
}

const char *notsaved(const char *name, char *out, long size) {
    // The journal by what it is: its name would not leave room for the reason.
    const bool journal = std::string_view(name) == PENDINGFILE;
    const char *shown = journal ? "The journal" : name;
    if (const char *what = dosnotfile(name))
        std::snprintf(out, size_t(size), "%s is %s", shown, what);
    else if (dosreadonly(name))
        std::snprintf(out, size_t(size), "%s is read-only", shown);
    else
        std::snprintf(out, size_t(size), journal ? "Cannot write the journal" : "Cannot write %s",
                      name);
    return out;
}

int loadpics(long dapicnum) {
    if (dapicnum < 0 || dapicnum >= MAXTILES) return -1;
    long i = curtilefile < 0 ? 0 : curtilefile;
    while (dapicnum < localtilestart[i] && i > 0) i--;
    while (dapicnum > localtileend[i] && i < numtilefiles - 1) i++;
    if (i == curtilefile && dapicnum <= localtileend[i]) return -1;

    gohome();
    bool append = dapicnum > localtileend[i] && numtilefiles > 0;
    if (append) {
        // Only the file right after the last one is appended; its name must not
        // belong to a file on disk that the scan did not reach.
        char name[20];
        buildartname(name, numtilefiles);
        if (dapicnum > localtileend[numtilefiles - 1] + 1 + (localtileend[0] - localtilestart[0])) {
            char msg[40];
            std::snprintf(msg, sizeof msg, "No file holds tile %ld", dapicnum);
            printmessage(msg);
            return -1;
        }
        if (numtilefiles == MAXTILEFILES) {
            printmessage("Too many archive files");
            return -1;
        }
        if (dosexists(name)) {
            printmessagename("%s already exists", name);
            return -1;
        }
    }

    if (curtilefile == -1) {
        allasksave = 0;
    } else if (savepics() != 0) {
        return -1; // the loaded file keeps its changes and stays loaded
    }
    // The pool is filled anew from here on.
    poolchanges++;

    if (append) {
        appendfile();
        return 0;
    }
    if (numtilefiles == 0) {
        // The scan opened no file; one that is there all the same must not be
        // replaced by an empty set at the first save.
        char first[20];
        std::memcpy(first, artfilename, sizeof first);
        buildartname(first, 0);
        if (dosexists(first)) return unreadable(first);
        artversion = 1;
        numtiles = 0;
        localtilestart[0] = 0;
        localtileend[0] = 255;
        numtilefiles = 1;
        setupempty(0);
        return dapicnum <= localtileend[0] ? 0 : loadpics(dapicnum);
    }

    const long was = curtilefile;
    const int loaded = loadfile(i);
    // The file loaded before comes back from the disk, where the save above left
    // it.  Should that fail too, no save may be made from the pool.
    if (loaded == POOLLOST && was >= 0 && loadfile(was) != 0) poollost = 1;
    return loaded == 0 ? 0 : -1;
}

int savepics(savechange *also) {
    if (allasksave == 0) return 0;
    if (poollost) {
        printmessagename("Cannot reload %s", artfilename);
        return -1;
    }
    allasksave = 0;
    gohome();

    // Every file of the save is one change: the other archives' headers, the
    // archive, names.h and the maps' journal go in place together or not at all.
    savechange change;
    const auto refuse = [&](const char *name) {
        changedrop(change);
        poolchanged();
        return savefailed(name);
    };
    uint8_t header[HEADERSIZE];
    saveheader(header);
    char name[20]; // the names of the other files
    std::memcpy(name, artfilename, sizeof name);
    char tempname[20];
    if (mustsavelocals) {
        for (long f = 0; f < numtilefiles; f++) {
            if (f == curtilefile) continue;
            buildartname(name, f);
            if (!dosexists(name)) continue;
            arttempname(tempname, name);
            const int written = saveheaderof(tempname, name, f, header);
            if (written < 0) return refuse(name);
            if (written) changeput(change, tempname, name);
        }
    }

    const long start = curtilefile >= 0 ? localtilestart[curtilefile] : 0;
    const bool archive = curtilefile >= 0 && start <= localtileend[curtilefile] && start < MAXTILES;
    std::vector<mapdebt> owed = pendingondisk;
    if (archive) {
        buildartname(artfilename, curtilefile);
        printmessagename("Updating %s...", artfilename);
        if (localtileend[curtilefile] >= MAXTILES) localtileend[curtilefile] = MAXTILES - 1;
        if (pendingchange(change, owed) != 0) return refuse(PENDINGFILE);
        // Files below this one that never reached the disk (appended and left
        // unchanged) are written empty, so that the series on disk has no gap and
        // the next start finds this file.
        for (long f = 0; f < curtilefile; f++) {
            buildartname(name, f);
            arttempname(tempname, name);
            if (dosexists(name)) continue;
            if (writeartfile(tempname, name, localtilestart[f], localtileend[f], header, false,
                             nullptr, true))
                return refuse(name);
            changeput(change, tempname, name);
        }
        arttempname(tempname, artfilename);
        if (writeartfile(tempname, artfilename, start, localtileend[curtilefile], header, true,
                         nullptr, true))
            return refuse(artfilename);
        changeput(change, tempname, artfilename);
        // The names follow the tiles they name.
        if (needtosavenames) {
            // The names.h.bak kept of a names.h not read in full may be what failed.
            if (savenamescopy("names.tmp") != 0)
                return refuse(namesoriginal.empty() ? "names.h" : "names.h.bak");
            changeput(change, "names.tmp", "names.h");
        }
    }
    if (also) {
        for (size_t i = 0; i < also->temps.size(); i++)
            changeput(change, also->temps[i], also->names[i]);
        *also = {};
    }
    std::string refused;
    if (doscommit(".", change, &refused) != 0) {
        poolchanged();
        return savefailed(refused.c_str());
    }
    mustsavelocals = 0;
    if (!archive) return 0;
    pendingondisk = std::move(owed);
    needtosavenames = 0;
    printmessagename("%s updated.", artfilename);
    return 0;
}

int saveremappedcopy(const char *tempname, const uint8_t *remap) {
    if (curtilefile < 0) return -1;
    const long start = localtilestart[curtilefile], end = localtileend[curtilefile];
    if (start > end || start < 0 || end >= MAXTILES) return -1;
    uint8_t header[HEADERSIZE];
    saveheader(header);
    char name[20];
    std::memcpy(name, artfilename, sizeof name);
    buildartname(name, curtilefile);
    return writeartfile(tempname, name, start, end, header, true, remap, true);
}

namespace {

// The archive open on fh, size bytes long, into a: each part read straight into
// its place, the pixels into their tiles, or with offsets only where each tile's
// pixels start (one more entry: where the last ends).  nullptr, or the refusal.
const char *readartparts(int fh, long size, artcontents &a, std::vector<long> *offsets) {
    auto readexactly = [&](void *to, long n) { return dosread(fh, to, n) == n; };
    uint8_t head[HEADERSIZE];
    if (size < HEADERSIZE) return "%s is truncated";
    if (!readexactly(head, HEADERSIZE)) return "%s: cannot read";
    a.version = le32(head);
    a.numtiles = le32(head + 4);
    a.start = le32(head + 8);
    a.end = le32(head + 12);
    if (a.version != 1) return "%s: wrong art version";
    if (a.start < 0 || a.end < a.start || a.end >= MAXTILES) return "Bad range in %s";
    const long n = a.end - a.start + 1;
    if (size < HEADERSIZE + 8 * n) return "%s is truncated";
    std::vector<uint8_t> fields(size_t(8 * n));
    if (!readexactly(fields.data(), 8 * n)) return "%s: cannot read";
    a.sizx.resize(n);
    a.sizy.resize(n);
    a.anm.resize(n);
    a.pixels.assign(offsets ? 0 : n, {});
    if (offsets) offsets->resize(size_t(n) + 1);
    long pos = HEADERSIZE + 8 * n;
    for (long i = 0; i < n; i++) {
        a.sizx[i] = le16(fields.data() + 2 * i);
        a.sizy[i] = le16(fields.data() + 2 * n + 2 * i);
        a.anm[i] = le32(fields.data() + 4 * n + 4 * i);
        const long bytes = tilepixelbytes(a.sizx[i], a.sizy[i]);
        if (offsets) (*offsets)[size_t(i)] = pos;
        if (bytes == 0) continue;
        if (pos + bytes > size) return "%s is truncated";
        if (!offsets) {
            a.pixels[i].resize(size_t(bytes));
            if (!readexactly(a.pixels[i].data(), bytes)) return "%s: cannot read";
        }
        pos += bytes;
    }
    if (offsets) (*offsets)[size_t(n)] = pos;
    return nullptr;
}

// The archive file name read into a, its pixels too unless offsets takes where
// they are: the handle still open, or -1 with the reason in why.
int readart(const char *name, artcontents &a, std::vector<long> *offsets, char *why, long whysize) {
    auto refuse = [&](const char *fmt) {
        std::snprintf(why, size_t(whysize), fmt, name);
        return -1;
    };
    const int fh = dosopen(name, OPEN_READ);
    if (fh < 0) return refuse("%s: cannot read");
    const long size = dosseek(fh, 0, SEEK_END);
    // No archive the editor can load is larger: its pixels fit in the pool.
    if (size > HEADERSIZE + 8 * MAXTILES + POOLMAX) {
        dosclose(fh);
        return refuse("%s does not fit in memory");
    }
    const char *refusal = size < 0 || dosseek(fh, 0, SEEK_SET) != 0
                              ? "%s: cannot read"
                              : readartparts(fh, size, a, offsets);
    if (!refusal) return fh;
    dosclose(fh);
    return refuse(refusal);
}

} // namespace

int readartcontents(const char *name, artcontents &a, char *why, long whysize) {
    const int fh = readart(name, a, nullptr, why, whysize);
    if (fh < 0) return -1;
    dosclose(fh);
    return 0;
}

int readartlayout(const char *name, artcontents &a, std::vector<long> &offsets, char *why,
                  long whysize) {
    return readart(name, a, &offsets, why, whysize);
}

int artlayout(const std::vector<uint8_t> &head, long size, artcontents &a,
              std::vector<long> &offsets, long &end, const char *&why) {
    const uint8_t *f = head.data();
    why = "it is cut short";
    if (size < HEADERSIZE || long(head.size()) < HEADERSIZE) return -1;
    a.version = le32(f);
    a.numtiles = le32(f + 4);
    a.start = le32(f + 8);
    a.end = le32(f + 12);
    if (a.version != 1 || a.start < 0 || a.end < a.start || a.end >= MAXTILES) {
        why = "it is no tile archive";
        return -1;
    }
    const long n = a.end - a.start + 1;
    if (size < HEADERSIZE + 8 * n || long(head.size()) < HEADERSIZE + 8 * n) return -1;
    a.sizx.resize(size_t(n));
    a.sizy.resize(size_t(n));
    a.anm.resize(size_t(n));
    a.pixels.clear();
    offsets.resize(size_t(n) + 1);
    long pos = HEADERSIZE + 8 * n;
    for (long i = 0; i < n; i++) {
        a.sizx[size_t(i)] = le16(f + HEADERSIZE + 2 * i);
        a.sizy[size_t(i)] = le16(f + HEADERSIZE + 2 * n + 2 * i);
        a.anm[size_t(i)] = le32(f + HEADERSIZE + 4 * n + 4 * i);
        offsets[size_t(i)] = pos;
        pos += tilepixelbytes(a.sizx[size_t(i)], a.sizy[size_t(i)]);
        if (pos > size) return -1;
    }
    offsets[size_t(n)] = end = pos;
    return 0;
}

long artheadsize(const artcontents &a) {
    return HEADERSIZE + 8 * (a.end - a.start + 1);
}

void writearthead(const artcontents &a, uint8_t *to) {
    const long n = a.end - a.start + 1;
    setle32(to, a.version);
    setle32(to + 4, a.numtiles);
    setle32(to + 8, a.start);
    setle32(to + 12, a.end);
    for (long i = 0; i < n; i++) {
        setle16(to + HEADERSIZE + 2 * i, a.sizx[i]);
        setle16(to + HEADERSIZE + 2 * n + 2 * i, a.sizy[i]);
        setle32(to + HEADERSIZE + 4 * n + 4 * i, a.anm[i]);
    }
}

int writeartcontents(const char *tempname, const char *name, const artcontents &a) {
    const long n = a.end - a.start + 1;
    // The whole file in one block, written with one call.
    size_t total = size_t(artheadsize(a));
    for (long i = 0; i < n; i++) total += a.pixels[i].size();
    std::vector<uint8_t> file(size_t(artheadsize(a)));
    file.reserve(total);
    writearthead(a, file.data());
    for (long i = 0; i < n; i++) file.insert(file.end(), a.pixels[i].begin(), a.pixels[i].end());
    const int fh = dossavebegin(tempname, name);
    if (fh < 0) return -1;
    const bool whole = writeall(fh, file.data(), long(file.size())) == 0;
    return dossaveend(fh, tempname, nullptr, whole);
}
