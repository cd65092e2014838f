// The recovery record: what is unsaved, kept up to date in the artist's state
// directory while the editor runs, applied again at the next start when the
// artist wants it.  The working tile, the loaded archive's pool when it changed,
// and the tables (sizes, attribute words, names, the moves owed to the maps) are
// parts of their own, each written only when it changed.
#include "core/recovery.h"

#include "core/core.h"
#include "core/history.h"
#include "core/services.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <atomic>
#include <bit>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int PATHSIZE = 600;
enum partkind { TILEPART, TABLESPART, OWEDPART, POOLPART, HISTORYPART, NPARTS };
constexpr const char *PARTNAMES[NPARTS] = {"tile", "tables", "owed", "pool", "history"};
// The parts a record may leave out: the pool when the loaded archive is as saved,
// the undo histories when they hold more than RECOVERYHISTORY.
constexpr bool optional(int k) {
    return k == POOLPART || k == HISTORYPART;
}

// The tables part, field after field: the file table and flags first, then the
// per-tile tables of the whole set.
constexpr long TABLESHEAD = 6 * 4 + MAXTILEFILES * 8;
constexpr long TABLESSIZE = TABLESHEAD + MAXTILES * (2 + 2 + 4 + 2 + NAMELEN);
constexpr long SIZXAT = TABLESHEAD, SIZYAT = SIZXAT + 2 * MAXTILES, ANMAT = SIZYAT + 2 * MAXTILES,
               LOOKUPAT = ANMAT + 4 * MAXTILES, NAMESAT = LOOKUPAT + 2 * MAXTILES;
constexpr long TILEHEAD = 6 * 4;

char setdir[PATHSIZE] = "";     // the record's directory, in the program's form
char statedir[PATHSIZE] = "";   // STATE/recovery
bool keeping = false;           // the idle handler keeps the record
long seeninputs = 0;            // the input count when the record was last brought up to date
int64_t due = -1;               // when the next record is due, or -1
bool ondisk = false;            // a record of this set is there
std::atomic<bool> retry{false}; // the writer failed: try again at the next wait
std::atomic<long> ownplaced{0}; // files the record's writes have put in place
long seenset = 0;               // saves of the set's own files when the record was taken
// The found record could not be read, with what failed and why: it stays as it is
// for the next start, and this session keeps no record over it.
std::string unreadable;

// A file the record applies to, as found.
struct fingerprint {
    std::string name;
    bool present = false;
    int64_t size = 0, mtime = 0;
    uint64_t hash = 0;
};

// What one record is made of, taken on the program's thread and written on the
// writer's.  Each part keeps its hash until its bytes change, so that an update
// hashes only what changed since the last.
struct snapshot {
    std::array<std::vector<uint8_t>, NPARTS> parts; // the pool's only when copied
    std::array<uint64_t, NPARTS> hashes{};
    std::array<bool, NPARTS> hashed{};
    // The pool: the program's own while the record is written on its thread, else
    // the copy in parts; known again by the count of its changes.
    const uint8_t *pool = nullptr;
    long poolsize = 0;
    bool haspool = false;
    uint64_t poolseen = 0;
    long poolfile = -1;
    std::vector<std::string> files; // the archives of the series, then names.h
    long loadedfile = -1;           // the index in files of the loaded archive
    long worktile = 0;              // the working tile, when changed, else -1
    long start = 0, end = -1;       // the loaded archive's tiles
    bool names = false;
    int64_t time = 0;
    std::string directory, series;
};
snapshot snap;

// The parts on disk now, by their hashes; the writer's own.
std::array<uint64_t, NPARTS> writtenhash{};
std::array<bool, NPARTS> written{};
bool swept = false; // the record's directory holds no file but the last record's
std::map<std::string, fingerprint> known; // files hashed before, by name
// The tiles of the loaded archive the pool changes, as counted against the file
// whose hash is countedhash.
std::vector<long> changedinpool;
uint64_t countedhash = 0;
// The loaded archive's bytes as last read, and its name.
std::vector<uint8_t> countedart;
std::string countedname;
// The own lines of the last index known to be on the disk with all its parts, or
// "" when there is none: the next index carries them, so that a power cut that
// keeps the new index but not all its parts still leaves this record whole.
std::string lastindex;

// Where each part's bytes are taken, kept from update to update so that its
// memory is not given back and asked for again each time.
std::array<std::vector<uint8_t>, NPARTS> taken;

// A part's bytes as the record holds them.
const uint8_t *partdata(int k) {
    return k == POOLPART ? snap.pool : snap.parts[size_t(k)].data();
}
long partsize(int k) {
    return k == POOLPART ? snap.poolsize : long(snap.parts[size_t(k)].size());
}
bool partpresent(int k) {
    return k == POOLPART ? snap.haspool : !optional(k) || !snap.parts[size_t(k)].empty();
}

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

