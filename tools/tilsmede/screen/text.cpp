// 8 x 8 text straight into the planes, one write per four-pixel group and colour,
// and the status line of the edit screen.
#include "screen/screen.h"
#include "palette/palette.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Each nibble with its bits in reverse order: a glyph nibble (bit 3 leftmost)
// becomes a plane mask (bit 0 leftmost).
constexpr uint8_t reversemask[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

constexpr long WINDOWPIXELS = 262144; // four planes of 65536 bytes

// The glyph of a character code; codes 128-255 have none and show as a blank cell.
uint8_t glyphrow(uint8_t code, int row) {
    return code < 128 ? textfont[code * 8 + row] : 0;
}

} // namespace

void printext256(long xpos, long ypos, int16_t col, int16_t backcol, const char *name) {
    const uint8_t fore = static_cast<uint8_t>(col), back = static_cast<uint8_t>(backcol);
    const long rows = WINDOWPIXELS / panxdim;
    const int s = xpos & 3;
    uint8_t cellmask[3];
    int groups;
    if (s == 0) {
        cellmask[0] = cellmask[1] = 15;
        groups = 2;
    } else {
        cellmask[0] = (15 << s) & 15;
        cellmask[1] = 15;
        cellmask[2] = (1 << s) - 1;
        groups = 3;
    }
    for (long i = 0; name[i] != 0; i++) {
        const long cellx = xpos + 8 * i;
        // Groups that would lie beyond the right edge of the virtual screen are
        // not drawn, so a long name never reaches the next row or beyond the window.
        if (cellx >= panxdim) break;
        const uint8_t code = static_cast<uint8_t>(name[i]);
        for (int row = 0; row < 8; row++) {
            const long y = ypos + row;
            if (y < 0 || y >= rows) continue;
            const unsigned g = glyphrow(code, row);
            uint8_t fg[3];
            if (s == 0) {
                fg[0] = reversemask[g >> 4];
                fg[1] = reversemask[g & 15];
            } else {
                fg[0] = reversemask[(g >> (s + 4)) & reversemask[16 - (1 << s)]];
                fg[1] = reversemask[(g >> s) & 15];
                fg[2] = reversemask[(g << (4 - s)) & reversemask[(1 << s) - 1]];
            }
            const long first = y * panxdim + cellx;
            bool inside[3];
            for (int k = 0; k < groups; k++) {
                const long groupx = (cellx & ~3L) + 4 * k;
                inside[k] = groupx >= 0 && groupx < panxdim;
            }
            auto addr = [&](int k) { return static_cast<uint32_t>((first >> 2) + k); };
            if (backcol == -2) {
                for (int k = 0; k < groups; k++) {
                    if (!inside[k]) continue;
                    for (int p = 0; p < 4; p++) {
                        if (!(fg[k] & (1 << p))) continue;
                        setmapmask(1 << p);
                        setreadmap(p);
                        writevideo8(addr(k), readvideo8(addr(k)) ^ fore);
                    }
                }
                continue;
            }
            if (backcol >= 0) {
                for (int k = 0; k < groups; k++) {
                    const uint8_t bg = cellmask[k] & ~fg[k];
                    if (!inside[k] || bg == 0) continue;
                    setmapmask(bg);
                    writevideo8(addr(k), back);
                }
            }
            for (int k = 0; k < groups; k++) {
                if (!inside[k] || fg[k] == 0) continue;
                setmapmask(fg[k]);
                writevideo8(addr(k), fore);
            }
        }
    }
}

void clearstatusline() {
    statustext[0] = 0;
    setmapmask(0x0F);
    const uint32_t fill = browncol * 0x01010101u;
    for (long y = 8; y < 16; y++) {
        const uint32_t a = static_cast<uint32_t>((y * panxdim) >> 2);
        for (uint32_t w = 0; w < 56; w += 4) writevideo32(a + w, fill);
    }
    if (statusdrawn > 8 * STATUSCHARS) redrawstrip(8 * STATUSCHARS, statusdrawn);
    statusdrawn = 0;
}

void printname(const char *text) {
    clearstatusline();
    std::snprintf(statustext, sizeof statustext, "%s", text);
    printext256(0, 8, yellowcol, browncol, text);
    statusdrawn = std::min(8 * long(std::strlen(text)), panxdim);
}

void printmessage(const char *name) {
    char shown[STATUSCHARS + 1];
    std::snprintf(shown, sizeof shown, "%s", name);
    printname(shown);
}
