// Makes the starter set's palette, tables and archive when the program is built;
// the program writes them as they are made here (starter.cpp).  Also a list of
// the tiles for --new to print.  Usage: tilsmede_startermake DIR
#include "core/core.h"
#include "palette/palette.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The sines take 2048 * 2 = 4096 bytes, zeros fill up to 5376 and the font's 1024 bytes end the
// file at 6400.
constexpr int TABLESSIZE = 6400;
constexpr int FONTOFFSET = 5376;
static_assert(FONTOFFSET + 1024 == TABLESSIZE, "tables.dat ends with its font");
constexpr int STARTERTILES = 256;
// The same number as row 7, shade 31, which is why colour() steps aside from it.
constexpr uint8_t TRANSPARENT = 255;

using bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// The palette: 8 colour rows of 32 shades, each from light to dark.  Colour 0 is
// black, the background of every screen, and colour 255 the transparent colour.

struct rgb {
    int r, g, b;
};

// Every component stays within 0 to 63. Each colour takes three bytes, red, green, blue, at three
// times its number.
void makepalette(std::array<uint8_t, 768> &pal) {
    // Light and dark ends of the rows.  Row 0 is grey from white (shade 1) to
    // nearly black; row 5 is a steel grey with a touch of blue.
    const rgb ends[8][2] = {
        {{63, 63, 63}, {2, 2, 2}},  {{60, 44, 32}, {8, 4, 2}},  {{63, 40, 36}, {10, 1, 1}},
        {{63, 60, 30}, {12, 8, 1}}, {{44, 63, 40}, {2, 9, 2}},  {{62, 62, 63}, {0, 0, 3}},
        {{40, 52, 63}, {1, 3, 12}}, {{60, 44, 63}, {9, 2, 11}},
    };
    for (int row = 0; row < 8; row++) {
        for (int s = 0; s < 32; s++) {
            const rgb &lo = ends[row][0], &hi = ends[row][1];
            rgb v;
            if (row == 0) {
                // Shade 0 is forced to black, so the ramp has only the 30 steps from shade 1 to
                // 31: shade 1 gives (63 * 30 + 15) / 30 = 63 and shade 31 gives (2 * 30 + 15) / 30
                // = 2.
                int g = s == 0 ? 0 : (lo.r * (31 - s) + hi.r * (s - 1) + 15) / 30;
                v = {g, g, g};
            } else if (row == 5) {
                // Even steps, so that one shade lies just beside the status-line text target.
                int g = 62 - 2 * s;
                // Runs from 62,62,63 at shade 0 to 0,0,3 at shade 31, the ends the table lists for
                // this row; the cap matters only at shade 0, where blue would be 65.
                v = {g, g, std::min(63, g + 3)};
            } else {
                // The weights add up to 31 and the 15 rounds to the nearest: red in row 1 is 60 at
                // shade 0 and 8 at shade 31.
                v = {(lo.r * (31 - s) + hi.r * s + 15) / 31, (lo.g * (31 - s) + hi.g * s + 15) / 31,
                     (lo.b * (31 - s) + hi.b * s + 15) / 31};
            }
            int i = 32 * row + s;
            pal[3 * i] = static_cast<uint8_t>(v.r);
            pal[3 * i + 1] = static_cast<uint8_t>(v.g);
            pal[3 * i + 2] = static_cast<uint8_t>(v.b);
        }
    }
    // Must follow the loop, which has just put row 7's darkest shade in colour 255.
    pal[765] = 63;
    pal[766] = 0;
    pal[767] = 63;
}

// ---------------------------------------------------------------------------
// The tiles.

enum : int { GREY, BROWN, RED, YELLOW, GREEN, STEEL, BLUE, PURPLE };

// Shades outside 0 to 31 are clamped, so a tile's formula cannot run into the next row. Row 7,
// shade 31 would be 255 and is given as 254, so that a drawn pixel never turns into a hole. The
// row itself is not checked: it must be 0 to 7.
uint8_t colour(int row, int shade) {
    shade = std::clamp(shade, 0, 31);
    int v = 32 * row + shade;
    return static_cast<uint8_t>(v == TRANSPARENT ? TRANSPARENT - 1 : v);
}

