// The picker preview's reading and scaling: pictures written by Pillow and
// ImageMagick in every format, larger than the virtual screen, read into memory
// with every kept pixel matched to the palette, and the virtual screen, the
// display palette and the capture's picture size left alone; the scaled sizes,
// and the description cut to the status line.
#include "screen/screen.h"
#include "colour_testutil.h"
#include "display_testutil.h"
#include "harness.h"
#include "palette/palette.h"
#include "pictures/picture.h"
#include "pictures/preview.h"
#include "poweron_testutil.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using colourtest::engine;
using colourtest::perm;
// The colour number the writer gives the pixel at x, y, always 0 to 249; at 8, 9 it is 1 + 6 + 2 =
// 9. The Python copy in WRITER must keep the same formula, or every pixel check fails. The two
// roundings agree because coordinates are never negative.
int stripes(long x, long y) {
    return int((x / 5 + 3 * (y / 4) + x * y % 7) % 250);
}

// File index p gets the colour of palette entry perm(p), so a reader that passed indices through
// unmatched would fail. The perm values differ for p from 0 to 254, and 255 repeats 0, which
// stripes never reaches. The interlaced kind goes through ImageMagick, where PNG24 keeps the
// result RGB although the colours would fit a palette.
const char *const WRITER = R"(
import subprocess, sys
from PIL import Image
kind, path, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def perm(p): return (p * 7 + 3) % 255
def engine(i): return [(i & 63) << 2, ((i >> 6) * 16 + 5) << 2, (40 - (i & 31)) << 2]
def stripes(x, y): return (x // 5 + 3 * (y // 4) + x * y % 7) % 250
data = [stripes(x, y) for y in range(h) for x in range(w)]
if kind in ('RGB', 'interlaced'):
    im = Image.new('RGB', (w, h))
    im.putdata([tuple(engine(perm(v))) for v in data])
    im.save(path if kind == 'RGB' else path + '.src.png', 'PNG')
    if kind == 'interlaced':
        subprocess.run(['/usr/bin/convert', path + '.src.png', '-interlace', 'PNG', 'PNG24:' + path],
                       check=True)
else:
    pal = []
    for p in range(256): pal += engine(perm(p))
    im = Image.new('P', (w, h))
    im.putpalette(pal)
    im.putdata(data)
    im.save(path, kind)
)";

class Preview : public harness::tempdirtest {
  protected:
    // The palette is filled after poweron, which would otherwise clear it again. Entry i is
    // component i % 3 of colour i / 3, so 7 is the second component of colour 2.
    void SetUp() override {
        harness::poweron();
        for (int i = 0; i < 768; i++) palette[size_t(i)] = uint8_t(engine(i / 3, i % 3));
        harness::writetext(dir / "writer.py", WRITER);
    }
    // The tests leave a mode, a palette and a picture size in globals that a later test would
    // otherwise start with.
    void TearDown() override { harness::poweron(); }

    std::string picture(const char *kind, const char *name, long w, long h) {
        const harness::run r =
            harness::runcommand(dir,
                                {"/usr/bin/python3", (dir / "writer.py").string(), kind,
                                 (dir / name).string(), std::to_string(w), std::to_string(h)},
                                120);
        // A fatal assertion needs a void function, so a failed writer is only reported here and
        // the path is returned all the same.
        EXPECT_EQ(r.status, 0) << name << ": " << r;
        return (dir / name).string();
    }
};

TEST_F(Preview, EveryFormatIsReadBeyondTheVirtualScreen) {
    struct file {
        const char *kind, *name;
        long w, h;
        const char *format, *description;
    } files[] = {
        {"BMP", "a.bmp", 700, 900, "BMP", "BMP 700x900, indexed"},
        {"PCX", "a.pcx", 700, 900, "PCX", "PCX 700x900, indexed"},
        {"GIF", "a.gif", 700, 900, "GIF", "GIF 700x900, indexed"},
        {"PNG", "a.png", 1100, 1100, "PNG", "PNG 1100x1100, indexed"},
        {"RGB", "b.png", 300, 1030, "PNG", "PNG 300x1030, RGB"},
        {"interlaced", "c.png", 333, 777, "PNG", "PNG 333x777, RGB"},
    };
    seteditormode();
    std::array<uint8_t, 768> dac;
    // Values stay within the 6 bits a VGA palette component holds, so they can be read back
    // unchanged: 13 gives 66 & 63 = 2.
    for (int i = 0; i < 768; i++) dac[size_t(i)] = uint8_t((i * 5 + 1) & 63);
    loadpalette(dac.data());
    displaytest::fillpattern();
    const auto screen = vga.plane;
    // No picture in the list has either of these sizes, so a reader that stored its own here would
    // be noticed.
    xres = 77;
    yres = 55;
    for (const file &f : files) {
        const std::string name = picture(f.kind, f.name, f.w, f.h);
        picturesink sink;
        // Fatal, because the loops below index pixels that a failed read may not have supplied.
        ASSERT_EQ(readpreview(name.c_str(), sink), 0) << f.name << ": " << picerror;
        EXPECT_EQ(sink.width, f.w) << f.name;
        EXPECT_EQ(sink.height, f.h) << f.name;
        EXPECT_STREQ(sink.format, f.format) << f.name;
        char text[64];
        describepicture(sink, text, sizeof text);
        EXPECT_STREQ(text, f.description);
        long wrong = 0;
        // Only the kept corner is compared, and its rows are PICMAXX apart however narrow the
        // picture is. Colour 9 of the file must come out as perm(9) = 66 once conv is applied.
        // Mismatches are counted to give one message per file instead of one per pixel.
        for (long y = 0; y < std::min(f.h, PREVIEWROWS); y++)
            for (long x = 0; x < std::min(f.w, PICMAXX); x++)
                wrong += sink.conv[sink.pixels[size_t(y * PICMAXX + x)]] != perm(stripes(x, y));
        EXPECT_EQ(wrong, 0) << f.name << ": pixels differ";
        std::array<uint8_t, 768> now;
        readpalette(now.data());
        EXPECT_EQ(now, dac) << f.name << ": the display palette changed";
        EXPECT_TRUE(vga.plane == screen) << f.name << ": the virtual screen changed";
        EXPECT_EQ(xres, 77);
        EXPECT_EQ(yres, 55);
    }
}

