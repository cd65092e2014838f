// The screen capture command: the working tile as the next numbered PCX file.
#include "pictures/pcxexport.h"

#include "core/core.h"
#include "core/services.h"
#include "screen/screen.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <cstdio>
#include <vector>

namespace {

constexpr long MAXCAPTURES = 10000; // capt0000.pcx to capt9999.pcx

// The template: a 320 x 200 picture with a grey ramp for the 16-colour palette.
constexpr std::array<uint8_t, PCXHEADERSIZE> pcxtemplate() {
    std::array<uint8_t, PCXHEADERSIZE> h{};
    h[PCX_MANUFACTURER] = PCXMANUFACTURER;
    h[PCX_VERSION] = 5;
    h[PCX_ENCODING] = 1;
    h[PCX_BITS] = 8;
    setle16(h.data() + PCX_XMAX, 319);
    setle16(h.data() + PCX_YMAX, 199);
    setle16(h.data() + PCX_HDPI, 320);
    setle16(h.data() + PCX_VDPI, 200);
    for (int i = 0; i < 48; i++) h[size_t(PCX_COLOURS + i)] = uint8_t(8 * (i / 3));
    h[PCX_PLANES] = 1;
    setle16(h.data() + PCX_BYTESPERLINE, 320);
    return h;
}

} // namespace

// The number after the greatest one in use; when 9999 is in use, the greatest
// free one below it.  Names of the pattern without four digits do not count, and
// a directory of such a name takes its number too.  -1 when all are in use.
long nextcapture(const char *pattern) {
    static std::array<bool, MAXCAPTURES> used;
    used.fill(false);
    long greatest = -1;
    findentry e{};
    for (int r = dosfindfirst(pattern, ATTR_DIRECTORY, &e); r == 0; r = dosfindnext(&e)) {
        long n = 0;
        bool digits = true;
        for (int k = 4; k < 8; k++) {
            const char ch = e.name[k];
            digits = digits && ch >= '0' && ch <= '9';
            n = n * 10 + (ch - '0');
        }
        if (!digits) continue;
        used[n] = true;
        if (n > greatest) greatest = n;
    }
    if (greatest + 1 < MAXCAPTURES) return greatest + 1;
    for (long n = MAXCAPTURES - 1; n >= 0; n--)
        if (!used[n]) return n;
    return -1;
}

namespace {

// Rows from top to bottom; a run holds up to 63 equal pixels and never goes on
// into the next row.  A run, or a single pixel of 192 or more, is a count byte
// and the value; a single pixel below 192 is the value alone.
void encoderows(std::vector<uint8_t> &out) {
    for (long y = 0; y < ydim; y++) {
        const uint8_t *row = buf.data() + y * BUFPITCH;
        for (long x = 0; x < xdim;) {
            const uint8_t col = row[x];
            long len = 1;
            while (x + len < xdim && row[x + len] == col && len < PCXMAXRUN) len++;
            x += len;
            if (len > 1 || col >= PCXRUNMARK) out.push_back(uint8_t(PCXRUNMARK | len));
            out.push_back(col);
        }
    }
}

} // namespace

std::array<uint8_t, PCXHEADERSIZE> pcxheader = pcxtemplate();

int capturename(const char *ext, char *name, char *tempname) {
    char pattern[16];
    std::snprintf(pattern, sizeof pattern, "CAPT????.%s", ext);
    for (char *p = pattern + 9; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    const long number = nextcapture(pattern);
    if (number < 0) {
        printmessage("No capture number is free");
        return -1;
    }
    std::snprintf(name, 32, "capt%04ld.%s", number, ext);
    std::snprintf(tempname, 32, "capt%04ld.tmp", number);
    return 0;
}

int savecapture(const char *name, const char *tempname, const std::vector<uint8_t> &out) {
    if (dossavewhole(tempname, name, out.data(), long(out.size())) != 0) {
        char why[80];
        printmessage(notsaved(name, why, sizeof why));
        return -1;
    }
    printmessagename("Saved %s", name);
    return 0;
}

int screencapture() {
    // A row without pixels would never end; such a tile has nothing to show.
    if (xdim <= 0) {
        printmessage("Tile is empty");
        return -1;
    }
    char name[32], tempname[32];
    if (capturename("pcx", name, tempname) != 0) return -1;

    setle16(pcxheader.data() + PCX_XMAX, xdim - 1);
    setle16(pcxheader.data() + PCX_YMAX, ydim - 1);
    setle16(pcxheader.data() + PCX_HDPI, xdim);
    setle16(pcxheader.data() + PCX_VDPI, ydim);
    setle16(pcxheader.data() + PCX_BYTESPERLINE, xdim);
    std::vector<uint8_t> out(pcxheader.begin(), pcxheader.end());
    out.reserve(PCXHEADERSIZE + 2 * xdim * ydim + PCXPALETTEBLOCK);
    // The speaker sounds while the pixels are encoded, at whatever tone it was
    // last given.
    speakeron();
    encoderows(out);
    speakeroff();
    out.push_back(PCXPALETTEMARK);
    uint8_t pal[768];
    readpalette(pal);
    for (uint8_t v : pal) out.push_back(uint8_t(v << 2));
    return savecapture(name, tempname, out);
}
