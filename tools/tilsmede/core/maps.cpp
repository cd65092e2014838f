// Map renumbering: the tile numbers in the map files of the home directory follow
// the tiles that were moved, and the same walk over the maps counts each tile's
// uses for the browser's report mode.
#include "core/core.h"
#include "core/gitset.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A message for the console, or kept in said to be shown later.
__attribute__((format(printf, 2, 3))) void tell(std::string *said, const char *fmt, ...) {
    char text[400];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (said)
        *said += text;
    else
        conprintf("%s", text);
}

constexpr long SECTORSIZE = 40, WALLSIZE = 32, SPRITESIZE = 44;
constexpr long BOARDHEAD = 14, GRIDSIZE = 8192, OLDSPRITESIZE = 18;
constexpr int MAXBOARDS = 64;
constexpr long RECORDBATCH = 512; // records read and written with one call

// One open map file, walked either to renumber its tiles or to count them.  A
// renumbering copies the whole file, changed records and all, to a temporary file
// that replaces the map only when complete, so an error or a kill part-way never
// leaves a map whose references point half to old and half to new tiles.  A map
// it cannot read whole, or whose counts are outside its layout, is not replaced at
// all: its renumbering stays owed, and done part-way it could not be done again.
struct mapwalk {
    int fil;
    const char *filename;
    int out = -1;                  // the renumbered copy, or -1 while counting
    long at = 0;                   // position in the map file
    bool written = true;           // every write to the copy succeeded
    bool changed = false;          // a tile number changed
    bool damaged = false;          // cut short, unreadable or beyond its layout: not renumbered
    bool unread = false;           // a read failed: the walk ended there
    mapsummary *summary = nullptr; // counting into a summary instead of tilookup2
    const int16_t *to = tilookup2.data(); // a renumbering's new number of each old one
    std::string *said = nullptr;          // where the messages go, when not to the console

    bool update() const { return out >= 0; }

    // The tile number at p: renumbered or counted; true when it changed.  Numbers
    // outside the tile set are left alone.
    bool tile(uint8_t *p) {
        // One unsigned comparison for both ends: a negative number wraps past the set.
        const uint16_t t = uint16_t(le16(p));
        if (t >= MAXTILES) return false;
        if (summary) {
            summary->uses[size_t(t)]++;
            return false;
        }
        if (!update()) {
            if (tilookup2[t] < INT16_MAX) tilookup2[t]++;
            return false;
        }
        if (to[t] < 0 || to[t] == t) return false;
        setle16(p, to[t]);
        return true;
    }

    void refuse(const char *why) {
        if (update() && !damaged) tell(said, "%s %s: left as it was.\n", filename, why);
        damaged = true;
    }
    void cutshort() { refuse("is cut short"); }

    // Reads up to count bytes, which a renumbering passes on to the copy after
    // their tile numbers are changed.  A read error ends the file here.
    long take(void *data, long count) {
        long got = unread ? -1 : dosread(fil, data, count);
        if (got < 0) {
            if (!unread) refuse("cannot be read");
            unread = true;
            return 0;
        }
        at += got;
        return got;
    }
    void pass(const void *data, long count) {
        if (update() && written) written = doswrite(out, data, count) == count;
    }

    // On to position pos, the bytes on the way copied as they are.
    bool skipto(long pos) {
        uint8_t chunk[4096];
        while (at < pos) {
            long got = take(chunk, std::min(pos - at, long(sizeof chunk)));
            if (got == 0) {
                cutshort();
                return false;
            }
            pass(chunk, got);
        }
        return true;
    }

    bool read(void *data, long count) {
        long got = take(data, count);
        pass(data, got);
        if (got == count) return true;
        cutshort();
        return false;
    }

    // A record count: signed 16-bit in the layout, so one of 32768 or more is
    // negative to the map editor, and no renumbering can tell what it means.
    // Counting takes it as the unsigned value it holds.
    bool count16(long &n) {
        uint8_t b[2];
        if (!read(b, 2)) return false;
        n = long(uint16_t(le16(b)));
        return counted(n);
    }
    bool counted(long n) {
        if (update() && n > INT16_MAX) {
            char why[64];
            std::snprintf(why, sizeof why, "has a count of %ld, more than its layout holds", n);
            refuse(why);
        }
        return !damaged;
    }

