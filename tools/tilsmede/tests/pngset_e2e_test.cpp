// PNG through the real program: a tile set exported and imported back byte for
// byte, the exported files read by Pillow, pictures of Pillow's imported, every
// refusal leaving every file as it was, the options' usage errors, and u and
// Shift+F12 through the keys.
#include "colour_testutil.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using harness::bytes;

// Every file under dir with its bytes.
std::map<std::string, bytes> snapshot(const fs::path &dir) {
    std::map<std::string, bytes> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = harness::readbytes(e);
    return files;
}

std::string tilepng(long tile) {
    char name[16];
    std::snprintf(name, sizeof name, "%04ld.png", tile);
    return name;
}

bool python(const fs::path &dir, const std::string &script) {
    std::ofstream(dir / "script.py") << script;
    const std::string cmd = "cd '" + dir.string() + "' && /usr/bin/python3 script.py";
    return std::system(cmd.c_str()) == 0;
}

class PngSet : public harness::tempdirtest {
  protected:
    fs::path set = dir / "set";

    void SetUp() override { harness::makestarter(set); }

    // The starter set's palette and font with two archive files of our own: odd
    // sizes, every attribute field, a registered mark, tiles without pixels that
    // keep their attributes, and names.
    void twofiles() {
        harness::artfile a = harness::emptyart(0, 3), b = harness::emptyart(4, 9);
        // As the editor counts it: up to tile 9, the last at least 2 pixels high.
        a.numtiles = 10;
        b.numtiles = 10;
        auto tile = [](harness::artfile &f, long t, long w, long h, int32_t anm) {
            bytes px;
            for (long k = 0; k < w * h; k++) px.push_back(uint8_t((k * 31 + t * 7 + k / 97) & 255));
            harness::settile(f, t, w, h, std::move(px), anm);
        };
        tile(a, 0, 3, 5, 0);
        tile(a, 2, 300, 200, int32_t(0x8A7B0C83u));
        tile(a, 3, 0, 0, 0x0500FF41);
        tile(b, 5, 1024, 2, 0x70000000);
        tile(b, 6, 7, 0, 0);
        tile(b, 9, 1, 512, 0x000080C0);
        for (const auto &e : fs::directory_iterator(set))
            if (e.path().extension() == ".art") fs::remove(e.path());
        harness::writeart(set / "tiles000.art", a);
        harness::writeart(set / "tiles001.art", b);
        std::ofstream(set / "names.h", std::ios::binary)
            << "//Be careful when changing this file - it is parsed by Vexlor and Quarn.\r\n"
               "#define FIRST 0\r\n#define BIG 2\r\n#define LAST 9\r\n";
    }
    harness::run tilsmede(const std::vector<std::string> &args) {
        return harness::runtilsmede(set, args);
    }
};