std::string hex(uint64_t v) {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

std::string join(const char *dir, const std::string &leaf) {
    return std::string(dir) + "\\" + leaf;
}

// How many files the program's saves of the set have put in place.
long setsaves() {
    return dossavecount() - ownplaced;
}

// The files of dir, or its subdirectories.
std::vector<std::string> entries(const char *dir, bool directories) {
    char pattern[PATHSIZE + 8];
    std::snprintf(pattern, sizeof pattern, "%s\\*.*", dir);
    longfindentry e;
    std::vector<std::string> found;
    for (int r = doslongfindfirst(pattern, directories ? ATTR_DIRECTORY : 0, &e); r == 0;
         r = doslongfindnext(&e))
        if (((e.attrib & ATTR_DIRECTORY) != 0) == directories) found.push_back(e.name);
    return found;
}

// The file as it is now; a file that changes while it is read gives -1.
int takefingerprint(const std::string &name, fingerprint &f, std::vector<uint8_t> *contents) {
    f = {};
    f.name = name;
    if (!dosexists(name.c_str())) return 0;
    if (dosstat(name.c_str(), f.size, f.mtime) != 0) return -1;
    f.present = true;
    auto k = known.find(name);
    if (!contents && k != known.end() && k->second.present && k->second.size == f.size &&
        k->second.mtime == f.mtime) {
        f.hash = k->second.hash;
        return 0;
    }
    std::vector<uint8_t> own;
    std::vector<uint8_t> &data = contents ? *contents : own;
    if (dosreadfile(name.c_str(), data) != 0) return -1;
    f.hash = recoveryhash(data.data(), long(data.size()));
    int64_t size, mtime;
    if (dosstat(name.c_str(), size, mtime) != 0 || size != f.size || mtime != f.mtime) return -1;
    known[name] = f;
    return 0;
}

// The tiles of the loaded archive that differ from the file on disk.
std::vector<long> changedtiles(const std::vector<uint8_t> &art) {
    std::vector<long> changed;
    const std::vector<uint8_t> &t = snap.parts[TABLESPART];
    const uint8_t *pool = snap.pool;
    const long n = snap.end - snap.start + 1;
    const bool whole = art.size() >= size_t(16 + 8 * n) && le32(art.data() + 8) == snap.start &&
                       le32(art.data() + 12) == snap.end;
    long offset = 0, fileoffset = 16 + 8 * n;
    for (long i = 0; i < n; i++) {
        const long tile = snap.start + i;
        const long sx = le16(&t[SIZXAT + 2 * tile]), sy = le16(&t[SIZYAT + 2 * tile]);
        const long bytes = tilepixelbytes(sx, sy);
        bool same = false;
        if (whole) {
            const uint8_t *h = art.data() + 16;
            const long fsx = le16(h + 2 * i), fsy = le16(h + 2 * n + 2 * i);
            const long fbytes = tilepixelbytes(fsx, fsy);
            same = fsx == sx && fsy == sy &&
                   le32(h + 4 * n + 4 * i) == le32(&t[ANMAT + 4 * tile]) &&
                   fileoffset + fbytes <= long(art.size()) &&
                   std::memcmp(art.data() + fileoffset, pool + offset, size_t(bytes)) == 0;
            fileoffset += fbytes;
        } else {
            same = bytes == 0 && le32(&t[ANMAT + 4 * tile]) == 0;
        }
        offset += bytes;
        if (!same) changed.push_back(tile);
    }
    return changed;
}

// The writer: the parts that changed, then the index that names them, then the
// parts it no longer names.  0, or -1 with the record on disk as it was.
int writerecord() {
    for (int k = 0; k < NPARTS; k++)
        if (!snap.hashed[k]) {
            snap.hashes[k] = recoveryhash(partdata(k), partsize(k));
            snap.hashed[k] = true;
        }
    const std::array<uint64_t, NPARTS> &hashes = snap.hashes;
    const bool haspool = snap.haspool;
    // The loaded archive's tiles are counted again only when the pool changed or
    // the file did, and the file is read again only when it changed.
    std::vector<fingerprint> prints(snap.files.size());
    bool counted = false;
    for (size_t i = 0; i < snap.files.size(); i++) {
        const bool loaded = long(i) == snap.loadedfile && haspool;
        const bool recount =
            loaded && (!written[POOLPART] || writtenhash[POOLPART] != hashes[POOLPART] ||
                       !known.count(snap.files[i]));
        bool read = recount;
        if (recount && countedname == snap.files[i]) {
            if (takefingerprint(snap.files[i], prints[i], nullptr) != 0) return -1;
            read = !prints[i].present || prints[i].hash != countedhash;
        }
        if (read) {
            countedname.clear();
            countedart.clear();
            if (takefingerprint(snap.files[i], prints[i], &countedart) != 0) return -1;
            if (prints[i].present) countedname = snap.files[i];
        }
        if (!recount && takefingerprint(snap.files[i], prints[i], nullptr) != 0) return -1;
        if (loaded && !recount && known[snap.files[i]].hash != countedhash) return -1;
        counted = counted || recount;
    }
    if (!haspool) changedinpool.clear();
    if (counted) {
        changedinpool = changedtiles(countedart);
        countedhash = known[snap.files[size_t(snap.loadedfile)]].hash;
    }
    // The working tile first, then the other tiles the pool changed.
    const long first = snap.worktile >= 0      ? snap.worktile
                       : changedinpool.empty() ? -1
                                               : changedinpool[0];
    const long others =
        long(changedinpool.size()) - std::count(changedinpool.begin(), changedinpool.end(), first);

    // A write that fails part-way may leave parts no index names: the next one
    // looks at the whole directory, and makes it again when it is gone.
    const bool sweep = !swept;
    swept = false;
    if (sweep) {
        dosmkdir(statedir);
        dosmkdir(setdir);
    }
    // The parts that changed and the index are written, then flushed together,
    // then put in place with one flush of the directory after the index.  A power
    // cut before that flush may keep any of the new names and lose others: the
    // index names the last record's parts as well, and those stay until the new
    // record is on the disk.
    std::vector<std::string> temps, names;
    const auto drop = [&] {
        for (const std::string &t : temps) dossavedrop(t.c_str());
        return -1;
    };
    const auto hold = [&](const std::string &tempname, const std::string &name, const uint8_t *data,
                          long n) {
        const int fh = dossavebegin(tempname.c_str(), name.c_str());
        if (fh < 0 || dossavehold(fh, tempname.c_str(), doswrite(fh, data, n) == n) != 0)
            return false;
        temps.push_back(tempname);
        names.push_back(name);
        return true;
    };
    for (int k = 0; k < NPARTS; k++) {
        if (!partpresent(k)) continue;
        if (written[k] && writtenhash[k] == hashes[k]) continue;
        const std::string name = join(setdir, std::string(PARTNAMES[k]) + "." + hex(hashes[k]));
        if (!hold(std::string(PARTNAMES[k]) + ".part.tmp", name, partdata(k), partsize(k)))
            return drop();
    }

    std::string own = "time " + std::to_string(snap.time) + "\n";
    own += "directory " + snap.directory + "\n";
    own += "series " + snap.series + "\n";
    own += "tiles " + std::to_string(first) + " " + std::to_string(others) + "\n";
    own += std::string("names ") + (snap.names ? "1" : "0") + "\n";
    for (const fingerprint &f : prints) {
        own += "file " + f.name;
        own += f.present ? " " + std::to_string(f.size) + " " + std::to_string(f.mtime) + " " +
                               hex(f.hash) + "\n"
                         : " - - -\n";
    }
    for (int k = 0; k < NPARTS; k++)
        if (partpresent(k))
            own += std::string("part ") + PARTNAMES[k] + " " + PARTNAMES[k] + "." + hex(hashes[k]) +
                   "\n";
    // The last record's lines first, so that an index cut short keeps them whole;
    // the end line tells that the index's own lines are all there.
    std::string text = std::string(RECOVERYMAGIC) + "\n";
    for (size_t at = 0; at < lastindex.size();) {
        const size_t end = lastindex.find('\n', at) + 1;
        text += "previous " + lastindex.substr(at, end - at);
        at = end;
    }
    text += own + "end\n";
    if (!hold("record.tmp", join(setdir, "record"), reinterpret_cast<const uint8_t *>(text.data()),
              long(text.size())) ||
        dossaveflush(temps) != 0)
        return drop();
    for (size_t i = 0; i < temps.size(); i++) {
        if (dossaveplace(temps[i].c_str(), names[i].c_str(), i + 1 == temps.size()) != 0) {
            temps.erase(temps.begin(), temps.begin() + long(i) + 1);
            return drop();
        }
        ownplaced++;
    }

    lastindex = own;
    std::vector<std::string> keep = {"record"}, dropped;
    for (int k = 0; k < NPARTS; k++) {
        const std::string old = std::string(PARTNAMES[k]) + "." + hex(writtenhash[k]);
        if (written[k] && (!partpresent(k) || writtenhash[k] != hashes[k])) dropped.push_back(old);
        written[k] = partpresent(k);
        writtenhash[k] = hashes[k];
        if (written[k]) keep.push_back(std::string(PARTNAMES[k]) + "." + hex(hashes[k]));
    }
    // Parts the index no longer names: the last record's, and at the first record
    // of a session or after a failed one whatever else is there.
    if (sweep) dropped = entries(setdir, false);
    swept = true;
    for (const std::string &leaf : dropped)
        if (std::find(keep.begin(), keep.end(), leaf) == keep.end())
            dosremove(join(setdir, leaf).c_str());
    return 0;
}

bool unsaved() {
    return asksave != 0 || allasksave != 0 || needtosavenames != 0 || mustsavelocals != 0;
}

// The part's new bytes in place of the last, its hash kept when they are the same.
void putpart(int k, std::vector<uint8_t> &fresh) {
    if (snap.hashed[k] && fresh == snap.parts[k]) return;
    snap.parts[k].swap(fresh);
    snap.hashed[k] = false;
}

// A table of the tiles into the tables part: on a little-endian machine its
// bytes are already the part's.
template <typename T> void puttable(uint8_t *at, const std::array<T, MAXTILES> &table) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, table.data(), sizeof table);
    } else {
        for (long i = 0; i < MAXTILES; i++) {
            if constexpr (sizeof(T) == 2)
                setle16(at + 2 * i, table[size_t(i)]);
            else
                setle32(at + 4 * i, table[size_t(i)]);
        }
    }
}

