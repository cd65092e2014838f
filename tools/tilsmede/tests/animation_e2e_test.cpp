// The animation attributes, the live preview, the centre-offset editor, the
// translucent paste and the PCX export through the real program, headless: the
// attribute words and pixels are read back from the saved archive, the preview's
// frames from screen shots at chosen times of the virtual clock, the exports
// with ImageMagick and Pillow.
#include "colour_testutil.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using harness::artfile;
using harness::bytes;
using harness::readbytes;
using harness::shot;
using harness::writebytes;

const std::string QUIT = "{esc}yy"; // quit, storing the working tile if asked

constexpr long SQUARE = 8;
int tilecolour(long t) {
    return int(20 * (t % 10) + 5 + (t >= 250 ? 3 : 0));
}

std::string repeat(const std::string &s, long n) {
    std::string r;
    for (long i = 0; i < n; i++) r += s;
    return r;
}

std::string gototile(long t) {
    return "g" + std::to_string(t) + "{enter}";
}

int32_t anmword(long frames, long type, long xo, long yo, long speed) {
    return int32_t(frames | type << 6 | (uint32_t(xo) & 255) << 8 | (uint32_t(yo) & 255) << 16 |
                   speed << 24);
}

// Tile t of w x h pixels, pixel (x, y) from px(x, y).
template <typename F> void filltile(artfile &a, long t, long w, long h, F px, int32_t anm = 0) {
    bytes pixels;
    for (long x = 0; x < w; x++)
        for (long y = 0; y < h; y++) pixels.push_back(uint8_t(px(x, y)));
    harness::settile(a, t, w, h, std::move(pixels), anm);
}

// The starter set's directory with an archive of our own in place of its tiles,
// and no names, so that the status line shows only what the commands say.
class AnimationE2e : public harness::tempdirtest {
  protected:
    const fs::path set = dir / "set";
    bytes pal; // palette.dat

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(harness::makestarter(set));
        for (const auto &e : fs::directory_iterator(set)) {
            const std::string n = e.path().filename().string();
            if (n != "palette.dat" && n != "tables.dat") fs::remove_all(e.path());
        }
        pal = readbytes(set / "palette.dat");
        ASSERT_GE(pal.size(), 768u);
    }

    // Tiles 0-9 and 250-255 are squares, each of one colour of its own; tile 3
    // carries the attribute word given.
    static artfile tiles(int32_t anm3 = 0) {
        artfile a = harness::emptyart(0, 255);
        for (long t = 0; t < 256; t++)
            if (t < 10 || t >= 250)
                filltile(a, t, SQUARE, SQUARE, [&](long, long) { return tilecolour(t); });
        a.anm[3] = anm3;
        return a;
    }

    void writeart(const artfile &a) { harness::writeart(set / "tiles000.art", a); }
    artfile readart() {
        artfile a = harness::readart(set / "tiles000.art");
        EXPECT_TRUE(a.whole) << "tiles000.art is not a whole archive";
        return a;
    }

    // The editor run headless in the set's directory on the script, after the key
    // for the start-up notice; it ends well, saying nothing on its error stream.
    void play(const std::string &script) {
        const harness::run r = harness::playkeys(set, " " + script);
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(r.err, "") << r;
    }

    // The shot as the 320 x 200 picture it must be.
    static shot readshot(const fs::path &p) {
        shot s = harness::readshot(p);
        EXPECT_TRUE(s.ok()) << p;
        EXPECT_EQ(s.w, 320) << p;
        EXPECT_EQ(s.h, 200) << p;
        return s.w == 320 && s.h == 200 ? s : shot{};
    }

    // Whether a shot pixel shows palette colour col.
    bool shows(const shot &s, long x, long y, int col) const {
        const uint8_t *p = s.at(x, y);
        for (int k = 0; k < 3; k++)
            if (p[k] >> 2 != pal[3 * col + k]) return false;
        return true;
    }
    // The lowest-numbered colour nearest to the target, unweighted.
    int nearest(int r, int g, int b) const {
        long best = -1;
        int bestcol = 0;
        for (int i = 0; i < 256; i++) {
            const long dr = pal[3 * i] - r, dg = pal[3 * i + 1] - g, db = pal[3 * i + 2] - b;
            const long dist = dr * dr + dg * dg + db * db;
            if (best < 0 || dist < best) best = dist, bestcol = i;
        }
        return bestcol;
    }
};

