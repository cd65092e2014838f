// '8': the clipboard pasted at the cursor as a half-transparent layer.  Each
// pasted pixel becomes the palette colour nearest to the average of the tile's
// pixel and the clipboard's; the searches are kept in the blend table, filled
// pair by pair as the pairs turn up.
#include "edit/edit.h"

#include "core/core.h"
#include "screen/screen.h"
#include "palette/palette.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr long TABLESIZE = 256 * 256;
constexpr uint8_t UNKNOWN = 255; // an entry not searched yet, or a blend that gave 255

// The blend of tile colour a with clipboard colour b, through the table when
// there is one.  The blend is the same either way round, so each search fills
// both entries.
uint8_t blend(uint8_t a, uint8_t b) {
    if (!translucloaded) return static_cast<uint8_t>(gettrans(a, b));
    uint8_t &t = transluc[a * 256 + b];
    if (t == UNKNOWN) {
        t = static_cast<uint8_t>(gettrans(a, b));
        transluc[b * 256 + a] = t;
    }
    return t;
}

} // namespace

void translucentpaste() {
    const char *told = nullptr;
    if (!translucloaded) {
        transluc = reinterpret_cast<uint8_t *>(convalloc32(TABLESIZE));
        if (transluc) {
            std::memset(transluc, UNKNOWN, TABLESIZE);
            translucloaded = 1;
            told = "Transparent table allocated";
        } else {
            told = "Not enough memory for table";
        }
    }
    const long w = std::min(xdim, MAXXDIM), h = std::min(ydim, MAXYDIM);
    for (long i = 0; i < markxlen; i++)
        for (long j = 0; j < markylen; j++) {
            const long tx = c + i, ty = d + j;
            const uint8_t b = buf2[i + j * BUFPITCH];
            if (tx < 0 || tx >= w || ty < 0 || ty >= h || b == 255) continue;
            uint8_t &a = buf[tx + ty * BUFPITCH];
            a = blend(a, b);
        }
    showall(buf.data());
    asksave = 1;
    // After the redraw, which would clear it at once.
    if (told) printmessage(told);
}
