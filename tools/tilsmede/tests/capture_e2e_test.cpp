// Pictures into tiles through the real program, headless: u with the file picker
// and the capture box moved by keys and mouse, the capture script recorded and
// replayed with Alt+U.  The pictures are written by Pillow; the tiles are read
// back from the saved archive and capfil.txt byte for byte.
#include "colour_testutil.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using harness::artfile;
using harness::bytes;
using harness::readbytes;

namespace {

// The engine palette of the test set: 256 different colours.
int enginecomponent(int i, int k) {
    const int rgb[3] = {i & 63, (i >> 6) * 16 + 5, 40 - (i & 31)};
    return rgb[k];
}
// The pictures' palettes hold the engine colours in another order: picture
// colour p is engine colour perm(p), so a converted capture shows perm(p).
int perm(int p) {
    return p == 255 ? 255 : (p * 7 + 3) % 255;
}
int trees1(int x, int y) {
    return (x + 3 * y) % 251;
}
int trees2(int x, int y) {
    return (2 * x + y + 100) % 250;
}
int wide(int x, int y) {
    return (x * 5 + y * 11) % 253;
}
// A 64 x 48 sprite picture: a solid 10 x 12 block on the background 255, with one
// pixel beside its last row and one touching its corner only.
int sprite(int x, int y) {
    if (x >= 20 && x <= 29 && y >= 10 && y <= 21) return (x * y) % 200 + 1;
    if (x == 30 && y == 21) return 7;
    if (x == 30 && y == 22) return 9;
    return 255;
}
// The sprite moved right until its block touches the right edge of the picture.
int edge(int x, int y) {
    return sprite(x - 34, y);
}

// The Pillow program that writes the pictures: kind, file, width, height and the
// pixel formula by name; each file is read back and checked before the test goes on.
const char *const PICTUREWRITER = R"(
import sys
from PIL import Image
kind, path, w, h, formula = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
def perm(p): return 255 if p == 255 else (p * 7 + 3) % 255
def engine(i): return [(i & 63) << 2, ((i >> 6) * 16 + 5) << 2, (40 - (i & 31)) << 2]
def sprite(x, y):
    if 20 <= x <= 29 and 10 <= y <= 21: return (x * y) % 200 + 1
    if (x, y) == (30, 21): return 7
    if (x, y) == (30, 22): return 9
    return 255
f = {'trees1': lambda x, y: (x + 3 * y) % 251, 'trees2': lambda x, y: (2 * x + y + 100) % 250,
     'sprite': sprite, 'edge': lambda x, y: sprite(x - 34, y),
     'wide': lambda x, y: (x * 5 + y * 11) % 253}[formula]
pal = []
for p in range(256): pal += engine(perm(p))
# Truecolour: each pixel the colour its index has in the palette.
if kind.startswith('RGB-'):
    im = Image.new('RGB', (w, h))
    im.putdata([tuple(pal[3 * f(x, y):3 * f(x, y) + 3]) for y in range(h) for x in range(w)])
    im.save(path, kind[4:])
    sys.exit(0)
# A picture cut short after its first bytes.
if kind == 'cut':
    Image.new('RGB', (w, h)).save(path, 'BMP')
    open(path, 'r+b').truncate(20)
    sys.exit(0)
im = Image.new('P', (w, h))
im.putpalette(pal)
data = [f(x, y) for y in range(h) for x in range(w)]
im.putdata(data)
im.save(path, kind, optimize=False)
back = Image.open(path)
assert back.mode == 'P' and list(back.getdata()) == data, 'indices changed'
assert back.getpalette()[:768] == pal, 'palette changed'
)";

// Tile t of an archive file as rows of pixels (stored column by column).
std::vector<std::vector<uint8_t>> tileof(const artfile &art, long t) {
    const long i = t - art.start;
    if (i < 0 || i >= long(art.pixels.size())) {
        ADD_FAILURE() << "tile " << t << " is not in the file";
        return {};
    }
    const long w = art.sizx[i], h = art.sizy[i];
    std::vector<std::vector<uint8_t>> rows(std::max(0L, h), std::vector<uint8_t>(std::max(0L, w)));
    for (long x = 0; x < w; x++)
        for (long y = 0; y < h; y++) rows[y][x] = art.pixels[i].at(x * h + y);
    return rows;
}