// num is the tile's slot in the archive and must be below STARTERTILES. An empty pix tells makeart
// to leave room for w * h bytes instead of copying pixels.
struct startertile {
    long num;
    int w, h;
    int32_t anm;
    const char *what;
    bytes pix; // column by column
};

// Each offset is a signed byte, x in bits 8 to 15 and y in bits 16 to 23. The masks keep a
// negative one from spilling upwards: 8,-20 gives 0xEC0800.
int32_t offsets(int x, int y) {
    return static_cast<int32_t>((x & 255) << 8 | (y & 255) << 16);
}

template <typename F>
startertile maketile(long num, int w, int h, int32_t anm, const char *what, F f) {
    startertile t{num, w, h, anm, what, bytes(static_cast<size_t>(w) * h)};
    // Pixel (x, y) is byte x * h + y, so (1, 0) of a tile 32 high is byte 32.
    for (int x = 0; x < w; x++)
        for (int y = 0; y < h; y++) t.pix[static_cast<size_t>(x) * h + y] = f(x, y);
    return t;
}

// A small stable hash for the texture noise.
int noise(int x, int y) {
    // Unsigned, so that the products wrap in a defined way and every build gives the same texture.
    uint32_t n = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    n = (n ^ (n >> 13)) * 1274126177u;
    // Three bits are kept: 0 to 7.
    return static_cast<int>((n ^ (n >> 16)) & 7);
}

