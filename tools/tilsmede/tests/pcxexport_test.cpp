// The PCX export in-process: the header, the run bytes and the trailing palette
// byte for byte, the choice of the file's number, and the files it refuses to
// write.
#include "core/core.h"
#include "screen/screen.h"
#include "harness.h"
#include "pictures/pcxexport.h"
#include "platform/le.h"
#include "poweron_testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using harness::bytes;
using harness::readbytes;

// The program at power-on, working in a fresh directory of its own.
class PcxExport : public harness::tempdirtest {
  protected:
    // The working directory belongs to the whole process, and the export writes into it, so the
    // old one is kept here for TearDown to put back.
    fs::path olddir;
    std::array<uint8_t, 768> dac{};

    void SetUp() override {
        olddir = fs::current_path();
        fs::current_path(dir);
        harness::poweron();
        // DAC components are 6-bit, hence the mask: component 0 is 3, component 9 is 66 & 63 = 2.
        // The mixed values let a swapped or shifted palette show up in the comparison.
        for (int i = 0; i < 768; i++) dac[i] = uint8_t((i * 7 + 3) & 63);
        loadpalette(dac.data());
        buf.fill(255);
    }
    void TearDown() override {
        fs::current_path(olddir);
        harness::poweron();
    }

    // Sets the picture size and copies the rows into buf, whose rows lie BUFPITCH apart whatever
    // the width. Pixels outside the given rows keep what they held, 255 or an earlier case's, so
    // rows must cover w x h when the run bytes are compared.
    static void tile(long w, long h, const std::vector<std::vector<uint8_t>> &rows = {}) {
        xdim = w;
        ydim = h;
        for (size_t y = 0; y < rows.size(); y++)
            for (size_t x = 0; x < rows[y].size(); x++) buf[y * BUFPITCH + x] = rows[y][x];
    }

    // The header of a w x h export, as the format has it.
    static bytes header(long w, long h) {
        bytes b(128, 0);
        b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
        // The format stores the last column and row, not the size: a width of 100 is written as
        // 99, and a height of 0 wraps to 0xFFFF.
        setle16(&b[8], w - 1);
        setle16(&b[10], h - 1);
        setle16(&b[12], w);
        setle16(&b[14], h);
        // Sixteen greys, three equal components each, in steps of 8 from 0 to 120.
        for (int i = 0; i < 48; i++) b[16 + i] = uint8_t(8 * (i / 3));
        b[65] = 1;
        setle16(&b[66], w);
        return b;
    }
    // The marker byte 12, then the DAC widened from 6 to 8 bits: 63 becomes 252.
    bytes trailer() const {
        bytes b{12};
        for (uint8_t v : dac) b.push_back(uint8_t(v << 2));
        return b;
    }
};

// A count byte is 0xC0 plus the run length, at most 63, so 100 pixels give 0xFF and 0xC0 + 37 =
// 0xE5. A lone pixel from 192 up would read as a count and needs 0xC1 before it; 191 stands bare.
TEST_F(PcxExport, HeaderRunsAndPalette) {
    struct encodecase {
        const char *what;
        std::vector<std::vector<uint8_t>> rows;
        bytes runs;
    } cases[] = {
        {"100 equal pixels in runs of 63 and 37",
         {std::vector<uint8_t>(100, 5)},
         {0xFF, 5, 0xE5, 5}},
        {"single pixels below and from 192", {{200, 191, 192, 0}}, {0xC1, 200, 191, 0xC1, 192, 0}},
        {"a run stops at the end of its row", {{1, 9, 9}, {9, 9, 2}}, {1, 0xC2, 9, 0xC2, 9, 2}},
        {"an odd width stays the bytes per line",
         {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}},
         {0xC3, 7, 0xC3, 7, 0xC3, 7}},
        {"transparent pixels are pixels like any other", {{255, 255}}, {0xC2, 255}},
    };
    for (const encodecase &e : cases) {
        // Without this the next case would be saved as capt0001.pcx and the comparison would read
        // the previous picture.
        fs::remove(dir / "capt0000.pcx");
        tile(long(e.rows[0].size()), long(e.rows.size()), e.rows);
        ASSERT_EQ(screencapture(), 0) << e.what;
        bytes want = header(xdim, ydim);
        want.insert(want.end(), e.runs.begin(), e.runs.end());
        const bytes t = trailer();
        want.insert(want.end(), t.begin(), t.end());
        EXPECT_EQ(readbytes(dir / "capt0000.pcx"), want) << e.what;
    }
}