// The tables part holds the tables as they are now, after the head: on a
// little-endian machine compared in place, without making the part again.
bool tablesheld(const std::array<uint8_t, TABLESHEAD> &head) {
    static_assert(sizeof names == size_t(MAXTILES * NAMELEN));
    const std::vector<uint8_t> &held = snap.parts[TABLESPART];
    if (std::endian::native != std::endian::little || !snap.hashed[TABLESPART] ||
        held.size() != size_t(TABLESSIZE))
        return false;
    const auto same = [&](long at, const void *table, size_t n) {
        return std::memcmp(&held[size_t(at)], table, n) == 0;
    };
    return same(0, head.data(), head.size()) && same(SIZXAT, tilesizx.data(), sizeof tilesizx) &&
           same(SIZYAT, tilesizy.data(), sizeof tilesizy) &&
           same(ANMAT, picanm.data(), sizeof picanm) &&
           same(LOOKUPAT, tilookup.data(), sizeof tilookup) &&
           same(NAMESAT, names.data(), sizeof names);
}

// With copypool the pool is copied, for a writer on another thread.
void takesnapshot(bool copypool) {
    seenset = setsaves();
    snap.time = static_cast<int64_t>(std::time(nullptr));
    snap.names = needtosavenames != 0;
    snap.worktile = asksave != 0 ? picnum : -1;
    snap.start = curtilefile >= 0 ? localtilestart[curtilefile] : 0;
    snap.end = curtilefile >= 0 ? localtileend[curtilefile] : -1;

    // Every byte of the tile's part and of the tables' is written below.
    std::vector<uint8_t> &tile = taken[TILEPART];
    tile.resize(size_t(TILEHEAD + xdim * ydim));
    const long head[6] = {picnum, xdim, ydim, c, d, asksave};
    for (int i = 0; i < 6; i++) setle32(&tile[4 * i], head[i]);
    for (long y = 0; y < ydim; y++)
        std::memcpy(&tile[size_t(TILEHEAD + y * xdim)], &buf[size_t(y * BUFPITCH)], size_t(xdim));
    putpart(TILEPART, tile);

    std::array<uint8_t, TABLESHEAD> tablehead{};
    const long flags[6] = {curtilefile,     numtilefiles,   allasksave,
                           needtosavenames, mustsavelocals, numtiles};
    for (int i = 0; i < 6; i++) setle32(&tablehead[size_t(4 * i)], flags[i]);
    for (long f = 0; f < numtilefiles; f++) {
        setle32(&tablehead[size_t(24 + 8 * f)], localtilestart[f]);
        setle32(&tablehead[size_t(28 + 8 * f)], localtileend[f]);
    }
    if (!tablesheld(tablehead)) {
        std::vector<uint8_t> &t = taken[TABLESPART];
        t.resize(TABLESSIZE);
        std::copy(tablehead.begin(), tablehead.end(), t.begin());
        puttable(&t[SIZXAT], tilesizx);
        puttable(&t[SIZYAT], tilesizy);
        puttable(&t[ANMAT], picanm);
        puttable(&t[LOOKUPAT], tilookup);
        std::memcpy(&t[NAMESAT], names.data(), sizeof names);
        putpart(TABLESPART, t);
    }

    const std::string owed = renumberingtext(mapsowed);
    std::vector<uint8_t> &owedbytes = taken[OWEDPART];
    owedbytes.assign(owed.begin(), owed.end());
    putpart(OWEDPART, owedbytes);

    std::vector<uint8_t> &history = taken[HISTORYPART];
    history.clear();
    if (historybytes <= RECOVERYHISTORY) savehistories(history);
    putpart(HISTORYPART, history);

    // The pool is hashed and copied again only when it changed since.
    const bool haspool = allasksave != 0 && curtilefile >= 0 && totpicsiz > 0;
    const bool samepool = haspool && snap.haspool && snap.poolseen == poolchanges &&
                          snap.poolfile == curtilefile && snap.poolsize == totpicsiz;
    if (!samepool) snap.hashed[POOLPART] = false;
    snap.haspool = haspool;
    snap.poolseen = poolchanges;
    snap.poolfile = curtilefile;
    snap.poolsize = haspool ? totpicsiz : 0;
    if (!haspool) {
        snap.parts[POOLPART].clear();
        snap.pool = nullptr;
    } else if (!copypool) {
        snap.parts[POOLPART].clear();
        snap.pool = pic;
    } else if (!samepool || snap.pool != snap.parts[POOLPART].data()) {
        snap.parts[POOLPART].assign(pic, pic + totpicsiz);
        snap.pool = snap.parts[POOLPART].data();
    }

    snap.files.clear();
    snap.loadedfile = curtilefile;
    char name[20];
    for (long f = 0; f < numtilefiles; f++) {
        buildartname(name, f);
        snap.files.push_back(name);
    }
    snap.files.push_back("names.h");
}

