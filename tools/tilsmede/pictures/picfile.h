// What the picture readers share: the file read through one fixed buffer, the
// rows put onto the virtual screen one plane at a time, the colours put into the
// display palette, and the reasons for a refusal.
#pragma once

#include "palette/palette.h"
#include "pictures/picture.h"
#include "platform/platform.h"
#include "platform/ports.h"

#include <array>
#include <cstdint>

constexpr long PICBUFSIZE = 16384;
inline std::array<uint8_t, PICBUFSIZE> picbuf{};

// One row of the picture as decoded, before it goes to the screen: its first
// PICMAXX columns, the rest dropped.
inline std::array<uint8_t, PICMAXX> picrow{};

// Set when a read of a picture file failed: its decoding ended there as at the
// end of the file, and loadpicture refuses what it made.
inline bool picreadfailed = false;

// A picture file opened read-only and read through picbuf; closed when it goes
// out of scope.  At the end of the file byte() gives -1 and read() gives fewer
// bytes, so a file cut short ends its decoding where its data ends.
struct picfile {
    int handle;
    long pos = 0, len = 0; // unread bytes of picbuf: pos..len-1

    explicit picfile(const char *name) : handle(dosopen(name, OPEN_READ)) {}
    ~picfile() {
        if (handle >= 0) dosclose(handle);
    }
    picfile(const picfile &) = delete;
    picfile &operator=(const picfile &) = delete;

    bool fill() {
        pos = 0;
        len = dosread(handle, picbuf.data(), PICBUFSIZE);
        if (len < 0) {
            picreadfailed = true;
            len = 0;
        }
        return len > 0;
    }
    int byte() {
        if (pos == len && !fill()) return -1;
        return picbuf[pos++];
    }
    long read(uint8_t *dst, long n);
    bool skip(long n);
    bool seek(long offset); // from the start of the file
    long size();
};

// Sets the reason for a refusal; always -1.
int picrefuse(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// "Cannot open NAME" with the name's last part; always -1.
int picnotopened(const char *filename);

// While set, the readers' rows and colours go here (readpreview).
inline picturesink *picsink = nullptr;

// The rows a reader need decode: those of the virtual screen, or of the preview.
inline long picrowlimit() {
    return picsink ? PREVIEWROWS : PICMAXY;
}

// Stores row y of the picture, pixels 0..n-1 of row, on the virtual screen at the
// current row pitch (or in the preview's sink); rows and columns outside it are
// dropped.
void putpicrow(long y, const uint8_t *row, long n);

// Display palette entries 0..n-1 from n triples of 8-bit components, each taken
// in the order given by the component offsets (red, green, blue) within a stride.
void putpiccolours(const uint8_t *table, int n, int stride, int red, int green, int blue);

// Truecolour pictures come in through the nearest colour: the display palette is
// the engine palette, so that the capture's conversion keeps every pixel.
// Prepares the nearest-colour map and loads the engine palette into the DAC (the
// preview's sink keeps the DAC as it is); kind is what pickind then says.
void usetruecolour(const char *kind);
// The nearest of colours 0..254 to 8-bit components; 255 is kept for the pixels
// that are fully transparent.
inline uint8_t nearest8(int red, int green, int blue) {
    return nearestmap[size_t((red >> 2) << 12 | (green >> 2) << 6 | blue >> 2)];
}