// The w x h box at (x1, y1) of a picture, each colour through conv.
std::vector<std::vector<uint8_t>> boxof(const std::function<int(int, int)> &picture, int x1, int y1,
                                        int w, int h, const std::function<int(int)> &conv = perm) {
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) rows[y][x] = uint8_t(conv(picture(x1 + x, y1 + y)));
    return rows;
}

std::string repeat(const std::string &key, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += key;
    return s;
}

class CaptureE2e : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(harness::makestarter(set));
        // The engine palette, the shade tables kept.
        bytes pal = readbytes(set / "palette.dat");
        ASSERT_GE(pal.size(), 768u);
        for (int i = 0; i < 768; i++) pal[i] = uint8_t(enginecomponent(i / 3, i % 3));
        harness::writebytes(set / "palette.dat", pal);
        harness::writetext(dir / "writer.py", PICTUREWRITER);
        fs::create_directories(set / "pics" / "sub");
        ASSERT_NO_FATAL_FAILURE(picture("PCX", "pics/trees.pcx", 320, 200, "trees1"));
        ASSERT_NO_FATAL_FAILURE(picture("GIF", "pics/sprite.gif", 64, 48, "sprite"));
        ASSERT_NO_FATAL_FAILURE(picture("BMP", "pics/sub/other.bmp", 16, 8, "trees1"));
    }

    void picture(const char *kind, const char *path, int w, int h, const char *formula) {
        const harness::run r = harness::runcommand(
            dir, {"/usr/bin/python3", (dir / "writer.py").string(), kind, (set / path).string(),
                  std::to_string(w), std::to_string(h), formula});
        ASSERT_EQ(r.status, 0) << path << ": " << r;
    }

    void writescript(const std::string &s) { harness::writetext(set / "capfil.txt", s); }
    std::string script() { return harness::readtext(set / "capfil.txt"); }
    artfile art() {
        artfile a = harness::readart(set / "tiles000.art");
        EXPECT_TRUE(a.whole) << "tiles000.art is not a whole archive";
        return a;
    }

    // The editor run headless in the set with the keys after the start-up key; it
    // ends well, saying nothing on its error stream.
    void run(const std::string &keys) {
        const harness::run r = harness::playkeys(set, " " + keys, "", 120);
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.err, "") << r;
    }
};

const std::string QUIT = "{esc}yy"; // quit, saving the working tile

// Tile 0 (8 x 8): the picker walks into pics, into sub and back with "..", opens
// trees.pcx; the box moves by arrows and the mouse, grows by an arrow with the
// button held, and Enter converts.  Tile 1 (16 x 16): the picker reopens on
// trees.pcx, the mouse moves and resizes the box, Space keeps the colour numbers.
// Tile 2 (32 x 32): sprite.gif, the box moved onto the sprite and o grows it.
TEST_F(CaptureE2e, PickerBoxEnterSpaceAndO) {
    const std::string keys = "u{down}{enter}"             // pics
                             "{down}{down}{enter}{enter}" // sub, then ..
                             "{down}{down}{down}{enter}"  // trees.pcx
                             "{right}{right}{down}{mouse -4 2 0}"
                             "{mouse 0 0 1}{right}{mouse 0 0 0}{enter}"
                             "{pgdn}y"
                             "u{enter}{mouse 20 -10 0}{mouse 8 6 1} "
                             "{pgdn}y"
                             "u{up}{up}{enter}{mouse 0 0 0}" + // button released
                             repeat("{left}", 8) +
                             repeat("{up}", 8) + "o" + QUIT;
    ASSERT_NO_FATAL_FAILURE(run(keys));
    const artfile a = art();
    // Centred at (156, 96); two right, one down, mouse (-2, 1); one wider.
    EXPECT_EQ(tileof(a, 0), boxof(trees1, 156, 98, 9, 8));
    // Centred at (152, 92); mouse (10, -5); with the button 4 wider and 3 higher.
    EXPECT_EQ(tileof(a, 1), boxof(trees1, 162, 87, 20, 19, [](int p) { return p; }));
    // The point (24, 16) grows to the block; the pixels beside its last row and at
    // its corner stay out.
    EXPECT_EQ(tileof(a, 2), boxof(sprite, 20, 10, 10, 12));
    EXPECT_EQ(script(), "0,pics\\trees.pcx,156,98,9,8\r\n"
                        "1,pics\\trees.pcx,162,87,20,19\r\n"
                        "2,pics\\sprite.gif,24,16,0,0\r\n");
}

