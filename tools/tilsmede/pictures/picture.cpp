// loadpicture and what its three readers share.
#include "pictures/picture.h"
#include "screen/screen.h"
#include "palette/palette.h"
#include "pictures/picfile.h"
#include "pictures/pngfile.h"
#include "platform/platform.h"
#include "platform/ports.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

long picfile::read(uint8_t *dst, long n) {
    long done = 0;
    while (done < n) {
        if (pos == len && !fill()) break;
        const long k = std::min(n - done, len - pos);
        std::memcpy(dst + done, picbuf.data() + pos, size_t(k));
        pos += k;
        done += k;
    }
    return done;
}

// A skip that ends inside the buffer only moves pos. Otherwise the handle already stands len - pos
// bytes ahead of the reader, so these are taken off: with pos 100, len 16384 and the handle at
// 16384, skipping 20000 seeks to 16384 - 16284 + 20000 = 20100.
bool picfile::skip(long n) {
    if (n <= len - pos) {
        pos += n;
        return true;
    }
    const long here = dosseek(handle, 0, SEEK_CUR);
    return here >= 0 && seek(here - (len - pos) + n);
}

// Emptying the buffer makes the next byte() or read() fill it from the new offset.
bool picfile::seek(long offset) {
    pos = len = 0;
    return offset >= 0 && dosseek(handle, offset, SEEK_SET) == offset;
}

// The handle goes back to where it was, so the unread bytes in picbuf still join up with the next
// fill.
long picfile::size() {
    const long here = dosseek(handle, 0, SEEK_CUR);
    const long end = dosseek(handle, 0, SEEK_END);
    dosseek(handle, here, SEEK_SET);
    return end;
}

int picrefuse(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(picerror, sizeof(picerror), fmt, ap);
    va_end(ap);
    return -1;
}

namespace {

// The name's part after its last separator.
const char *lastpart(const char *filename) {
    const char *base = filename;
    for (const char *p = filename; *p; p++)
        if (*p == '\\' || *p == '/') base = p + 1;
    return base;
}

} // namespace

int picnotopened(const char *filename) {
    return picrefuse("Cannot open %s", lastpart(filename));
}

void putpicrow(long y, const uint8_t *row, long n) {
    if (picsink) {
        if (y >= 0 && y < PREVIEWROWS)
            std::memcpy(picsink->pixels.data() + y * PICMAXX, row, size_t(std::min(n, PICMAXX)));
        return;
    }
    if (y < 0 || y >= PICMAXY || y >= 4 * 65536 / panxdim) return;
    n = std::min({n, PICMAXX, panxdim});
    const long start = y * panxdim;
    // Pixel x lies in plane (start + x) & 3 at (start + x) >> 2, so the pixels
    // k, k + 4, k + 8, ... lie side by side in one plane.
    std::array<std::array<uint8_t, PICMAXX / 4>, 4> planes;
    const long quads = n / 4;
    for (long i = 0; i < quads; i++) {
        planes[0][size_t(i)] = row[4 * i];
        planes[1][size_t(i)] = row[4 * i + 1];
        planes[2][size_t(i)] = row[4 * i + 2];
        planes[3][size_t(i)] = row[4 * i + 3];
    }
    for (long k = 0; k < 4 && k < n; k++) {
        const long count = quads + (k < n % 4 ? 1 : 0);
        if (count > quads) planes[size_t(k)][size_t(quads)] = row[4 * quads + k];
        setmapmask(1 << ((start + k) & 3));
        writevideoblock(uint32_t((start + k) >> 2), planes[size_t(k)].data(), count);
    }
}

void putpiccolours(const uint8_t *table, int n, int stride, int red, int green, int blue) {
    if (picsink) {
        for (int i = 0; i < n; i++) {
            const uint8_t *e = table + i * stride;
            picsink->conv[size_t(i)] =
                nearestmap[size_t((e[red] >> 2) << 12 | (e[green] >> 2) << 6 | e[blue] >> 2)];
        }
        return;
    }
    outp(DACWRITEINDEX, 0);
    for (int i = 0; i < n; i++) {
        const uint8_t *e = table + i * stride;
        outp(DACDATA, e[red] >> 2);
        outp(DACDATA, e[green] >> 2);
        outp(DACDATA, e[blue] >> 2);
    }
}

void usetruecolour(const char *kind) {
    pickind = kind;
    preparenearest();
    // The preview leaves the display palette as it is.
    if (!picsink) loadpalette(palette.data());
}

namespace {

// The colours the picture's pixels on the virtual screen use, as far as a capture
// can read them.
const std::array<bool, 256> &usedcolours() {
    static std::array<bool, 256> used;
    used.fill(false);
    const long w = std::min({xres, panxdim, PICMAXX}),
               h = std::min({yres, 262144 / panxdim, PICMAXY});
    std::array<uint8_t, PICMAXX> row;
    for (long y = 0; y < h && w > 0; y++) {
        readpixelbox(0, y, w, 1, row.data(), PICMAXX);
        for (long x = 0; x < w; x++) used[row[size_t(x)]] = true;
    }
    return used;
}

struct pictureformat {
    int (*reader)(const char *);
    const char *name;
};

// The format from the letter after the name's last '.', in either case.
pictureformat formatof(const char *filename) {
    const char *dot = nullptr;
    for (const char *p = filename; *p; p++) {
        if (*p == '.') dot = p;
        if (*p == '\\' || *p == '/') dot = nullptr;
    }
    // PNG by its whole extension; the others by its first letter, so that a .PNG
    // never goes to the PCX reader.
    auto is = [&](const char *ext) {
        for (const char *p = dot + 1;; p++, ext++) {
            const char lower = *p >= 'A' && *p <= 'Z' ? char(*p - 'A' + 'a') : *p;
            if (lower != *ext) return false;
            if (!*ext) return true;
        }
    };
    if (dot && is("png")) return {loadpng, "PNG"};
    if (dot) {
        switch (dot[1]) {
        case 'B':
        case 'b':
            return {loadbmp, "BMP"};
        case 'G':
        case 'g':
            return {loadgif, "GIF"};
        case 'P':
        case 'p':
            return {loadpcx, "PCX"};
        }
    }
    return {nullptr, ""};
}

// The picture through its reader, wherever the reader's rows go.
int readpicture(const char *filename, const pictureformat &format) {
    picerror[0] = 0;
    pickind = "indexed";
    picreadfailed = false;
    int r = format.reader ? format.reader(filename) : picrefuse("Not a BMP/PCX/GIF/PNG name");
    if (picreadfailed) r = picrefuse("Cannot read %s", lastpart(filename));
    return r;
}

} // namespace

int loadpicture(const char *filename) {
    clearscreen(0);
    const int r = readpicture(filename, formatof(filename));
    readpalette(palette2.data());
    getpaletteconversion(&usedcolours());
    return r;
}

int readpreview(const char *filename, picturesink &sink) {
    sink.pixels.assign(size_t(PICMAXX * PREVIEWROWS), 0);
    for (int i = 0; i < 256; i++) sink.conv[size_t(i)] = uint8_t(i);
    const pictureformat format = formatof(filename);
    // The readers say the picture's size in xres and yres, which the capture box
    // of the picture last loaded still needs.
    const long keptx = xres, kepty = yres;
    xres = yres = 0;
    preparenearest();
    picsink = &sink;
    const int r = readpicture(filename, format);
    picsink = nullptr;
    sink.width = xres;
    sink.height = yres;
    sink.format = format.name;
    sink.kind = pickind;
    xres = keptx;
    yres = kepty;
    return r;
}
