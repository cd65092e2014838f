// Palette adoption over a set of two archive files on disk: palette.dat and every
// tile's pixels against the conversion rule worked out here, and, with a write
// failing on the way, every file left byte for byte as it was.
#include "colour_testutil.h"
#include "display_testutil.h"
#include "palette/palette.h"
#include "pictures/picture.h"
#include "platform/le.h"
#include "platform/machine.h"
#include "tileset_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tilesettest;
using palettebytes = std::array<uint8_t, 768>;

long sq(long v) {
    return v * v;
}

// Each colour of the old palette, moved by the average brightness difference, to
// the nearest of the new one by the weighted squares, however far; 255 stays 255.
std::array<uint8_t, 256> conversion(const palettebytes &oldpal, const palettebytes &newpal) {
    long sumold = 0, sumnew = 0;
    for (int i = 0; i < 768; i++) sumold += oldpal[i], sumnew += newpal[i];
    const long shift = (sumnew - sumold) / 768;
    std::array<uint8_t, 256> conv{};
    for (int p = 0; p < 256; p++) {
        long best = -1;
        for (int j = 0; j < 256; j++) {
            const long dist = 30 * sq(oldpal[3 * p] + shift - newpal[3 * j]) +
                              59 * sq(oldpal[3 * p + 1] + shift - newpal[3 * j + 1]) +
                              11 * sq(oldpal[3 * p + 2] + shift - newpal[3 * j + 2]);
            if (best < 0 || dist < best) best = dist, conv[p] = uint8_t(j);
        }
    }
    conv[255] = 255;
    return conv;
}

// The 32 shade tables of a palette: shade s of colour c nearest to (31 - s) / 32
// of it, unweighted.
bytes shadetables(const palettebytes &pal) {
    bytes t;
    for (int s = 0; s < 32; s++)
        for (int c = 0; c < 256; c++) {
            long best = 32767;
            uint8_t col = 255;
            for (int k = 0; k < 256; k++) {
                long dist = 0;
                for (int i = 0; i < 3; i++)
                    dist += sq(pal[3 * c + i] * (31 - s) / 32 - pal[3 * k + i]);
                if (dist < best) best = dist, col = uint8_t(k);
            }
            t.push_back(col);
        }
    return t;
}

class Adoption : public tileset {
  protected:
    palettebytes oldpal{}, newpal{};
    bytes palfile, art0, art1;

    void SetUp() override {
        tileset::SetUp();
        std::mt19937 rng(9);
        for (auto &v : oldpal) v = uint8_t(rng() % 64);
        for (auto &v : newpal) v = uint8_t(rng() % 56);
        palfile.assign(oldpal.begin(), oldpal.end());
        palfile.resize(8960, 17);
        for (int i = 0; i < 40; i++) palfile.push_back(uint8_t(200 + i)); // kept past 8960
        writebytes(dir / "palette.dat", palfile);
        art0 = makeart(0, 255, {{5, {16, 16}}, {6, {0, 0}}, {7, {0, 5}}, {8, {2, 2}}});
        art1 = makeart(256, 511, {{300, {3, 3}}, {301, {9, 1}}});
        loadfiles({art0, art1});
        palette = oldpal;
        palette2 = newpal;
        picnum = 5;
        loadwall(buf.data(), picnum);
        buf[2 * BUFPITCH + 600] = 33; // beyond the tile, where Delete leaves pixels
        // A change of the loaded file that is not saved yet.
        waloff[8][0] = 77;
        allasksave = 1;
    }

    bytes remapped(const bytes &art, long start, long end, const std::array<uint8_t, 256> &conv) {
        bytes out = art;
        const long n = end - start + 1;
        size_t pos = 16 + 8 * n;
        for (long i = 0; i < n; i++) {
            // A tile of negative width and height stores pixels that are not remapped.
            const long w = int16_t(le16(&art.at(16 + 2 * i))),
                       h = int16_t(le16(&art.at(16 + 2 * n + 2 * i)));
            for (long k = 0; k < (w * h > 0 ? w * h : 0); k++, pos++)
                if (w > 0) out[pos] = conv[out[pos]];
        }
        return out;
    }
};