    // n records of the given size, read a batch at a time.  A record cut short
    // by the end of the file ends the walk.
    template <typename F> bool records(long n, long size, F fields) {
        uint8_t block[RECORDBATCH * SPRITESIZE];
        long batch = sizeof(block) / size;
        while (n > 0) {
            long k = std::min(n, batch);
            long got = take(block, k * size);
            long whole = got / size;
            for (long i = 0; i < whole; i++) changed |= fields(block + i * size);
            pass(block, got);
            if (whole < k) {
                cutshort();
                return false;
            }
            n -= k;
        }
        return true;
    }

    void version7() {
        long n;
        if (summary) summary->version = 7;
        if (!skipto(20) || !count16(n)) return;
        if (summary) summary->sectors = n;
        if (!records(n, SECTORSIZE, [&](uint8_t *r) {
                bool moved = tile(r + 16);
                moved |= tile(r + 24);
                return moved;
            }))
            return;
        if (!count16(n)) return;
        if (summary) summary->walls = n;
        if (!records(n, WALLSIZE, [&](uint8_t *r) {
                bool moved = tile(r + 16);
                if (le16(r + 14) & 0x30) moved |= tile(r + 18);
                return moved;
            }))
            return;
        if (!count16(n)) return;
        if (summary) summary->sprites = n;
        records(n, SPRITESIZE, [&](uint8_t *r) { return tile(r + 14); });
    }

    void oldformat() {
        uint8_t head[2 + 2 * MAXBOARDS];
        if (!read(head, sizeof(head))) return;
        nummaps = le16(head);
        for (int j = 0; j < MAXBOARDS; j++) numsprites[j] = le16(head + 2 + 2 * j);
        const long boards = uint16_t(nummaps);
        if (boards > MAXBOARDS) {
            char why[64];
            std::snprintf(why, sizeof why, "claims %ld boards, more than %d", boards, MAXBOARDS);
            refuse(why);
            return;
        }
        for (int j = 0; j < boards; j++)
            if (!counted(uint16_t(numsprites[j]))) return;
        if (summary) {
            summary->version = 1;
            summary->boards = boards;
            for (int j = 0; j < boards; j++) summary->sprites += uint16_t(numsprites[j]);
        }

        long pos = 134;
        for (int j = 0; j < boards; j++) {
            const long sprites = uint16_t(numsprites[j]);
            if (!skipto(pos + BOARDHEAD)) return;
            auto grid = [&](uint8_t *g) {
                bool moved = false;
                for (long k = 0; k < GRIDSIZE; k += 2) moved |= tile(g + k);
                return moved;
            };
            if (!records(1, GRIDSIZE, grid)) return;
            if (!records(sprites, OLDSPRITESIZE, [&](uint8_t *r) { return tile(r + 14); })) return;
            pos += BOARDHEAD + GRIDSIZE + OLDSPRITESIZE * sprites;
        }
    }

    // A file too short to hold a version is no map of either layout.
    void run() {
        uint8_t v[4];
        long got = take(v, 4);
        pass(v, got);
        if (got != 4) return;
        int32_t mapversion = le32(v);
        if (mapversion == 7)
            version7();
        else if (le16(v + 2) == 1)
            oldformat();
    }
};

} // namespace

namespace {

// The map's renumbered copy through to, joining change; the messages in said,
// or on the console when it is null.
int renumbercopy(const char *filename, savechange &change, const int16_t *to, std::string *said) {
    // Opened for writing too, so that a map we may not change is left alone.
    int fil = dosopen(filename, OPEN_READWRITE);
    if (fil == -1) {
        if (const char *what = dosnotfile(filename))
            tell(said, "%s is %s: not rewritten.\n", filename, what);
        else
            tell(said, "%s could not be rewritten: left as it was.\n", filename);
        return -1;
    }
    // The copy beside it: its name before the point with ".$$$".
    char tempname[16];
    const int stem = int(std::min<size_t>(std::strcspn(filename, "."), 8));
    std::snprintf(tempname, sizeof tempname, "%.*s.$$$", stem, filename);
    mapwalk w{fil, filename};
    w.to = to;
    w.said = said;
    w.out = dossavebegin(tempname, filename);
    if (w.out < 0) {
        dosclose(fil);
        tell(said, "%s could not be rewritten: left as it was.\n", filename);
        return -1;
    }
    w.run();
    // The rest of the file, which holds no tile numbers, follows unchanged.
    uint8_t chunk[4096];
    while (long got = w.take(chunk, sizeof chunk)) w.pass(chunk, got);
    dosclose(fil);
    if (w.damaged || !w.changed) {
        dossaveend(w.out, tempname, nullptr, false);
        return w.damaged ? -1 : 0;
    }
    if (dossavehold(w.out, tempname, w.written) != 0) {
        tell(said, "%s could not be rewritten: left as it was.\n", filename);
        return -1;
    }
    changeput(change, tempname, filename);
    return 0;
}

} // namespace

