// The file picker's preview: the highlighted picture read into memory, scaled
// down with its colours matched to the palette, and drawn beside the list.
#include "pictures/preview.h"

#include "screen/screen.h"
#include "palette/palette.h"
#include "pictures/capture.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr long MARGIN = 4; // black around the picture in its box

picturesink sink;
char decodedfile[PATHSIZE + MENUSLOT + 1] = {}; // path and name of the picture in sink
bool decoded = false, readable = false;
char reason[STATUSCHARS + 1] = {}; // what the status line says of it
std::vector<uint8_t> scaled;
long scaledw = 0, scaledh = 0;
long scaledforw = -1, scaledforh = -1; // the box the picture was scaled for

bool shown = false;                          // the box and the status line show the preview
char pickerstatus[64] = {};                  // the status line before the preview took it
long boxx = 0, boxy = 0, boxw = 0, boxh = 0; // the box last drawn
std::vector<uint8_t> boxpixels;

// The box in black, with the scaled picture at its top centre when withpicture.
void drawbox(long x, long y, long w, long h, bool withpicture) {
    boxx = x;
    boxy = y;
    boxw = std::max(w, 0L);
    boxh = std::max(h, 0L);
    boxpixels.assign(size_t(boxw * boxh), blackcol);
    const long left = MARGIN + (boxw - 2 * MARGIN - scaledw) / 2;
    for (long j = 0; withpicture && j < scaledh; j++)
        std::memcpy(boxpixels.data() + (MARGIN + j) * boxw + left, scaled.data() + j * scaledw,
                    size_t(scaledw));
    if (boxw > 0 && boxh > 0) writepixelbox(x, y, boxw, boxh, boxpixels.data(), boxw);
}

} // namespace

void scalepicture(const picturesink &s, long maxw, long maxh, std::vector<uint8_t> &out, long &w,
                  long &h) {
    const long sw = std::min(s.width, PICMAXX), sh = std::min(s.height, PREVIEWROWS);
    w = h = 0;
    out.clear();
    if (sw < 1 || sh < 1 || maxw < 1 || maxh < 1) return;
    if (sw <= maxw && sh <= maxh) {
        w = sw;
        h = sh;
    } else if (sw * maxh >= sh * maxw) {
        w = maxw;
        h = std::max(1L, sh * maxw / sw);
    } else {
        h = maxh;
        w = std::max(1L, sw * maxh / sh);
    }
    // Each pixel made takes the picture pixel under its centre.
    out.resize(size_t(w * h));
    std::vector<long> column(static_cast<size_t>(w));
    for (long i = 0; i < w; i++) column[size_t(i)] = (2 * i + 1) * sw / (2 * w);
    for (long j = 0; j < h; j++) {
        const uint8_t *row = s.pixels.data() + (2 * j + 1) * sh / (2 * h) * PICMAXX;
        uint8_t *o = out.data() + j * w;
        for (long i = 0; i < w; i++) o[i] = s.conv[row[column[size_t(i)]]];
    }
}

void describepicture(const picturesink &s, char *out, long size) {
    std::snprintf(out, size_t(std::min(size, STATUSCHARS + 1)), "%s %ldx%ld, %s", s.format, s.width,
                  s.height, s.kind);
}

void resetpreview() {
    shown = false;
    decoded = false;
    pickerstatus[0] = 0;
}

bool hidepreview() {
    if (!shown) return false;
    shown = false;
    drawbox(boxx, boxy, boxw, boxh, false);
    if (pickerstatus[0])
        printmessage(pickerstatus);
    else
        clearstatusline();
    return true;
}

bool showpreview(const char *path, const char *name, long x, long y, long w, long h) {
    char file[sizeof decodedfile];
    std::snprintf(file, sizeof file, "%s\\%s", path, name);
    const bool fresh = !decoded || std::strcmp(file, decodedfile) != 0;
    if (fresh) {
        // A key waits: it moves on before this picture would be seen.
        if (kbhit()) return hidepreview();
        std::memcpy(decodedfile, file, sizeof file);
        decoded = true;
        scaledforw = -1;
        readable = readpreview(name, sink) == 0;
        if (readable)
            describepicture(sink, reason, sizeof reason);
        else
            std::snprintf(reason, sizeof reason, "%.*s", int(STATUSCHARS), picerror);
    }
    if (scaledforw != w || scaledforh != h) {
        scaledw = scaledh = 0;
        if (readable) scalepicture(sink, w - 2 * MARGIN, h - 2 * MARGIN, scaled, scaledw, scaledh);
        scaledforw = w;
        scaledforh = h;
    }
    drawbox(x, y, w, h, true);
    if (!shown) std::snprintf(pickerstatus, sizeof pickerstatus, "%s", statustext);
    if (!shown || fresh) printmessage(reason);
    shown = true;
    return false;
}