// ---------------------------------------------------------------------------
// '+' and '-'.

TEST_F(AnimationE2e, PlusAndMinusStepTheCountAndTheType) {
    struct step {
        std::string keys;
        long frames, type;
    } cases[] = {
        {"-", 0, 1},
        {"--", 0, 2},
        {"---", 0, 3},
        {"----", 0, 0}, // backward, then none again
        {"+", 1, 0},
        {"+-", 0, 0}, // with a count, '-' only lowers it
        {"+--", 0, 1},
        {repeat("+", 64), 63, 0},
        {repeat("+", 64) + "-", 62, 0},
    };
    const int32_t others = anmword(0, 0, -3, 7, 9) | int32_t(0x50000000);
    for (const step &s : cases) {
        writeart(tiles(others));
        ASSERT_NO_FATAL_FAILURE(play(gototile(3) + s.keys + QUIT)) << s.keys;
        const artfile a = readart();
        EXPECT_EQ(a.anm[3], others | anmword(s.frames, s.type, 0, 0, 0)) << s.keys;
    }
}

// ---------------------------------------------------------------------------
// The preview.

// The headless clock: 70 frames a second, the timer at 1193182 / 9942 ticks a
// second from the moment the preview starts.  A speed of 4 holds each frame for
// 16 ticks; shot m is taken half-way through step m, far from either edge.
constexpr long PITCLOCK = 1193182, PERFRAME = 9942 * 70, SPEED = 4;
long framesfortick(long tick) {
    return (tick * PERFRAME + PITCLOCK / 2) / PITCLOCK;
}

std::string shots(const fs::path &dir, long count) {
    std::string s;
    long at = 0;
    for (long m = 0; m < count; m++) {
        const long f = framesfortick((16 * m + 8));
        // A wait of w ms lasts ceil(w * 70 / 1000) frames.
        s += "{wait " + std::to_string((f - at) * 100 / 7) + "}";
        s += "{shot " + (dir / ("s" + std::to_string(m) + ".png")).string() + "}";
        at = f;
    }
    return s;
}

TEST_F(AnimationE2e, PreviewShowsTheFramesInTheirOrder) {
    constexpr long NONE = -1000; // a frame shown as an empty window
    struct preview {
        const char *what;
        long tile, type, n;
        std::vector<long> frames;
    } cases[] = {
        {"oscillating 2", 3, 1, 2, {3, 4, 5, 4, 3, 4, 5}},
        {"oscillating 3", 3, 1, 3, {3, 4, 5, 6, 5, 4, 3}},
        {"forward 2", 3, 2, 2, {3, 4, 5, 3, 4, 5, 3}},
        {"forward 3", 3, 2, 3, {3, 4, 5, 6, 3, 4, 5}},
        {"backward 2", 3, 3, 2, {3, 2, 1, 3, 2, 1, 3}},
        {"backward 3", 3, 3, 3, {3, 2, 1, 0, 3, 2, 1}},
        {"backward below tile 0", 1, 3, 3, {1, 0, NONE, NONE, 1, 0, NONE}},
        {"forward beyond the file", 254, 2, 3, {254, 255, NONE, NONE, 254, 255, NONE}},
    };
    const int black = nearest(0, 0, 0);
    for (const preview &p : cases) {
        artfile a = tiles();
        a.anm[p.tile] = anmword(p.n, p.type, 0, 0, SPEED);
        writeart(a);
        const long count = long(p.frames.size());
        ASSERT_NO_FATAL_FAILURE(play(gototile(p.tile) + "a" + shots(dir, count) + "{esc}{esc}y"))
            << p.what;
        for (long m = 0; m < count; m++) {
            const shot s = readshot(dir / ("s" + std::to_string(m) + ".png"));
            ASSERT_TRUE(s.ok()) << p.what << " shot " << m;
            const long f = p.frames[m];
            const int want = f == NONE ? black : tilecolour(f);
            EXPECT_TRUE(shows(s, 160, 100, want)) << p.what << ": shot " << m << " not frame " << f;
        }
        // The preview changes nothing it was not asked to, and stores nothing.
        EXPECT_EQ(harness::artbytes(readart()), harness::artbytes(a)) << p.what;
    }
}