TEST_F(Adoption, RewritesThePaletteAndRemapsEveryTile) {
    ASSERT_NE(std::find(art0.begin() + 16 + 8 * 256, art0.end(), 255), art0.end())
        << "the set should hold transparent pixels";
    const std::array<uint8_t, 256> conv = conversion(oldpal, newpal);
    const auto workingbefore = buf;
    // A blend table as the paste makes it; the power-on reset releases it.
    uint8_t *blends = reinterpret_cast<uint8_t *>(convalloc32(65536));
    ASSERT_NE(blends, nullptr);
    std::memset(blends, 3, 65536);
    transluc = blends;
    translucloaded = 1;

    ASSERT_EQ(updatepalette(), 0);

    bytes wantpal(newpal.begin(), newpal.end());
    const bytes shades = shadetables(newpal);
    wantpal.insert(wantpal.end(), shades.begin(), shades.end());
    wantpal.insert(wantpal.end(), palfile.begin() + 8960, palfile.end());
    EXPECT_EQ(readbytes(dir / "palette.dat"), wantpal);

    bytes changed0 = art0;
    changed0[16 + 8 * 256 + 16 * 16] = 77; // tile 8's first pixel, after tile 5's
    bytes want0 = remapped(changed0, 0, 255, conv);
    want0[4] = readbytes(dir / "tiles000.art")[4]; // numtiles as the save counts it
    EXPECT_EQ(readbytes(dir / "tiles000.art"), want0);
    EXPECT_EQ(readbytes(dir / "tiles001.art"), remapped(art1, 256, 511, conv));

    // The editor follows the files.
    EXPECT_EQ(palette, newpal);
    EXPECT_EQ(palette2, newpal);
    EXPECT_EQ(palookupe, conv);
    for (long i = 0; i < BUFSIZE; i++) ASSERT_EQ(buf[i], conv[workingbefore[i]]) << i;
    EXPECT_EQ(waloff[8][0], conv[77]);
    EXPECT_EQ(allasksave, 0);
    EXPECT_EQ(asksave, 1);
    for (long i = 0; i < 65536; i++) ASSERT_EQ(blends[i], 255) << i;
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// White under a dark palette is farther than 65536 from every new colour, and
// still goes to the nearest of them.
TEST_F(Adoption, ABrightTileUnderADarkPaletteFindsItsNearest) {
    std::mt19937 rng(4);
    palettebytes bright, dark;
    for (auto &v : bright) v = uint8_t(rng() % 16);
    for (auto &v : dark) v = uint8_t(rng() % 16);
    std::fill(bright.begin() + 3 * 40, bright.begin() + 3 * 50, uint8_t(63));
    std::fill(dark.begin(), dark.begin() + 3, uint8_t(0));
    palette = bright;
    palette2 = dark;
    const std::array<uint8_t, 256> conv = conversion(bright, dark);
    ASSERT_NE(conv[40], 0);
    const auto workingbefore = buf;
    ASSERT_EQ(updatepalette(), 0);
    EXPECT_EQ(palookupe, conv);
    for (long i = 0; i < BUFSIZE; i++) ASSERT_EQ(buf[i], conv[workingbefore[i]]) << i;
    EXPECT_EQ(readbytes(dir / "tiles001.art"), remapped(art1, 256, 511, conv));
}

TEST_F(Adoption, AFailedWriteChangesNothing) {
    for (const char *blocked : {"tiles001.tmp", "tiles000.tmp", "palette.tmp"}) {
        fs::create_directory(dir / blocked); // no temporary file of that name can be made
        const bytes disk0 = readbytes(dir / "tiles000.art"),
                    disk1 = readbytes(dir / "tiles001.art");
        const auto conversionbefore = palookupe;
        const auto shadesbefore = palookup;
        const auto workingbefore = buf;
        const bytes poolbefore(pic, pic + totpicsiz);

        EXPECT_EQ(updatepalette(), -1) << blocked;

        EXPECT_EQ(readbytes(dir / "palette.dat"), palfile) << blocked;
        EXPECT_EQ(readbytes(dir / "tiles000.art"), disk0) << blocked;
        EXPECT_EQ(readbytes(dir / "tiles001.art"), disk1) << blocked;
        EXPECT_EQ(palette, oldpal);
        EXPECT_EQ(palette2, newpal);
        EXPECT_EQ(palookupe, conversionbefore);
        EXPECT_EQ(palookup, shadesbefore);
        EXPECT_EQ(buf, workingbefore);
        EXPECT_EQ(bytes(pic, pic + totpicsiz), poolbefore);
        EXPECT_EQ(allasksave, 1);
        long entries = 0;
        for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) entries++;
        EXPECT_EQ(entries, 4) << blocked << ": temporary files left behind";
        fs::remove(dir / blocked);
    }
}