// In each formula the first test that holds decides the pixel, so what lies in front is tested
// first.
std::vector<startertile> maketiles() {
    std::vector<startertile> tiles;

    tiles.push_back(maketile(0, 8, 8, 0, "marker", [](int x, int y) {
        if (x == 0 || y == 0 || x == 7 || y == 7) return colour(GREY, 4);
        return x == y || x == 7 - y ? colour(RED, 4) : colour(GREY, 24);
    }));

    tiles.push_back(maketile(1, 16, 16, 0, "diamond", [](int x, int y) {
        // Doubling puts the centre between pixels 7 and 8 without fractions. The sum is always
        // even: 2 at the four middle pixels, at most 14 inside, so the yellow runs from shade 1 to
        // 7.
        int dist = std::abs(2 * x - 15) + std::abs(2 * y - 15);
        return dist <= 15 ? colour(YELLOW, dist / 2) : colour(BLUE, 20);
    }));

    tiles.push_back(maketile(2, 32, 32, 0, "brick wall", [](int x, int y) {
        int course = y / 8;
        // Odd courses are shifted by half a brick. The tile holds two bricks across and four
        // courses, so the pattern meets itself when repeated.
        int bx = (x + (course & 1) * 8) % 16;
        if (y % 8 == 7 || bx == 15) return colour(GREY, 14);
        // One noise value for the whole brick, 0 to 7, and a weaker one for each pixel, 0 to 2:
        // shades 8 to 17.
        int brick = (x + (course & 1) * 8) / 16 + 3 * course;
        return colour(RED, 8 + noise(brick, course) + noise(x, y) / 3);
    }));

    tiles.push_back(maketile(3, 64, 64, 0, "plate with a round hole", [](int x, int y) {
        // Coordinates are doubled here too, so the radii 40 and 46 are 20 and 23 pixels: the hole
        // and its dark rim.
        int dx = 2 * x - 63, dy = 2 * y - 63;
        int r2 = dx * dx + dy * dy;
        if (r2 < 40 * 40) return TRANSPARENT;
        if (r2 < 46 * 46) return colour(STEEL, 22);
        // True at 4 and 60 on each axis: one pixel near each corner.
        bool rivet = (x % 56 == 4) && (y % 56 == 4);
        return rivet ? colour(STEEL, 2) : colour(STEEL, 10 + noise(x, y) / 2);
    }));

    tiles.push_back(
        maketile(4, 64, 128, offsets(8, -20), "door, centre offset 8,-20", [](int x, int y) {
            if (x < 4 || x >= 60 || y < 4) return colour(BROWN, 24);
            // Grooves at x = 4, 18, 32 and 46.
            if ((x - 4) % 14 == 0) return colour(BROWN, 20);
            if (x >= 48 && x < 52 && y >= 60 && y < 68) return colour(YELLOW, 6);
            // The noise is taken by blocks of 2 by 6 pixels, which makes upright grain.
            return colour(BROWN, 8 + (noise(x / 2, y / 6) & 3));
        }));

    // A row of colours takes 16 lines and a shade 4 columns. The last cell shows 254, since
    // colour() avoids 255.
    tiles.push_back(maketile(5, 128, 128, 0, "every colour as a gradient",
                             [](int x, int y) { return colour(y / 16, x / 4); }));

    tiles.push_back(maketile(6, 256, 64, 0, "hills under the sky", [](int x, int y) {
        double hill = 40 + 8 * std::sin(x * 2 * std::numbers::pi / 128) +
                      4 * std::sin(x * 2 * std::numbers::pi / 37);
        if (y > hill) return colour(GREEN, 6 + (y - static_cast<int>(hill)) / 2);
        return colour(BLUE, 2 + y / 4);
    }));

    // A propeller turning through half a turn in four frames.
    const char *framewhat[4] = {"propeller, 4 frames forward, speed 3", "propeller frame 2",
                                "propeller frame 3", "propeller frame 4"};
    for (int k = 0; k < 4; k++) {
        // Steps of 45 degrees. The two blades look the same after half a turn, so the fourth frame
        // leads back into the first.
        double a = k * std::numbers::pi / 4;
        double ca = std::cos(a), sa = std::sin(a);
        // Only the first frame carries the animation word; its low bits hold 3, the frames that
        // follow it.
        int32_t anm = k == 0 ? int32_t(3 | 2 << PICANM_TYPESHIFT | 3 << PICANM_SPEEDSHIFT) : 0;
        tiles.push_back(maketile(7 + k, 32, 32, anm, framewhat[k], [=](int x, int y) {
            double dx = x - 15.5, dy = y - 15.5;
            // The pixel's place in the blades' own axes: at k = 0 along is dx and across is dy, so
            // the blades lie level.
            double along = dx * ca + dy * sa, across = -dx * sa + dy * ca;
            double r2 = dx * dx + dy * dy;
            if (r2 < 9) return colour(GREY, 2);
            if (std::abs(across) < 2.5 && std::abs(along) < 14) return colour(YELLOW, 4);
            if (r2 < 15.5 * 15.5) return colour(PURPLE, 22);
            return TRANSPARENT;
        }));
    }

    tiles.push_back(
        maketile(11, 48, 64, offsets(0, 24), "figure sprite, y offset 24", [](int x, int y) {
            int dx = x - 24, dy = y - 10;
            if (dx * dx + dy * dy < 64) return colour(YELLOW, 10);
            // Shades 8 to 14 from left to right round the body.
            if (y >= 19 && y < 42 && x >= 14 && x < 34) return colour(BLUE, 8 + (x - 14) / 3);
            if (y >= 20 && y < 38 && ((x >= 8 && x < 13) || (x >= 35 && x < 40)))
                return colour(YELLOW, 12);
            if (y >= 42 && y < 62 && ((x >= 15 && x < 22) || (x >= 26 && x < 33)))
                return colour(BROWN, 14);
            return TRANSPARENT;
        }));

    tiles.push_back(maketile(12, 320, 200, 0, "full-screen scene", [](int x, int y) {
        int sx = x - 250, sy = y - 40;
        if (sx * sx + sy * sy < 400) return colour(YELLOW, 2);
        if (y < 120) return colour(BLUE, y / 8);
        int path = std::abs(x - 160) * 100 / (y - 100 + 1);
        if (path < 60) return colour(BROWN, 6 + (y - 120) / 8);
        return colour(GREEN, 4 + (y - 120) / 4 + (noise(x, y) >> 1));
    }));

    // Drawn in its place in the archive (makeparts).
    tiles.push_back({13, 1024, 512, 0, "largest tile, 1024x512 plasma", {}});
    return tiles;
}