TEST_F(PcxExport, HeightZeroGivesHeaderAndPaletteOnly) {
    tile(5, 0);
    ASSERT_EQ(screencapture(), 0);
    bytes want = header(5, 0);
    const bytes t = trailer();
    want.insert(want.end(), t.begin(), t.end());
    EXPECT_EQ(readbytes(dir / "capt0000.pcx"), want);
    EXPECT_EQ(want[10], 0xFF); // y maximum -1 in 16 bits
    EXPECT_EQ(want[11], 0xFF);
}

// Unlike height zero, width zero is refused at either height, and no temporary file may stay
// behind.
TEST_F(PcxExport, WidthZeroWritesNothing) {
    for (long h : {0L, 7L}) {
        tile(0, h);
        EXPECT_EQ(screencapture(), -1);
        EXPECT_TRUE(fs::is_empty(dir)) << h;
    }
}

// The number follows the highest one present, in either letter case, and gaps below it are not
// filled: 0 and 7 give 8. Once 9999 is taken, the highest free number is used, so 9999 and 9998
// give 9997. Names without exactly four digits don't count.
TEST_F(PcxExport, NumberNeverOverwrites) {
    struct numbercase {
        std::vector<std::string> present;
        const char *next; // nullptr: none is free
    } cases[] = {
        {{}, "capt0000.pcx"},
        {{"CAPT0000.PCX", "CAPT0007.PCX"}, "capt0008.pcx"},
        {{"capt0003.pcx", "CAPTABCD.PCX", "CAPT12.PCX", "CAPT00X9.PCX"}, "capt0004.pcx"},
        {{"CAPT9999.PCX", "CAPT9998.PCX", "CAPT0001.PCX"}, "capt9997.pcx"},
        {{"CAPT9999.PCX", "CAPT0004.PCX"}, "capt9998.pcx"},
    };
    tile(2, 2, {{1, 2}, {3, 4}});
    for (const numbercase &n : cases) {
        // The previous case's export has to go too, or its number would count in this one.
        for (const auto &e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        for (const auto &p : n.present) std::ofstream(dir / p) << "x";
        ASSERT_EQ(screencapture(), 0);
        EXPECT_TRUE(fs::exists(dir / n.next)) << n.next;
        for (const auto &p : n.present) EXPECT_EQ(readbytes(dir / p), bytes{'x'}) << p;
    }
}

TEST_F(PcxExport, AllNumbersTakenWritesNothing) {
    for (int i = 0; i < 10000; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "CAPT%04d.PCX", i);
        std::ofstream(dir / name);
    }
    tile(2, 2, {{1, 2}, {3, 4}});
    EXPECT_EQ(screencapture(), -1);
    long files = 0;
    // The files were made empty, so one overwritten with a picture would drop out of the count.
    for (const auto &e : fs::directory_iterator(dir)) files += fs::file_size(e.path()) == 0;
    EXPECT_EQ(files, 10000);
}

TEST_F(PcxExport, FailedWriteLeavesNoFile) {
    fs::create_directory(dir / "capt0000.tmp"); // the temporary file cannot be made
    tile(2, 2, {{1, 2}, {3, 4}});
    EXPECT_EQ(screencapture(), -1);
    EXPECT_FALSE(fs::exists(dir / "capt0000.pcx"));
    // A directory of the pattern's name takes its number.
    fs::remove(dir / "capt0000.tmp");
    fs::create_directory(dir / "CAPT0000.PCX");
    // The earlier failure must not keep a later export from succeeding.
    EXPECT_EQ(screencapture(), 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "capt0001.pcx"));
}

} // namespace