// The files take their places as every save does: a linked archive is written
// through to the file it leads to, and its mode bits stay.
TEST_F(Adoption, KeepsLinksAndModeBits) {
    fs::create_directory(dir / "store");
    fs::rename(dir / "tiles001.art", dir / "store" / "tiles001.art");
    fs::create_symlink("store/tiles001.art", dir / "tiles001.art");
    fs::permissions(dir / "palette.dat", fs::perms(0664));
    const std::array<uint8_t, 256> conv = conversion(oldpal, newpal);

    ASSERT_EQ(updatepalette(), 0);

    EXPECT_TRUE(fs::is_symlink(dir / "tiles001.art"));
    EXPECT_EQ(readbytes(dir / "store" / "tiles001.art"), remapped(art1, 256, 511, conv));
    EXPECT_EQ(fs::status(dir / "palette.dat").permissions() & fs::perms::all, fs::perms(0664));
    EXPECT_FALSE(fs::exists(dir / "store" / "tiles001.$$$"));
    EXPECT_FALSE(fs::exists(dir / "tiles000.$$$"));
}

// Tile 301 of the file not loaded is -2 x -3: its 6 stored bytes are copied as
// they are, and the tiles after it still remapped.
TEST_F(Adoption, ATileOfNegativeSizeKeepsItsBytes) {
    art1 = makeart(256, 511, {{300, {3, 3}}, {301, {-2, -3}}, {302, {4, 2}}});
    writebytes(dir / "tiles001.art", art1);
    const std::array<uint8_t, 256> conv = conversion(oldpal, newpal);
    const size_t at = 16 + 8 * 256 + 9; // tile 301's bytes, after tile 300's
    long changed = 0;
    for (size_t k = at; k < at + 6; k++) changed += conv[art1[k]] != art1[k];
    ASSERT_GT(changed, 0) << "a remapping would not show";
    ASSERT_EQ(updatepalette(), 0);
    EXPECT_EQ(readbytes(dir / "tiles001.art"), remapped(art1, 256, 511, conv));
}

// A truecolour picture loaded after the adoption takes the new palette's colours,
// not those its colours had under the old one.
TEST_F(Adoption, APictureLoadedAfterTakesTheNewColours) {
    const std::string writer = "from PIL import Image\n"
                               "im = Image.new('RGB', (64, 16))\n"
                               "im.putdata([(x * 4, y * 16, (x * y) & 255) for y in range(16) "
                               "for x in range(64)])\n"
                               "im.save('true.png')\n";
    std::ofstream("writer.py") << writer;
    ASSERT_EQ(std::system("/usr/bin/python3 writer.py"), 0);
    auto expect = [](const palettebytes &pal, const char *when) {
        seteditormode();
        ASSERT_EQ(loadpicture("true.png"), 0) << picerror;
        long wrong = 0, checked = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 64; x++) {
                const long r = x, g = (y * 16) >> 2, b = ((x * y) & 255) >> 2;
                const int want = colourtest::nearest(pal.data(), r, g, b);
                // Only colours with a clear nearest colour other than the
                // transparent one count.
                const long d = 30 * sq(r - pal[3 * want]) + 59 * sq(g - pal[3 * want + 1]) +
                               11 * sq(b - pal[3 * want + 2]);
                if (want == 255 || d >= 65536) continue;
                checked++;
                if (displaytest::vpix(x, y) != want) wrong++;
            }
        EXPECT_GT(checked, 900) << when;
        EXPECT_EQ(wrong, 0) << when;
    };
    expect(oldpal, "before");
    palette2 = newpal; // as an indexed picture's palette comes in before p adopts it
    ASSERT_EQ(updatepalette(), 0);
    expect(newpal, "after");
}

