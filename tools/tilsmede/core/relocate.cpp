// Tile relocation: two tiles of the loaded archive file change places, pixels,
// sizes, attribute words, names and renumbering entries; a blank tile is inserted
// or a tile deleted, the rest of its file moving one place along.
#include "core/core.h"
#include "core/history.h"
#include "platform/platform.h"
#include "platform/ports.h"

#include <algorithm>
#include <cstring>

namespace {

long tilebytes(long t) {
    long s = (long)tilesizx[t] * tilesizy[t];
    return s > 0 ? s : 0;
}

void copyentry(long to, long from) {
    tilesizx[to] = tilesizx[from];
    tilesizy[to] = tilesizy[from];
    picanm[to] = picanm[from];
    waloff[to] = waloff[from];
    tilookup[to] = tilookup[from];
    names[to] = names[from];
}

void blankentry(long t) {
    tilesizx[t] = tilesizy[t] = 0;
    picanm[t] = 0;
    names[t] = {};
}

} // namespace

// The speaker gate of the interval timer's channel 2.
void speakertone() {
    outp(PITCONTROL, PIT_CHANNEL2SQUARE);
    outp(PITCHANNEL2, 0x10);
    outp(PITCHANNEL2, 0x10);
}
void speakeron() {
    outp(SPEAKERPORT, inp(SPEAKERPORT) | SPEAKERBITS);
}
void speakeroff() {
    outp(SPEAKERPORT, inp(SPEAKERPORT) & ~SPEAKERBITS);
}

long tilefileof(long tilenum) {
    for (long f = 0; f < numtilefiles && f < MAXTILEFILES; f++)
        if (localtilestart[f] <= tilenum && tilenum <= localtileend[f]) return f;
    return -1;
}

int swapwalls(long swapwall1, long swapwall2) {
    speakertone();
    if (swapwall1 == swapwall2) return 0;
    long a = std::min(swapwall1, swapwall2), b = std::max(swapwall1, swapwall2);

    // Only tiles of the loaded file have pool bytes to move.
    if (a < 0 || b >= MAXTILES || curtilefile < 0 || tilefileof(a) != curtilefile ||
        tilefileof(b) != curtilefile)
        return 0;

    long sa = tilebytes(a), sb = tilebytes(b);
    long off = 0;
    for (long t = localtilestart[curtilefile]; t < a; t++) off += tilebytes(t);
    long m = 0;
    for (long t = a; t < b; t++) m += tilebytes(t);
    uint8_t *pa = pic + off;
    uint8_t *pb = pa + m;
    m -= sa; // the bytes of the tiles strictly between a and b

    if (std::max(sa, sb) > BUFSIZE) {
        // Too big to park in the working buffer: turn the block A M B into B M A by
        // reversing it whole and then each part.
        speakeron();
        std::reverse(pa, pb + sb);
        std::reverse(pa, pa + sb);
        std::reverse(pa + sb, pa + sb + m);
        std::reverse(pa + sb + m, pb + sb);
        speakeroff();
    } else if (sa >= sb) {
        speakeron();
        std::memcpy(buf.data(), pa, sa);
        speakeroff();
        std::memcpy(pa, pb, sb);
        speakeron();
        std::memmove(pa + sb, pa + sa, m);
        speakeroff();
        std::memcpy(pa + sb + m, buf.data(), sa);
    } else {
        speakeron();
        std::memcpy(buf.data(), pb, sb);
        speakeroff();
        std::memmove(pb + sb - sa, pa, sa);
        speakeron();
        std::memmove(pa + sb, pa + sa, m);
        speakeroff();
        std::memcpy(pa, buf.data(), sb);
    }

    std::swap(tilookup[a], tilookup[b]);
    std::swap(tilesizx[a], tilesizx[b]);
    std::swap(tilesizy[a], tilesizy[b]);
    std::swap(picanm[a], picanm[b]);
    std::swap(names[a], names[b]);
    needtosavenames = 1;

    for (long t = a + 1; t <= b; t++) waloff[t] = waloff[t - 1] + tilebytes(t - 1);
    poolchanged();
    return 1;
}

bool loadtilefile(long t) {
    loadpics(t);
    return curtilefile >= 0 && localtilestart[curtilefile] <= t && t <= localtileend[curtilefile];
}

int inserttile(long tilenum) {
    if (!loadtilefile(tilenum)) return -1;
    for (long i = localtileend[curtilefile]; i > tilenum; i--) copyentry(i, i - 1);
    blankentry(tilenum);
    // The blank tile stood nowhere at start-up: were it to keep the entry it shares
    // with the tile pushed on, a later swap could hand that tile's map references
    // to the blank.
    tilookup[tilenum] = -1;
    needtosavenames = mustsavelocals = 1;
    poolchanged();
    savepics();
    return 0;
}

int deletetile(long tilenum, bool closegap) {
    if (!loadtilefile(tilenum)) return -1;
    if (resizetile(tilenum, tilesizx[tilenum], tilesizy[tilenum], 0, 0) != 0) return -1;
    if (!closegap) {
        tilesizx[tilenum] = tilesizy[tilenum] = 0;
        poolchanged();
        savepics();
        return 0;
    }
    long last = localtileend[curtilefile];
    // In the file that ends the tile set no entry follows: the deleted tile's own
    // renumbering entry goes to the vacated slot, so the renumbering stays a
    // permutation and the maps' references to it land on the blank tile.
    int16_t vacated = last + 1 < MAXTILES ? tilookup[last + 1] : tilookup[tilenum];
    for (long i = tilenum; i < last; i++) copyentry(i, i + 1);
    blankentry(last);
    waloff[last] = pic + totpicsiz;
    tilookup[last] = vacated;
    needtosavenames = mustsavelocals = 1;
    poolchanged();
    savepics();
    return 0;
}

storedtile keeptile(long t) {
    storedtile s{t, tilesizx[t], tilesizy[t], picanm[t], names[t], {}};
    const long n = tilepixelbytes(s.sizx, s.sizy);
    if (n > 0) s.pixels.assign(waloff[t], waloff[t] + n);
    return s;
}

int puttile(const storedtile &s) {
    const long t = s.tile;
    if (!loadtilefile(t)) return -1;
    if (resizetile(t, tilesizx[t], tilesizy[t], s.sizx, s.sizy) != 0) return -1;
    // The tile's bytes start after those of the tiles before it in its file.
    uint8_t *p = pic;
    for (long i = localtilestart[curtilefile]; i < t; i++)
        p += tilepixelbytes(tilesizx[i], tilesizy[i]);
    waloff[t] = p;
    std::copy(s.pixels.begin(), s.pixels.end(), p);
    tilesizx[t] = s.sizx;
    tilesizy[t] = s.sizy;
    picanm[t] = s.anm;
    if (names[t] != s.name) {
        names[t] = s.name;
        needtosavenames = 1;
    }
    poolchanged();
    return 0;
}