void writerjob(void *) {
    if (writerecord() != 0) retry = true;
}

// The record's key: the set's directory and series.
void setrecorddir() {
    setdir[0] = statedir[0] = 0;
    char state[PATHSIZE - 64];
    dosstatedir(state, sizeof state);
    if (!state[0]) return;
    char host[PATHSIZE - 64];
    hostgetcwd(host, sizeof host);
    snap.directory = host;
    snap.series.assign(artfilename, artfilename + 5);
    const std::string key = snap.directory + "\n" + snap.series;
    const uint64_t h =
        recoveryhash(reinterpret_cast<const uint8_t *>(key.data()), long(key.size()));
    std::snprintf(statedir, sizeof statedir, "%s\\recovery", state);
    std::snprintf(setdir, sizeof setdir, "%s\\%s", statedir, hex(h).c_str());
    // The state directory, and its parents when it cannot be made without them.
    if (dosmkdir(state) >= 0) return;
    std::string made;
    for (const char *s = state; *s; s++) {
        if ((*s == '/' || *s == '\\') && !made.empty()) dosmkdir(made.c_str());
        made.push_back(*s);
    }
    dosmkdir(state);
}

void removerecorddir(const char *dir) {
    for (const std::string &leaf : entries(dir, false)) dosremove(join(dir, leaf).c_str());
    dosrmdir(dir);
}

