// The picture readers: a BMP, PCX, GIF or PNG file decoded onto the virtual screen, its
// colours in the display palette, then taken back as the picture palette with its
// conversion to the engine palette.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The virtual screen holds 1024 x 256 picture pixels; columns and rows beyond are
// dropped.
constexpr long PICMAXX = 1024, PICMAXY = 256;

// 0 when the picture was read onto the virtual screen; -1 when it could not be
// opened or was refused, with the reason (for the status line) in picerror.
int loadpicture(const char *filename);
inline char picerror[80] = {};
int loadbmp(const char *filename);
int loadpcx(const char *filename);
int loadgif(const char *filename);

// What the readers say of the picture last read: "indexed", or for a PNG of
// another kind "RGB", "RGBA", "grey" or "grey+alpha", for a truecolour BMP or PCX
// its bits per pixel ("24-bit").
inline const char *pickind = "indexed";

// A picture read into memory instead of onto the virtual screen, for the file
// picker's preview: its first PICMAXX columns of its first PREVIEWROWS rows.
constexpr long PREVIEWROWS = 1024;
struct picturesink {
    std::vector<uint8_t> pixels;   // PICMAXX x PREVIEWROWS, row y at y * PICMAXX
    std::array<uint8_t, 256> conv; // picture colour -> nearest colour of the palette
    long width = 0, height = 0;    // the picture's whole size
    const char *format = "";       // "BMP", "PCX", "GIF" or "PNG"
    const char *kind = "";         // as pickind
};
// Reads filename into sink, with neither the virtual screen nor the display
// palette touched: 0, or -1 with the reason in picerror.
int readpreview(const char *filename, picturesink &sink);