TEST_F(AnimationE2e, PreviewSpeedKeptOnEnterAndDroppedOnEscape) {
    struct speedcase {
        std::string keys;
        long speed;
    } cases[] = {
        {"a++{enter}", 2},
        {"a-{esc}a++{enter}", 2},
        {"a" + repeat("-", 12) + "{enter}", 15},
        {"a" + repeat("+", 6) + "{enter}", 0},
    };
    for (const speedcase &c : cases) {
        writeart(tiles(anmword(2, 1, 5, -5, SPEED)));
        ASSERT_NO_FATAL_FAILURE(play(gototile(3) + c.keys + QUIT)) << c.keys;
        EXPECT_EQ(readart().anm[3], anmword(2, 1, 5, -5, c.speed)) << c.keys;
    }
}

TEST_F(AnimationE2e, PreviewKeepsChangesTheArtistDidNotStore) {
    const artfile before = tiles(anmword(2, 1, 0, 0, SPEED));
    writeart(before);
    // Space paints the cursor pixel (4, 4) in colour 0; the preview's question is
    // answered no; leaving the program asks again, and yes stores it.
    ASSERT_NO_FATAL_FAILURE(play(gototile(3) + " an{wait 200}{esc}{esc}yy"));
    artfile want = before;
    want.pixels[3][4 * SQUARE + 4] = 0;
    const artfile got = readart();
    want.numtiles = got.numtiles;
    EXPECT_EQ(harness::artbytes(got), harness::artbytes(want));
}

TEST_F(AnimationE2e, PreviewNeedsATypeAndFrames) {
    for (int32_t anm : {anmword(0, 2, 0, 0, SPEED), anmword(3, 0, 0, 0, SPEED)}) {
        writeart(tiles(anm));
        // With no preview the 'a' does nothing and the Escape opens the quit prompt.
        ASSERT_NO_FATAL_FAILURE(play(gototile(3) + "a{esc}y"));
        EXPECT_EQ(readart().anm[3], anm);
    }
}

// ---------------------------------------------------------------------------
// The centre offsets.

TEST_F(AnimationE2e, OffsetEditorWrapsClampsZeroesAndRestores) {
    struct offsetcase {
        std::string keys;
        long xo, yo;
    } cases[] = {
        {"`{left}{left}{down}{down}{enter}", -128, 127}, // the fields wrap
        {"`{right}{up}`", 125, -126},
        {"~{left}~", 127, -127},
        {"`/{enter}", 0, 0},
        {"`/{esc}`{left}{enter}", 127, -127},                   // Escape put both back
        {"`{mouse -600 0 0}{mouse 0 600 0}{enter}", 127, -128}, // the mouse clamps
        {"`{mouse 4 -6 0}{enter}", 124, -124},
    };
    for (const offsetcase &c : cases) {
        writeart(tiles(anmword(1, 1, 126, -127, 3)));
        ASSERT_NO_FATAL_FAILURE(play(gototile(3) + c.keys + QUIT)) << c.keys;
        EXPECT_EQ(readart().anm[3], anmword(1, 1, c.xo, c.yo, 3)) << c.keys;
    }
}