// Works on the global palette and palookup, so only one job may run it; the palette is filled
// before getpalookup. usestarterpalette reads the parts back in this order.
bytes makepalettefile() {
    makepalette(palette);
    getpalookup();
    bytes out(palette.begin(), palette.end());
    for (const auto &shade : palookup) out.insert(out.end(), shade.begin(), shade.end());
    return out;
}

// The plasma, the largest tile, is made in bands of columns on all processors,
// beside the palette's shade tables.
constexpr int PLASMAW = 1024, PLASMAH = 512, PLASMABANDS = 8;

// Shared by all the jobs without a lock: the waves are only read once the jobs run, palettefile
// belongs to job 0, and each band writes columns of its own. plasma points into another vector's
// bytes, which must not be resized meanwhile.
struct starterparts {
    bytes palettefile;
    uint8_t *plasma; // in the archive's bytes
    // The plasma's waves, each sine taken once for its argument.
    std::vector<double> acrosswave, downwave, slantwave;
};

// Band k takes the distances dx from the centre column of its share, the columns
// on both sides of it: the ring depends only on how far the pixel is from the
// centre on each axis.
void plasmaband(starterparts &p, int band) {
    // 513 distances, 0 to 512, in shares of 65: bands 0 to 6 take 65 each and band 7 the last 58.
    constexpr int DXS = PLASMAW / 2 + 1, SHARE = (DXS + PLASMABANDS - 1) / PLASMABANDS;
    const double *down = p.downwave.data(), *slant = p.slantwave.data();
    std::array<double, PLASMAH / 2 + 1> ring;
    for (int dx = band * SHARE; dx < std::min(DXS, (band + 1) * SHARE); dx++) {
        for (int dy = 0; dy <= PLASMAH / 2; dy++)
            ring[size_t(dy)] = std::sin(std::sqrt(double(dx) * dx + double(dy) * dy) / 32.0);
        for (int x : {PLASMAW / 2 - dx, PLASMAW / 2 + dx}) {
            // Distance 512 gives columns 0 and 1024; the second is past the right edge and would
            // write beyond the plasma.
            if (x < 0 || x >= PLASMAW || (dx == 0 && x != PLASMAW / 2 - dx)) continue;
            const double across = p.acrosswave[size_t(x)];
            uint8_t *column = p.plasma + size_t(x) * PLASMAH;
            for (int y = 0; y < PLASMAH; y++) {
                const double v =
                    across + down[y] + slant[x + y] + ring[size_t(std::abs(y - PLASMAH / 2))];
                // Four sines add up to between -4 and 4, so the product is 0 to 32 and the mask
                // folds 32 back to 0. A sum of 0 gives shade 16.
                const int shade = static_cast<int>((v + 4) * 4) & 31;
                // The row changes with each square of 128 pixels: x 900, y 300 gives (7 + 2) & 7 =
                // 1, brown.
                column[y] = colour(((x >> 7) + (y >> 7)) & 7, shade);
            }
        }
    }
}

// Job 0 is the palette file, jobs 1 to 8 are bands 0 to 7.
void makepart(long k, void *context) {
    auto &p = *static_cast<starterparts *>(context);
    if (k == 0)
        p.palettefile = makepalettefile();
    else
        plasmaband(p, int(k - 1));
}

// The palette file, and the pixels of the plasma at plasma.
void makeparts(starterparts &p, uint8_t *plasma) {
    p.plasma = plasma;
    // The waves are filled before any job starts. slantwave is indexed by x + y, at most 1023 +
    // 511 = 1534.
    p.acrosswave.resize(PLASMAW);
    p.downwave.resize(PLASMAH);
    p.slantwave.resize(PLASMAW + PLASMAH);
    for (int x = 0; x < PLASMAW; x++) p.acrosswave[size_t(x)] = std::sin(x / 40.0);
    for (int y = 0; y < PLASMAH; y++) p.downwave[size_t(y)] = std::sin(y / 27.0);
    for (int s = 0; s < PLASMAW + PLASMAH; s++) p.slantwave[size_t(s)] = std::sin(s / 60.0);
    // The caller writes the results out next, so every job has to be finished when this returns.
    runjobs(1 + PLASMABANDS, makepart, &p);
}