// Records of any set older than RECOVERYDAYS, and those moved aside as old.
void removeoldrecords(const char *dir) {
    std::vector<std::string> dirs;
    for (const std::string &d : entries(dir, true))
        if (d[0] != '.' && d != "old") dirs.push_back(d);
    const int64_t limit =
        (static_cast<int64_t>(std::time(nullptr)) - RECOVERYDAYS * 86400) * 1000000000;
    for (const std::string &d : dirs) {
        const std::string path = join(dir, d);
        int64_t size, mtime;
        const bool hasindex = dosstat(join(path.c_str(), "record").c_str(), size, mtime) == 0;
        if (!hasindex && dosstat(path.c_str(), size, mtime) != 0) continue;
        if (mtime < limit) removerecorddir(path.c_str());
    }
}

// A record's lines in an index, read back: by their first word, and as written.
struct index {
    std::multimap<std::string, std::string> lines;
    std::string text;
    bool whole = false; // all its lines are there
    std::string get(const char *key) const {
        auto it = lines.find(key);
        return it == lines.end() ? "" : it->second;
    }
    void add(const std::string &line) {
        const size_t blank = line.find(' ');
        if (blank != std::string::npos)
            lines.emplace(line.substr(0, blank), line.substr(blank + 1));
        text += line + "\n";
    }
};

// A file of the record or of the set that could not be read: why, kept in
// unreadable.  -2.
int readfailed(const std::string &name) {
    std::string shown = name;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    unreadable = shown + ": " + std::strerror(errno ? errno : EIO);
    return -2;
}

// The index's own record to ix, the last record it carries to previous: 0, -1
// when it is no index, -2 when it cannot be read.  A line cut short is no line.
// An index cut short keeps what it carries whole when one of its own lines
// follows, and its own only with the end line; one that carries nothing, as the
// first of a session or one written before indexes carried the last record, is
// taken as it is.
int readindex(index &ix, index &previous) {
    std::vector<uint8_t> data;
    const std::string name = join(setdir, "record");
    errno = 0;
    if (dosreadfile(name.c_str(), data) != 0) return readfailed(name);
    std::string text(data.begin(), data.end());
    if (text.compare(0, std::strlen(RECOVERYMAGIC) + 1, std::string(RECOVERYMAGIC) + "\n") != 0)
        return -1;
    constexpr char CARRIED[] = "previous ";
    bool ended = false;
    for (size_t at = std::strlen(RECOVERYMAGIC) + 1; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, sizeof CARRIED - 1, CARRIED) == 0 && ix.text.empty()) {
            previous.add(line.substr(sizeof CARRIED - 1));
        } else if (line == "end" && at >= text.size()) {
            ended = true;
        } else {
            ix.add(line);
        }
    }
    previous.whole = !previous.text.empty() && !ix.text.empty();
    ix.whole = ended || previous.text.empty();
    return 0;
}

