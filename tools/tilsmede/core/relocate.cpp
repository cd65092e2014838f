// Tile relocation: two tiles of the loaded archive file change places, pixels,
// sizes, attribute words, names and renumbering entries.
#include "core/core.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace {

long tilebytes(long t) {
    long s = (long)tilesizx[t] * tilesizy[t];
    return s > 0 ? s : 0;
}

} // namespace

// The speaker gate of the interval timer's channel 2.
void speakertone() {
    outp(0x43, 0xB6);
    outp(0x42, 0x10);
    outp(0x42, 0x10);
}
void speakeron() {
    outp(0x61, inp(0x61) | 3);
}
void speakeroff() {
    outp(0x61, inp(0x61) & 0xFC);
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
    allasksave = 1;
    return 1;
}
