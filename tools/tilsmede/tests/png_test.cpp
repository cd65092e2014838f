// PNG in-process: pictures written by Pillow and ImageMagick of every kind read
// onto the virtual screen, checked against the pixels the test itself computes;
// the limits and damaged files; the working tile written as PNG and read back by
// Pillow; and the manifest's lines.
#include "colour_testutil.h"
#include "core/core.h"
#include "screen/screen.h"
#include "display_testutil.h"
#include "edit/edit.h"
#include "harness.h"
#include "palette/palette.h"
#include "pictures/picture.h"
#include "pictures/pngfile.h"
#include "pictures/pngset.h"
#include "platform/scancodes.h"
#include "poweron_testutil.h"

#include <array>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace displaytest;
namespace fs = std::filesystem;
using harness::bytes;

namespace {

// The colours the writer paints, 8-bit: pixel (x, y) of a picture of the kind.
struct rgba {
    int r, g, b, a;
};
rgba paint(int x, int y) {
    // Alpha is 0 where x + 2y is a multiple of 7 and otherwise stays within 1 to 255, so the
    // modulo never makes a further transparent pixel: (0, 0) gives alpha 0, (1, 0) gives 1 + 9 =
    // 10. The Python paint() in WRITER must change together with this one, or each comparison is
    // made against the wrong picture.
    const int a = (x + 2 * y) % 7 == 0 ? 0 : 1 + (x * 9 + y * 5) % 255;
    return {(x * 13 + y * 7) & 255, (x * 5 + y * 17 + 40) & 255, (x * y * 3 + 9) & 255, a};
}

// The engine palette of these tests: 256 colours spread over the cube.
int enginecomponent(int i, int k) {
    // Components are 6-bit: entry 0 is (0, 7, 3), entry 1 is (5, 18, 26). All three repeat every
    // 64 entries, so entry 64 has the colour of entry 0 and 255 that of 63. With the lowest index
    // winning a tie, no opaque pixel is expected as 255, which leaves 255 to mean transparent.
    const int v[3] = {(i * 5) & 63, (i * 11 + 7) & 63, (i * 23 + 3) & 63};
    return v[k];
}

// The nearest engine colour by the weighted distance, the lowest index among equals.
int nearestref(int r6, int g6, int b6) {
    // Built on the first call and kept, since the function runs for thousands of pixels. It is
    // computed apart from the global palette, so a load that changed that palette would not shift
    // the expected values too.
    static const std::array<uint8_t, 768> pal = [] {
        std::array<uint8_t, 768> p{};
        for (int i = 0; i < 768; i++) p[size_t(i)] = uint8_t(enginecomponent(i / 3, i % 3));
        return p;
    }();
    return colourtest::nearest(pal.data(), r6, g6, b6);
}

// Writes the pictures: each kind by name, painted by paint() in the same formula.
const char *const WRITER = R"PY(
import sys, subprocess
from PIL import Image
out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def paint(x, y):
    a = 0 if (x + 2 * y) % 7 == 0 else 1 + (x * 9 + y * 5) % 255
    return ((x * 13 + y * 7) & 255, (x * 5 + y * 17 + 40) & 255, (x * y * 3 + 9) & 255, a)
px = [paint(x, y) for y in range(h) for x in range(w)]
def img(mode, f):
    im = Image.new(mode, (w, h))
    im.putdata([f(p) for p in px])
    return im
img('RGB', lambda p: p[:3]).save(out + '/rgb_pil.png')
img('RGBA', lambda p: p).save(out + '/rgba_pil.png')
img('L', lambda p: p[0]).save(out + '/grey_pil.png')
img('LA', lambda p: (p[0], p[3])).save(out + '/greya_pil.png')
img('I;16', lambda p: p[0] * 256 + p[1]).save(out + '/grey16_pil.png')
img('RGB', lambda p: p[:3]).save(out + '/key_pil.png', transparency=px[0][:3])
# Indexed pictures of 1, 2, 4 and 8 bits: index (x + y) % colours, index 3 transparent.
for bits in (1, 2, 4, 8):
    n = 1 << bits
    im = Image.new('P', (w, h))
    im.putpalette([(i * 37 + k * 91) & 255 for i in range(n) for k in range(3)])
    im.putdata([(x + y) % n for y in range(h) for x in range(w)])
    im.save(out + '/index%d_pil.png' % bits, bits=bits, **({'transparency': 3} if n > 3 else {}))
# ImageMagick: 16-bit truecolour, interlaced, with and without alpha.
raw16 = bytearray()
for p in px:
    for c in p:
        raw16 += bytes((c, (c * 7) & 255))
open(out + '/raw16.rgba', 'wb').write(raw16)
size = '%dx%d' % (w, h)
subprocess.check_call(['convert', '-size', size, '-depth', '16', '-endian', 'MSB', 'rgba:' + out + '/raw16.rgba',
    '-define', 'png:color-type=6', '-define', 'png:bit-depth=16', '-interlace', 'PNG',
    out + '/rgba16i_im.png'])
subprocess.check_call(['convert', '-size', size, '-depth', '16', '-endian', 'MSB', 'rgba:' + out + '/raw16.rgba',
    '-alpha', 'off', '-define', 'png:color-type=2', '-define', 'png:bit-depth=16',
    out + '/rgb16_im.png'])
open(out + '/raw8.rgb', 'wb').write(bytes(c for p in px for c in p[:3]))
subprocess.check_call(['convert', '-size', size, '-depth', '8', 'rgb:' + out + '/raw8.rgb',
    '-define', 'png:color-type=2', '-define', 'png:bit-depth=8', '-interlace', 'PNG',
    out + '/rgbi_im.png'])
)PY";

