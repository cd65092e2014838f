// The tile set as PNG files and a manifest, and back.  Both ways write every file
// to a temporary name first and put them in place only once all are complete, so
// a refusal on the way leaves every file on disk as it was.  The PNG files of one
// archive file are encoded or decoded as independent jobs on all processors.
#include "pictures/pngset.h"

#include "core/core.h"
#include "palette/palette.h"
#include "pictures/pngfile.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long DEFAULTSPAN = 256; // the tiles of an archive file when none exists yet

int failed(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int failed(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(pngseterror, sizeof pngseterror, fmt, ap);
    va_end(ap);
    return -1;
}

// A file of the set or the export that could not be written, and why.
int writefailed(const std::string &name) {
    if (const char *what = dosnotfile(name.c_str()))
        return failed("%s is %s: not saved", name.c_str(), what);
    return failed("%s: cannot write it", name.c_str());
}

std::string artname(long f) {
    char name[32];
    std::snprintf(name, sizeof name, "tiles%03ld.art", f);
    return name;
}

std::string tilepng(long tile) {
    char name[32];
    std::snprintf(name, sizeof name, "%04ld.png", tile);
    return name;
}

std::string tiletemp(long tile) {
    char name[32];
    std::snprintf(name, sizeof name, "%04ld.tmp", tile);
    return name;
}

struct archiverange {
    long start, end;
};

// The archive files of the current directory, as the editor finds them at
// start-up: tiles000.art on, each range following the one before.
int scanseries(std::vector<archiverange> &files) {
    files.clear();
    for (long f = 0; f < MAXTILEFILES; f++) {
        const std::string name = artname(f);
        const int fh = dosopen(name.c_str(), OPEN_READ);
        if (fh < 0) {
            // A file that is there but cannot be opened must not end the series early.
            if (dosexists(name.c_str())) return failed("%s: cannot read", name.c_str());
            break;
        }
        uint8_t head[16];
        const long got = dosread(fh, head, sizeof head);
        dosclose(fh);
        if (got < 0) return failed("%s: cannot read", name.c_str());
        if (got != long(sizeof head)) return failed("%s is truncated", name.c_str());
        const long start = le32(head + 8), end = le32(head + 12);
        const long expect = files.empty() ? 0 : files.back().end + 1;
        if (start != expect || end < start || end >= MAXTILES)
            return failed("Bad tile range in %s", name.c_str());
        files.push_back({start, end});
    }
    return 0;
}

int readpalettedat() {
    const int fh = dosopen("palette.dat", OPEN_READ);
    const bool read = fh >= 0 && dosread(fh, palette.data(), 768) == 768;
    if (fh >= 0) dosclose(fh);
    return read ? 0 : failed("palette.dat: cannot read");
}

// names.h into an empty names table; a names.h that is there but cannot be read
// must not pass for a set without names.
int readnames() {
    names = {};
    if (!dosexists("names.h")) return 0;
    return loadnames() == 0 ? 0 : failed("names.h: cannot read");
}

// The temporary files written so far and the names they are to take.
struct pendingfile {
    std::string tempname, name;
};

void discard(const std::vector<pendingfile> &pending) {
    for (const pendingfile &p : pending) dossavedrop(p.tempname.c_str());
}

// Every temporary file in its place and every file of removed gone, as one change
// with its record in dir, or nothing.
int place(const char *dir, const std::vector<pendingfile> &pending,
          const std::vector<std::string> &removed = {}) {
    savechange change;
    for (const pendingfile &p : pending) changeput(change, p.tempname, p.name);
    for (const std::string &r : removed) changeremove(change, r);
    std::string refused;
    if (doscommit(dir, change, &refused) != 0)
        return failed("%s: cannot replace it; no file was changed", refused.c_str());
    return 0;
}

// The temporary files an export writes in its folder: NNNN.tmp and tiles.tmp.
bool exportleftover(const std::string &, const std::string &leaf) {
    if (leaf == "tiles.tmp") return true;
    if (leaf.size() != 8 || leaf.compare(4, 4, ".tmp") != 0) return false;
    return std::all_of(leaf.begin(), leaf.begin() + 4,
                       [](char ch) { return ch >= '0' && ch <= '9'; });
}

// ---------------------------------------------------------------------------
// Export.

constexpr char MANIFESTHEAD[] = "# tilsmede tile set: tile name width height animation frames "
                                "speed xoffset yoffset flags\n";

// The tile a name the search for *.png found stands for when it is NNNN.png; -1
// for any other name.
long pngtile(const char *name) {
    if (std::strlen(name) != 8) return -1;
    long tile = 0;
    for (int i = 0; i < 4; i++) {
        if (name[i] < '0' || name[i] > '9') return -1;
        tile = tile * 10 + (name[i] - '0');
    }
    return tile;
}

// The export replaces or removes only pictures it wrote: dir may hold no NNNN.png
// but those its earlier export's manifest lists with pixels, and only of tiles
// first..last, which this export writes or removes again.
int checkfolder(const std::string &dir, long first, long last) {
    std::vector<bool> listed(MAXTILES, false);
    std::vector<uint8_t> text;
    const std::string manifestname = dir + "/" + MANIFESTNAME;
    if (dosexists(manifestname.c_str())) {
        std::vector<manifestentry> entries;
        char why[200];
        const long headlen = long(sizeof MANIFESTHEAD - 2); // without its line end
        if (dosreadfile(manifestname.c_str(), text) != 0 || long(text.size()) < headlen ||
            std::memcmp(text.data(), MANIFESTHEAD, size_t(headlen)) != 0 ||
            parsemanifest(text.data(), long(text.size()), entries, why, sizeof why) != 0)
            return failed("%s is not from an earlier export here; choose an empty folder",
                          MANIFESTNAME);
        for (const manifestentry &e : entries) listed[size_t(e.tile)] = e.width > 0 && e.height > 0;
    }
    // The search runs to its end, which frees it; the first refusal is kept.
    int r = 0;
    longfindentry f;
    for (int more = doslongfindfirst((dir + "/*.png").c_str(), 0, &f); more == 0;
         more = doslongfindnext(&f)) {
        const long tile = pngtile(f.name);
        if (tile < 0 || r != 0) continue;
        if (tile >= MAXTILES || !listed[size_t(tile)])
            r = failed("%s is not from an earlier export here; choose an empty folder", f.name);
        else if (tile < first || tile > last)
            r = failed("%s is from an earlier export of other tiles; choose an empty folder",
                       f.name);
    }
    return r;
}

// An archive of the export: its tables, where its tiles' pixels lie, and its
// handle, open while its pictures are written.
struct exportart {
    std::string name;
    artcontents art;
    std::vector<long> offsets;
    int handle = -1;
};

// The tiles with pixels of all the archives exported, as one batch of jobs, so that
// no archive waits for the last picture of the one before.  Each job reads its
// tile's pixels itself: no archive's pixels are held in memory all at once.
struct exportjobs {
    std::string dir;
    std::deque<exportart> arts;
    std::vector<std::pair<const exportart *, long>> tiles; // archive and tile number
    // Per job: 0, -1 not written, or NOTREAD.
    std::vector<int> result;
};

constexpr int NOTREAD = -2; // the tile's pixels could not be read from its archive

// The archive holds a tile column by column, a PNG row by row: eight columns at
// a time, so that each row takes eight bytes at once.
void torows(const uint8_t *cols, uint8_t *rows, long w, long h) {
    long x = 0;
    for (; x + 8 <= w; x += 8) {
        const uint8_t *c = cols + x * h;
        for (long y = 0; y < h; y++) {
            uint8_t *r = rows + y * w + x;
            for (long k = 0; k < 8; k++) r[k] = c[k * h + y];
        }
    }
    for (; x < w; x++)
        for (long y = 0; y < h; y++) rows[y * w + x] = cols[x * h + y];
}

void exportone(long job, void *context) {
    auto &j = *static_cast<exportjobs *>(context);
    const auto [a, tile] = j.tiles[size_t(job)];
    const long i = tile - a->art.start;
    const long w = a->art.sizx[size_t(i)], h = a->art.sizy[size_t(i)];
    thread_local std::vector<uint8_t> cols, rows, png;
    const long bytes = a->offsets[size_t(i) + 1] - a->offsets[size_t(i)];
    cols.resize(size_t(bytes));
    if (dosreadat(a->handle, cols.data(), bytes, a->offsets[size_t(i)]) != bytes) {
        j.result[size_t(job)] = NOTREAD;
        return;
    }
    rows.resize(size_t(w * h));
    torows(cols.data(), rows.data(), w, h);
    j.result[size_t(job)] = encodepng(png, rows.data(), w, w, h, palette.data()) == 0 &&
                                    dossavewhole((j.dir + "/" + tiletemp(tile)).c_str(),
                                                 (j.dir + "/" + tilepng(tile)).c_str(), png.data(),
                                                 long(png.size()), true) == 0
                                ? 0
                                : -1;
}

// Archives are read until they hold this many bytes of pixels, then their
// pictures written: a set of a few archives is one batch, and a large one does
// not hold all its archives open at once.
constexpr long EXPORTBATCH = 64L << 20;

// The pixel bytes of the jobs.
long batchbytes(const exportjobs &jobs) {
    long n = 0;
    for (const auto &[a, tile] : jobs.tiles) {
        const size_t i = size_t(tile - a->art.start);
        n += a->offsets[i + 1] - a->offsets[i];
    }
    return n;
}

// The archives of the batch closed.
void closearts(exportjobs &jobs) {
    for (const exportart &a : jobs.arts)
        if (a.handle >= 0) dosclose(a.handle);
    jobs.arts.clear();
    jobs.tiles.clear();
}

// One archive's lines of the manifest, and its tiles with pixels as jobs.
int exportfile(long f, long first, long last, std::string &manifest, exportjobs &jobs,
               std::vector<long> &empty, std::string &notice) {
    const std::string name = artname(f);
    exportart &a = jobs.arts.emplace_back();
    a.name = name;
    const artcontents &art = a.art;
    char why[160];
    if ((a.handle = readartlayout(name.c_str(), a.art, a.offsets, why, sizeof why)) < 0)
        return failed("%s", why);
    for (long t = std::max<long>(first, art.start); t <= std::min<long>(last, art.end); t++) {
        const long i = t - art.start, w = art.sizx[size_t(i)], h = art.sizy[size_t(i)];
        if (w < 0 || h < 0) return failed("%s: tile %ld has a negative size", name.c_str(), t);
        if (w > MAXXDIM || h > MAXYDIM)
            return failed("%s: tile %ld is %ld x %ld, over 1024 x 512", name.c_str(), t, w, h);
        // A name the game's build could not compile would make the manifest one
        // that --import-png refuses: it goes as none.
        const char *tilename = names[size_t(t)].data();
        if (tilename[0] && !cidentifier(tilename)) {
            notice += "tile " + std::to_string(t) + ": its name " + tilename +
                      " is no C identifier: written as -\n";
            tilename = "";
        }
        char line[128];
        if (manifestline(line, sizeof line, t, tilename, w, h, art.anm[size_t(i)]) < 0)
            return failed("names.h: the name of tile %ld cannot stand in %s", t, MANIFESTNAME);
        manifest += line;
        if (w > 0 && h > 0)
            jobs.tiles.push_back({&a, t});
        else
            empty.push_back(t);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Import.

struct importjob {
    const manifestentry *entry;
    uint8_t *pixels; // the tile's place in its archive's file, column by column
    char why[200];
    bool bycolour; // its palette was not the set's: its colours were matched
    bool needsmap; // read again once nearestmap is ready
};

// The set's colours as the export writes them, each 8-bit colour once with the
// lowest set colour of it, in the order of the colour: made once per import, so
// that a picture's entry is found by a search of it, not a walk of the palette.
using setcolourtable = std::vector<std::pair<uint32_t, uint8_t>>;

uint32_t packed(const uint8_t *rgb) {
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

setcolourtable makesetcolours() {
    setcolourtable t;
    for (int c = 0; c < 256; c++) {
        const uint8_t rgb[3] = {widen6(palette[3 * c]), widen6(palette[3 * c + 1]),
                                widen6(palette[3 * c + 2])};
        t.emplace_back(packed(rgb), uint8_t(c));
    }
    std::stable_sort(t.begin(), t.end(), [](auto &a, auto &b) { return a.first < b.first; });
    t.erase(std::unique(t.begin(), t.end(), [](auto &a, auto &b) { return a.first == b.first; }),
            t.end());
    return t;
}

struct importjobs {
    std::string dir;
    std::vector<importjob> jobs;
    bool again; // the second round
    const setcolourtable *colours;
};

// Whether set colour c is the 8-bit colour rgb as the export writes it.
bool issetcolour(int c, const uint8_t *rgb) {
    return widen6(palette[3 * c]) == rgb[0] && widen6(palette[3 * c + 1]) == rgb[1] &&
           widen6(palette[3 * c + 2]) == rgb[2];
}

// The set colour of exactly that 8-bit colour, the lowest number, or -1.  A
// colour with none goes to the nearest opaque one, as for a truecolour pixel.
int setcolourof(const uint8_t *rgb, const setcolourtable &colours) {
    const uint32_t want = packed(rgb);
    auto at = std::lower_bound(colours.begin(), colours.end(), want,
                               [](auto &entry, uint32_t v) { return entry.first < v; });
    return at != colours.end() && at->first == want ? at->second : -1;
}

// An indexed picture whose palette is the set's, as the export writes it, keeps
// its indices.  Another program may write a palette of its own, in its own order:
// then each index goes to the set colour of its entry.  Only the entries the
// pixels use count, and an entry beyond the palette keeps its index.  The reader
// gives 255 for a transparent entry; when the picture has one, a 255 is taken for
// transparent, as entry 255 cannot be told apart from it.  1 when the colours
// were matched, 0 when they were kept, -1 when a colour needs the search while
// nearestmap is not ready (the pixels are left as they were).
int matchcolours(uint8_t *pixels, long count, const pngpicture &pic,
                 const setcolourtable &colours) {
    bool used[256] = {}, transparent = false;
    for (int i = 0; i < pic.numcols; i++) transparent = transparent || pic.alpha[i] == 0;
    // A palette that is the set's wherever it counts keeps the indices, whichever
    // entries the pixels use: the pixels need no look.
    bool setpalette = true;
    for (int i = 0; i < pic.numcols && setpalette; i++)
        setpalette = (i == 255 && transparent) || pic.alpha[i] == 0 ||
                     issetcolour(i, pic.plte.data() + 3 * i);
    if (setpalette) return 0;
    for (long k = 0; k < count; k++) used[pixels[k]] = true;
    std::array<uint8_t, 256> to;
    bool same = true;
    for (int i = 0; i < 256; i++) {
        to[i] = uint8_t(i);
        if (!used[i] || i >= pic.numcols || (i == 255 && transparent) || pic.alpha[i] == 0)
            continue;
        const uint8_t *rgb = pic.plte.data() + 3 * i;
        same = same && issetcolour(i, rgb);
        const int exact = setcolourof(rgb, colours);
        if (exact < 0 && !nearestready()) return -1;
        to[i] = exact >= 0 ? uint8_t(exact)
                           : uint8_t(nearestopaque(rgb[0] >> 2, rgb[1] >> 2, rgb[2] >> 2));
    }
    if (same) return 0;
    for (long k = 0; k < count; k++) pixels[k] = to[pixels[k]];
    return 1;
}

// The w x h pixels of rows, row by row, into cols column by column: eight
// columns at a time, so that each row's bytes are read once and the stores run
// along eight columns.
void tocolumns(const uint8_t *rows, long w, long h, uint8_t *cols) {
    long x = 0;
    for (; x + 8 <= w; x += 8) {
        uint8_t *to = cols + x * h;
        for (long y = 0; y < h; y++) {
            const uint8_t *from = rows + y * w + x;
            for (long k = 0; k < 8; k++) to[k * h + y] = from[k];
        }
    }
    for (; x < w; x++)
        for (long y = 0; y < h; y++) cols[x * h + y] = rows[y * w + x];
}

// The first round reads every picture that needs no nearestmap, the second,
// after it was made, those that do.
void importone(long job, void *context) {
    auto &all = *static_cast<importjobs *>(context);
    importjob &j = all.jobs[size_t(job)];
    if (all.again && !j.needsmap) return;
    j.needsmap = false;
    const manifestentry &e = *j.entry;
    const std::string name = all.dir + "/" + tilepng(e.tile);
    // Only the manifest's size is kept: a picture of another size is refused.
    thread_local std::vector<uint8_t> rows;
    rows.resize(size_t(e.width * e.height));
    j.why[0] = 0;
    const int fh = dosopen(name.c_str(), OPEN_READ);
    if (fh < 0) {
        std::snprintf(j.why, sizeof j.why, "%s: missing (%s line %ld)", name.c_str(), MANIFESTNAME,
                      e.line);
        return;
    }
    pngpicture pic;
    char reason[80];
    const int r = readpng(fh, rows.data(), e.width, e.width, e.height, pic, reason, sizeof reason);
    dosclose(fh);
    if (r == PNGNEEDSMAP) {
        j.needsmap = true;
        return;
    }
    if (r != 0) {
        std::snprintf(j.why, sizeof j.why, "%s: %s", name.c_str(), reason);
        return;
    }
    if (pic.width != e.width || pic.height != e.height) {
        std::snprintf(j.why, sizeof j.why, "%s: %ld x %ld, but %s line %ld says %ld x %ld",
                      name.c_str(), pic.width, pic.height, MANIFESTNAME, e.line, e.width, e.height);
        return;
    }
    const int matched =
        pic.indexed ? matchcolours(rows.data(), e.width * e.height, pic, *all.colours) : 0;
    if (matched < 0) {
        j.needsmap = true;
        return;
    }
    j.bycolour = matched == 1;
    tocolumns(rows.data(), e.width, e.height, j.pixels);
}

// Archives are made in memory until they hold this many bytes, then their
// pictures decoded into them and the archives written, as one batch.
constexpr long IMPORTBATCH = 64L << 20;

// One archive of the import: its header and tables as read (or new) with the
// manifest's tiles put in, and the file it becomes, made in memory in one block
// so that each picture is decoded straight into its place there.
struct importedart {
    artcontents art;
    std::vector<long> was, at; // where each tile's pixels start in the file read, and in the new
    std::vector<const manifestentry *> entries; // its tiles in the manifest, in their order
    std::vector<bool> replaced;                 // per tile: the manifest gives it
    std::unique_ptr<uint8_t[]> file;
    char why[200] = "";
    bool touched = false;       // the manifest names a tile of it, or it is new
    size_t first = 0, last = 0; // its picture jobs
    int written = -1;
};

struct importarts {
    std::vector<importedart> arts;
    const std::vector<archiverange> &files;
    long existing; // the archives there before the import
    long numtiles; // the header word of a new archive
    long from;     // the batch's first archive
};

// Archive job's tables read (or made when it is new), the manifest's tiles put
// in and the new file laid out.  Every archive there is checked as a whole read
// checks it, even one the manifest leaves as it is, but the pixels of the tiles
// the manifest replaces are not read.
void tablesone(long job, void *context) {
    auto &all = *static_cast<importarts *>(context);
    importedart &a = all.arts[size_t(job)];
    const archiverange range = all.files[size_t(job)];
    const long n = range.end - range.start + 1;
    if (job < all.existing) {
        const int fh = readartlayout(artname(job).c_str(), a.art, a.was, a.why, sizeof a.why);
        if (fh < 0) return;
        dosclose(fh);
    } else {
        a.touched = true;
        a.art.numtiles = int32_t(all.numtiles);
        a.art.start = int32_t(range.start);
        a.art.end = int32_t(range.end);
        a.art.sizx.assign(size_t(n), 0);
        a.art.sizy.assign(size_t(n), 0);
        a.art.anm.assign(size_t(n), 0);
    }
    a.replaced.assign(size_t(n), false);
    for (const manifestentry *e : a.entries) {
        a.touched = true;
        const size_t i = size_t(e->tile - range.start);
        a.art.sizx[i] = int16_t(e->width);
        a.art.sizy[i] = int16_t(e->height);
        a.art.anm[i] = e->anm;
        a.replaced[i] = true;
    }
    a.at.resize(size_t(n) + 1);
    long pos = artheadsize(a.art);
    for (long i = 0; i < n; i++) {
        a.at[size_t(i)] = pos;
        pos += tilepixelbytes(a.art.sizx[size_t(i)], a.art.sizy[size_t(i)]);
    }
    a.at[size_t(n)] = pos;
}

// The file of archive from + job made in memory, when the import changes it: its
// header and tables, and the pixels of the tiles it keeps, read from the file
// there a run of tiles at a time.  The pictures fill the rest.
void makeone(long job, void *context) {
    auto &all = *static_cast<importarts *>(context);
    const long f = all.from + job;
    importedart &a = all.arts[size_t(f)];
    if (a.why[0] || !a.touched) return;
    const long n = a.art.end - a.art.start + 1;
    a.file = std::make_unique_for_overwrite<uint8_t[]>(size_t(a.at[size_t(n)]));
    writearthead(a.art, a.file.get());
    if (f >= all.existing) return;
    const std::string name = artname(f);
    int fh = -1;
    for (long i = 0; i < n;) {
        if (a.replaced[size_t(i)]) {
            i++;
            continue;
        }
        long end = i + 1;
        while (end < n && !a.replaced[size_t(end)]) end++;
        const long bytes = a.at[size_t(end)] - a.at[size_t(i)];
        if (bytes > 0) {
            if (fh < 0) fh = dosopen(name.c_str(), OPEN_READ);
            if (fh < 0 || dosseek(fh, a.was[size_t(i)], SEEK_SET) != a.was[size_t(i)] ||
                dosread(fh, a.file.get() + a.at[size_t(i)], bytes) != bytes) {
                std::snprintf(a.why, sizeof a.why, "%s: cannot read", name.c_str());
                break;
            }
        }
        i = end;
    }
    if (fh >= 0) dosclose(fh);
}

// Archive from + job written to its temporary file, when the import changes it.
void writeone(long job, void *context) {
    auto &all = *static_cast<importarts *>(context);
    const long f = all.from + job;
    importedart &a = all.arts[size_t(f)];
    if (!a.touched) return;
    const std::string name = artname(f), tempname = name.substr(0, 8) + ".tmp";
    const long n = a.art.end - a.art.start + 1;
    a.written = dossavewhole(tempname.c_str(), name.c_str(), a.file.get(), a.at[size_t(n)], true);
    a.file.reset();
}

// The header word the editor's save writes: the tiles up to the last one below
// 4096 that is at least 2 pixels wide or high.
long countnumtiles(const std::vector<manifestentry> &entries) {
    long last = 0;
    for (const manifestentry &e : entries)
        if (e.tile < 4096 && (e.width >= 2 || e.height >= 2)) last = std::max(last, e.tile);
    return last + 1;
}

} // namespace

int exportpngset(const char *dir, long first, long last) {
    pngseterror[0] = 0;
    pngsetnotice.clear();
    std::vector<archiverange> files;
    if (readpalettedat() != 0 || scanseries(files) != 0) return -1;
    if (files.empty()) return failed("%s: cannot read", artname(0).c_str());
    if (readnames() != 0) return -1;
    // An export a kill cut short is finished or undone before the folder is read.
    std::string recovered;
    if (dosrecoverchange(dir, exportleftover, recovered) < 0)
        return failed("%s", recovered.c_str());
    if (!recovered.empty()) pngsetnotice = recovered + "\n";
    if (checkfolder(dir, first, last) != 0) return -1;
    if (dosmkdir(dir) < 0) return failed("%s: cannot make the directory", dir);

    std::string manifest = MANIFESTHEAD;
    exportjobs jobs{dir, {}, {}, {}};
    std::vector<long> empty;
    std::string notice;
    std::vector<pendingfile> pending;
    // The pictures of the archives read so far, written as one batch.
    const auto writebatch = [&] {
        jobs.result.assign(jobs.tiles.size(), -1);
        runjobs(long(jobs.tiles.size()), exportone, &jobs);
        int r = 0;
        for (size_t k = 0; k < jobs.tiles.size(); k++) {
            const long t = jobs.tiles[k].second;
            if (jobs.result[k] == 0)
                pending.push_back({jobs.dir + "/" + tiletemp(t), jobs.dir + "/" + tilepng(t)});
            else if (r == 0 && jobs.result[k] == NOTREAD)
                r = failed("%s: cannot read", jobs.tiles[k].first->name.c_str());
            else if (r == 0)
                r = writefailed(std::string(dir) + "/" + tilepng(t));
        }
        closearts(jobs);
        return r;
    };
    for (long f = 0; f < long(files.size()); f++) {
        if (files[size_t(f)].end < first || files[size_t(f)].start > last) continue;
        if (exportfile(f, first, last, manifest, jobs, empty, notice) != 0) {
            closearts(jobs);
            discard(pending);
            return -1;
        }
        if (batchbytes(jobs) >= EXPORTBATCH && writebatch() != 0) {
            discard(pending);
            return -1;
        }
    }
    if (writebatch() != 0) {
        discard(pending);
        return -1;
    }
    const std::string manifestname = std::string(dir) + "/" + MANIFESTNAME;
    const std::string manifesttemp = std::string(dir) + "/tiles.tmp";
    if (dossavewhole(manifesttemp.c_str(), manifestname.c_str(), manifest.data(),
                     long(manifest.size()), true) != 0) {
        discard(pending);
        return writefailed(manifestname);
    }
    pending.push_back({manifesttemp, manifestname});
    // A tile emptied since an earlier export leaves no picture of it behind.
    std::vector<std::string> removed;
    for (long t : empty) removed.push_back(std::string(dir) + "/" + tilepng(t));
    if (place(dir, pending, removed) != 0) return -1;
    pngsetnotice += notice;
    return 0;
}

int importpngset(const char *dir) {
    pngseterror[0] = 0;
    pngsetnotice.clear();
    std::string notice;
    const std::string manifestname = std::string(dir) + "/" + MANIFESTNAME;
    std::vector<uint8_t> text;
    if (dosreadfile(manifestname.c_str(), text) != 0)
        return failed("%s: cannot read", manifestname.c_str());
    std::vector<manifestentry> entries;
    char why[200];
    if (parsemanifest(text.data(), long(text.size()), entries, why, sizeof why) != 0)
        return failed("%s %s", manifestname.c_str(), why);
    // names.h is C source that the game's build compiles, so a name from a
    // manifest, which may come from anyone, must be a C identifier.
    for (const manifestentry &e : entries)
        if (e.name[0] && !cidentifier(e.name))
            return failed("%s line %ld: name not a C identifier (a letter or _, then letters, "
                          "digits and _)",
                          manifestname.c_str(), e.line);
    std::vector<archiverange> files;
    if (readpalettedat() != 0 || scanseries(files) != 0) return -1;
    const setcolourtable colours = makesetcolours();

    // Tiles beyond the last file go to files appended after it, each of the first
    // file's span, as the editor appends them.
    const long existing = long(files.size());
    const long span = files.empty() ? DEFAULTSPAN : files[0].end - files[0].start + 1;
    for (const manifestentry &e : entries) {
        while (files.empty() || e.tile > files.back().end) {
            if (long(files.size()) == MAXTILEFILES)
                return failed("%s line %ld: no archive file can hold tile %ld",
                              manifestname.c_str(), e.line, e.tile);
            const long start = files.empty() ? 0 : files.back().end + 1;
            files.push_back({start, std::min(start + span, MAXTILES) - 1});
        }
    }

    if (readnames() != 0) return -1;
    // The names as they were, of the tiles the manifest names.
    std::vector<std::pair<long, std::array<char, NAMELEN>>> oldnames;
    std::vector<bool> kept(MAXTILES);
    for (const manifestentry &e : entries) {
        if (!kept[size_t(e.tile)]) oldnames.push_back({e.tile, names[size_t(e.tile)]});
        kept[size_t(e.tile)] = true;
        std::memcpy(names[size_t(e.tile)].data(), e.name, NAMELEN);
    }
    const bool renamed = std::any_of(oldnames.begin(), oldnames.end(), [](const auto &o) {
        return names[size_t(o.first)] != o.second;
    });

    // The archives' tables are read and the new files laid out first; then the
    // files are made in memory, their pictures decoded into them and the files
    // written a batch at a time, each step on the batch jobs' threads: a set of a
    // few archives is one batch, and a large one is not all in memory at once.
    importarts all{std::vector<importedart>(files.size()), files, existing, countnumtiles(entries),
                   0};
    for (const manifestentry &e : entries) {
        const auto f = std::lower_bound(files.begin(), files.end(), e.tile,
                                        [](const archiverange &r, long t) { return r.end < t; });
        all.arts[size_t(f - files.begin())].entries.push_back(&e);
    }
    runjobs(long(files.size()), tablesone, &all);
    std::vector<pendingfile> pending;
    for (long from = 0; from < long(files.size());) {
        long to = from, bytes = 0;
        for (; to < long(files.size()) && (to == from || bytes < IMPORTBATCH); to++) {
            const importedart &a = all.arts[size_t(to)];
            if (a.touched && !a.why[0]) bytes += a.at.back();
        }
        all.from = from;
        runjobs(to - from, makeone, &all);
        importjobs jobs{dir, {}, false, &colours};
        for (long f = from; f < to; f++) {
            importedart &a = all.arts[size_t(f)];
            if (a.why[0]) continue;
            a.first = jobs.jobs.size();
            for (const manifestentry *e : a.entries)
                if (e->width > 0 && e->height > 0)
                    jobs.jobs.push_back(
                        {e, a.file.get() + a.at[size_t(e->tile - a.art.start)], {}, false, false});
            a.last = jobs.jobs.size();
        }
        // The map of nearest colours is made only for the pictures that need it.
        runjobs(long(jobs.jobs.size()), importone, &jobs);
        if (std::any_of(jobs.jobs.begin(), jobs.jobs.end(),
                        [](const importjob &j) { return j.needsmap; })) {
            preparenearest();
            jobs.again = true;
            runjobs(long(jobs.jobs.size()), importone, &jobs);
        }
        // The first failure in the order of the archives and their tiles is told.
        for (long f = from; f < to; f++) {
            const importedart &a = all.arts[size_t(f)];
            if (a.why[0]) {
                discard(pending);
                return failed("%s", a.why);
            }
            for (size_t k = a.first; k < a.last; k++) {
                const importjob &j = jobs.jobs[k];
                if (j.why[0]) {
                    discard(pending);
                    return failed("%s", j.why);
                }
                if (j.bycolour)
                    notice += tilepng(j.entry->tile) +
                              ": its palette is not the set's; colours matched\n";
            }
        }
        runjobs(to - from, writeone, &all);
        int r = 0;
        for (long f = from; f < to; f++) {
            const importedart &a = all.arts[size_t(f)];
            if (!a.touched) continue;
            const std::string name = artname(f), tempname = name.substr(0, 8) + ".tmp";
            if (a.written == 0)
                pending.push_back({tempname, name});
            else if (r == 0)
                r = writefailed(name);
        }
        if (r != 0) {
            discard(pending);
            return -1;
        }
        from = to;
    }
    if (renamed) {
        if (savenamescopy("names.tmp") != 0) {
            discard(pending);
            return writefailed("names.h");
        }
        pending.push_back({"names.tmp", "names.h"});
    }
    if (place(".", pending) != 0) return -1;
    pngsetnotice = notice;
    return 0;
}