// w takes the whole picture as the box: trees.pcx (320 x 200) whole for tile 0;
// for tile 1 a GIF of 1100 x 300, of which the virtual screen holds 1024 x 256.
TEST_F(CaptureE2e, WTakesTheWholePicture) {
    ASSERT_NO_FATAL_FAILURE(picture("GIF", "pics/wide.gif", 1100, 300, "wide"));
    ASSERT_NO_FATAL_FAILURE(run("u{down}{enter}{down}{down}{down}{enter}{right}{down}w{enter}"
                                "{pgdn}y"
                                "u{down}{enter}w{left}{up}{enter}" +
                                QUIT));
    const artfile a = art();
    EXPECT_EQ(tileof(a, 0), boxof(trees1, 0, 0, 320, 200));
    EXPECT_EQ(tileof(a, 1), boxof(wide, 0, 0, 1024, 256));
    EXPECT_EQ(script(), "0,pics\\trees.pcx,0,0,320,200\r\n"
                        "1,pics\\wide.gif,0,0,1024,256\r\n");
}

// The box kept on the picture at its right edge.  Tile 0 (8 x 8): the box moved
// onto a sprite whose block touches the right edge, and o grows it to the block's
// last column.  Tile 1 (16 x 16): arrows pushed past the right edge stop there.
// Tile 2 (32 x 32): a mouse move past it keeps the box's size against the edge.
// Tile 3 (64 x 64): with a button held, arrows widen the box up to the edge.
TEST_F(CaptureE2e, TheBoxStopsAtTheRightEdge) {
    ASSERT_NO_FATAL_FAILURE(picture("GIF", "pics/edge.gif", 64, 48, "edge"));
    const std::string keys = "u{down}{enter}{down}{enter}" + repeat("{right}", 26) +
                             repeat("{up}", 4) + "o{pgdn}y" + "u{down}{down}{down}{enter}" +
                             repeat("{right}", 200) +
                             "{enter}{pgdn}y"
                             "u{enter}{mouse 1000 0 0}{enter}{pgdn}y"
                             "u{enter}{mouse 0 0 1}" +
                             repeat("{right}", 300) + "{mouse 0 0 0}{enter}" + QUIT;
    ASSERT_NO_FATAL_FAILURE(run(keys));
    const artfile a = art();
    EXPECT_EQ(tileof(a, 0), boxof(edge, 54, 10, 10, 12));
    EXPECT_EQ(tileof(a, 1), boxof(trees1, 304, 92, 16, 16));
    EXPECT_EQ(tileof(a, 2), boxof(trees1, 288, 84, 32, 32));
    EXPECT_EQ(tileof(a, 3), boxof(trees1, 128, 68, 192, 64));
}

// The pointer ({point X Y B}) spans the box from where a button went down to where
// it is, both pixels included.
TEST_F(CaptureE2e, TheBoxFollowsThePointer) {
    ASSERT_NO_FATAL_FAILURE(run("u{down}{enter}{down}{down}{down}{enter}"
                                "{point 100 100 0}{point 110 90 0}{point 110 90 1}{point 119 101 1}"
                                "{point 119 101 0}{enter}" +
                                QUIT));
    EXPECT_EQ(tileof(art(), 0), boxof(trees1, 110, 90, 10, 12));
}

