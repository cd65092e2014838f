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

// One open map file, walked either to renumber its tiles or to count them.
struct mapwalk {
    int fil;
    const char *filename;
    bool update;

    // The tile number at p: renumbered or counted; true when it changed.  Numbers
    // outside the tile set are left alone.
    bool tile(uint8_t *p) {
        int16_t t = le16(p);
        if (t < 0 || t >= MAXTILES) return false;
        if (!update) {
            if (tilookup2[t] < INT16_MAX) tilookup2[t]++;
            return false;
        }
        if (tilookup2[t] < 0 || tilookup2[t] == t) return false;
        setle16(p, tilookup2[t]);
        return true;
    }

    void cutshort() {
        if (update) conprintf("%s is cut short: left as it was from there on.\n", filename);
    }

    bool read(void *data, long count) {
        if (dosread(fil, data, count) == count) return true;
        cutshort();
        return false;
    }

    bool count16(int16_t &n) {
        uint8_t b[2];
        if (!read(b, 2)) return false;
        n = le16(b);
        return true;
    }

    // n records of the given size, read a batch at a time; a batch in which a tile
    // number changed is stepped back over and written again in place.  A record
    // cut short by the end of the file ends the walk and is not written.
    template <typename F> bool records(long n, long size, F fields) {
        static uint8_t block[RECORDBATCH * SPRITESIZE];
        long batch = sizeof(block) / size;
        while (n > 0) {
            long k = std::min(n, batch);
            long got = dosread(fil, block, k * size);
            long whole = std::max(got, 0L) / size;
            bool changed = false;
            for (long i = 0; i < whole; i++) changed |= fields(block + i * size);
            if (update && changed) {
                dosseek(fil, -got, SEEK_CUR);
                doswrite(fil, block, whole * size);
            }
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
        dosseek(fil, 20, SEEK_SET);
        if (!count16(n)) return;
        if (!records(n, SECTORSIZE, [&](uint8_t *r) { return tile(r + 16) | tile(r + 24); }))
            return;
        if (!count16(n)) return;
        if (!records(n, WALLSIZE, [&](uint8_t *r) {
                bool changed = tile(r + 16);
                if (le16(r + 14) & 0x30) changed |= tile(r + 18);
                return changed;
            }))
            return;
        if (!count16(n)) return;
        records(n, SPRITESIZE, [&](uint8_t *r) { return tile(r + 14); });
    }

    void oldformat() {
        uint8_t head[2 + 2 * MAXBOARDS];
        dosseek(fil, 4, SEEK_SET);
        if (!read(head, sizeof(head))) return;
        nummaps = le16(head);
        for (int j = 0; j < MAXBOARDS; j++) numsprites[j] = le16(head + 2 + 2 * j);
        if (nummaps > MAXBOARDS) {
            if (update)
                conprintf("%s claims %d boards, more than %d: left as it was.\n", filename, nummaps,
                          MAXBOARDS);
            return;
        }
        for (int j = 0; j < nummaps; j++)
            if (numsprites[j] < 0) {
                if (update)
                    conprintf("%s has a negative sprite count: left as it was.\n", filename);
                return;
            }

        long pos = 134;
        for (int j = 0; j < nummaps; j++) {
            dosseek(fil, pos + BOARDHEAD, SEEK_SET);
            auto grid = [&](uint8_t *g) {
                bool changed = false;
                for (long k = 0; k < GRIDSIZE; k += 2) changed |= tile(g + k);
                return changed;
            };
            if (!records(1, GRIDSIZE, grid)) return;
            if (!records(numsprites[j], OLDSPRITESIZE, [&](uint8_t *r) { return tile(r + 14); }))
                return;
            pos += BOARDHEAD + GRIDSIZE + OLDSPRITESIZE * numsprites[j];
        }
    }

    void run() {
        uint8_t v[4];
        if (dosread(fil, v, 4) != 4) return;
        int32_t mapversion = le32(v);
        if (mapversion == 7)
            version7();
        else if (le16(v + 2) == 1)
            oldformat();
    }
};

void walkmapfile(const char *filename, bool update) {
    int fil = dosopen(filename, OPEN_READWRITE);
    if (fil == -1) return;
    mapwalk{fil, filename, update}.run();
    dosclose(fil);
}

} // namespace

void updatemapfile(const char *filename) {
    walkmapfile(filename, true);
}
void countmapfile(const char *filename) {
    walkmapfile(filename, false);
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

void reportmaps() {
    gohome();
    tilookup2.fill(0);
    findentry e;
    for (int r = dosfindfirst("*.MAP", 0, &e); r == 0; r = dosfindnext(&e)) countmapfile(e.name);
}