int updatemapcopy(const char *filename, savechange &change) {
    return renumbercopy(filename, change, tilookup2.data(), nullptr);
}

int updatemapfile(const char *filename) {
    savechange change;
    if (updatemapcopy(filename, change) != 0) return -1;
    gohome();
    if (doscommit(".", change) != 0) {
        conprintf("%s could not be rewritten: left as it was.\n", filename);
        return -1;
    }
    return 0;
}

int countmapfile(const char *filename) {
    int fil = dosopen(filename, OPEN_READWRITE);
    if (fil == -1) return 0;
    mapwalk w{fil, filename};
    w.run();
    dosclose(fil);
    return w.unread ? -1 : 0;
}

int summarisemap(const char *name, mapsummary &m) {
    m = {};
    const int fil = dosopen(name, OPEN_READ);
    if (fil == -1) return -1;
    mapwalk w{fil, name};
    w.summary = &m;
    w.run();
    dosclose(fil);
    // A map of the old format holds at least one board.
    return w.unread || w.damaged || m.version == 0 || (m.version == 1 && m.boards == 0) ? -1 : 0;
}

namespace {

bool samename(const std::string &a, const char *b) {
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The group a map owes: the one naming it, else the one for every other map.
const mapdebt *groupof(const std::vector<mapdebt> &owed, const char *map) {
    const mapdebt *other = nullptr;
    for (const mapdebt &g : owed) {
        if (g.maps.empty()) other = &g;
        for (const std::string &m : g.maps)
            if (samename(m, map)) return &g;
    }
    return other;
}

// A map that failed keeps its debt, in a group that names it.
void keepowed(std::vector<mapdebt> &left, const mapdebt &g, const char *map) {
    for (mapdebt &l : left)
        if (l.to == g.to) {
            l.maps.emplace_back(map);
            return;
        }
    left.push_back(mapdebt{{map}, g.to});
}

// What is left owed, after the commit that put it back in file: the command that
// applies it.
void tellleft(const std::vector<mapdebt> &left, const char *file) {
    if (left.empty()) return;
    conprintf("Their renumbering is kept in %s; apply it with\n", file);
    conprintf("  tilsmede --renumber-maps %s\n", file);
}

} // namespace

long renumbermaps(std::vector<mapdebt> &owed, const char *file) {
    std::vector<std::string> tried, failed;
    std::vector<mapdebt> left;
    // A map is kept in the journal by its 8.3 name, and shown as it is on disk.
    auto fail = [&](const mapdebt &g, const char *map, const char *shown) {
        keepowed(left, g, map);
        failed.emplace_back(shown);
    };
    // Every renumbered map and the journal's new content are one change, so that a
    // kill never leaves a map renumbered while the journal still owes it.
    savechange change;
    struct heldmap {
        std::string shown, name; // as on disk, and its 8.3 name
        const mapdebt *g;
    };
    std::vector<heldmap> held; // the maps in change
    // The maps are copied on the batch jobs' threads, each with its messages kept
    // to be shown in the order of the maps.
    struct mapjob {
        findentry e;
        const mapdebt *g;
        savechange copy;
        std::string said;
        int result = 0;
    };
    std::vector<mapjob> jobs;
    findentry e;
    for (int r = dosfindfirst("*.MAP", 0, &e); r == 0; r = dosfindnext(&e))
        if (const mapdebt *g = groupof(owed, e.name)) jobs.push_back({e, g, {}, {}, 0});
    runjobs(
        long(jobs.size()),
        [](long i, void *context) {
            mapjob &j = (*static_cast<std::vector<mapjob> *>(context))[size_t(i)];
            // The map is written under the name it has on disk.
            j.result = renumbercopy(j.e.own, j.copy, j.g->to.data(), &j.said);
        },
        &jobs);
    for (mapjob &j : jobs) {
        tried.emplace_back(j.e.name);
        conprintf("Updating %s...\n", j.e.own);
        conprintf("%s", j.said.c_str());
        // A map that fails is kept owing by its 8.3 name.
        if (j.result != 0) {
            fail(*j.g, j.e.name, j.e.own);
        } else if (!j.copy.names.empty()) {
            changeput(change, j.copy.temps[0], j.copy.names[0]);
            held.push_back({j.copy.names[0], j.e.name, j.g});
        }
    }
    if (!jobs.empty()) tilookup2 = jobs.back().g->to;
    // A map named in the file that is not here now may only be away for a while:
    // its debt stays.
    std::vector<std::pair<const mapdebt *, std::string>> away;
    for (const mapdebt &g : owed)
        for (const std::string &m : g.maps)
            if (std::none_of(tried.begin(), tried.end(),
                             [&](const std::string &t) { return samename(t, m.c_str()); }) &&
                std::none_of(away.begin(), away.end(),
                             [&](const auto &a) { return samename(a.second, m.c_str()); }))
                away.emplace_back(&g, m);
    // A map that cannot take its new copy keeps its debt, and the rest is tried
    // again without it.
    bool kept = false;
    for (;;) {
        savechange all = change;
        std::vector<mapdebt> still = left;
        for (const auto &[g, m] : away) keepowed(still, *g, m.c_str());
        if (journalchange(all, file, still) != 0) break;
        std::string refused;
        if (doscommit(".", all, &refused, true) == 0) {
            kept = true;
            break;
        }
        const auto map = std::find_if(held.begin(), held.end(),
                                      [&](const auto &h) { return h.shown == refused; });
        if (map == held.end()) break;
        const size_t at = size_t(map - held.begin());
        change.temps.erase(change.temps.begin() + long(at));
        change.names.erase(change.names.begin() + long(at));
        conprintf("%s could not be rewritten: left as it was.\n", refused.c_str());
        fail(*map->g, map->name.c_str(), refused.c_str());
        held.erase(map);
    }
    if (kept) {
        for (const auto &[g, m] : away) {
            conprintf("%s is not here: left as it was.\n", m.c_str());
            tried.push_back(m);
            fail(*g, m.c_str(), m.c_str());
        }
        tellleft(left, file);
        owed = std::move(left);
        if (failed.empty()) conprintf("MAPS UPDATED.\n");
    } else {
        // Without the journal no map may follow: each would owe its renumbering
        // still, and get it a second time.
        changedrop(change);
        conprintf("%s could not be written: no map was renumbered.\n", file);
        for (const auto &h : held) failed.push_back(h.shown);
        for (const auto &a : away) {
            tried.push_back(a.second);
            failed.push_back(a.second);
        }
    }
    conprintf("Don't forget to recompile - NAMES.H may have changed!\n");
    if (!failed.empty()) {
        conprintf("%zu of %zu maps not updated:", failed.size(), tried.size());
        for (size_t i = 0; i < failed.size(); i++)
            conprintf("%s %s", i ? "," : "", failed[i].c_str());
        conprintf("\n");
    }
    return long(failed.size());
}

int updatemaps() {
    gohome();
    std::vector<mapdebt> owed = renumberingowed();
    if (tilookup == STARTNUMBERS && owed.empty()) return 0;

    conprintf("Some tiles have been moved around.\n");
    conprintf("Update tilenum's to *.MAP? (Y/N)\n");
    if (!askyesno(true)) {
        // A decision: nothing is owed any more.
        writerenumbering(PENDINGFILE, {});
        conprintf("MAPS NOT UPDATED.\n");
        return 0;
    }

    // A tile that no position holds any more (pushed out by an insert, or
    // deleted) keeps its number in the maps.
    std::memset(tilookup2.data(), 0xFF, sizeof tilookup2); // every entry -1
    long held = 0;                                         // the tiles some position holds
    static constexpr std::array<int16_t, NUMBERBLOCK> NONE = [] {
        std::array<int16_t, NUMBERBLOCK> n{};
        n.fill(-1);
        return n;
    }();
    for (long o = 0; o < MAXTILES; o += NUMBERBLOCK) {
        // A block whose positions hold their own tiles, none of them held before.
        if (keepsnumbers(tilookup, o) &&
            std::memcmp(&tilookup2[size_t(o)], NONE.data(), sizeof NONE) == 0) {
            std::memcpy(&tilookup2[size_t(o)], &STARTNUMBERS[size_t(o)], sizeof NONE);
            held += NUMBERBLOCK;
            continue;
        }
        for (long i = o; i < o + NUMBERBLOCK; i++) {
            const int16_t t = tilookup[i];
            if (t < 0 || t >= MAXTILES) continue;
            held += tilookup2[t] < 0;
            tilookup2[t] = int16_t(i);
        }
    }
    for (long i = 0; held < MAXTILES && i < MAXTILES; i++)
        if (tilookup2[i] < 0)
            conprintf("Tile %ld is gone: its map references are left as they were.\n", i);

    return renumbermaps(owed, PENDINGFILE) == 0 ? 0 : 1;
}

int keepmapsowed() {
    gohome();
    if (dosexists(PENDINGFILE))
        conprintf("The maps keep their numbers; %s keeps what they owe for the next start.\n",
                  PENDINGFILE);
    return 0;
}

namespace {

// The journal left behind; one that cannot be read ends the start-up, so that it
// is never written over.
std::vector<mapdebt> readjournal() {
    char why[200];
    std::vector<mapdebt> owed;
    if (readrenumbering(PENDINGFILE, owed, why, sizeof why) != 0) {
        std::strncat(why, ": mend it, or remove it when the maps owe nothing",
                     sizeof why - std::strlen(why) - 1);
        startupfailed(why);
    }
    return owed;
}

} // namespace

void takependingjournal() {
    if (dosexists(PENDINGFILE)) pendingondisk = readjournal();
}

void startuprenumbering() {
    if (!dosexists(PENDINGFILE)) return;
    std::vector<mapdebt> owed = readjournal();
    if (owed.empty()) {
        dosremove(PENDINGFILE);
        return;
    }
    conprintf("The last session ended before the maps were renumbered. Renumber *.MAP now? "
              "(Y/N)\n");
    if (askyesno(true)) {
        renumbermaps(owed, PENDINGFILE);
    } else {
        conprintf("MAPS NOT UPDATED: %s is kept, and the question comes again at quit.\n",
                  PENDINGFILE);
    }
    conprintf("\n");
    mapsowed = owed;
    pendingondisk = dosexists(PENDINGFILE) ? owed : std::vector<mapdebt>{};
}

const char *reportmaps() {
    gohome();
    // Counted by the number of the tile at start-up: a map that still owes an
    // earlier session's renumbering refers to the tiles by their numbers before it.
    static std::array<long, MAXTILES> total;
    clearmemory(total);
    static char unread[sizeof findentry::name];
    unread[0] = 0;
    findentry e;
    // A map uses few of the tiles: blocks of tiles it never names are passed whole.
    for (int r = dosfindfirst("*.MAP", 0, &e); r == 0; r = dosfindnext(&e)) {
        clearmemory(tilookup2);
        if (countmapfile(e.name) != 0 && !unread[0]) std::strcpy(unread, e.own);
        const mapdebt *g = groupof(mapsowed, e.name);
        for (long o = 0; o < MAXTILES; o += NUMBERBLOCK) {
            if (zeroblock(tilookup2, o)) continue;
            for (long t = o; t < o + NUMBERBLOCK; t++)
                total[size_t(g ? g->to[t] : t)] += tilookup2[t];
        }
    }
    clearmemory(tilookup2);
    for (long o = 0; o < MAXTILES; o += NUMBERBLOCK) {
        if (zeroblock(total, o)) continue;
        for (long t = o; t < o + NUMBERBLOCK; t++)
            tilookup2[t] = int16_t(std::min<long>(total[size_t(t)], INT16_MAX));
    }
    return unread[0] ? unread : nullptr;
}

void reportedcounts(std::array<long, MAXTILES> &at) {
    // Where the renumbering at quit sends the references to each start-up tile:
    // to the last position that holds it, or, when none does, nowhere else.
    std::array<int16_t, MAXTILES> moved;
    moved.fill(-1);
    for (long i = 0; i < MAXTILES; i++)
        if (tilookup[i] >= 0 && tilookup[i] < MAXTILES) moved[size_t(tilookup[i])] = int16_t(i);
    at.fill(0);
    for (long o = 0; o < MAXTILES; o++) at[size_t(moved[o] >= 0 ? moved[o] : o)] += tilookup2[o];
}