// A capture appended after a last line without a line break, one inserted, and one
// replacing a line whose picture is gone; on the way a refused picture sends the
// artist back to the picker.
TEST_F(CaptureE2e, CapturesAppendInsertAndReplaceLines) {
    ASSERT_NO_FATAL_FAILURE(picture("cut", "pics/deep.bmp", 8, 8, "trees1"));
    writescript("1,pics\\trees.pcx,0,0,4,4\r\n3,old\\gone.pcx,5,5,2,2");
    const std::string keys = "g{bs}5{enter}u{down}{enter}{down}{down}{down}{down}{enter}{enter}"
                             "g{bs}2{enter}yu{enter}{enter}"
                             "g{bs}3{enter}yu{down}{enter}"     // deep.bmp is refused
                             "{down}{down}{down}{enter}{enter}" // trees.pcx
                             + QUIT;
    ASSERT_NO_FATAL_FAILURE(run(keys));
    EXPECT_EQ(script(), "1,pics\\trees.pcx,0,0,4,4\r\n"
                        "2,pics\\trees.pcx,144,84,32,32\r\n"
                        "3,pics\\trees.pcx,128,68,64,64\r\n"
                        "5,pics\\trees.pcx,96,36,128,128\r\n");
    const artfile a = art();
    EXPECT_EQ(tileof(a, 2), boxof(trees1, 144, 84, 32, 32));
    EXPECT_EQ(tileof(a, 3), boxof(trees1, 128, 68, 64, 64));
    EXPECT_EQ(tileof(a, 5), boxof(trees1, 96, 36, 128, 128));
    EXPECT_FALSE(fs::exists(set / "capfil.tmp"));
}

// Truecolour pictures come in as the nearest engine colours, which Enter keeps:
// tile 0 from a 24-bit BMP, tile 1 from a 24-bit PCX, both made of the engine
// colours the indexed pictures hold through their palettes.
TEST_F(CaptureE2e, TruecolourBmpAndPcxComeInAsTheNearestColours) {
    ASSERT_NO_FATAL_FAILURE(picture("RGB-BMP", "pics/deep.bmp", 320, 200, "trees1"));
    ASSERT_NO_FATAL_FAILURE(picture("RGB-PCX", "pics/deep.pcx", 64, 48, "trees2"));
    ASSERT_NO_FATAL_FAILURE(run("u{down}{enter}{down}{enter}{enter}{pgdn}y"
                                "u{down}{enter}{enter}" +
                                QUIT));
    const artfile a = art();
    EXPECT_EQ(tileof(a, 0), boxof(trees1, 156, 96, 8, 8));
    EXPECT_EQ(tileof(a, 1), boxof(trees2, 24, 16, 16, 16));
    EXPECT_EQ(script(), "0,pics\\deep.bmp,156,96,8,8\r\n"
                        "1,pics\\deep.pcx,24,16,16,16\r\n");
}

// capfil.txt a relative link into a subdirectory: the capture, from a picture in
// another subdirectory (the picker's current directory), is written through to
// the link's target; the link stays, and nothing is left beside the picture.
TEST_F(CaptureE2e, ALinkedScriptIsWrittenThroughFromAnotherDirectory) {
    fs::create_directories(set / "store");
    harness::writetext(set / "store" / "capfil.txt", "7,pics\\sprite.gif,0,0,4,4\r\n");
    fs::create_symlink("store/capfil.txt", set / "capfil.txt");
    ASSERT_NO_FATAL_FAILURE(run("u{down}{enter}{down}{down}{down}{enter}{enter}" + QUIT));
    EXPECT_TRUE(fs::is_symlink(set / "capfil.txt"));
    const std::string text = harness::readtext(set / "store" / "capfil.txt");
    EXPECT_EQ(text.rfind("0,pics\\trees.pcx,", 0), 0u) << text;
    EXPECT_NE(text.find("\r\n7,pics\\sprite.gif,0,0,4,4\r\n"), std::string::npos) << text;
    for (const auto &e : fs::recursive_directory_iterator(set / "pics"))
        EXPECT_EQ(e.path().string().find("capfil"), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists(set / "store" / "capfil.tmp"));
}

