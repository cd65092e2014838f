// Tile swaps: the pool, the tile tables, the names and the renumbering table.
#include "core/core.h"
#include "core/recovery.h"
#include "platform/platform.h"
#include "tileset_testutil.h"

#include <algorithm>
#include <numeric>

using namespace tilesettest;

namespace {

// The loaded file as it should be: each position's size, attribute word, name,
// renumbering entry and pixels.
struct tilemodel {
    // The product w * h is the tile's size in the pool; zero or less counts as no pixels.
    int16_t w = 0, h = 0;
    int32_t anm = 0;
    std::array<char, NAMELEN> name{};
    int16_t lookup = 0;
    bytes pix;
};

// SetUp copies the loaded tables and pixels into the model. A test then calls swapwalls, makes the
// same exchange on the model with std::swap, and expectmatches compares the two. A swap that
// swapwalls refuses must leave the model alone as well.
class RelocateSwap : public tileset {
  protected:
    std::vector<tilemodel> model;

    void SetUp() override {
        tileset::SetUp();
        std::vector<std::pair<long, tiledef>> sizes = {
            {0, {8, 8}},    {3, {32, 32}},  {4, {16, 16}},    {5, {20, 10}},
            {6, {1, 1}},    {7, {3, 50}},   {8, {64, 64}},    {9, {7, 9}},
            {10, {16, 16}}, {11, {16, 16}}, {200, {100, 30}}, {255, {5, 5}}};
        std::vector<std::pair<long, int32_t>> anms = {{5, int32_t(0x80000102)}, {9, 0x0F0000C3}};
        // The second archive gives tile 300 a size, so that a test can name a tile that exists
        // outside the loaded file.
        loadfiles({makeart(0, 255, sizes, anms), makeart(256, 511, {{300, {4, 4}}})});
        for (long t : {5L, 9L, 200L}) std::snprintf(names[t].data(), NAMELEN, "TILE%ld", t);
        model.resize(256);
        for (long t = 0; t < 256; t++) {
            tilemodel &m = model[t];
            m.w = tilesizx[t];
            m.h = tilesizy[t];
            m.anm = picanm[t];
            m.name = names[t];
            m.lookup = tilookup[t];
            m.pix.assign(waloff[t], waloff[t] + std::max(0, m.w * m.h));
        }
    }

    // Builds the expected pool by appending the model's pixels in tile order, so the size of
    // expect before tile t is the offset at which t must start. After SetUp tile 0 takes 64 bytes,
    // tiles 1 to 3 all start at 64 and tile 4 at 64 + 1024 = 1088.
    void expectmatches() {
        bytes expect;
        for (long t = 0; t < 256; t++) {
            const tilemodel &m = model[t];
            ASSERT_EQ(tilesizx[t], m.w) << t;
            ASSERT_EQ(tilesizy[t], m.h) << t;
            ASSERT_EQ(picanm[t], m.anm) << t;
            ASSERT_EQ(names[t], m.name) << t;
            ASSERT_EQ(tilookup[t], m.lookup) << t;
            ASSERT_EQ(waloff[t], pic + expect.size()) << t;
            expect.insert(expect.end(), m.pix.begin(), m.pix.end());
        }
        ASSERT_EQ(long(expect.size()), totpicsiz);
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), pic));
        // Nothing above the file's pixels moved.
        EXPECT_TRUE(std::all_of(pic + totpicsiz, pool.data() + pool.size(),
                                [](uint8_t b) { return b == 0xEE; }));
    }
};

TEST_F(RelocateSwap, ExchangesPixelsAndEntriesWhateverTheSizes) {
    // The cases run on one set without a reload, so each starts from what the last one left: {3,
    // 8} puts the 64 x 64 tile at 3, and {3, 1} then moves 4096 bytes, not 1024.
    const std::pair<long, long> cases[] = {
        {5, 9},   // larger first
        {9, 5},   // the same, given in reverse
        {3, 8},   // smaller first
        {10, 11}, // neighbours of equal size
        {4, 5},   // neighbours of different size
        {3, 1},   // a tile with an empty one
        {0, 255}, // the file's ends
        {6, 200}, // one byte against 3000
        {1, 2},   // two empty tiles
    };
    for (auto [a, b] : cases) {
        SCOPED_TRACE(testing::Message() << a << " <-> " << b);
        // Cleared each round, or a flag set by an earlier swap would hide one that fails to set
        // it.
        allasksave = needtosavenames = 0;
        EXPECT_EQ(swapwalls(a, b), 1);
        std::swap(model[a], model[b]);
        expectmatches();
        EXPECT_EQ(allasksave, 1);
        EXPECT_EQ(needtosavenames, 1);
    }
}

TEST_F(RelocateSwap, SwappingBackRestoresEverything) {
    bytes before(pic, pic + totpicsiz);
    auto wal = waloff;
    swapwalls(5, 9);
    swapwalls(9, 5);
    expectmatches();
    EXPECT_EQ(waloff, wal);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pic));
}

TEST_F(RelocateSwap, EmptyTileComesDownAndTheTilesBetweenMoveByItsSize) {
    uint8_t *between = waloff[4];
    EXPECT_EQ(swapwalls(3, 40), 1); // 32 x 32 against an empty tile
    EXPECT_EQ(tilesizx[3], 0);
    // Tile 3 no longer takes any bytes, so tile 4 starts where tile 3 does, 32 * 32 = 1024 lower.
    EXPECT_EQ(waloff[4], between - 1024);
    EXPECT_EQ(tilesizx[40], 32);
    EXPECT_EQ(waloff[40], waloff[39] + std::max(0, tilesizx[39] * tilesizy[39]));
    std::swap(model[3], model[40]);
    expectmatches();
}