TEST_F(PngSet, ExportThenImportGivesTheSameFiles) {
    for (bool fixture : {false, true}) {
        SCOPED_TRACE(fixture ? "two files" : "starter set");
        if (fixture) twofiles();
        fs::remove_all(dir / "out");
        const auto before = snapshot(set);
        harness::run r = tilsmede({"--export-png", "../out"});
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(snapshot(set), before);
        // Into the set itself, into a copy whose tiles and names were changed, and
        // into a directory that holds only the palette.
        r = tilsmede({"--import-png", "../out"});
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(snapshot(set), before);
        fs::remove_all(dir / "changed");
        fs::copy(set, dir / "changed");
        for (const auto &e : fs::directory_iterator(dir / "changed")) {
            if (e.path().extension() != ".art") continue;
            harness::artfile f = harness::readart(e.path());
            harness::artfile blank = harness::emptyart(f.start, f.end);
            blank.numtiles = f.numtiles;
            harness::settile(blank, f.start, 2, 2, {1, 2, 3, 4}, 77);
            harness::writeart(e.path(), blank);
        }
        std::ofstream(dir / "changed" / "names.h") << "#define OTHER 1\r\n";
        r = harness::runtilsmede(dir / "changed", {"--import-png", "../out"});
        ASSERT_EQ(r.status, 0) << r;
        EXPECT_EQ(snapshot(dir / "changed"), before);
        // A directory without archives gets them laid out as the editor appends
        // them, 256 tiles each: the starter set's own layout.
        if (fixture) continue;
        fs::remove_all(dir / "copy");
        fs::create_directories(dir / "copy");
        fs::copy(set / "palette.dat", dir / "copy" / "palette.dat");
        r = harness::runtilsmede(dir / "copy", {"--import-png", "../out"});
        ASSERT_EQ(r.status, 0) << r;
        for (const auto &[name, data] : before) {
            if (name.ends_with(".art") || name == "names.h") {
                EXPECT_EQ(harness::readbytes(dir / "copy" / name), data) << name;
            }
        }
    }
    // The manifest keeps what the archives hold beside the pixels.
    const std::string manifest = harness::readtext(dir / "out" / "tiles.txt");
    EXPECT_NE(manifest.find("\n0002 BIG 300 200 forward 3 10 12 123 8\n"), std::string::npos);
    EXPECT_NE(manifest.find("\n0003 - 0 0 oscillate 1 5 -1 0 0\n"), std::string::npos);
    EXPECT_NE(manifest.find("\n0006 - 7 0 none 0 0 0 0 0\n"), std::string::npos);
    EXPECT_NE(manifest.find("\n0009 LAST 1 512 backward 0 0 -128 0 0\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out" / "0003.png"));
    EXPECT_FALSE(fs::exists(dir / "out" / "0006.png"));
}