TEST_F(AnimationE2e, OffsetEditorMovesTheTileUnderTheCross) {
    writeart(tiles());
    const std::string shotfile = (dir / "cross.png").string();
    ASSERT_NO_FATAL_FAILURE(
        play(gototile(3) + "`{left}{left}{up}{wait 100}{shot " + shotfile + "}{esc}{esc}y"));
    const shot s = readshot(shotfile);
    ASSERT_TRUE(s.ok());
    const int white = nearest(48, 48, 48), black = nearest(0, 0, 0);
    // Two to the left and one up: columns 154-161, rows 95-102.
    EXPECT_TRUE(shows(s, 155, 96, tilecolour(3)));
    EXPECT_TRUE(shows(s, 161, 102, tilecolour(3)));
    EXPECT_TRUE(shows(s, 162, 97, black));
    EXPECT_TRUE(shows(s, 157, 103, black));
    // The cross, in white or black as it blinks.
    for (auto [x, y] : {std::pair{10L, 100L}, {300L, 100L}, {160L, 20L}, {160L, 180L}})
        EXPECT_TRUE(shows(s, x, y, white) || shows(s, x, y, black)) << x << "," << y;
    EXPECT_TRUE(shows(s, 161, 20, black));
}

// A shot is taken when the program next asks for a key: right after the Enter
// that ends the offset editor it shows the edit screen as redrawn, the same as
// after one more key that does nothing, not the editor's cross.
TEST_F(AnimationE2e, AShotAfterTheOffsetEditorShowsTheEditScreen) {
    const std::string at = (dir / "at.png").string(), after = (dir / "after.png").string();
    writeart(tiles());
    ASSERT_NO_FATAL_FAILURE(play(gototile(3) + "`{left}{enter}{shot " + at + "}" + QUIT));
    writeart(tiles());
    ASSERT_NO_FATAL_FAILURE(play(gototile(3) + "`{left}{enter}q{shot " + after + "}" + QUIT));
    const shot s = readshot(at), t = readshot(after);
    ASSERT_TRUE(s.ok() && t.ok());
    EXPECT_TRUE(s.rgb == t.rgb);
}

TEST_F(AnimationE2e, OffsetEditorLeavesLargeTilesAlone) {
    artfile a = tiles(anmword(0, 0, 4, 4, 0));
    filltile(
        a, 3, 321, 10, [](long, long) { return 7; }, anmword(0, 0, 4, 4, 0));
    writeart(a);
    // No editor: Left moves the cursor, Enter does nothing, and Space paints, so
    // that the tile is stored.
    ASSERT_NO_FATAL_FAILURE(play(gototile(3) + "`{left}{enter} " + QUIT));
    EXPECT_EQ(readart().anm[3] & 0xFFFF00, anmword(0, 0, 4, 4, 0));
}

// ---------------------------------------------------------------------------
// The translucent paste.

int mix(const bytes &pal, int a, int b) {
    return colourtest::mix(pal.data(), a, b);
}

TEST_F(AnimationE2e, TranslucentPasteTwiceBlendsTwice) {
    constexpr int A = 40, B = 200;
    artfile a = tiles();
    filltile(a, 8, SQUARE, SQUARE, [](long x, long y) {
        return x == 1 && y == 1 ? 255 : x < 4 ? A : B;
    });
    writeart(a);
    // The left half to the clipboard, pasted twice over the right half.
    const std::string keys = gototile(8) + repeat("{up}", 4) + repeat("{left}", 4) + "1" +
                             repeat("{right}", 3) + repeat("{down}", 7) + "2" + repeat("{up}", 7) +
                             "{right}88";
    ASSERT_NO_FATAL_FAILURE(play(keys + QUIT));
    const int once = mix(pal, B, A), twice = mix(pal, once, A);
    ASSERT_NE(once, twice) << "the palette should tell the two pastes apart";
    const artfile got = readart();
    for (long x = 0; x < SQUARE; x++)
        for (long y = 0; y < SQUARE; y++) {
            int want = x == 1 && y == 1 ? 255 : x < 4 ? A : twice;
            if (x == 5 && y == 1) want = B; // under the clipboard's transparent pixel
            EXPECT_EQ(got.at(8, x, y), want) << x << "," << y;
        }
}

