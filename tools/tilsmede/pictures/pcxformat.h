// The PCX file layout the reader and the export share: a 128-byte header of
// little-endian fields, run-length rows, and the 256-colour palette after a mark
// byte at the end.
#pragma once

#include <cstdint>

constexpr long PCXHEADERSIZE = 128;
// Header fields, by their offsets.
constexpr long PCX_MANUFACTURER = 0; // 10
constexpr long PCX_VERSION = 1;
constexpr long PCX_ENCODING = 2;                                        // 1: run-length encoded
constexpr long PCX_BITS = 3;                                            // bits per pixel in a plane
constexpr long PCX_XMIN = 4, PCX_YMIN = 6, PCX_XMAX = 8, PCX_YMAX = 10; // the window, 16 bits
constexpr long PCX_HDPI = 12, PCX_VDPI = 14;                            // 16 bits
constexpr long PCX_COLOURS = 16; // the 16-colour palette, 48 bytes
constexpr long PCX_PLANES = 65;
constexpr long PCX_BYTESPERLINE = 66; // 16 bits

constexpr uint8_t PCXMANUFACTURER = 10;
// A byte with both top bits set is a run's count (its low six bits) before its
// value; so a single value of 192 or more is written as a run of one.
constexpr uint8_t PCXRUNMARK = 0xC0;
constexpr long PCXMAXRUN = 63;
// The palette: PCXPALETTEMARK and 768 bytes of 8-bit components, the last
// PCXPALETTEBLOCK bytes of the file.
constexpr uint8_t PCXPALETTEMARK = 12;
constexpr long PCXPALETTEBLOCK = 769;