TEST_F(PngSet, PillowReadsTheExportedTiles) {
    twofiles();
    ASSERT_EQ(tilsmede({"--export-png", "../out", "2-9"}).status, 0);
    EXPECT_FALSE(fs::exists(dir / "out" / "0000.png"));
    ASSERT_TRUE(python(dir / "out", R"PY(
from PIL import Image
with open('seen.txt', 'w') as f:
    for n in (2, 5, 9):
        im = Image.open('%04d.png' % n)
        assert im.mode == 'P' and im.info.get('transparency') == 255, im.info
        f.write('%d %d %d\n' % (n, im.size[0], im.size[1]))
        f.write(' '.join(map(str, im.getpalette()[:768])) + '\n')
        f.write(' '.join(map(str, im.getdata())) + '\n')
)PY"));
    harness::artfile a = harness::readart(set / "tiles000.art"),
                     b = harness::readart(set / "tiles001.art");
    const bytes pal = harness::readbytes(set / "palette.dat");
    std::ifstream seen(dir / "out" / "seen.txt");
    for (long t : {2L, 5L, 9L}) {
        harness::artfile &f = t < 4 ? a : b;
        long n, w, h;
        seen >> n >> w >> h;
        ASSERT_EQ(n, t);
        ASSERT_EQ(w, f.sizx[t - f.start]);
        ASSERT_EQ(h, f.sizy[t - f.start]);
        for (int i = 0; i < 768; i++) {
            int v;
            seen >> v;
            ASSERT_EQ(v, (pal[i] << 2) | (pal[i] >> 4)) << i;
        }
        for (long y = 0; y < h; y++)
            for (long x = 0; x < w; x++) {
                int v;
                seen >> v;
                ASSERT_EQ(v, f.at(t, x, y)) << t << ": " << x << ", " << y;
            }
    }
}

TEST_F(PngSet, TruecolourPicturesComeInAsNearestColours) {
    twofiles();
    ASSERT_EQ(tilsmede({"--export-png", "../out"}).status, 0);
    // Pillow paints tile 0 anew in RGBA, 16-bit grey for tile 9.
    ASSERT_TRUE(python(dir / "out", R"PY(
from PIL import Image
im = Image.new('RGBA', (3, 5))
im.putdata([((x * 80) & 255, (y * 50) & 255, 200, 0 if x == y else 255) for y in range(5) for x in range(3)])
im.save('0000.png')
im = Image.new('I;16', (1, 512))
im.putdata([y * 128 for y in range(512)])
im.save('0009.png')
)PY"));
    ASSERT_EQ(tilsmede({"--import-png", "../out"}).status, 0);
    const bytes pal = harness::readbytes(set / "palette.dat");
    auto nearest = [&](int r, int g, int b) {
        return colourtest::nearest(pal.data(), r >> 2, g >> 2, b >> 2, 255);
    };
    harness::artfile a = harness::readart(set / "tiles000.art"),
                     b = harness::readart(set / "tiles001.art");
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(a.at(0, x, y), x == y ? 255 : nearest((x * 80) & 255, (y * 50) & 255, 200));
    for (int y = 0; y < 512; y++) {
        const int v = (y * 128) >> 8;
        ASSERT_EQ(b.at(9, 0, y), nearest(v, v, v)) << y;
    }
}

// A tile touched up by another program that writes a palette of its own, in its
// own order, comes back as drawn: the untouched pixels as their old indices (the
// starter palette has no colour twice), the drawn ones as the nearest colour.
TEST_F(PngSet, PicturesRewrittenByOtherProgramsComeBackAsDrawn) {
    ASSERT_EQ(tilsmede({"--export-png", "../out"}).status, 0);
    harness::run r = tilsmede({"--import-png", "../out"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "");
    const harness::artfile before = harness::readart(set / "tiles000.art");
    const bytes pal = harness::readbytes(set / "palette.dat");
    const int yellow = colourtest::nearest(pal.data(), 63, 63, 0);
    struct rewrite {
        const char *tool;
        long tile;
        const char *command; // run in the copy of the export
        int x0, y0, x1, y1;  // the rectangle drawn, corners included
    } rewrites[] = {
        {"ImageMagick", 2, "convert 0002.png -fill yellow -draw 'rectangle 4,4 12,12' 0002.png", 4,
         4, 12, 12},
        {"Pillow", 1,
         "/usr/bin/python3 -c \"from PIL import Image, ImageDraw\n"
         "im = Image.open('0001.png').convert('RGB')\n"
         "ImageDraw.Draw(im).rectangle((3, 2, 8, 6), fill=(255, 255, 0))\n"
         "im.convert('P', palette=Image.ADAPTIVE).save('0001.png')\"",
         3, 2, 8, 6},
    };
    // The touched copy imported into the set as it was.
    auto reimport = [&] {
        harness::writeart(set / "tiles000.art", before);
        const harness::run run = tilsmede({"--import-png", "../touched"});
        EXPECT_EQ(run.status, 0) << run;
        return run;
    };
    for (const rewrite &w : rewrites) {
        SCOPED_TRACE(w.tool);
        fs::remove_all(dir / "touched");
        fs::copy(dir / "out", dir / "touched");
        const std::string cmd = "cd '" + (dir / "touched").string() + "' && " + w.command;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // The tool wrote an indexed picture with a palette of its own.
        ASSERT_TRUE(
            python(dir / "touched", "from PIL import Image\n"
                                    "mine, theirs = (Image.open(d + '" +
                                        tilepng(w.tile) +
                                        "') for d in ('../out/', ''))\n"
                                        "assert theirs.mode == 'P'\n"
                                        "assert theirs.getpalette() != mine.getpalette()\n"));
        r = reimport();
        EXPECT_EQ(r.err, tilepng(w.tile) + ": its palette is not the set's; colours matched\n");
        const harness::artfile after = harness::readart(set / "tiles000.art");
        for (long t = after.start; t <= after.end; t++) {
            if (t == w.tile) continue;
            ASSERT_EQ(after.pixels[t - after.start], before.pixels[t - before.start]) << t;
        }
        const long tw = before.sizx[w.tile], th = before.sizy[w.tile];
        ASSERT_EQ(after.sizx[w.tile], tw);
        ASSERT_EQ(after.sizy[w.tile], th);
        long drawn = 0;
        for (long y = 0; y < th; y++)
            for (long x = 0; x < tw; x++) {
                const bool in = x >= w.x0 && x <= w.x1 && y >= w.y0 && y <= w.y1;
                drawn += in;
                ASSERT_EQ(after.at(w.tile, x, y), in ? yellow : before.at(w.tile, x, y))
                    << x << ", " << y;
            }
        EXPECT_EQ(drawn, (w.x1 - w.x0 + 1) * (w.y1 - w.y0 + 1));
    }
    // A palette of three: set colour 5 exactly, yellow, and a transparent entry.
    auto wide = [&](int i) { return std::to_string((pal[i] << 2) | (pal[i] >> 4)); };
    ASSERT_TRUE(python(dir / "touched", "from PIL import Image\n"
                                        "im = Image.new('P', (8, 8))\n"
                                        "im.putpalette([" +
                                            wide(15) + ", " + wide(16) + ", " + wide(17) +
                                            ", 255, 255, 0, 9, 9, 9])\n"
                                            "im.putdata([(x + y) % 3 for y in range(8) for x in "
                                            "range(8)])\n"
                                            "im.save('0000.png', transparency=bytes([255, 255, "
                                            "0]))\n"));
    r = reimport();
    EXPECT_NE(r.err.find("0000.png: its palette is not the set's; colours matched\n"),
              std::string::npos)
        << r;
    const harness::artfile after = harness::readart(set / "tiles000.art");
    const int want[3] = {5, yellow, 255};
    for (long y = 0; y < 8; y++)
        for (long x = 0; x < 8; x++)
            ASSERT_EQ(after.at(0, x, y), want[(x + y) % 3]) << x << ", " << y;
}

// Tile 700 lies past the starter set's one file of 256 tiles: it goes to
// tiles002.art, and tiles001.art between is made, empty.
TEST_F(PngSet, ATilePastTheLastFileGoesToItsOwnFile) {
    ASSERT_EQ(tilsmede({"--export-png", "../out", "0"}).status, 0);
    fs::copy_file(dir / "out" / "0000.png", dir / "out" / "0700.png");
    std::ofstream(dir / "out" / "tiles.txt", std::ios::app) << "0700 FAR 8 8 forward 2 0 0 0 0\n";
    const harness::artfile first = harness::readart(set / "tiles000.art");
    ASSERT_EQ(first.end, 255);
    const harness::run r = tilsmede({"--import-png", "../out"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(harness::readart(set / "tiles000.art").pixels, first.pixels);
    const harness::artfile between = harness::readart(set / "tiles001.art"),
                           last = harness::readart(set / "tiles002.art");
    EXPECT_FALSE(fs::exists(set / "tiles003.art"));
    EXPECT_EQ(between.start, 256);
    EXPECT_EQ(between.end, 511);
    EXPECT_TRUE(between.whole);
    for (long i = 0; i < between.count(); i++) {
        ASSERT_EQ(between.sizx[i], 0) << i;
        ASSERT_EQ(between.sizy[i], 0) << i;
    }
    EXPECT_EQ(last.start, 512);
    EXPECT_EQ(last.end, 767);
    EXPECT_TRUE(last.whole);
    for (long t = 512; t <= 767; t++) {
        if (t == 700) continue;
        ASSERT_EQ(last.sizx[t - 512], 0) << t;
    }
    EXPECT_EQ(last.sizx[700 - 512], 8);
    EXPECT_EQ(last.sizy[700 - 512], 8);
    EXPECT_EQ(last.anm[700 - 512], 2 | 2 << 6);
    EXPECT_EQ(last.pixels[700 - 512], first.pixels[0]);
    EXPECT_NE(harness::readtext(set / "names.h").find("#define FAR 700\r\n"), std::string::npos);
}

TEST_F(PngSet, RefusalsNameTheFileAndLineAndChangeNothing) {
    twofiles();
    ASSERT_EQ(tilsmede({"--export-png", "../out"}).status, 0);
    const fs::path out = dir / "out";
    const auto good = snapshot(out);
    auto setline = [&](const std::string &from, const std::string &to) {
        std::string m = harness::readtext(out / "tiles.txt");
        const size_t at = m.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        m.replace(at, from.size(), to);
        std::ofstream(out / "tiles.txt", std::ios::binary) << m;
    };
    struct refusal {
        const char *what;
        std::function<void()> spoil;
        const char *message;
    };
    std::vector<refusal> cases = {
        {"a missing picture", [&] { fs::remove(out / "0005.png"); },
         "../out/0005.png: missing (tiles.txt line 7)"},
        {"a size the manifest does not say", [&] { setline("0000 FIRST 3 5", "0000 FIRST 5 3"); },
         "../out/0000.png: 3 x 5, but tiles.txt line 2 says 5 x 3"},
        {"only the height differs", [&] { setline("0000 FIRST 3 5", "0000 FIRST 3 6"); },
         "../out/0000.png: 3 x 5, but tiles.txt line 2 says 3 x 6"},
        {"a tile over 1024 x 512", [&] { setline("0009 LAST 1 512", "0009 LAST 1 513"); },
         "../out/tiles.txt line 11: tile over 1024 x 512 (tile 9)"},
        {"a malformed line", [&] { setline("0004 - 0 0 none", "0004 - 0 0 nothing"); },
         "../out/tiles.txt line 6: animation not none, oscillate, forward or backward"},
        {"a number outside the tiles", [&] { setline("0004 - 0 0", "6144 - 0 0"); },
         "../out/tiles.txt line 6: tile number not 0 to 6143"},
        {"a picture that is no PNG", [&] { std::ofstream(out / "0002.png") << "GIF89a"; },
         "../out/0002.png: Not a PNG file"},
        {"no manifest", [&] { fs::remove(out / "tiles.txt"); }, "../out/tiles.txt: cannot read"},
        {"a name with a blank", [&] { setline("0009 LAST", "0009 LA ST"); },
         "../out/tiles.txt line 11: more than 10 fields"},
    };
    // names.h is compiled into the game: a manifest's name must be a C identifier.
    for (const char *name : {"X);system(\"rm\")//", "A\"B", "A\\B", "9LIVES", "A-B", "\xc3\xa9"})
        cases.push_back({name,
                         [&setline, name] { setline("0009 LAST", std::string("0009 ") + name); },
                         "../out/tiles.txt line 11: name not a C identifier (a letter or _, then "
                         "letters, digits and _)"});
    // A later file's refusal must not let an earlier file through: tile 0 changes
    // in every case.
    ASSERT_TRUE(python(out, R"PY(
from PIL import Image
im = Image.new('P', (3, 5), 9)
im.save('first.png')
)PY"));
    const auto before = snapshot(set);
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &[name, data] : good) harness::writebytes(out / name, data);
        fs::copy_file(out / "first.png", out / "0000.png", fs::copy_options::overwrite_existing);
        c.spoil();
        const harness::run r = tilsmede({"--import-png", "../out"});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.err, std::string("tilsmede: ") + c.message + "\n");
        EXPECT_EQ(snapshot(set), before);
    }
}

// A manifest of some tiles replaces those and keeps every other tile as its
// archive held it, though the tiles after a resized one move; an archive there
// that a load would refuse refuses the import, whether the manifest replaces its
// tiles, keeps some of them or leaves the whole file as it is.
TEST_F(PngSet, AnImportOfSomeTilesKeepsTheOthersAndRefusesABrokenArchive) {
    twofiles();
    harness::artfile c = harness::emptyart(10, 15);
    c.numtiles = 10;
    harness::settile(c, 12, 4, 4, bytes(16, 7), 0x10);
    harness::writeart(set / "tiles002.art", c);
    ASSERT_EQ(tilsmede({"--export-png", "../out"}).status, 0);
    const fs::path out = dir / "out";
    // Tiles 0 and 5 alone, tile 0 drawn anew at 4 x 2.
    std::string manifest, line;
    std::istringstream lines(harness::readtext(out / "tiles.txt"));
    while (std::getline(lines, line))
        if (line.starts_with("#") || line.starts_with("0005 "))
            manifest += line + "\n";
        else if (line.starts_with("0000 "))
            manifest += "0000 FIRST 4 2" + line.substr(line.find(" 3 5") + 4) + "\n";
    std::ofstream(out / "tiles.txt", std::ios::binary) << manifest;
    ASSERT_TRUE(python(out, R"PY(
from PIL import Image
Image.new('P', (4, 2), 9).save('0000.png')
)PY"));
    const auto before = snapshot(set);
    struct broken {
        const char *what, *file;
        long size; // cut to that, or 0 for version 2
        const char *message;
    } cases[] = {
        {"cut short in its tables", "tiles000.art", 30, "tiles000.art is truncated"},
        {"cut short in a tile the manifest replaces", "tiles000.art", 55,
         "tiles000.art is truncated"},
        {"cut short in a tile it keeps", "tiles000.art", 30000, "tiles000.art is truncated"},
        {"cut short in a file the manifest leaves", "tiles002.art", 70,
         "tiles002.art is truncated"},
        {"of another version", "tiles001.art", 0, "tiles001.art: wrong art version"},
    };
    for (const broken &b : cases) {
        SCOPED_TRACE(b.what);
        for (const auto &[name, data] : before) harness::writebytes(set / name, data);
        bytes file = harness::readbytes(set / b.file);
        if (b.size > 0)
            file.resize(size_t(b.size));
        else
            file[0] = 2;
        harness::writebytes(set / b.file, file);
        const auto spoiled = snapshot(set);
        const harness::run r = tilsmede({"--import-png", "../out"});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.err, std::string("tilsmede: ") + b.message + "\n");
        EXPECT_EQ(snapshot(set), spoiled);
    }
    for (const auto &[name, data] : before) harness::writebytes(set / name, data);
    const harness::artfile first = harness::readart(set / "tiles000.art");
    const harness::run r = tilsmede({"--import-png", "../out"});
    ASSERT_EQ(r.status, 0) << r;
    const harness::artfile now = harness::readart(set / "tiles000.art");
    ASSERT_TRUE(now.whole);
    ASSERT_EQ(now.count(), first.count());
    EXPECT_EQ(now.numtiles, first.numtiles);
    EXPECT_EQ(now.sizx[0], 4);
    EXPECT_EQ(now.sizy[0], 2);
    EXPECT_EQ(now.anm[0], first.anm[0]);
    EXPECT_EQ(now.pixels[0], bytes(8, now.pixels[0][0]));
    for (long i = 1; i < now.count(); i++) {
        EXPECT_EQ(now.sizx[i], first.sizx[i]) << i;
        EXPECT_EQ(now.sizy[i], first.sizy[i]) << i;
        EXPECT_EQ(now.anm[i], first.anm[i]) << i;
        EXPECT_EQ(now.pixels[i], first.pixels[i]) << i;
    }
    for (const char *name : {"tiles001.art", "tiles002.art", "names.h"})
        EXPECT_EQ(harness::readbytes(set / name), before.at(name)) << name;
}

// A name in names.h that the game's build could not compile goes into the
// manifest as none, with a warning naming its tile, so that the manifest imports.
TEST_F(PngSet, ExportWritesANameThatIsNoCIdentifierAsNone) {
    twofiles();
    std::ofstream(set / "names.h", std::ios::binary)
        << "#define FIRST 0\r\n#define my.tile-2 2\r\n#define 9LIVES 9\r\n";
    const harness::run r = tilsmede({"--export-png", "../out"});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.err, "tile 2: its name my.tile-2 is no C identifier: written as -\n"
                     "tile 9: its name 9LIVES is no C identifier: written as -\n");
    const std::string manifest = harness::readtext(dir / "out" / "tiles.txt");
    EXPECT_NE(manifest.find("\n0000 FIRST 3 5 "), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\n0002 - 300 200 "), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\n0009 - 1 512 "), std::string::npos) << manifest;
    const harness::run back = tilsmede({"--import-png", "../out"});
    EXPECT_EQ(back.status, 0) << back;
    EXPECT_EQ(tilsmede({"--export-png", "../first", "0"}).err, "");
}

// The export replaces or removes only the pictures an earlier export of the same
// tiles wrote; any other picture there is refused and nothing changes.
TEST_F(PngSet, ExportTouchesOnlyTheFilesItWrote) {
    const fs::path out = dir / "out";
    struct foldercase {
        const char *what;
        std::vector<std::string> files; // someone's files in the folder
        std::vector<std::string> args;
        const char *message;
    } refused[] = {
        {"pictures of someone's", {"0100.png", "0003.png"}, {}, "0003.png"},
        {"a picture of an empty tile", {"0100.png"}, {}, "0100.png"},
        {"in capitals", {"0003.PNG"}, {}, "0003.PNG"},
        {"someone's manifest", {"tiles.txt"}, {}, "tiles.txt"},
    };
    for (const foldercase &c : refused) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        fs::create_directories(out);
        for (const std::string &f : c.files) std::ofstream(out / f) << "someone's " << f;
        const auto before = snapshot(out);
        const harness::run r = tilsmede({"--export-png", "../out"});
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.err, "tilsmede: " + std::string(c.message) +
                             " is not from an earlier export here; choose an empty folder\n");
        EXPECT_EQ(snapshot(out), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()),
                  long(c.files.size()));
    }
    // Other files are left alone.
    fs::remove_all(out);
    fs::create_directories(out);
    std::ofstream(out / "notes.txt") << "mine";
    std::ofstream(out / "10000.png") << "mine";
    ASSERT_EQ(tilsmede({"--export-png", "../out"}).status, 0);
    EXPECT_EQ(harness::readtext(out / "notes.txt"), "mine");
    EXPECT_EQ(harness::readtext(out / "10000.png"), "mine");
    ASSERT_TRUE(fs::exists(out / "0001.png"));
    // A re-export replaces its own pictures and removes the one of a tile emptied
    // since; a range export leaves none of the earlier export's outside it behind.
    harness::artfile a = harness::readart(set / "tiles000.art");
    harness::settile(a, 1, 0, 0, {}, a.anm[1]);
    harness::writeart(set / "tiles000.art", a);
    std::ofstream(out / "0002.png", std::ios::binary | std::ios::app) << "touched";
    ASSERT_EQ(tilsmede({"--export-png", "../out"}).status, 0);
    EXPECT_FALSE(fs::exists(out / "0001.png"));
    EXPECT_TRUE(fs::exists(out / "0000.png"));
    EXPECT_EQ(harness::readtext(out / "0002.png").find("touched"), std::string::npos);
    EXPECT_NE(harness::readtext(out / "tiles.txt").find("\n0001 DIAMOND 0 0 "), std::string::npos);
    const auto exported = snapshot(out);
    const harness::run r = tilsmede({"--export-png", "../out", "2-5"});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.err, "tilsmede: 0000.png is from an earlier export of other tiles; choose an "
                     "empty folder\n");
    EXPECT_EQ(snapshot(out), exported);
    // Once the picture of tile 1 is gone from the manifest, someone's new one is refused.
    std::ofstream(out / "0001.png") << "someone's";
    EXPECT_EQ(tilsmede({"--export-png", "../out"}).err,
              "tilsmede: 0001.png is not from an earlier export here; choose an empty folder\n");
}

