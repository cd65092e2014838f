// A set of four archives of just under 16 MiB each in git: --describe of one
// against reading it and taking its SHA-256 (what sha256sum does), and --merge
// of three versions against reading the three files and writing one through the
// safe save.
#include "core/gitset.h"
#include "pictures/review.h"
#include "platform/le.h"
#include "platform/platform.h"

#include "benchhome_util.h"

#include <benchmark/benchmark.h>
#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 255 tiles of 65536 bytes follow a 2064-byte header, since tile 255 is left empty, so a file is
// 16713744 bytes; a full tile there would push it past 16 MiB.
constexpr long NTILES = 256, SIDE = 256, NFILES = 4;

// Builds archive f in memory: four 32-bit words, NTILES widths, NTILES heights, four more bytes
// per tile left zero, then the pixels. For f = 1 the tile range in the header is 256 to 511.
std::vector<uint8_t> archive(long f, uint8_t seed) {
    std::vector<uint8_t> bytes(size_t(16 + 8 * NTILES), 0);
    setle32(&bytes[0], 1);
    setle32(&bytes[4], 4 * NTILES);
    setle32(&bytes[8], f * NTILES);
    setle32(&bytes[12], f * NTILES + NTILES - 1);
    for (long t = 0; t < NTILES - 1; t++) {
        setle16(&bytes[size_t(16 + 2 * t)], SIDE);
        setle16(&bytes[size_t(16 + 2 * NTILES + 2 * t)], SIDE);
    }
    bytes.resize(bytes.size() + size_t((NTILES - 1) * SIDE * SIDE));
    // The k / 4099 term breaks the 256-byte period of k * 7; without it all the tiles of a file
    // would hold the same bytes.
    for (size_t k = size_t(16 + 8 * NTILES); k < bytes.size(); k++)
        bytes[k] = uint8_t(k * 7 + seed + k / 4099);
    return bytes;
}

// The stream is a temporary, so the file is closed before write returns and the next step can open
// it.
void write(const char *name, const std::vector<uint8_t> &b) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// The set, and beside it two versions of tiles000.art: ours with tile 3 changed,
// theirs with tile 200.
struct gitset {
    // Declared first, so it is constructed before the constructor body writes files under relative
    // names.
    benchhome home{"gitset"};
    // Kept in memory because BM_merge writes ours.art afresh before each pass.
    std::vector<uint8_t> ours;
    long filesize = 0;
    gitset() {
        for (long f = 0; f < NFILES; f++) {
            char name[20];
            std::snprintf(name, sizeof name, "tiles%03ld.art", f);
            write(name, archive(f, uint8_t(f)));
        }
        // Same number and seed as the first file of the set, so base equals tiles000.art byte for
        // byte.
        std::vector<uint8_t> base = archive(0, 0), theirs = base;
        filesize = long(base.size());
        ours = base;
        // Tiles before 255 are equally large, so tile n starts at pixels + n * tile: tile 3 at
        // 198672, tile 200 at 13109264.
        const size_t pixels = size_t(16 + 8 * NTILES), tile = size_t(SIDE * SIDE);
        // The XOR changes every pixel of the tile, and the two versions touch different tiles, so
        // neither side's change overlaps the other's.
        for (size_t k = 0; k < tile; k++) ours[pixels + 3 * tile + k] ^= 1;
        for (size_t k = 0; k < tile; k++) theirs[pixels + 200 * tile + k] ^= 2;
        write("base.art", base);
        write("theirs.art", theirs);
        write("ours.art", ours);
    }
};

// SHA-256 as sha256sum computes it, a block at a time.
struct sha256 {
    static constexpr std::array<uint32_t, 64> K = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    // The running state, which of() does not reset: one object hashes one message.
    std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