TEST_F(Preview, RefusalsGiveTheirReason) {
    harness::writetext(dir / "bad.png", "not a picture");
    harness::writetext(dir / "bad.txt", "");
    // The .txt file exists but is refused by its name, while bad.png passes on its name and fails
    // on its contents. The last file is never written, and its message carries the name without
    // the directory.
    const std::pair<const char *, const char *> cases[] = {
        {"bad.png", "Not a PNG file"},
        {"bad.txt", "Not a BMP/PCX/GIF/PNG name"},
        {"gone.gif", "Cannot open gone.gif"},
    };
    for (auto [file, reason] : cases) {
        picturesink sink;
        EXPECT_EQ(readpreview((dir / file).string().c_str(), sink), -1) << file;
        EXPECT_STREQ(picerror, reason);
    }
}

// The box is 120 by 176. The tighter side decides and the other rounds down: 121x176 gives 176 *
// 120 / 121 = 174. Small pictures are not enlarged, and a side that would round to 0 becomes 1, as
// with 2000x10.
TEST_F(Preview, ScaledToFitWithTheSidesKeptInProportion) {
    struct size {
        long w, h, ow, oh;
    } sizes[] = {
        {640, 480, 120, 90}, {50, 30, 50, 30},   {120, 176, 120, 176}, {121, 176, 120, 174},
        {1, 1030, 1, 176},   {2000, 10, 120, 1}, {300, 200, 120, 80},  {100, 400, 44, 176},
    };
    picturesink sink;
    sink.pixels.assign(size_t(PICMAXX * PREVIEWROWS), 0);
    for (long i = 0; i < PICMAXX * PREVIEWROWS; i++) sink.pixels[size_t(i)] = uint8_t(i % 251);
    // Reversed, so that no value maps to itself and output that skipped conv would differ at every
    // pixel.
    for (int i = 0; i < 256; i++) sink.conv[size_t(i)] = uint8_t(255 - i);
    for (const size &s : sizes) {
        sink.width = s.w;
        sink.height = s.h;
        std::vector<uint8_t> out;
        long w = 0, h = 0;
        scalepicture(sink, 120, 176, out, w, h);
        EXPECT_EQ(w, s.ow) << s.w << "x" << s.h;
        EXPECT_EQ(h, s.oh) << s.w << "x" << s.h;
        ASSERT_EQ(out.size(), size_t(w * h));
        const long sw = std::min(s.w, PICMAXX), sh = std::min(s.h, PREVIEWROWS);
        for (long y = 0; y < h; y++)
            for (long x = 0; x < w; x++) {
                // Each output pixel takes the source pixel under its centre. With 300 columns
                // drawn in 120, x = 0, 1, 2 read columns 1, 3, 6 and the last reads 298; at equal
                // sizes x reads x.
                const long px = (2 * x + 1) * sw / (2 * w), py = (2 * y + 1) * sh / (2 * h);
                ASSERT_EQ(out[size_t(y * w + x)], 255 - (py * PICMAXX + px) % 251)
                    << s.w << "x" << s.h << " at " << x << "," << y;
            }
    }
}

TEST_F(Preview, TheDescriptionFitsTheStatusLine) {
    picturesink sink;
    sink.format = "BMP";
    sink.kind = "indexed";
    sink.width = 16777216;
    sink.height = 16777216;
    char text[64];
    // The whole text would be 30 characters and fit the buffer, so the cut to 28 comes from
    // describepicture's own limit.
    describepicture(sink, text, sizeof text);
    EXPECT_STREQ(text, "BMP 16777216x16777216, index");
}

} // namespace
