// PNG pictures: read as colour indices of the engine palette or of their own, and
// written as 8-bit indexed pictures with colour 255 transparent.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// PNG pictures wider or higher than this are refused, as the other formats'
// 16-bit size fields cannot say more.
constexpr long PNGMAXSIDE = 65535;

// What a PNG file says of itself.
struct pngpicture {
    long width = 0, height = 0;
    bool indexed = false;                // a palette picture: its pixels are its own indices
    const char *kind = "";               // "indexed", "grey", "grey+alpha", "RGB" or "RGBA"
    int numcols = 0;                     // entries of its palette
    std::array<uint8_t, 768> plte = {};  // the palette, 8-bit components
    std::array<uint8_t, 256> alpha = {}; // indexed: each entry's tRNS alpha, 255 without one
};

// A component of the engine palette (0..63) as an exported PNG holds it.
constexpr uint8_t widen6(uint8_t v) {
    return uint8_t((v << 2) | (v >> 4));
}

// readpng's result for a picture that needs nearestmap while it is not ready.
constexpr int PNGNEEDSMAP = 1;

// Decodes the PNG file open on handle: its top-left maxwidth x maxheight pixels go
// to dst as colour indices, row y at dst + y * pitch, the part the picture does not
// cover left 0.  An indexed picture gives its indices; any other gives for each
// opaque pixel the nearest of colours 0..254 from nearestmap.  While the map is not
// ready for the palette (nearestready), such a picture is read only as far as its
// header, for pic's size, and readpng gives PNGNEEDSMAP: call preparenearest and
// read it again.  A fully transparent pixel (alpha 0, at 16 bits the
// 16-bit value 0; a tRNS entry of 0) gives 255.  pic gets the size and the
// palette once the header is read.  0, PNGNEEDSMAP, or -1 with the reason in why (rows decoded
// until then stay in dst, the rest 0).  pic.alpha tells an indexed picture's
// transparent entries apart.  May run on several threads at once.
int readpng(int handle, uint8_t *dst, long pitch, long maxwidth, long maxheight, pngpicture &pic,
            char *why, long whysize);

// The width x height pixels (row y at pixels + y * pitch) as an 8-bit indexed
// PNG: the palette of 6-bit components widened to 8 bits as (v << 2) | (v >> 4),
// and colour 255 transparent.  0, or -1.
int encodepng(std::vector<uint8_t> &out, const uint8_t *pixels, long pitch, long width, long height,
              const uint8_t *pal);

// The picture reader of loadpicture: the PNG onto the virtual screen, an indexed
// one's palette into the display palette, any other's colours matched to the
// current palette, which then becomes the display palette.
int loadpng(const char *filename);

// The working tile as the next free captNNNN.png of the current directory, with
// the display palette.  0, or -1; the status line says which file was written or
// why none was.
int pngcapture();