TEST_F(RelocateSwap, EqualNumbersOrATileOutsideTheLoadedFileChangeNothing) {
    EXPECT_EQ(swapwalls(7, 7), 0);
    EXPECT_EQ(swapwalls(7, 300), 0); // file 1 is not loaded
    EXPECT_EQ(swapwalls(-1, 7), 0);
    EXPECT_EQ(swapwalls(7, MAXTILES), 0);
    expectmatches();
    EXPECT_EQ(allasksave, 0);
    EXPECT_EQ(needtosavenames, 0);
}

TEST_F(RelocateSwap, SpeakerIsOffAfterwards) {
    swapwalls(5, 9);
    // Bits 0 and 1 of port 0x61 gate timer 2 and the speaker.
    EXPECT_EQ(inp(0x61) & 3, 0);
}

TEST_F(RelocateSwap, RenumberingStaysAPermutation) {
    uint32_t r = 12345;
    for (int i = 0; i < 500; i++) {
        r = r * 1103515245 + 12345;
        // Bits 8 to 15 are used because the low bits of such a generator repeat quickly. An equal
        // pair can come up; swapwalls then changes nothing, and neither does the model's swap.
        long a = (r >> 8) % 256;
        r = r * 1103515245 + 12345;
        long b = (r >> 8) % 256;
        swapwalls(a, b);
        std::swap(model[a], model[b]);
    }
    expectmatches();
    // A sorted copy must read 0, 1, 2 and so on; a duplicate entry would leave some number out and
    // break the run.
    std::vector<int16_t> seen(tilookup.begin(), tilookup.end());
    std::sort(seen.begin(), seen.end());
    for (long i = 0; i < MAXTILES; i++) ASSERT_EQ(seen[i], i);
}

class RelocateLarge : public tileset {};

// Tiles of archives the editor did not write can be larger than the working
// buffer; such a swap must neither use nor overrun it.
TEST_F(RelocateLarge, SwapsWithoutTheWorkingBuffer) {
    usepool(4 << 20);
    loadfiles({makeart(0, 15, {{1, {1100, 512}}, {2, {10, 10}}, {3, {2000, 300}}})});
    bytes one(waloff[1], waloff[1] + 1100 * 512), two(waloff[2], waloff[2] + 100),
        three(waloff[3], waloff[3] + 600000);
    buf.fill(0x5A);
    EXPECT_EQ(swapwalls(1, 3), 1);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0x5A; }));
    EXPECT_EQ(tilesizx[1], 2000);
    EXPECT_EQ(tilesizx[3], 1100);
    EXPECT_TRUE(std::equal(three.begin(), three.end(), waloff[1]));
    EXPECT_TRUE(std::equal(two.begin(), two.end(), waloff[2]));
    EXPECT_TRUE(std::equal(one.begin(), one.end(), waloff[3]));
    // Tiles 4 to 15 are empty, so the end of tile 3 is the end of all pixels.
    EXPECT_EQ(waloff[3] + 1100 * 512, pic + totpicsiz);
}

// The recovery record keeps the pool's part until the pool changes: every change
// the core makes to the pool, its pixels or its layout, a second one after the
// loaded file was already changed included, reaches the record's pool part.
class RecordOfThePool : public tileset {
  protected:
    std::string oldstate = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    void TearDown() override {
        resetrecovery();
        setenv("XDG_STATE_HOME", oldstate.c_str(), 1);
        tileset::TearDown();
    }
    // The pool part the record on disk names.
    bytes recordedpool() {
        for (const auto &d : fs::directory_iterator(dir / "state" / "tilsmede" / "recovery")) {
            if (!fs::exists(d.path() / "record")) continue;
            const bytes index = readbytes(d.path() / "record");
            const std::string text(index.begin(), index.end());
            // The index's own line, not that of the last record it carries.
            const size_t at = text.find("\npart pool ");
            if (at == std::string::npos) return {};
            const size_t end = text.find('\n', at + 1);
            return readbytes(d.path() / text.substr(at + 11, end - at - 11));
        }
        return {};
    }
};

TEST_F(RecordOfThePool, EveryChangeOfThePoolReachesTheRecord) {
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    loadfiles({makeart(0, 15, {{1, {4, 4}}, {2, {2, 3}}, {3, {8, 2}}, {5, {3, 3}}})});
    char said[800];
    ASSERT_EQ(recoveryfind(said, sizeof said), 0);
    recoverystart();
    const auto recorded = [&](const char *what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(recoverynow(), 0);
        const bytes now(pic, pic + totpicsiz);
        EXPECT_EQ(recordedpool(), now);
    };
    swapwalls(1, 3);
    recorded("a swap");
    swapwalls(2, 5);
    recorded("a second swap");
    loadwall(buf.data(), 3);
    picnum = 3;
    buf[1] ^= 0xFF;
    asksave = 2;
    savewall(buf.data(), 3);
    recorded("a tile stored");
    loadwall(buf.data(), 5);
    picnum = 5;
    xdim = 6;
    asksave = 2;
    savewall(buf.data(), 5);
    recorded("a tile stored larger");
    swapwalls(3, 1);
    recorded("a swap after the stores");
}

} // namespace
