// Map renumbering: the tile numbers in the map files of the home directory follow
// the tiles that were moved, and the same walk over the maps counts each tile's
// uses for the browser's report mode.
#include "core/core.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr long SECTORSIZE = 40, WALLSIZE = 32, SPRITESIZE = 44;
constexpr long BOARDHEAD = 14, GRIDSIZE = 8192, OLDSPRITESIZE = 18;
constexpr int MAXBOARDS = 64;
constexpr long RECORDBATCH = 512; // records read and written with one call

// One open map file, walked either to renumber its tiles or to count them.  A
// renumbering copies the whole file, changed records and all, to a temporary file
// that replaces the map only when complete, so an error or a kill part-way never
// leaves a map whose references point half to old and half to new tiles.
struct mapwalk {
    int fil;
    const char *filename;
    int out = -1;         // the renumbered copy, or -1 while counting
    long at = 0;          // position in the map file
    bool written = true;  // every write to the copy succeeded
    bool changed = false; // a tile number changed
    bool unread = false;  // a read failed: the walk ended there

    bool update() const { return out >= 0; }

    // The tile number at p: renumbered or counted; true when it changed.  Numbers
    // outside the tile set are left alone.
    bool tile(uint8_t *p) {
        int16_t t = le16(p);
        if (t < 0 || t >= MAXTILES) return false;
        if (!update()) {
            if (tilookup2[t] < INT16_MAX) tilookup2[t]++;
            return false;
        }
        if (tilookup2[t] < 0 || tilookup2[t] == t) return false;
        setle16(p, tilookup2[t]);
        return true;
    }

    void cutshort() {
        if (update() && !unread)
            conprintf("%s is cut short: left as it was from there on.\n", filename);
    }