TEST_F(PngSet, BadArgumentsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--export-png"},
        {"--export-png", ""},
        {"--export-png", "out", "5-2"},
        {"--export-png", "out", "6144"},
        {"--export-png", "out", "1-x"},
        {"--export-png", "out", "1", "2"},
        {"--import-png"},
        {"--import-png", "a", "b"},
        {"--headless", "--import-png", "a"},
    };
    const auto before = snapshot(set);
    for (const auto &args : cases) {
        const harness::run r = tilsmede(args);
        EXPECT_EQ(r.status, 2) << args.back() << r;
        // One line saying what is wrong, then where to look.
        EXPECT_NE(r.err.find("tilsmede: "), std::string::npos) << r;
        EXPECT_NE(r.err.find("Try 'tilsmede --help'"), std::string::npos) << r;
    }
    EXPECT_EQ(snapshot(set), before);
    EXPECT_EQ(tilsmede({"--import-png", "nothere"}).status, 1);
}

// u picks a PNG in the picker and Enter captures it; Shift+F12 writes the tile as
// PNG, which Pillow reads as the same pixels.
TEST_F(PngSet, KeysImportAndExportPng) {
    fs::create_directories(set / "pics");
    ASSERT_TRUE(python(set / "pics", R"PY(
from PIL import Image
im = Image.new('RGB', (40, 30))
im.putdata([((x * 6) & 255, (y * 8) & 255, (x * y) & 255) for y in range(30) for x in range(40)])
im.save('PICTURE.PNG')
)PY"));
    const harness::run r =
        harness::playkeys(set, " u{down}{enter}{down}{enter}{enter}{shift-f12}{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    const bytes pal = harness::readbytes(set / "palette.dat");
    auto nearest = [&](int red, int green, int blue) {
        return colourtest::nearest(pal.data(), red >> 2, green >> 2, blue >> 2, 255);
    };
    // Tile 0 is 8 x 8: the box starts centred, at (16, 11).
    harness::artfile a = harness::readart(set / "tiles000.art");
    ASSERT_EQ(a.sizx[0], 8);
    ASSERT_EQ(a.sizy[0], 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const int px = x + 16, py = y + 11;
            ASSERT_EQ(a.at(0, x, y), nearest((px * 6) & 255, (py * 8) & 255, (px * py) & 255))
                << x << ", " << y;
        }
    ASSERT_TRUE(python(set, R"PY(
from PIL import Image
im = Image.open('capt0000.png')
open('seen.txt', 'w').write(' '.join(map(str, im.getdata())))
)PY"));
    std::ifstream seen(set / "seen.txt");
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            int v;
            seen >> v;
            ASSERT_EQ(v, a.at(0, x, y)) << x << ", " << y;
        }
}

// Under a dark palette whose colour 255 is pure red, white and pure red in a
// truecolour picture come in as their nearest colours of 0..254, through u and
// through --import-png alike.
TEST_F(PngSet, WhiteAndPureRedFindTheirNearestUnderADarkPalette) {
    bytes pal = harness::readbytes(set / "palette.dat");
    std::mt19937 rng(7);
    for (int i = 0; i < 765; i++) pal[size_t(i)] = uint8_t(i < 3 ? 0 : rng() % 21);
    pal[765] = 63, pal[766] = 0, pal[767] = 0;
    harness::writebytes(set / "palette.dat", pal);
    auto paint = [](int x, int y) {
        const int k = (x + 3 * y) % 4;
        if (k == 0) return std::array<int, 3>{255, 255, 255};
        if (k == 1) return std::array<int, 3>{255, 0, 0};
        return std::array<int, 3>{(x * 40) & 255, (y * 30) & 255, (x * y) & 255};
    };
    const char *const writer = R"PY(
import sys
from PIL import Image
w, h, name = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
def paint(x, y):
    k = (x + 3 * y) % 4
    return (255, 255, 255) if k == 0 else (255, 0, 0) if k == 1 else ((x * 40) & 255, (y * 30) & 255, (x * y) & 255)
im = Image.new('RGB', (w, h))
im.putdata([paint(x, y) for y in range(h) for x in range(w)])
im.save(name)
)PY";
    auto check = [&](int left, int top) {
        harness::artfile a = harness::readart(set / "tiles000.art");
        ASSERT_EQ(a.sizx[0], 8);
        ASSERT_EQ(a.sizy[0], 8);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const auto c = paint(x + left, y + top);
                ASSERT_EQ(a.at(0, x, y),
                          colourtest::nearest(pal.data(), c[0] >> 2, c[1] >> 2, c[2] >> 2, 255))
                    << x << ", " << y;
            }
    };
    fs::create_directories(set / "pics");
    std::ofstream(set / "pics" / "write.py") << writer;
    ASSERT_EQ(std::system(("cd '" + (set / "pics").string() +
                           "' && /usr/bin/python3 write.py 40 30 PICTURE.PNG && rm write.py")
                              .c_str()),
              0);
    harness::run r = harness::playkeys(set, " u{down}{enter}{down}{enter}{enter}{esc}yy");
    ASSERT_EQ(r.status, 0) << r;
    // Tile 0 is 8 x 8: the box starts centred, at (16, 11).
    check(16, 11);

    fs::remove_all(set / "pics");
    ASSERT_EQ(tilsmede({"--export-png", "../out"}).status, 0);
    std::ofstream(dir / "out" / "write.py") << writer;
    ASSERT_EQ(std::system(("cd '" + (dir / "out").string() +
                           "' && /usr/bin/python3 write.py 8 8 0000.png && rm write.py")
                              .c_str()),
              0);
    r = tilsmede({"--import-png", "../out"});
    ASSERT_EQ(r.status, 0) << r;
    check(0, 0);
}

} // namespace