// ---------------------------------------------------------------------------
// The export.

// The pixels of a PCX file as Pillow reads them: "width height " and the palette
// indices.
harness::run pillowread(const fs::path &file) {
    return harness::runcommand(
        file.parent_path(),
        {"/usr/bin/python3", "-c",
         "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
         "assert im.mode == 'P'; sys.stdout.buffer.write(b'%d %d ' % im.size + im.tobytes())",
         file.string()});
}

// ... and as ImageMagick reads them: RGB triples.
harness::run magickread(const fs::path &file) {
    return harness::runcommand(file.parent_path(),
                               {"/usr/bin/convert", file.string(), "-depth", "8", "rgb:-"});
}

TEST_F(AnimationE2e, ExportsReadBackByImageMagickAndPillow) {
    struct exportcase {
        long w, h;
    } cases[] = {{7, 5}, {64, 64}, {65, 3}};
    for (const exportcase &e : cases) {
        artfile a = tiles();
        auto px = [](long x, long y) { return (x / 3 * 7 + y * 191) % 255; };
        filltile(a, 9, e.w, e.h, px);
        writeart(a);
        for (const char *f : {"capt0000.pcx", "capt0001.pcx"}) fs::remove(set / f);
        ASSERT_NO_FATAL_FAILURE(play(gototile(9) + "b{f12}{esc}y"));
        const bytes first = readbytes(set / "capt0000.pcx");
        ASSERT_FALSE(first.empty()) << e.w;
        EXPECT_EQ(readbytes(set / "capt0001.pcx"), first);

        const harness::run pilrun = pillowread(set / "capt0000.pcx");
        ASSERT_EQ(pilrun.status, 0) << e.w << ": " << pilrun;
        const bytes pil(pilrun.out.begin(), pilrun.out.end());
        const std::string size = std::to_string(e.w) + " " + std::to_string(e.h) + " ";
        ASSERT_GE(pil.size(), size.size() + size_t(e.w * e.h)) << e.w;
        ASSERT_EQ(std::string(pil.begin(), pil.begin() + long(size.size())), size);
        const harness::run imrun = magickread(set / "capt0000.pcx");
        ASSERT_EQ(imrun.status, 0) << e.w << ": " << imrun;
        const bytes im(imrun.out.begin(), imrun.out.end());
        ASSERT_EQ(im.size(), size_t(3 * e.w * e.h)) << e.w;
        for (long y = 0; y < e.h; y++)
            for (long x = 0; x < e.w; x++) {
                const int want = px(x, y);
                EXPECT_EQ(pil[size.size() + y * e.w + x], want) << e.w << ": " << x << "," << y;
                for (int k = 0; k < 3; k++)
                    EXPECT_EQ(im[3 * (y * e.w + x) + k], pal[3 * want + k] << 2)
                        << e.w << ": " << x << "," << y;
            }
    }
}

TEST_F(AnimationE2e, ExportTakesTheNumberAfterTheGreatest) {
    writeart(tiles());
    writebytes(set / "CAPT0000.PCX", {1});
    writebytes(set / "CAPT0007.PCX", {2});
    writebytes(set / "CAPTXY12.PCX", {3});
    ASSERT_NO_FATAL_FAILURE(play("b{esc}y"));
    EXPECT_TRUE(fs::exists(set / "capt0008.pcx"));
    EXPECT_EQ(readbytes(set / "CAPT0000.PCX"), bytes{1});
    EXPECT_EQ(readbytes(set / "CAPT0007.PCX"), bytes{2});
    EXPECT_FALSE(fs::exists(set / "capt0001.pcx"));
}

} // namespace