class PngRead : public harness::tempdirtest {
  protected:
    // The engine palette has to be set after poweron(), and before a load, because truecolour and
    // grey pixels are matched against it.
    void SetUp() override {
        harness::poweron();
        for (int i = 0; i < 768; i++) palette[i] = uint8_t(enginecomponent(i / 3, i % 3));
    }
    void TearDown() override { harness::poweron(); }

    // Writes every kind at one size into the temporary directory, so a test calls it once and then
    // loads the files by name. A failed ASSERT_EQ here returns from write() only, not from the
    // test that called it.
    void write(int w, int h) {
        std::ofstream(dir / "writer.py") << WRITER;
        const std::string cmd = "/usr/bin/python3 '" + (dir / "writer.py").string() + "' '" +
                                dir.string() + "' " + std::to_string(w) + " " + std::to_string(h);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // Puts the screen and the display palette into a known state before every load, so that one
    // case cannot pass on what the previous one left. Returns loadpicture()'s result: 0 when read,
    // -1 when refused with the reason in picerror.
    int load(const std::string &name) {
        seteditormode();
        panxdim = 1024;
        fillpattern();
        std::array<uint8_t, 768> dac;
        // A palette unlike the engine's, in 6-bit values: byte 0 is 3, byte 1 is 10, byte 6 is 45.
        // The indexed test repeats this formula to recognise the entries a file did not set.
        for (int i = 0; i < 768; i++) dac[i] = uint8_t((i * 7 + 3) & 63);
        loadpalette(dac.data());
        return loadpicture((dir / name).c_str());
    }
    // The IHDR's bit depth, colour type and interlace method, to be sure a tool
    // wrote the kind the case is about.
    std::array<int, 3> kind(const std::string &name) {
        const bytes b = harness::readbytes(dir / name);
        // The signature takes 8 bytes and the chunk's length and type 8 more, so the IHDR data
        // starts at 16. After width and height come depth at 24 and colour type at 25; interlace
        // at 28 is the last byte needed. A shorter file gives -1, which matches no kind.
        if (b.size() < 29) return {-1, -1, -1};
        return {b[24], b[25], b[28]};
    }
};

TEST_F(PngRead, TruecolourAndGreyComeInAsNearestColours) {
    constexpr int W = 41, H = 23;
    write(W, H);
    struct kindcase {
        const char *file;
        std::array<int, 3> ihdr;    // depth, colour type, interlace
        rgba (*seen)(int x, int y); // the colour the picture holds, alpha 0 for transparent
    } cases[] = {
        {"rgb_pil.png",
         {8, 2, 0},
         [](int x, int y) {
             return rgba{paint(x, y).r, paint(x, y).g, paint(x, y).b, 255};
         }},
        {"rgba_pil.png", {8, 6, 0}, paint},
        {"grey_pil.png",
         {8, 0, 0},
         [](int x, int y) {
             const int v = paint(x, y).r;
             return rgba{v, v, v, 255};
         }},
        {"greya_pil.png",
         {8, 4, 0},
         [](int x, int y) {
             const int v = paint(x, y).r;
             return rgba{v, v, v, paint(x, y).a};
         }},
        {"grey16_pil.png",
         {16, 0, 0},
         [](int x, int y) {
             // The file's sample is r * 256 + g, and only its high byte is expected to count.
             // Pixel (0, 0) holds 0 * 256 + 40 = 40, so its grey is 0.
             const int v = paint(x, y).r;
             return rgba{v, v, v, 255};
         }},
        {"key_pil.png",
         {8, 2, 0},
         [](int x, int y) {
             // The file names the colour of pixel (0, 0), which is (0, 40, 9), as its transparent
             // colour. The key is a colour and not a place, so any other pixel with the same three
             // values must be transparent too.
             const rgba p = paint(x, y), k = paint(0, 0);
             const bool key = p.r == k.r && p.g == k.g && p.b == k.b;
             return rgba{p.r, p.g, p.b, key ? 0 : 255};
         }},
        {"rgba16i_im.png", {16, 6, 1}, paint},
        {"rgb16_im.png",
         {16, 2, 0},
         [](int x, int y) {
             // The 16-bit samples have c as high byte and c * 7 as low byte, so the 8-bit colour
             // comes back only if the high byte is the one used.
             return rgba{paint(x, y).r, paint(x, y).g, paint(x, y).b, 255};
         }},
        {"rgbi_im.png",
         {8, 2, 1},
         [](int x, int y) {
             return rgba{paint(x, y).r, paint(x, y).g, paint(x, y).b, 255};
         }},
    };
    for (const kindcase &k : cases) {
        SCOPED_TRACE(k.file);
        EXPECT_EQ(kind(k.file), k.ihdr);
        // A failed load ends the test here, since the pixel checks below would only report the
        // screen left by load().
        ASSERT_EQ(load(k.file), 0) << picerror;
        EXPECT_EQ(xres, W);
        EXPECT_EQ(yres, H);
        long wrong = 0;
        // Goes over all 1024 x 256 pixels and not just the picture, so that anything left or drawn
        // outside its 41 x 23 shows up: there the screen must be 0.
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 1024; x++) {
                int want = 0;
                if (x < W && y < H) {
                    const rgba c = k.seen(x, y);
                    // Any alpha above 0 counts as opaque and leaves the colour unblended. Pixel
                    // (1, 0) is (13, 45, 9) with alpha 10, so it is looked up as (3, 11, 2) in
                    // 6-bit values.
                    want = c.a == 0 ? 255 : nearestref(c.r >> 2, c.g >> 2, c.b >> 2);
                }
                // The counter moves only on a wrong pixel, and the first five are reported; a
                // broken reader would otherwise print a quarter of a million failures.
                if (vpix(x, y) != want && wrong++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") " << int(vpix(x, y)) << ", want "
                                  << want;
            }
        // The display palette is the engine palette, and the conversion keeps every
        // pixel's colour.
        std::array<uint8_t, 768> dac;
        readpalette(dac.data());
        EXPECT_EQ(dac, palette);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                // Colours are compared, not indices: the engine palette holds each colour four
                // times, so the conversion may give another index with the same colour and still
                // be right.
                const uint8_t p = vpix(x, y), q = palookupe[p];
                for (int c = 0; c < 3; c++) ASSERT_EQ(palette[3 * q + c], palette[3 * p + c]);
            }
    }
}

