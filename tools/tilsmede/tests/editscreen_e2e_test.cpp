// The edit screen as the program shows it after start-up on the starter set,
// checked pixel for pixel against the layout worked out here from the set's files.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using harness::readbytes;

// Takes the colour with the smallest squared distance. The strict comparison keeps the lowest
// index on a tie, and best = -1 means nothing has been measured yet.
int nearest(const std::vector<uint8_t> &pal, int r, int g, int b) {
    long best = -1;
    int bestcol = 0;
    for (int i = 0; i < 256; i++) {
        const long dr = pal[3 * i] - r, dg = pal[3 * i + 1] - g, db = pal[3 * i + 2] - b;
        const long dist = dr * dr + dg * dg + db * db;
        if (best < 0 || dist < best) {
            best = dist;
            bestcol = i;
        }
    }
    return bestcol;
}

class EditScreenEndToEnd : public harness::tempdirtest {
  protected:
    // Set while the fixture is constructed, from the base's dir, so the path is ready before a
    // test body fills it with makestarter.
    const fs::path set = dir / "set";
};

} // namespace

TEST_F(EditScreenEndToEnd, StartUpScreenMatchesTheFiles) {
    // A fatal assertion inside a helper only returns from that helper; the wrapper makes it end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(harness::makestarter(set));
    const harness::run r = harness::playkeys(set, " {shot s.png}{esc}y");
    ASSERT_EQ(r.status, 0) << r;

    const harness::shot shot = harness::readshot(set / "s.png");
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.w, 320);
    ASSERT_EQ(shot.h, 200);

    const auto pal = readbytes(set / "palette.dat");
    const auto tables = readbytes(set / "tables.dat");
    const auto art = readbytes(set / "tiles000.art");
    ASSERT_GE(pal.size(), 768u);
    // 1024 bytes hold 128 glyphs of 8 rows, so the check covers character codes 0 to 127 in
    // glyph() below.
    ASSERT_GE(tables.size(), 5376u + 1024u);
    ASSERT_EQ(le32(&art[0]), 1);
    ASSERT_EQ(le32(&art[8]), 0);
    // Both ends count, hence the + 1. After the 16-byte header come n 16-bit widths, n 16-bit
    // heights and n 32-bit animation words, then the pixels: with n = 256 these start at 16, 528,
    // 1040 and 2064. Tile 0 is the first entry of each because the first tile number was checked
    // to be 0.
    const long n = le32(&art[12]) - le32(&art[8]) + 1;
    const long w = le16(&art[16]), h = le16(&art[16 + 2 * n]);
    const long anm = le32(&art[16 + 4 * n]);
    const size_t pixels = 16 + 8 * n;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    ASSERT_LE(w, 320);
    ASSERT_LE(h, 184);

    std::string name;
    {
        std::ifstream f(set / "names.h");
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream words(line);
            std::string define, id;
            long number = -1;
            // Lines without three readable words are skipped. The last define numbered 0 wins, and
            // with none the name stays empty.
            if (words >> define >> id >> number && define == "#define" && number == 0) name = id;
        }
    }

    const int white = nearest(pal, 48, 48, 48), black = nearest(pal, 0, 0, 0);
    const int brown = nearest(pal, 32, 16, 12), yellow = nearest(pal, 48, 48, 50);
    auto glyph = [&](char ch, long row, long bit) {
        // Eight bytes a character, the leftmost pixel in the top bit: row 0 of 'T' (84) is at 5376
        // + 672 = 6048. The cast keeps a signed char from giving a negative index.
        return (tables[5376 + static_cast<uint8_t>(ch) * 8 + row] & (0x80 >> bit)) != 0;
    };

    // The fixed band: virtual rows 0-15, columns 0-319.
    std::vector<int> band(16 * 320, 0);
    auto text = [&](long x0, long y0, const std::string &s, int fore, int back) {
        for (size_t k = 0; k < s.size(); k++)
            for (long y = 0; y < 8; y++)
                for (long x = 0; x < 8; x++) {
                    const long vx = x0 + 8 * static_cast<long>(k) + x;
                    // Background pixels are written too, so later text covers what was there.
                    // Without the column check, text past the right edge would land at the start
                    // of the next row.
                    if (vx < 320) band[(y0 + y) * 320 + vx] = glyph(s[k], y, x) ? fore : back;
                }
    };
    for (long y = 8; y < 16; y++)
        for (long x = 0; x < 224; x++) band[y * 320 + x] = brown;
    static const char *const anmnames[4] = {"NoAnm:", "Oscil:", "AnmFD:", "AnmBK:"};
    char field[32];
    text(152, 0, anmnames[(anm >> 6) & 3], white, black);
    // The low six bits give 0 to 63, and the blank after a single digit keeps the field two cells
    // wide.
    std::snprintf(field, sizeof(field), (anm & 63) >= 10 ? "%ld" : "%ld ", anm & 63);
    text(200, 0, field, white, black);
    std::snprintf(field, sizeof(field), "%4ld*%-3ld", w, h);
    text(80, 0, field, white, black);
    text(0, 0, "Tile:0   ", white, black);
    text(0, 8, name, yellow, brown);
    for (long y = 0; y < 16; y++)
        for (long x = 224; x < 320; x++) band[y * 320 + x] = 32 * (y / 2) + (x - 224) / 3;
    band[0 * 320 + 225] = band[1 * 320 + 225] = 16; // colour 0 marked

    // The tile view: tile 0 centred by its offsets, the cursor in its middle.
    std::vector<int> view(184 * 320, black);
    // The offsets are signed bytes, so a stored 0xFC means -4 and moves the tile 4 pixels to the
    // right.
    const long xo = static_cast<int8_t>((anm >> 8) & 255),
               yo = static_cast<int8_t>((anm >> 16) & 255);
    const long xoff = 160 - (w >> 1) - xo, yoff = 100 - (h >> 1) - yo;
    for (long x = 0; x < w; x++)
        for (long y = 0; y < h; y++) {
            const long sx = x + xoff, sy = y + yoff;
            // The size limits above don't keep the tile inside the view, since its offsets can
            // still push part of it out.
            if (sx < 0 || sx >= 320 || sy < 0 || sy >= 184) continue;
            // Tile pixels are stored column by column, so x is multiplied by the height.
            int v = art[pixels + x * h + y];
            // The cursor pixel shows 16 colours further on, wrapping at 256: 250 becomes 10.
            if (x == w >> 1 && y == h >> 1) v = (v + 16) & 255;
            view[sy * 320 + sx] = v;
        }

    long mismatches = 0;
    for (long r = 0; r < 200; r++)
        for (long x = 0; x < 320; x++) {
            const uint8_t *got = shot.at(x, r);
            // The band's last row would fall here, but the shot is expected to be black on this
            // row whatever the band holds.
            if (r == 199) {
                EXPECT_TRUE(got[0] == 0 && got[1] == 0 && got[2] == 0) << "row 199 column " << x;
                continue;
            }
            const int want = r < 184 ? view[r * 320 + x] : band[(r - 184) * 320 + x];
            // A shot has 8 bits a channel and the palette 6, so a palette value of 48 matches 192
            // to 195. Mismatches are counted per channel, up to three a pixel, and only the first
            // ten are reported.
            for (int k = 0; k < 3; k++)
                if (got[k] >> 2 != pal[3 * want + k] && mismatches++ < 10)
                    ADD_FAILURE() << "pixel " << x << "," << r << " should show colour " << want;
        }
    EXPECT_EQ(mismatches, 0);
}