// Every file the record names as it found them: 1; 0 when one has changed since;
// -2 when one cannot be read.
int stillapplies(const index &ix) {
    if (ix.get("directory") != snap.directory || ix.get("series") != snap.series) return 0;
    auto [from, to] = ix.lines.equal_range("file");
    for (auto it = from; it != to; ++it) {
        char name[64], size[32], mtime[32], hash[32];
        if (std::sscanf(it->second.c_str(), "%63s %31s %31s %31s", name, size, mtime, hash) != 4)
            return 0;
        fingerprint f;
        errno = 0;
        if (takefingerprint(name, f, nullptr) != 0) return readfailed(name);
        if (std::strcmp(size, "-") == 0) {
            if (f.present) return 0;
        } else if (!f.present || hex(f.hash) != hash) {
            return 0;
        }
    }
    return 1;
}

// The record moved to STATE/recovery/old/KEY-TIME; where to, in message.
void moveaside(char *message, long size) {
    lastindex.clear();
    char old[PATHSIZE + 8], to[PATHSIZE + 64];
    std::snprintf(old, sizeof old, "%s\\old", statedir);
    dosmkdir(old);
    const char *leaf = std::strrchr(setdir, '\\') + 1;
    std::snprintf(to, sizeof to, "%s\\%s-%lld", old, leaf,
                  static_cast<long long>(std::time(nullptr)));
    if (dosrename(setdir, to) != 0) {
        removerecorddir(setdir);
        std::snprintf(message, size_t(size), "it could not be kept and was removed");
        return;
    }
    std::string shown = to;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    std::snprintf(message, size_t(size), "it was moved to %s", shown.c_str());
}

std::string whenmade(const index &ix) {
    const std::time_t t = static_cast<std::time_t>(std::atoll(ix.get("time").c_str()));
    char when[32] = "";
    if (const std::tm *tm = std::localtime(&t)) std::strftime(when, sizeof when, "%d %b %H:%M", tm);
    return when;
}

// The part of the kind: 1 with its bytes, 0 when the index names none, -1 when it
// is missing or its bytes are not those its name promises, -2 when it cannot be
// read.
int readpart(const index &ix, const char *kind, std::vector<uint8_t> &data) {
    auto [from, to] = ix.lines.equal_range("part");
    for (auto it = from; it != to; ++it) {
        const std::string &v = it->second;
        const size_t blank = v.find(' ');
        if (v.substr(0, blank) != kind) continue;
        const std::string leaf = v.substr(blank + 1);
        const std::string name = join(setdir, leaf);
        if (leaf.size() < 16 || !dosexists(name.c_str())) return -1;
        errno = 0;
        if (dosreadfile(name.c_str(), data) != 0) return readfailed(name);
        return hex(recoveryhash(data.data(), long(data.size()))) == leaf.substr(leaf.size() - 16)
                   ? 1
                   : -1;
    }
    return 0;
}

// Every part the index names is there with the bytes its name promises: 1; else
// -1, or -2 when one cannot be read.
int partswhole(const index &ix) {
    std::vector<uint8_t> data;
    for (int k = 0; k < NPARTS; k++) {
        const int r = readpart(ix, PARTNAMES[k], data);
        if (r < 0) return r;
        if (r == 0 && !optional(k)) return -1;
    }
    return 1;
}

index found;

void idletick() {
    const long n = inputcount();
    if (n != seeninputs) {
        seeninputs = n;
        if (due < 0) due = clockms() + RECOVERYDELAYMS;
    }
    // A file of the set saved makes the record's fingerprints old: a kill before
    // it is brought up to date would find the record no longer applying.
    if (setsaves() != seenset && !backgroundbusy()) due = clockms();
    if (retry.exchange(false) && due < 0) due = clockms();
    if (due < 0 || clockms() < due || backgroundbusy()) return;
    due = -1;
    if (!unsaved()) {
        seenset = setsaves();
        if (ondisk) {
            removerecorddir(setdir);
            ondisk = false;
            written.fill(false);
            swept = false;
            lastindex.clear();
        }
        return;
    }
    // Headless runs write on the program's thread, so that they stay the same run
    // after run; with a window a large pool is written while the artist goes on.
    if (hostwindowed()) {
        recoverybegin();
    } else if (recoverynow() != 0) {
        retry = true;
    }
}

void endtick() {
    if (recoverynow() != 0) conprintf("The unsaved work could not be recorded.\n");
}

} // namespace