TEST_F(PngRead, IndexedComeInWithTheirIndicesAndPalette) {
    constexpr int W = 19, H = 11;
    write(W, H);
    // One bit is the case without transparency, as it has no index 3 to mark; the writer leaves
    // out the tRNS chunk there.
    for (int bits : {1, 2, 4, 8}) {
        const std::string file = "index" + std::to_string(bits) + "_pil.png";
        SCOPED_TRACE(file);
        const int n = 1 << bits;
        EXPECT_EQ(kind(file)[0], bits);
        EXPECT_EQ(kind(file)[1], 3);
        ASSERT_EQ(load(file), 0) << picerror;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                // The same formula as in the writer: with 2 bits, pixel (3, 2) has index 5 % 4 =
                // 1. At 8 bits the sum reaches only 18 + 10 = 28, so a 255 on the screen can only
                // come from the transparent entry.
                const int index = (x + y) % n;
                ASSERT_EQ(vpix(x, y), n > 3 && index == 3 ? 255 : index) << x << ", " << y;
            }
        // The file's colours >> 2 in the entries it holds; the rest as they were.
        std::array<uint8_t, 768> dac;
        readpalette(dac.data());
        for (int i = 0; i < 768; i++) {
            // With 2 bits, byte 4 is green of entry 1: (37 + 91) >> 2 = 32, from the file. With 1
            // bit the file holds only bytes 0 to 5, so byte 6 must still be load()'s 45.
            const int want =
                i < 3 * n ? (((i / 3) * 37 + (i % 3) * 91) & 255) >> 2 : (i * 7 + 3) & 63;
            ASSERT_EQ(dac[i], want) << i;
        }
        EXPECT_EQ(palette2, dac);
    }
}