    void block(const uint8_t *p) {
        uint32_t w[64];
        // Words are assembled from bytes, high byte first, so the result does not depend on the
        // host's byte order.
        for (int i = 0; i < 16; i++)
            w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 |
                   uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
        for (int i = 16; i < 64; i++) {
            // The last term is a plain shift, not a rotation; >> binds tighter than ^.
            const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ w[i - 15] >> 3;
            const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ w[i - 2] >> 10;
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // The eighth working variable is k because h is already the state.
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; i++) {
            const uint32_t t1 = k + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                                ((e & f) ^ (~e & g)) + K[size_t(i)] + w[i];
            const uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) +
                                ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's old value before that
            // neighbour is overwritten.
            k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
    }
    // Hashes whole blocks in place and pads the tail in a local buffer; returns just the first 32
    // bits of the digest.
    uint32_t of(const std::vector<uint8_t> &data) {
        size_t i = 0;
        for (; i + 64 <= data.size(); i += 64) block(data.data() + i);
        uint8_t last[128] = {};
        const size_t rest = data.size() - i;
        std::memcpy(last, data.data() + i, rest);
        last[rest] = 0x80;
        // The tail needs 9 more bytes, the 0x80 mark and a 64-bit length: 55 left over still fit
        // one block, 56 take two. An archive here leaves 16.
        const size_t n = rest + 9 <= 64 ? 64 : 128;
        const uint64_t bits = uint64_t(data.size()) * 8;
        // The bit count goes in high byte first, ending at the last byte of the final block.
        for (int b = 0; b < 8; b++) last[n - 1 - size_t(b)] = uint8_t(bits >> (8 * b));
        for (size_t k = 0; k < n; k += 64) block(last + k);
        return h[0];
    }
};

void BM_describe(benchmark::State &state) {
    // Built before the loop, so making the files is not timed.
    gitset set;
    std::string text, why;
    for (auto _ : state) {
        if (describefile("tiles000.art", text, why) != 0) state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(text.data());
    }
    // Counts the whole file's size, however much of it is read, so the rate compares directly with
    // BM_sha256.
    state.SetBytesProcessed(state.iterations() * set.filesize);
}
BENCHMARK(BM_describe)->Unit(benchmark::kMillisecond);

// The reference: the same file read and its SHA-256 taken.
void BM_sha256(benchmark::State &state) {
    gitset set;
    std::vector<uint8_t> data;
    for (auto _ : state) {
        if (dosreadfile("tiles000.art", data) != 0) state.SkipWithError("read failed");
        // A new sha256 each pass starts from the initial state.
        benchmark::DoNotOptimize(sha256{}.of(data));
    }
    state.SetBytesProcessed(state.iterations() * set.filesize);
}
BENCHMARK(BM_sha256)->Unit(benchmark::kMillisecond);

void BM_merge(benchmark::State &state) {
    gitset set;
    std::vector<long> conflicts;
    std::string why;
    for (auto _ : state) {
        // Restoring ours.art and emptying the conflict list stay outside the measured time, and
        // each merge starts from the same input.
        state.PauseTiming();
        write("ours.art", set.ours);
        conflicts.clear();
        state.ResumeTiming();
        if (mergesetfile("base.art", "ours.art", "theirs.art", conflicts, why) != 0)
            state.SkipWithError("merge failed");
    }
    // Three files read and one written, all of the same size.
    state.SetBytesProcessed(state.iterations() * set.filesize * 4);
}
BENCHMARK(BM_merge)->Unit(benchmark::kMillisecond);

// The reference: the three files read whole and one written through the safe save.
void BM_readthreewriteone(benchmark::State &state) {
    gitset set;
    std::vector<uint8_t> b, o, t;
    for (auto _ : state) {
        // The save runs only after all three reads succeed, and puts back the bytes just read from
        // ours.art, so no restoring is needed between passes.
        if (dosreadfile("base.art", b) != 0 || dosreadfile("ours.art", o) != 0 ||
            dosreadfile("theirs.art", t) != 0 ||
            dossavewhole("ours.art.tmp", "ours.art", o.data(), long(o.size())) != 0)
            state.SkipWithError("read or write failed");
    }
    state.SetBytesProcessed(state.iterations() * set.filesize * 4);
}
BENCHMARK(BM_readthreewriteone)->Unit(benchmark::kMillisecond);

} // namespace