uint64_t recoveryhash(const uint8_t *data, long n) {
    uint64_t h = mix(0x243F6A8885A308D3ull, uint64_t(n));
    long i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, data + i, 8);
        h = mix(h, v);
    }
    uint64_t tail = 0;
    for (long k = 0; i + k < n; k++) tail |= uint64_t(data[i + k]) << (8 * k);
    return mix(h, tail);
}

int recoveryfind(char *question, long size) {
    setrecorddir();
    if (!setdir[0]) return 0;
    // An update of the record a kill cut short leaves its temporary files behind;
    // its index, put in place after every part it names, is what commits it.
    std::vector<std::string> leftovers = {"part.tmp", "record.tmp"};
    for (const char *kind : PARTNAMES) leftovers.push_back(std::string(kind) + ".part.tmp");
    for (const std::string &leaf : leftovers)
        if (dosexists(join(setdir, leaf).c_str())) dosremove(join(setdir, leaf).c_str());
    removeoldrecords(statedir);
    char old[PATHSIZE + 8];
    std::snprintf(old, sizeof old, "%s\\old", statedir);
    removeoldrecords(old);
    found = {};
    unreadable.clear();
    if (!dosexists(join(setdir, "record").c_str())) return 0;
    // The index's own record, else the last one it carries when a power cut lost
    // some of the new parts or cut the index short; never one the set outgrew.
    struct index own, previous;
    const int indexed = readindex(own, previous);
    int applies = 0, whole = 0;
    for (struct index *ix : {&own, &previous}) {
        if (indexed != 0 || !ix->whole) continue;
        found = *ix;
        applies = stillapplies(found);
        whole = applies == 1 ? partswhole(found) : 0;
        if (applies != 1 || whole != -1) break;
    }
    if (indexed == 0 && !own.whole && !previous.whole) found = own;
    if (indexed == -2 || applies == -2 || whole == -2) {
        std::snprintf(question, size_t(size),
                      "Unsaved work was found here, but it cannot be read (%s): it is left as it "
                      "is, to be offered again at the next start, and this session keeps no "
                      "record of its own.",
                      unreadable.c_str());
        return 3;
    }
    if (indexed != 0 || applies != 1 || whole != 1) {
        char where[PATHSIZE + 80];
        moveaside(where, sizeof where);
        const std::string when = indexed == 0 ? " from " + whenmade(found) : "";
        std::snprintf(question, size_t(size),
                      "Unsaved work%s was found, but %s: it was not "
                      "restored, and %s.",
                      when.c_str(),
                      applies == 0 && indexed == 0 && found.whole ? "the tile set has changed since"
                                                                  : "its record is damaged",
                      where);
        return 2;
    }
    lastindex = found.text;
    long first = -1, others = 0;
    std::sscanf(found.get("tiles").c_str(), "%ld %ld", &first, &others);
    char what[64];
    if (first < 0) {
        std::snprintf(what, sizeof what, "names");
    } else if (others > 0) {
        std::snprintf(what, sizeof what, "tile %ld and %ld other%s", first, others,
                      others == 1 ? "" : "s");
    } else {
        std::snprintf(what, sizeof what, "tile %ld", first);
    }
    std::snprintf(question, size_t(size), "Unsaved work from %s (%s) was found. Restore it? (Y/N)",
                  whenmade(found).c_str(), what);
    return 1;
}

void recoverydecline(char *message, long size) {
    moveaside(message, size);
}

