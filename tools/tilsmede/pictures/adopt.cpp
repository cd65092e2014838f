// Palette adoption: the picture palette becomes the engine palette.  palette.dat
// gets it with new shade tables, and every tile of every archive file is remapped
// to the nearest colours of the new palette, so the tiles look as before.
//
// All or nothing: every remapped archive file and the new palette.dat are written
// to temporary files first, and only when all of them are complete do they take
// the old files' places.  A failure on the way removes the temporaries and leaves
// the disk and the editor as they were.
//
// The loaded archive file is written from the pool, with whatever it holds that is
// not saved yet; the pool itself is remapped only once everything is in place.
// The other files are streamed from disk through a small buffer, so the pool
// never has to give up the loaded file's unsaved state.
#include "palette/palette.h"

#include "core/core.h"
#include "core/services.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr long HEADERSIZE = 16;
constexpr char PALETTEFILE[] = "palette.dat", PALETTETEMP[] = "palette.tmp";

char failure[48]; // why the adoption stopped

int failed(const char *fmt, const char *name) {
    std::snprintf(failure, sizeof failure, fmt, name);
    return -1;
}

// A file that could not be written, and why, as every save says it.
int writefailed(const char *name) {
    notsaved(name, failure, sizeof failure);
    return -1;
}

// The editor state that adoption changes, kept to be put back after a failure.
struct colourstate {
    std::array<uint8_t, 768> palette, palette2;
    std::array<uint8_t, 256> palookupe;
    std::array<std::array<uint8_t, 256>, 32> palookup;
};

colourstate keepcolours() {
    return {palette, palette2, palookupe, palookup};
}
void putback(const colourstate &s) {
    palette = s.palette;
    palette2 = s.palette2;
    palookupe = s.palookupe;
    palookup = s.palookup;
}

// Reads count bytes from in and writes them to out, each through palookupe when
// remap is set.
int copythrough(int in, int out, long count, bool remap, const char *name) {
    static uint8_t chunk[65536];
    while (count > 0) {
        const long n = count < long(sizeof chunk) ? count : long(sizeof chunk);
        const long got = dosread(in, chunk, n);
        if (got != n) return failed(got < 0 ? "Cannot read %s" : "%s is truncated", name);
        if (remap) remappixels(chunk, chunk, n, palookupe.data());
        if (doswrite(out, chunk, n) != n) return -1;
        count -= n;
        releasetimeslice();
    }
    return 0;
}

// Archive file f, not the loaded one, remapped from the disk into tempname: its
// header and tables as they are, the pixels of its tiles of positive width and
// height through palookupe, the rest of the bytes as they are.
int remapondisk(long f, const char *name, const char *tempname) {
    const int in = dosopen(name, OPEN_READ);
    if (in < 0) return failed("Cannot read %s", name);
    const long n = localtileend[f] - localtilestart[f] + 1;
    std::vector<uint8_t> head(size_t(HEADERSIZE + 8 * n));
    const long total = dosseek(in, 0, SEEK_END);
    dosseek(in, 0, SEEK_SET);
    const long got = dosread(in, head.data(), long(head.size()));
    if (got != long(head.size())) {
        dosclose(in);
        return failed(got < 0 ? "Cannot read %s" : "%s is truncated", name);
    }
    if (le32(head.data()) != 1 || le32(head.data() + 8) != localtilestart[f] ||
        le32(head.data() + 12) != localtileend[f]) {
        dosclose(in);
        return failed("Bad range in %s", name);
    }
    const int out = dossavebegin(tempname, name);
    if (out < 0) {
        dosclose(in);
        return writefailed(name);
    }
    bool whole = doswrite(out, head.data(), long(head.size())) == long(head.size());
    long done = long(head.size());
    for (long i = 0; i < n && whole; i++) {
        const long w = le16(head.data() + HEADERSIZE + 2 * i);
        const long h = le16(head.data() + HEADERSIZE + 2 * n + 2 * i);
        whole = copythrough(in, out, tilepixelbytes(w, h), w > 0 && h > 0, name) == 0;
        done += tilepixelbytes(w, h);
    }
    if (whole && total > done) whole = copythrough(in, out, total - done, false, name) == 0;
    dosclose(in);
    if (dossaveend(out, tempname, nullptr, whole) != 0) return failure[0] ? -1 : writefailed(name);
    return 0;
}