// Only a tRNS alpha of 0 makes an entry transparent; one half or nearly
// transparent keeps its index.
TEST_F(PngRead, OnlyAnAlphaOfZeroGives255) {
    std::ofstream(dir / "trns.py") << R"PY(
from PIL import Image
im = Image.new('P', (8, 4))
im.putpalette([i * 20 for i in range(12)])
im.putdata([(x + y) % 4 for y in range(4) for x in range(8)])
im.save('trns.png', transparency=bytes([128, 0, 1, 255]))
)PY";
    // The script saves under a bare name, so the shell has to change into the temporary directory
    // first.
    const std::string cmd = "cd '" + dir.string() + "' && /usr/bin/python3 trns.py";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(kind("trns.png")[1], 3);
    ASSERT_EQ(load("trns.png"), 0) << picerror;
    // The alphas are 128, 0, 1 and 255 for entries 0 to 3, so only entry 1 turns into 255.
    const int want[4] = {0, 255, 2, 3};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) ASSERT_EQ(vpix(x, y), want[(x + y) % 4]) << x << ", " << y;
}

TEST_F(PngRead, ColumnsAndRowsBeyondTheScreenAreDropped) {
    // Both sizes exceed the 1024 x 256 screen, by 76 columns and 44 rows.
    constexpr int W = 1100, H = 300;
    write(W, H);
    // One plain and one interlaced file, because interlaced rows arrive in several passes and
    // clipping must hold in each of them.
    for (const char *file : {"rgb_pil.png", "rgbi_im.png"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(load(file), 0) << picerror;
        // The sizes reported are those of the file, not of the part that fits on the screen.
        EXPECT_EQ(xres, W);
        EXPECT_EQ(yres, H);
        // The first, a middle and the last visible row and column are enough to show a shifted or
        // wrapped row; a full check at this size would be slow.
        for (int y : {0, 128, 255})
            for (int x : {0, 517, 1023}) {
                const rgba c = paint(x, y);
                ASSERT_EQ(vpix(x, y), nearestref(c.r >> 2, c.g >> 2, c.b >> 2)) << x << ", " << y;
            }
    }
}

TEST_F(PngRead, DamagedFilesAreRefusedWithTheReason) {
    write(40, 30);
    const bytes good = harness::readbytes(dir / "rgb_pil.png");
    bytes crc = good;
    // Offset 29 follows the 8 signature bytes, 8 bytes of chunk length and type, and 13 bytes of
    // IHDR data.
    crc[29] ^= 1; // the IHDR's CRC no longer matches
    bytes idat = good;
    // The file ends with a 12-byte IEND chunk preceded by the 4-byte CRC of the pixel data, so 30
    // bytes from the end lies 14 bytes before the end of that data.
    idat[good.size() - 30] ^= 0x55; // inside the compressed data
    struct damagecase {
        const char *what;
        bytes data;
        const char *reason; // the start of picerror
    } cases[] = {
        {"cut in the pixels", bytes(good.begin(), good.begin() + long(good.size()) / 2), "PNG: "},
        {"cut in the signature", bytes(good.begin(), good.begin() + 5), "Not a PNG file"},
        {"signature only", bytes(good.begin(), good.begin() + 8), "PNG: "},
        {"header CRC", crc, "PNG: "},
        {"data changed", idat, "PNG: "},
        {"a GIF named .png", bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "Not a PNG file"},
    };
    for (const damagecase &d : cases) {
        SCOPED_TRACE(d.what);
        // The extension is in capitals, so the expected reasons also show that the name is matched
        // without regard to case.
        harness::writebytes(dir / "bad.PNG", d.data);
        EXPECT_EQ(load("bad.PNG"), -1);
        // A search with rfind from position 0 can match only at the start, so this tests the
        // prefix and leaves the rest of the wording free.
        EXPECT_EQ(std::string(picerror).rfind(d.reason, 0), 0u) << picerror;
        EXPECT_LE(std::strlen(picerror), 28u) << picerror;
    }
    EXPECT_EQ(load("missing.png"), -1);
    EXPECT_STREQ(picerror, "Cannot open missing.png");
}

// A chunk header that claims hundreds of megabytes and brings no data: refused,
// in a child whose peak memory is measured from the fork.
TEST_F(PngRead, AChunkClaimingGigabytesTakesNoMemory) {
    const fs::path file =
        fs::path(TILSMEDE_TESTDATA) / "../../fuzz/corpus/png/text-chunk-claims-387MB.png";
    // 41 bytes are the signature (8), a whole IHDR chunk (25) and one further chunk header (8), so
    // nothing follows the claimed length.
    ASSERT_EQ(fs::file_size(file), 41u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        // Joining a directory with an absolute path yields the absolute path itself, which is how
        // load() can take a file outside the temporary directory.
        const int r = load(file.string());
        getrusage(RUSAGE_SELF, &after);
        const bool refused = r == -1 && std::strcmp(picerror, "PNG: cut short") == 0;
        // _exit() keeps the child from running the teardown and the remaining tests a second time.
        // ru_maxrss is in kilobytes on Linux, so 16 * 1024 is 16 MB; exit code 1 means not
        // refused, 2 too much memory, 0 both as wanted.
        _exit(!refused ? 1 : after.ru_maxrss - before.ru_maxrss > 16 * 1024 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so a crash has to be caught before the codes
    // are looked at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "not refused as cut short";
    EXPECT_NE(WEXITSTATUS(status), 2) << "more than 16 MB taken";
}

// The working tile through Shift+F12's writer, read back by Pillow.
class PngExport : public harness::tempdirtest {
  protected:
    fs::path olddir;
    void SetUp() override {
        olddir = fs::current_path();
        // pngcapture() writes into the current directory, so the tests run inside the temporary
        // one, and its numbering starts from an empty directory.
        fs::current_path(dir);
        harness::poweron();
        seteditormode();
    }
    void TearDown() override {
        // The working directory belongs to the whole process, so it is put back before the next
        // test runs.
        fs::current_path(olddir);
        harness::poweron();
    }
};

TEST_F(PngExport, PillowReadsTheIndicesPaletteAndTransparency) {
    std::array<uint8_t, 768> dac;
    for (int i = 0; i < 768; i++) dac[i] = uint8_t((i * 7 + 3) & 63);
    loadpalette(dac.data());
    // Everything outside the 37 x 21 tile is 255, so an export reading beyond its edges would
    // bring in values the pixel comparison notices.
    buf.fill(255);
    xdim = 37;
    ydim = 21;
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++) buf[y * BUFPITCH + x] = uint8_t((x * 7 + y * 3) % 256);
    // The formula gives 42 + 15 = 57 here; 255 makes (6, 5) a known transparent pixel for the
    // ImageMagick check below.
    buf[5 * BUFPITCH + 6] = 255;
    ASSERT_EQ(pngcapture(), 0);
    std::ofstream("check.py") << R"PY(
from PIL import Image
im = Image.open('capt0000.png')
assert im.mode == 'P', im.mode
pal = im.getpalette()
with open('seen.txt', 'w') as f:
    f.write('%d %d %r\n' % (im.size[0], im.size[1], im.info.get('transparency')))
    f.write(' '.join(map(str, pal[:768])) + '\n')
    f.write(' '.join(map(str, im.getdata())) + '\n')
)PY";
    ASSERT_EQ(std::system("/usr/bin/python3 check.py"), 0);
    std::ifstream seen("seen.txt");
    int w, h;
    std::string transparency;
    seen >> w >> h;
    // Takes the rest of the first line after the two numbers, with the space before it, which is
    // why the expected text starts with one.
    std::getline(seen, transparency);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    // Pillow reports a tRNS with one transparent entry as that entry's number.
    EXPECT_EQ(transparency, " 255");
    for (int i = 0; i < 768; i++) {
        int v;
        seen >> v;
        // Widens 6 bits to 8 by repeating the top two bits, so that full brightness stays full: 63
        // becomes 252 | 3 = 255, and 45 becomes 180 | 2 = 182.
        ASSERT_EQ(v, (dac[i] << 2) | (dac[i] >> 4)) << i;
    }
    for (long y = 0; y < ydim; y++)
        for (long x = 0; x < xdim; x++) {
            int v;
            seen >> v;
            ASSERT_EQ(v, buf[y * BUFPITCH + x]) << x << ", " << y;
        }
    // ImageMagick sees colour 255 transparent and the others opaque.
    ASSERT_EQ(std::system("convert capt0000.png -format "
                          "'%[fx:int(255*p{6,5}.a)] %[fx:int(255*p{0,0}.a)]' info: > im.txt"),
              0);
    EXPECT_EQ(harness::readtext("im.txt"), "0 255");
}

TEST_F(PngExport, NumberingAndEmptyTiles) {
    xdim = ydim = 4;
    // A name in capitals counts for the numbering and a .pcx does not: the next file is 0008, one
    // above the highest PNG, where counting the .pcx would give 0010.
    std::ofstream("CAPT0007.PNG") << "x";
    std::ofstream("capt0009.pcx") << "x";
    ASSERT_EQ(pngcapture(), 0);
    EXPECT_TRUE(fs::exists("capt0008.png"));
    EXPECT_EQ(harness::readtext("CAPT0007.PNG"), "x");
    for (long w : {0L, 3L}) {
        // The two rounds are 0 x 3 and 3 x 0, so either side being zero must be refused by itself.
        xdim = w;
        ydim = 3 - w;
        EXPECT_EQ(pngcapture(), -1) << w;
    }
    EXPECT_FALSE(fs::exists("capt0009.png"));
}

// Shift+F12 on a tile of no height: the status line says "Tile is empty", as
// printmessage draws it, and no file is written.
TEST_F(PngExport, ShiftF12OnATileWithoutHeightSaysTileIsEmpty) {
    editscreenconfig();
    // Gives the letters different shapes; with equal glyphs the last check, which tells y from z,
    // could not succeed.
    for (int i = 0; i < 1024; i++) textfont[i] = uint8_t(i * 151 + (i >> 3) * 29);
    browncol = 0x21;
    yellowcol = 0x44;
    xdim = 5;
    ydim = 0;
    keystate = 1; // Shift held
    ch = KEY_SHIFTF12;
    extendedkeys();
    EXPECT_TRUE(fs::is_empty(dir));
    // The screen is kept as the key left it. Printing the expected text over it must change
    // nothing, which proves that this very message was already there.
    const auto shown = vga.plane;
    printmessage("Tile is empty");
    EXPECT_EQ(vga.plane, shown);
    printmessage("Tile is emptz");
    EXPECT_NE(vga.plane, shown) << "the comparison should tell messages apart";
}

TEST(Manifest, LinesAndRefusals) {
    struct linecase {
        const char *text;
        const char *why; // nullptr: accepted
    } cases[] = {
        {"0017 TREE 32 64 oscillate 3 2 -4 5 8\n", nullptr},
        {"# comment\r\n\r\n  \t\n17 - 0 0 none 0 0 0 0", nullptr},
        {"6143 X 1024 512 backward 63 15 -128 127 f\n", nullptr},
        {"6144 X 1 1 none 0 0 0 0\n", "line 1: tile number not 0 to 6143"},
        {"-1 X 1 1 none 0 0 0 0\n", "line 1: tile number not 0 to 6143"},
        {"\n5 X 1025 1 none 0 0 0 0\n", "line 2: tile over 1024 x 512 (tile 5)"},
        {"5 X 1 513 none 0 0 0 0\n", "line 1: tile over 1024 x 512 (tile 5)"},
        {"5 X 1 1 none 0 0 0\n", "line 1: 8 fields, want 9 or 10"},
        {"5 X 1 1 none 0 0 0 0 0 0\n", "line 1: more than 10 fields"},
        {"5 X 1 1 spin 0 0 0 0\n", "line 1: animation not none, oscillate, forward or backward"},
        {"5 X 1 1 none 64 0 0 0\n", "line 1: frames not 0 to 63"},
        {"5 X 1 1 none 0 16 0 0\n", "line 1: speed not 0 to 15"},
        {"5 X 1 1 none 0 0 128 0\n", "line 1: offset not -128 to 127"},
        {"5 X 1 1 none 0 0 0 0 g\n", "line 1: flags not one digit 0 to f"},
        {"5 X a 1 none 0 0 0 0\n", "line 1: size not a number"},
        {"5 X 1 1 none 0 0 0 0\n5 Y 1 1 none 0 0 0 0\n", "line 2: tile 5 is on line 1 already"},
        {"5 ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ 1 1 none 0 0 0 0\n",
         "line 1: name longer than 39"},
    };
    for (const linecase &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<manifestentry> entries;
        char why[200] = {};
        // The length leaves out the closing NUL, and the second case has no newline at its end, so
        // the last line must be accepted without one.
        const int r = parsemanifest(reinterpret_cast<const uint8_t *>(c.text),
                                    long(std::strlen(c.text)), entries, why, sizeof why);
        if (c.why) {
            EXPECT_EQ(r, -1);
            EXPECT_STREQ(why, c.why);
        } else {
            EXPECT_EQ(r, 0) << why;
            // Each accepted text has exactly one tile line; comments, blank lines and CR LF
            // endings must not add entries.
            EXPECT_EQ(entries.size(), 1u);
        }
    }
    // Every field lands in its bits of the attribute word.
    const char text[] = "0017 TREE 32 64 oscillate 3 2 -4 5 8\n";
    std::vector<manifestentry> e;
    char why[200];
    ASSERT_EQ(parsemanifest(reinterpret_cast<const uint8_t *>(text), long(sizeof text - 1), e, why,
                            sizeof why),
              0);
    EXPECT_EQ(e[0].tile, 17);
    EXPECT_STREQ(e[0].name, "TREE");
    EXPECT_EQ(e[0].width, 32);
    EXPECT_EQ(e[0].height, 64);
    // From the low end: 3 frames, oscillate as 1 at bit 6, offset -4 as the byte 0xFC at bit 8,
    // offset 5 at bit 16, speed 2 at bit 24 and flags 8 at bit 28, together 0x8205FC43. The flags
    // reach the top bit, hence the unsigned comparison.
    EXPECT_EQ(uint32_t(e[0].anm), 3u | 1u << 6 | 0xFCu << 8 | 5u << 16 | 2u << 24 | 8u << 28);
    char line[128];
    // The returned length excludes the NUL, and the line comes back exactly as parsed, with the
    // four-digit tile number and the optional flags field.
    EXPECT_EQ(manifestline(line, sizeof line, 17, "TREE", 32, 64, e[0].anm), long(sizeof text - 1));
    EXPECT_STREQ(line, text);
    // An empty name is written as a dash to keep the number of fields, and flags of 0 are written
    // out as well.
    EXPECT_GT(manifestline(line, sizeof line, 3, "", 0, 0, 0), 0);
    EXPECT_STREQ(line, "0003 - 0 0 none 0 0 0 0 0\n");
    // A tile really named "-" is refused, since its line would be the same as that of a tile
    // without a name.
    EXPECT_EQ(manifestline(line, sizeof line, 3, "-", 0, 0, 0), -1);
}

} // namespace