// The status line's messages stay within its 28 cells and give back the palette
// strip beside it: a name longer than the line runs over the strip, as the editor
// always showed it, and the next message draws the strip again; the box drawn at
// zoom 4 says its corners within the line.
TEST_F(EditScreenEndToEnd, MessagesLeaveThePaletteStripAsDrawn) {
    ASSERT_NO_FATAL_FAILURE(harness::makestarter(set));
    const std::string longname(39, 'N');
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program starts. The 39 cells reach column 311, well into the strip that begins at 224.
    std::ofstream(set / "names.h", std::ios::binary) << "#define " << longname << " 1\r\n";
    const harness::run r = harness::playkeys(
        set, " {pgdn}{shot a.png}|{shot b.png}zz1{right}{right}{right}{down}{down}{down}{down}k"
             "{shot c.png}{esc}{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    const auto pal = readbytes(set / "palette.dat");
    // Whether the strip's status-line rows (virtual rows 8-14, shot rows 192-198)
    // show it as drawn.
    auto stripwhole = [&](const harness::shot &s) {
        // Row 15 is left out because it falls on shot row 199, expected black in the test above.
        // The mark on colour 0 is in rows 0 and 1, so the plain strip formula is enough here.
        for (long y = 8; y < 15; y++)
            for (long x = 224; x < 320; x++) {
                const int want = 32 * (y / 2) + (x - 224) / 3;
                const uint8_t *got = s.at(x, 184 + y);
                for (int k = 0; k < 3; k++)
                    if (got[k] >> 2 != pal[size_t(3 * want + k)]) return false;
            }
        return true;
    };
    const harness::shot a = harness::readshot(set / "a.png"), b = harness::readshot(set / "b.png"),
                        c = harness::readshot(set / "c.png");
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_EQ(harness::statusline(a, set / "tables.dat"), longname);
    // Shows that the name really did run over the strip; otherwise finding it whole in the next
    // shot would prove nothing about redrawing.
    EXPECT_FALSE(stripwhole(a));
    EXPECT_EQ(harness::statusline(b, set / "tables.dat").substr(0, 13), "Coordinates: ");
    EXPECT_TRUE(stripwhole(b));
    const std::string box = harness::statusline(c, set / "tables.dat");
    EXPECT_EQ(box.substr(0, 5), "Box (") << box;
    EXPECT_LE(box.size(), 28u);
    EXPECT_TRUE(stripwhole(c));
}

// The help says what f does and which keys end the animation preview.
TEST_F(EditScreenEndToEnd, HelpSaysWhatFillDoesAndWhatEndsThePreview) {
    ASSERT_NO_FATAL_FAILURE(harness::makestarter(set));
    const harness::run r =
        harness::playkeys(set, " {f1}{shot h1.png}{pgdn}{shot h2.png}{esc}{esc}y");
    ASSERT_EQ(r.status, 0) << r;
    std::vector<std::string> lines;
    for (const char *page : {"h1.png", "h2.png"}) {
        const harness::shot s = harness::readshot(set / page);
        ASSERT_TRUE(s.ok()) << page;
        // Takes 22 text rows a page, from 16 to 184. Both pages go into one list, so an entry may
        // be on either.
        for (long y = 16; y + 8 <= 192; y += 8)
            lines.push_back(harness::textat(s, y, set / "tables.dat"));
    }
    auto has = [&](const std::string &line) {
        // The whole row has to match, leading blanks included, which is why the continuation lines
        // below are spelled with their indent.
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("f             boundary fill: fills up"));
    EXPECT_TRUE(has("              to the current colour"));
    EXPECT_TRUE(has("a             animation preview:"));
    EXPECT_TRUE(has("              +/- speed, Enter/Esc ends"));
}