TEST_F(Adoption, AnArchiveCutShortIsRefused) {
    bytes cut = art1;
    cut.resize(cut.size() - 2);
    writebytes(dir / "tiles001.art", cut);
    EXPECT_EQ(updatepalette(), -1);
    EXPECT_EQ(readbytes(dir / "tiles001.art"), cut);
    EXPECT_EQ(readbytes(dir / "palette.dat"), palfile);
    EXPECT_EQ(palette, oldpal);
}

} // namespace

namespace {

// Every file of the directory with its bytes.
std::map<std::string, bytes> filesof(const fs::path &dir) {
    std::map<std::string, bytes> files;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().filename().string()] = readbytes(e.path());
    return files;
}

} // namespace

// The adoption killed at each rename, link, unlink and fsync in turn (in a child
// of this process, from the same moment): the next start's recovery leaves every
// file as it was, or every file as the whole adoption leaves it, the maps'
// journal and names.h of a swap in the loaded file included.
TEST_F(Adoption, AKillAnywhereLeavesTheOldFilesOrTheNew) {
    std::strcpy(names[5].data(), "FIVE");
    swapwalls(5, 8);
    const auto adopt = [](long killat) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            setkillpoint(killat);
            _exit(updatepalette() == 0 ? 0 : 1);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    const std::map<std::string, bytes> before = filesof(dir);
    ASSERT_EQ(adopt(0), 0);
    const std::map<std::string, bytes> after = filesof(dir);
    ASSERT_EQ(after.size(), before.size() + 2) << "the journal and names.h go with the archives";
    ASSERT_TRUE(after.count("tilsmede-pending.txt"));
    ASSERT_TRUE(after.count("names.h"));
    // Byte for byte what the adoption wrote before it was one change (which left
    // names.h for the quit).
    const auto fnv = [](const bytes &b) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint8_t ch : b) {
            h ^= ch;
            h *= 0x100000001b3ull;
        }
        return h;
    };
    EXPECT_EQ(fnv(after.at("palette.dat")), 0x7b63c96aaed148faull);
    EXPECT_EQ(fnv(after.at("tiles000.art")), 0xfe045e45da0ae2e2ull);
    EXPECT_EQ(fnv(after.at("tiles001.art")), 0xb0de1198c3ebdfecull);
    EXPECT_EQ(fnv(after.at("tilsmede-pending.txt")), 0x53956adfd76d6acfull);
    EXPECT_EQ(std::string(after.at("names.h").begin(), after.at("names.h").end()),
              std::string(NAMESCOMMENT) + "#define FIVE 8\r\n");
    long n = 1;
    for (;; n++) {
        SCOPED_TRACE("killed at point " + std::to_string(n));
        for (const auto &e : fs::directory_iterator(dir)) fs::remove(e.path());
        for (const auto &[name, b] : before) writebytes(dir / name, b);
        const int status = adopt(n);
        if (status != KILLSTATUS) {
            EXPECT_EQ(status, 0);
            break;
        }
        std::string said;
        ASSERT_GE(recoverset(said), 0) << said;
        const std::map<std::string, bytes> now = filesof(dir);
        EXPECT_TRUE(now == before || now == after) << "the adoption came in part: " << said;
    }
    EXPECT_GT(n, 8);
}