int recoveryrestore() {
    std::vector<uint8_t> tile, tables, owedtext, pool;
    std::vector<mapdebt> owed;
    char why[200];
    const int parts[] = {readpart(found, "tile", tile), readpart(found, "tables", tables),
                         readpart(found, "owed", owedtext), readpart(found, "pool", pool)};
    if (std::find(std::begin(parts), std::end(parts), -2) != std::end(parts)) {
        printmessage("Unsaved work cannot be read: kept for the next start");
        return -1;
    }
    bool fits = parts[0] == 1 && parts[1] == 1 && parts[2] == 1 && parts[3] >= 0 &&
                tables.size() == size_t(TABLESSIZE) && tile.size() >= size_t(TILEHEAD) &&
                parserenumbering(owedtext, "owed", owed, why, sizeof why) == 0;
    long wt = 0, wx = 0, wy = 0, wc = 0, wd = 0, wask = 0, file = -1, files = 0;
    if (fits) {
        wt = le32(&tile[0]), wx = le32(&tile[4]), wy = le32(&tile[8]);
        wc = le32(&tile[12]), wd = le32(&tile[16]), wask = le32(&tile[20]);
        file = le32(&tables[0]), files = le32(&tables[4]);
        fits = wt >= 0 && wt < MAXTILES && wx >= 0 && wx <= MAXXDIM && wy >= 0 && wy <= MAXYDIM &&
               tile.size() == size_t(TILEHEAD + wx * wy) && files == numtilefiles && file >= 0 &&
               file < numtilefiles;
    }
    for (long f = 0; fits && f < files; f++)
        fits = le32(&tables[24 + 8 * f]) == localtilestart[f] &&
               le32(&tables[28 + 8 * f]) == localtileend[f];
    if (fits && file != curtilefile) fits = loadpics(localtilestart[file]) == 0;
    long total = 0;
    for (long t = localtilestart[file < 0 ? 0 : file]; fits && t <= localtileend[file]; t++)
        total += tilepixelbytes(le16(&tables[SIZXAT + 2 * t]), le16(&tables[SIZYAT + 2 * t]));
    const bool haspool = fits && le32(&tables[8]) != 0;
    if (fits) fits = haspool ? long(pool.size()) == total && total <= totpicmem : pool.empty();
    if (!fits) {
        char where[PATHSIZE + 80];
        moveaside(where, sizeof where);
        printmessage("Unsaved work not restored");
        return -1;
    }

    for (long i = 0; i < MAXTILES; i++) {
        const bool inloaded = i >= localtilestart[file] && i <= localtileend[file];
        // The other archives' tiles are as the files hold them unless their headers
        // were to be rewritten.
        if (inloaded ? !haspool : le32(&tables[16]) == 0) continue;
        tilesizx[i] = le16(&tables[SIZXAT + 2 * i]);
        tilesizy[i] = le16(&tables[SIZYAT + 2 * i]);
        picanm[i] = le32(&tables[ANMAT + 4 * i]);
    }
    for (long i = 0; i < MAXTILES; i++) {
        tilookup[i] = le16(&tables[LOOKUPAT + 2 * i]);
        std::memcpy(names[i].data(), &tables[NAMESAT + NAMELEN * i], NAMELEN);
        names[i][NAMELEN - 1] = 0;
    }
    if (haspool) {
        std::memcpy(pic, pool.data(), pool.size());
        poolchanges++;
        long offset = 0;
        for (long t = localtilestart[file]; t <= localtileend[file]; t++) {
            waloff[t] = pic + offset;
            offset += tilepixelbytes(tilesizx[t], tilesizy[t]);
        }
        totpicsiz = total;
        numtiles = le32(&tables[20]);
    }
    allasksave = le32(&tables[8]);
    needtosavenames = le32(&tables[12]);
    mustsavelocals = le32(&tables[16]);
    // The maps owe what the killed session's start owed, then its moves.
    mapsowed = std::move(owed);

    picnum = wt;
    xdim = wx;
    ydim = wy;
    std::memset(buf.data(), 255, BUFSIZE);
    for (long y = 0; y < ydim; y++)
        std::memcpy(&buf[size_t(y * BUFPITCH)], &tile[size_t(TILEHEAD + y * xdim)], size_t(xdim));
    c = std::clamp(wc, 0L, std::max(0L, xdim - 1));
    d = std::clamp(wd, 0L, std::max(0L, ydim - 1));
    asksave = wask;
    // The undo histories come back when the record has them; the working tile's
    // ends where the tile is now.
    std::vector<uint8_t> history;
    if (readpart(found, "history", history) == 1 && loadhistories(history) == 0)
        settileend(picnum, statehash(buf.data(), xdim, ydim));
    updatepanning();
    // The record stays until the work is saved or the editor quits.
    ondisk = true;
    return 0;
}

void recoverystart() {
    if (!setdir[0] || !unreadable.empty()) return;
    keeping = true;
    seeninputs = inputcount();
    seenset = setsaves();
    due = unsaved() ? clockms() + RECOVERYDELAYMS : -1;
    setidlehandler(idletick);
    setendhandler(endtick);
}

int recoverynow() {
    if (!keeping) return 0;
    waitbackground();
    if (!unsaved()) return 0;
    takesnapshot(false);
    ondisk = true;
    return writerecord();
}

void recoverybegin() {
    if (!keeping) return;
    waitbackground();
    if (!unsaved()) return;
    takesnapshot(true);
    ondisk = true;
    startbackground(writerjob, nullptr);
}

void recoverydone() {
    if (!keeping) return;
    waitbackground();
    setidlehandler(nullptr);
    keeping = false;
    removerecorddir(setdir);
    ondisk = false;
    written.fill(false);
    swept = false;
    lastindex.clear();
}

void resetrecovery() {
    waitbackground();
    setidlehandler(nullptr);
    keeping = false;
    setdir[0] = statedir[0] = 0;
    seeninputs = 0;
    due = -1;
    ondisk = false;
    retry = false;
    seenset = 0;
    snap = {};
    taken = {};
    writtenhash.fill(0);
    written.fill(false);
    swept = false;
    known.clear();
    changedinpool.clear();
    countedhash = 0;
    countedart.clear();
    countedart.shrink_to_fit();
    countedname.clear();
    lastindex.clear();
    found = {};
    unreadable.clear();
}
