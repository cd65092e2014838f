// The picture readers: a BMP, PCX, GIF or PNG file decoded onto the virtual screen, its
// colours in the display palette, then taken back as the picture palette with its
// conversion to the engine palette.
#pragma once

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