struct pending {
    char name[20], tempname[20];
};

// Every archive file remapped into its temporary file, then palette.dat, all in
// change.  Files in the table that never reached the disk hold no pixels; the
// loaded one among them is remapped in the pool and written by its next save.
// The loaded file goes out with its moves: the maps' journal and names.h follow
// it in the same change, the journal then to hold owed.
int writeall(savechange &change, std::vector<mapdebt> &owed) {
    if (pendingchange(change, owed) != 0) return writefailed(PENDINGFILE);
    bool loadedwritten = false;
    for (long f = 0; f < numtilefiles; f++) {
        pending p;
        std::memcpy(p.name, artfilename, sizeof p.name);
        buildartname(p.name, f);
        std::memcpy(p.tempname, p.name, sizeof p.tempname);
        std::strcpy(p.tempname + 8, ".tmp");
        if (!dosexists(p.name)) continue;
        std::snprintf(printbuf, sizeof printbuf, "Remap %s %ld/%ld", p.name, f + 1, numtilefiles);
        printmessage(printbuf);
        releasetimeslice();
        if (f == curtilefile) {
            if (saveremappedcopy(p.tempname, palookupe.data()) != 0) return writefailed(p.name);
            loadedwritten = true;
        } else if (remapondisk(f, p.name, p.tempname) != 0) {
            return -1;
        }
        changeput(change, p.tempname, p.name);
    }
    if (needtosavenames && loadedwritten) {
        if (savenamescopy("names.tmp") != 0) return writefailed("names.h");
        changeput(change, "names.tmp", "names.h");
    }
    // palette.dat last, so that a palette never stands beside tiles in the colours
    // of another, even where the change is finished at the next start.
    if (writepalettecopy(PALETTETEMP, failure, sizeof failure) != 0) return -1;
    changeput(change, PALETTETEMP, PALETTEFILE);
    return 0;
}

} // namespace

int updatepalette() {
    gohome();
    failure[0] = 0;
    const colourstate before = keepcolours();
    // The picture palette becomes the current one; the conversion then maps each
    // colour of the old palette to its nearest in the new one.
    std::swap(palette, palette2);
    getpaletteconversion();
    getpalookup();

    savechange change;
    std::vector<mapdebt> owed = pendingondisk;
    if (writeall(change, owed) != 0) {
        changedrop(change);
        putback(before);
        printmessage(failure);
        return -1;
    }
    // Everything is written: now the files take their places as one change; should
    // any step fail, the old files go back and the disk is as it was.
    const bool withnames =
        std::find(change.names.begin(), change.names.end(), "names.h") != change.names.end();
    std::string refused;
    if (doscommit(".", change, &refused) != 0) {
        putback(before);
        printmessagename("Cannot replace %s", refused.c_str());
        return -1;
    }
    pendingondisk = std::move(owed);
    if (withnames) needtosavenames = 0;

    // The editor follows: the pool and the working tile in the new colours, the
    // text colours chosen anew, and the blends of the old palette forgotten.
    const uint8_t *map = palookupe.data();
    if (curtilefile >= 0)
        for (long t = localtilestart[curtilefile]; t <= localtileend[curtilefile]; t++)
            if (tilesizx[t] > 0 && tilesizy[t] > 0)
                remappixels(waloff[t], waloff[t], long(tilesizx[t]) * tilesizy[t], map);
    poolchanges++;
    remappixels(buf.data(), buf.data(), long(buf.size()), map);
    // A loaded file on disk now holds what the pool holds.
    if (curtilefile >= 0) {
        char name[20];
        std::memcpy(name, artfilename, sizeof name);
        buildartname(name, curtilefile);
        if (dosexists(name)) allasksave = 0;
    }
    gettextcolors();
    paletteonfile();
    if (translucloaded) std::memset(transluc, 255, 256 * 256);
    palette2 = palette;
    asksave = 1;
    printmessage("Palette updated");
    return 0;
}