    // Reads up to count bytes, which a renumbering passes on to the copy after
    // their tile numbers are changed.  A read error ends the file here.
    long take(void *data, long count) {
        long got = unread ? -1 : dosread(fil, data, count);
        if (got < 0) {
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
    void skipto(long pos) {
        uint8_t chunk[4096];
        while (at < pos) {
            long got = take(chunk, std::min(pos - at, long(sizeof chunk)));
            if (got == 0) return;
            pass(chunk, got);
        }
    }

    bool read(void *data, long count) {
        long got = take(data, count);
        pass(data, got);
        if (got == count) return true;
        cutshort();
        return false;
    }

    bool count16(int16_t &n) {
        uint8_t b[2];
        if (!read(b, 2)) return false;
        n = le16(b);
        return true;
    }

    // n records of the given size, read a batch at a time.  A record cut short
    // by the end of the file ends the walk and is passed on unchanged.
    template <typename F> bool records(long n, long size, F fields) {
        static uint8_t block[RECORDBATCH * SPRITESIZE];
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
        int16_t n;
        skipto(20);
        if (!count16(n)) return;
        if (!records(n, SECTORSIZE, [&](uint8_t *r) {
                bool moved = tile(r + 16);
                moved |= tile(r + 24);
                return moved;
            }))
            return;
        if (!count16(n)) return;
        if (!records(n, WALLSIZE, [&](uint8_t *r) {
                bool moved = tile(r + 16);
                if (le16(r + 14) & 0x30) moved |= tile(r + 18);
                return moved;
            }))
            return;
        if (!count16(n)) return;
        records(n, SPRITESIZE, [&](uint8_t *r) { return tile(r + 14); });
    }

    void oldformat() {
        uint8_t head[2 + 2 * MAXBOARDS];
        if (!read(head, sizeof(head))) return;
        nummaps = le16(head);
        for (int j = 0; j < MAXBOARDS; j++) numsprites[j] = le16(head + 2 + 2 * j);
        if (nummaps > MAXBOARDS) {
            if (update())
                conprintf("%s claims %d boards, more than %d: left as it was.\n", filename, nummaps,
                          MAXBOARDS);
            return;
        }
        for (int j = 0; j < nummaps; j++)
            if (numsprites[j] < 0) {
                if (update())
                    conprintf("%s has a negative sprite count: left as it was.\n", filename);
                return;
            }

        long pos = 134;
        for (int j = 0; j < nummaps; j++) {
            skipto(pos + BOARDHEAD);
            auto grid = [&](uint8_t *g) {
                bool moved = false;
                for (long k = 0; k < GRIDSIZE; k += 2) moved |= tile(g + k);
                return moved;
            };
            if (!records(1, GRIDSIZE, grid)) return;
            if (!records(numsprites[j], OLDSPRITESIZE, [&](uint8_t *r) { return tile(r + 14); }))
                return;
            pos += BOARDHEAD + GRIDSIZE + OLDSPRITESIZE * numsprites[j];
        }
    }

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

int updatemapfile(const char *filename) {
    // Opened for writing too, so that a map we may not change is left alone.
    int fil = dosopen(filename, OPEN_READWRITE);
    if (fil == -1) {
        conprintf("%s could not be rewritten: left as it was.\n", filename);
        return -1;
    }
    // The copy beside it: its name before the point with ".$$$".
    char tempname[16];
    const int stem = int(std::min<size_t>(std::strcspn(filename, "."), 8));
    std::snprintf(tempname, sizeof tempname, "%.*s.$$$", stem, filename);
    mapwalk w{fil, filename};
    w.out = dossavebegin(tempname, filename);
    if (w.out < 0) {
        dosclose(fil);
        conprintf("%s could not be rewritten: left as it was.\n", filename);
        return -1;
    }
    w.run();
    // The rest of the file, which holds no tile numbers, follows unchanged.
    uint8_t chunk[4096];
    while (long got = w.take(chunk, sizeof chunk)) w.pass(chunk, got);
    dosclose(fil);
    // A copy that a failed read left without the rest of the map never replaces it.
    if (w.unread) {
        dossaveend(w.out, tempname, nullptr, false);
        conprintf("%s cannot be read: left as it was.\n", filename);
        return -1;
    }
    if (!w.changed) {
        dossaveend(w.out, tempname, nullptr, false);
        return 0;
    }
    if (dossaveend(w.out, tempname, filename, w.written) != 0) {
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

void updatemaps() {
    gohome();
    long i;
    for (i = 0; i < MAXTILES; i++)
        if (tilookup[i] != i) break;
    if (i == MAXTILES) return;

    conprintf("Some tiles have been moved around.\n");
    conprintf("Update tilenum's to *.MAP? (Y/N)\n");
    int key;
    do {
        key = getch();
        if (key == 0) {
            getch();
            key = -1;
        }
    } while (key != 'y' && key != 'Y' && key != 'n' && key != 'N' && key != 27);
    if (key != 'y' && key != 'Y') {
        conprintf("MAPS NOT UPDATED.\n");
        return;
    }

    // A tile that no position holds any more (pushed out by an insert, or
    // deleted) keeps its number in the maps.
    tilookup2.fill(-1);
    for (i = 0; i < MAXTILES; i++)
        if (tilookup[i] >= 0 && tilookup[i] < MAXTILES) tilookup2[tilookup[i]] = (int16_t)i;
    for (i = 0; i < MAXTILES; i++)
        if (tilookup2[i] < 0)
            conprintf("Tile %ld is gone: its map references are left as they were.\n", i);

    findentry e;
    for (int r = dosfindfirst("*.MAP", 0, &e); r == 0; r = dosfindnext(&e)) {
        conprintf("Updating %s...\n", e.name);
        updatemapfile(e.name);
    }
    conprintf("MAPS UPDATED.\n");
    conprintf("Don't forget to recompile - NAMES.H may have changed!\n");
}

const char *reportmaps() {
    gohome();
    tilookup2.fill(0);
    static char unread[sizeof findentry::name];
    unread[0] = 0;
    findentry e;
    for (int r = dosfindfirst("*.MAP", 0, &e); r == 0; r = dosfindnext(&e))
        if (countmapfile(e.name) != 0 && !unread[0]) std::strcpy(unread, e.name);
    return unread[0] ? unread : nullptr;
}
