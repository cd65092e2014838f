// GIF: the first image of the file, with its local or the global colour table,
// interlaced or not, decoded by LZW with the code size the file stores.
#include "screen/screen.h"
#include "pictures/picfile.h"
#include "pictures/picture.h"
#include "platform/le.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int MAXCODES = 4096, MAXBITS = 12;

// The string table: each entry is its prefix entry followed by its last pixel;
// gifroot and giflength are kept so that a string can be written from its end.
std::array<uint8_t, 768> giffilbuffer;
std::array<int16_t, MAXCODES> gifprefix;
std::array<uint8_t, MAXCODES> gifsuffix, gifroot;
std::array<uint16_t, MAXCODES> giflength;
std::array<uint8_t, MAXCODES> giftempstack;

// Skips sub-blocks up to and including the zero length byte; false at the end of
// the file.
bool skipsubblocks(picfile &f) {
    for (;;) {
        const int n = f.byte();
        if (n < 0) return false;
        if (n == 0) return true;
        if (!f.skip(n)) return false;
    }
}

// The codes of the image data, least significant bit first.  The sub-blocks are
// gathered without their length bytes into gifdata, so that a code is one load.
constexpr long GIFDATASIZE = 8192;
std::array<uint8_t, GIFDATASIZE + 8> gifdata;

struct codereader {
    picfile &f;
    long have = 0;     // bytes in gifdata
    long bitpos = 0;   // the next code's first bit
    bool last = false; // the zero-length block or the end of the file was met

    // Keeps the unread bytes and appends whole sub-blocks while they fit.
    void refill() {
        const long keep = have - bitpos / 8;
        std::memmove(gifdata.data(), gifdata.data() + bitpos / 8, size_t(keep));
        have = keep;
        bitpos &= 7;
        while (!last && have + 255 <= GIFDATASIZE) {
            const int n = f.byte();
            if (n <= 0) {
                last = true;
                break;
            }
            const long got = f.read(gifdata.data() + have, n);
            have += got;
            if (got < n) last = true;
        }
        std::memset(gifdata.data() + have, 0, 8);
    }

    // The next code of `width` bits, or -1 where the data ends.
    int next(int width) {
        if (bitpos + width > 8 * have) {
            if (last) return -1;
            refill();
            if (bitpos + width > 8 * have) return -1;
        }
        const uint32_t word = uint32_t(le32(gifdata.data() + bitpos / 8)) >> (bitpos & 7);
        bitpos += width;
        return int(word & ((1u << width) - 1));
    }
};

// Where decoded rows go: in order, or in the four passes of an interlaced image.
struct rowplacer {
    long height;
    bool interlaced;
    int pass = 0;
    long y = 0;

    // Moves to the next row; false after the last.
    bool advance() {
        static constexpr long start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        if (!interlaced) return ++y < height;
        y += step[pass];
        while (y >= height) {
            if (++pass == 4) return false;
            y = start[pass];
        }
        return true;
    }
    // Every row still to come lies below the virtual screen.
    bool pastscreen() const { return y >= picrowlimit() && (!interlaced || pass == 3); }
};

void decode(picfile &f, int mincodesize, long width, long height, bool interlaced) {
    const int clear = 1 << mincodesize, endcode = clear + 1, firstfree = clear + 2;
    for (int i = 0; i < clear; i++) {
        gifsuffix[i] = gifroot[i] = uint8_t(i);
        giflength[i] = 1;
    }
    const long shown = std::min(width, PICMAXX);
    codereader in{f};
    rowplacer rows{height, interlaced};
    int codewidth = mincodesize + 1, nextfree = firstfree, prev = -1;
    long x = 0;

    // Writes pixel v at the current position; false once the last row is done or
    // the rest lies below the virtual screen.
    auto emit = [&](uint8_t v) {
        if (x < shown) picrow[x] = v;
        if (++x < width) return true;
        putpicrow(rows.y, picrow.data(), shown);
        x = 0;
        return rows.advance() && !rows.pastscreen();
    };

    for (;;) {
        const int code = in.next(codewidth);
        if (code < 0 || code == endcode) break;
        if (code == clear) {
            codewidth = mincodesize + 1;
            nextfree = firstfree;
            prev = -1;
            continue;
        }
        // A code may name the entry being made, but none beyond it.
        if (code > nextfree || (code == nextfree && prev < 0)) break;
        if (prev >= 0 && nextfree < MAXCODES) {
            gifprefix[nextfree] = int16_t(prev);
            gifroot[nextfree] = gifroot[prev];
            gifsuffix[nextfree] = gifroot[code == nextfree ? prev : code];
            giflength[nextfree] = uint16_t(giflength[prev] + 1);
            if (++nextfree == 1 << codewidth && codewidth < MAXBITS) codewidth++;
        }
        prev = code;

        const long len = giflength[code];
        if (x + len <= shown && x + len < width) {
            // The whole string inside this row's shown part: written from its end.
            uint8_t *p = &picrow[x + len - 1];
            int c = code;
            while (c >= firstfree) {
                *p-- = gifsuffix[c];
                c = gifprefix[c];
            }
            *p = uint8_t(c);
            x += len;
        } else {
            long k = 0;
            for (int c = code; c >= firstfree; c = gifprefix[c]) giftempstack[k++] = gifsuffix[c];
            giftempstack[k++] = gifroot[code];
            bool more = true;
            while (k > 0 && more) more = emit(giftempstack[--k]);
            if (!more) return;
        }
    }
    // The rest of a row the data leaves unfinished is colour 0.
    if (x > 0) {
        if (x < shown) std::memset(&picrow[x], 0, size_t(shown - x));
        putpicrow(rows.y, picrow.data(), shown);
    }
}

} // namespace

int loadgif(const char *filename) {
    picfile f(filename);
    if (f.handle < 0) return picnotopened(filename);
    uint8_t head[13];
    if (f.read(head, 13) < 13 || std::memcmp(head, "GIF", 3) != 0)
        return picrefuse("Not a GIF file");
    int numcols = 0;
    if (head[10] & 0x80) {
        numcols = 2 << (head[10] & 7);
        if (f.read(giffilbuffer.data(), 3 * numcols) < 3 * numcols)
            return picrefuse("GIF cut short");
    }
    for (;;) {
        const int b = f.byte();
        if (b == 0x2C) break;
        if (b != 0x21 || f.byte() < 0 || !skipsubblocks(f))
            return picrefuse("GIF holds no picture");
    }
    uint8_t desc[9];
    if (f.read(desc, 9) < 9) return picrefuse("GIF cut short");
    if (desc[8] & 0x80) {
        numcols = 2 << (desc[8] & 7);
        if (f.read(giffilbuffer.data(), 3 * numcols) < 3 * numcols)
            return picrefuse("GIF cut short");
    }
    const int mincodesize = f.byte();
    if (mincodesize < 0) return picrefuse("GIF cut short");
    if (mincodesize < 2 || mincodesize > 8) return picrefuse("Bad GIF code size");
    const long width = leu16(desc + 4), height = leu16(desc + 6);
    if (width == 0 || height == 0) return picrefuse("Bad GIF size");

    // Without any colour table the display palette stays as it was.
    putpiccolours(giffilbuffer.data(), numcols, 3, 0, 1, 2);
    xres = width;
    yres = height;
    decode(f, mincodesize, width, height, desc[8] & 0x40);
    return 0;
}