// u starts from the recorded box; after the picture was repainted Alt+U captures
// every recorded tile again: a box, a point, a box that runs off the picture.
// The line of a picture from another machine, and lines that cannot be read,
// leave their tiles as they were; the script is not changed.
TEST_F(CaptureE2e, AltUCapturesTheRepaintedPicturesAndSkipsMissingOnes) {
    const std::string lines = "0,pics\\trees.pcx,10,4,8,8\r\n"
                              "1,D:\\ART\\TREES.PCX,0,0,4,4\r\n"
                              "2,pics\\sprite.gif,24,16,0,0\r\n"
                              "4," +
                              std::string(200, 'x') +
                              ",0,0,1,1\r\n"
                              "not a line\r\n"
                              "7,pics\\trees.pcx,316,196,50,50\r\n";
    writescript(lines);
    // The palette question: x is no answer, n changes nothing; y adopts, and what
    // the adoption writes on the screen does not reach the picture's top rows.
    // From then on the pictures' palette is the engine palette, and each picture
    // colour is the engine colour of its own number, in the box confirmed next too.
    ASSERT_NO_FATAL_FAILURE(run("upxnpy{enter}" + QUIT));
    const auto same = [](int p) { return p; };
    const bytes pal = readbytes(set / "palette.dat");
    ASSERT_GE(pal.size(), 768u);
    for (int i = 0; i < 768; i++)
        ASSERT_EQ(pal[i], enginecomponent(perm(i / 3), i % 3)) << "palette.dat byte " << i;
    EXPECT_EQ(tileof(art(), 0), boxof(trees1, 10, 4, 8, 8, same));
    EXPECT_EQ(script(), lines);
    const artfile before = art();

    ASSERT_NO_FATAL_FAILURE(picture("PCX", "pics/trees.pcx", 320, 200, "trees2"));
    ASSERT_NO_FATAL_FAILURE(run("{alt-u}{esc}y"));
    const artfile a = art();
    EXPECT_EQ(tileof(a, 0), boxof(trees2, 10, 4, 8, 8, same));
    EXPECT_EQ(tileof(a, 1), tileof(before, 1));
    EXPECT_EQ(tileof(a, 2), boxof(sprite, 20, 10, 10, 12, same));
    EXPECT_EQ(tileof(a, 4), tileof(before, 4));
    EXPECT_EQ(tileof(a, 7), boxof(trees2, 316, 196, 4, 4, same));
    EXPECT_EQ(script(), lines);
}

// Alt-U in the browser captures the marked range only, from a picture wider than
// the browser's own layout, as edit mode would.
TEST_F(CaptureE2e, BrowserAltUCapturesTheMarkedRangeAtFullWidth) {
    ASSERT_NO_FATAL_FAILURE(picture("PCX", "pics/wide.pcx", 1024, 256, "wide"));
    const std::string lines = "3,pics\\wide.pcx,700,200,16,16\r\n10,pics\\wide.pcx,0,0,4,4\r\n";
    writescript(lines);
    const artfile before = art();
    ASSERT_NO_FATAL_FAILURE(run("v{right}{right}{right}12{alt-u}{enter}{esc}y"));
    const artfile a = art();
    EXPECT_EQ(tileof(a, 3), boxof(wide, 700, 200, 16, 16));
    EXPECT_EQ(tileof(a, 10), tileof(before, 10));
    EXPECT_EQ(script(), lines);
}

// A capture is one step of the edit screen; a replay of the script, from the
// browser or from the edit screen, one step of the set, undone from the browser.
TEST_F(CaptureE2e, CapturesAndReplaysAreUndoneAndRedone) {
    const bytes before = readbytes(set / "tiles000.art");
    const std::string capture = "g{bs}2{enter}u{down}{enter}{down}{down}{down}{enter}{enter}";
    ASSERT_NO_FATAL_FAILURE(run(capture + "{ctrl-z}" + QUIT));
    EXPECT_EQ(readbytes(set / "tiles000.art"), before);
    fs::remove(set / "capfil.txt"); // else u would start from the recorded box
    ASSERT_NO_FATAL_FAILURE(run(capture + "{ctrl-z}{ctrl-y}" + QUIT));
    EXPECT_EQ(tileof(art(), 2), boxof(trees1, 144, 84, 32, 32));

    const bytes captured = readbytes(set / "tiles000.art");
    writescript("3,pics\\trees.pcx,10,4,16,16\r\n");
    const std::string replay = "v{right}{right}{right}12{alt-u}";
    ASSERT_NO_FATAL_FAILURE(run(replay + "{ctrl-z}{esc}{esc}y"));
    EXPECT_EQ(readbytes(set / "tiles000.art"), captured);
    ASSERT_NO_FATAL_FAILURE(run(replay + "{ctrl-z}{ctrl-y}{esc}{esc}y"));
    EXPECT_EQ(tileof(art(), 3), boxof(trees1, 10, 4, 16, 16));

    const bytes replayed = readbytes(set / "tiles000.art");
    ASSERT_NO_FATAL_FAILURE(picture("PCX", "pics/trees.pcx", 320, 200, "trees2"));
    ASSERT_NO_FATAL_FAILURE(run("{alt-u}v{ctrl-z}{esc}{esc}y"));
    EXPECT_EQ(readbytes(set / "tiles000.art"), replayed);
    ASSERT_NO_FATAL_FAILURE(run("{alt-u}v{ctrl-z}{ctrl-y}{esc}{esc}y"));
    EXPECT_EQ(tileof(art(), 3), boxof(trees2, 10, 4, 16, 16));
}