// The archive, with room left for the pixels of the tile that has none yet (the
// plasma): plasmaat is where they go.
bytes makeart(const std::vector<startertile> &tiles, size_t &plasmaat) {
    // All zero at first: a number without a tile keeps size 0 and takes no pixel bytes.
    std::array<int16_t, STARTERTILES> sizx{}, sizy{};
    std::array<int32_t, STARTERTILES> anm{};
    for (const startertile &t : tiles) {
        sizx[t.num] = static_cast<int16_t>(t.w);
        sizy[t.num] = static_cast<int16_t>(t.h);
        anm[t.num] = t.anm;
    }
    // Empty slots at the end are not counted; with 13 as the last tile, count is 14. The size
    // tables below still cover all 256.
    int count = STARTERTILES;
    while (count > 1 && sizx[count - 1] < 2 && sizy[count - 1] < 2) count--;

    size_t pixels = 0;
    for (const startertile &t : tiles) pixels += size_t(t.w) * size_t(t.h);
    bytes out;
    // 16 bytes of header, then 2 + 2 + 4 for each slot, then the pixels, the plasma's included.
    out.reserve(16 + 8 * STARTERTILES + pixels);
    putle32(out, 1);
    putle32(out, count);
    putle32(out, 0);
    putle32(out, STARTERTILES - 1);
    for (int16_t v : sizx) putle16(out, v);
    for (int16_t v : sizy) putle16(out, v);
    for (int32_t v : anm) putle32(out, v);
    // Pixels go in by tile number, whatever the order of the list: the archive stores no
    // positions, so a tile is found by adding up the sizes before it.
    for (long t = 0; t < STARTERTILES; t++) {
        for (const startertile &s : tiles) {
            if (s.num != t) continue;
            if (s.pix.empty()) {
                // An offset and not a pointer, so that it holds even if the bytes move while the
                // archive grows.
                plasmaat = out.size();
                out.resize(out.size() + size_t(s.w) * size_t(s.h));
            }
            out.insert(out.end(), s.pix.begin(), s.pix.end());
        }
    }
    return out;
}

// One full turn in 2048 steps, scaled to 16384: entry 512 is 16384 and entry 1536 is -16384.
bytes maketables() {
    bytes out;
    for (int i = 0; i < 2048; i++)
        putle16(out,
                static_cast<int>(std::lround(16384 * std::sin(2 * std::numbers::pi * i / 2048))));
    // Fills bytes 4096 to 5375 with zeros, so that the font starts at its offset.
    out.resize(FONTOFFSET, 0);
    const uint8_t *font = romfont8x8();
    out.insert(out.end(), font, font + 1024);
    return out;
}


bool writefile(const std::string &path, const bytes &data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    out.close();
    // A failed open or write leaves the stream in its failed state, and closing flushes the rest,
    // so one test after the close covers all three.
    if (out) return true;
    std::fprintf(stderr, "tilsmede_startermake: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

// Exit status 2 for wrong usage, 1 when a file could not be written, 0 when all four were.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tilsmede_startermake DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<startertile> tiles = maketiles();
    size_t plasmaat = 0;
    bytes art = makeart(tiles, plasmaat);
    starterparts parts;
    // art must keep its size from here on: the bands write straight into its bytes.
    makeparts(parts, art.data() + plasmaat);
    std::string list;
    for (const startertile &t : tiles) {
        char line[160];
        std::snprintf(line, sizeof line, "    tile %2ld  %4d x %-3d  %s\n", t.num, t.w, t.h, t.what);
        list += line;
    }
    // Stops at the first file that fails, with its message already printed.
    const bool made = writefile(dir + "/palette.dat", parts.palettefile) &&
                      writefile(dir + "/tables.dat", maketables()) &&
                      writefile(dir + "/tiles000.art", art) &&
                      writefile(dir + "/tiles.txt", bytes(list.begin(), list.end()));
    return made ? 0 : 1;
}