// An indexed picture as ImageMagick writes it: 199 colours, its table padded
// with black up to 256.  Enter shifts the colours by the brightness difference
// between the set's palette and the entries the pixels use, scaled to 256, not
// the black padding too; e takes each colour to its nearest with no shift; the
// script keeps its lines, and a replay converts as Enter does.
TEST_F(CaptureE2e, AnIndexedPictureIsShiftedByTheColoursItUses) {
    harness::makestarter(dir / "plain");
    fs::copy_file(dir / "plain" / "palette.dat", set / "palette.dat",
                  fs::copy_options::overwrite_existing);
    const harness::run made = harness::runcommand(
        set / "pics", {"convert", "-size", "40x40", "-seed", "3", "plasma:fractal", "-colors",
                       "200", "-type", "palette", "BMP3:test8.bmp"});
    ASSERT_EQ(made.status, 0) << made;
    // Its palette and pixels as Pillow reads them.
    const harness::run dumped = harness::runcommand(
        set / "pics", {"/usr/bin/python3", "-c",
                       "from PIL import Image\n"
                       "im = Image.open('test8.bmp')\n"
                       "assert im.mode == 'P' and im.size == (40, 40)\n"
                       "p = im.getpalette() + [0] * 768\n"
                       "assert len(set(im.getdata())) < 255 and p[3 * 255:3 * 256] == [0, 0, 0]\n"
                       "open('test8.raw', 'wb').write(bytes(p[:768]) + bytes(im.getdata()))\n"});
    ASSERT_EQ(dumped.status, 0) << dumped;
    const bytes raw = readbytes(set / "pics" / "test8.raw");
    ASSERT_EQ(raw.size(), 768u + 1600u);
    const bytes pal = readbytes(set / "palette.dat");
    int64_t totintens1 = 0, whole = 0, usedsum = 0, n = 0;
    std::vector<bool> used(256);
    for (int k = 0; k < 1600; k++) used[raw[size_t(768 + k)]] = true;
    for (int i = 0; i < 768; i++) {
        totintens1 += pal[size_t(i)];
        whole += raw[size_t(i)] >> 2;
        if (used[size_t(i / 3)]) usedsum += raw[size_t(i)] >> 2, n += i % 3 == 0;
    }
    const long shift = long((totintens1 - usedsum * 256 / n) / 768);
    // The padding made the picture look darker than it is.
    EXPECT_LT(shift, long((totintens1 - whole) / 768));

    const std::string lines = "0,pics\\test8.bmp,0,0,40,40\r\n1,pics\\test8.bmp,0,0,40,40\r\n";
    writescript(lines);
    ASSERT_NO_FATAL_FAILURE(run("u{enter}{pgdn}yue" + QUIT));
    EXPECT_EQ(script(), lines);
    const artfile a = art();
    const auto shifted = tileof(a, 0), nearest = tileof(a, 1);
    ASSERT_EQ(shifted.size(), 40u);
    ASSERT_EQ(nearest.size(), 40u);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) {
            const uint8_t *c = &raw[size_t(3 * raw[size_t(768 + y * 40 + x)])];
            const int r = c[0] >> 2, g = c[1] >> 2, b = c[2] >> 2;
            EXPECT_EQ(shifted[y][x],
                      colourtest::nearest(pal.data(), r + shift, g + shift, b + shift))
                << x << "," << y;
            EXPECT_EQ(nearest[y][x], colourtest::nearest(pal.data(), r, g, b)) << x << "," << y;
        }
    EXPECT_NE(shifted, nearest);

    ASSERT_NO_FATAL_FAILURE(run("{alt-u}" + QUIT));
    EXPECT_EQ(tileof(art(), 1), shifted);
}

} // namespace
