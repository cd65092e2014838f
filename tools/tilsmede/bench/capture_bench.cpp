// The capture of a 1024 x 256 box into the working tile against a memcpy of 256
// KiB, and a replay of 1000 script lines over four pictures written by Pillow.
#include "core/core.h"
#include "screen/screen.h"
#include "pictures/capture.h"
#include "palette/palette.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Times captureit on a box drawn on the screen beside a memcpy of as many bytes, then times
// updatescript over a script of captures from picture files. A replayhome writes the pictures, the
// archive and the script, makes its directory current and loads the archive, all outside the timed
// loop. The function passed to replay decides which picture each line names, so the two replay
// benchmarks differ only in how often the picture changes.
constexpr long LINES = 1000, PICTURES = 4;

void BM_captureit(benchmark::State &state) {
    seteditormode();
    for (long y = 0; y < 256; y++)
        for (long x = 0; x < 1024; x++) drawpixel(x, y, uint8_t(x * 3 + y * 5));
    xres = 1024;
    yres = 256;
    // No entry maps to itself, since i = 255 - i has no whole solution, so a lookup through this
    // table changes every colour.
    for (int i = 0; i < 256; i++) palookupe[i] = uint8_t(255 - i);
    for (auto _ : state) {
        captureit(0, 0, 1024, 256, 0, "", 0);
        benchmark::DoNotOptimize(buf[1023 + 255 * BUFPITCH]);
    }
    state.SetBytesProcessed(state.iterations() * 262144);
}
BENCHMARK(BM_captureit)->Unit(benchmark::kMicrosecond);

void BM_memcpy256k(benchmark::State &state) {
    std::vector<uint8_t> from(262144, 7);
    for (auto _ : state) {
        std::memcpy(buf.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 262144);
}
BENCHMARK(BM_memcpy256k)->Unit(benchmark::kMicrosecond);

// A home directory with an archive of tiles 0 .. 1023, four 320 x 200 PCX
// pictures in pics\ and a script of 1000 lines of 32 x 32 boxes, tile t taken from
// picture pictureof(t).
struct replayhome {
    fs::path olddir, dir;
    template <typename F> explicit replayhome(F pictureof) {
        olddir = fs::current_path();
        char tmpl[] = "/tmp/capturebenchXXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "pics");
        const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image\n"
                                "for n in range(4):\n"
                                "  im = Image.new('P', (320, 200))\n"
                                "  im.putpalette([(i * 37 + n) % 256 for i in range(768)])\n"
                                "  im.putdata([(x * (n + 1) + y * 3) % 256 for y in range(200) "
                                "for x in range(320)])\n"
                                "  im.save('" +
                                (dir / "pics").string() + "/P%d.PCX' % n)\"";
        if (std::system(cmd.c_str()) != 0) std::abort();
        std::vector<uint8_t> art(16 + 8 * 1024, 0);
        const long header[4] = {1, 0, 0, 1023};
        // Writes the four header numbers low byte first: 1023 becomes 0xFF, 3, 0, 0 at bytes 12 to
        // 15. The sizes after them stay zero, so all tiles start empty.
        for (int f = 0; f < 4; f++)
            for (int i = 0; i < 4; i++) art[size_t(4 * f + i)] = uint8_t(header[f] >> (8 * i));
        std::ofstream(dir / "tiles000.art", std::ios::binary)
            .write(reinterpret_cast<const char *>(art.data()), std::streamsize(art.size()));
        std::ofstream script(dir / "capfil.txt", std::ios::binary);
        for (long t = 0; t < LINES; t++)
            script << t << ",pics\\P" << pictureof(t) << ".PCX," << (t * 7) % 288 << ","
                   << (t * 5) % 168 << ",32,32\r\n";
        script.close();
        fs::current_path(dir);
        dosgetcwd(curpath, sizeof curpath);
        seteditormode();
        // The 1000 captured tiles take 1024 bytes each, about 1 MB together, which fits in these 4
        // MiB.
        setuppool(4 << 20);
        std::strcpy(artfilename, "tiles000.art");
        scanartheaders();
        curtilefile = -1;
        loadpics(0);
    }
    ~replayhome() {
        if (capfil != -1) dosclose(capfil);
        capfil = -1;
        // The old directory is made current before the removal, so the process is not left in one
        // that no longer exists.
        fs::current_path(olddir);
        fs::remove_all(dir);
        std::free(pic);
        pic = buf2 = nullptr;
    }
};

template <typename F> void replay(benchmark::State &state, F pictureof) {
    replayhome home(pictureof);
    for (auto _ : state) {
        updatescript(0, MAXTILES - 1);
        // A lower count means that lines were passed over, which would make the replay look faster
        // than it is.
        if (replaycaptured != LINES) state.SkipWithError("lines skipped");
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}

// The lines of one picture together, as a tile set's captures usually come.
void BM_replaygrouped(benchmark::State &state) {
    // Tiles 0 to 249 use picture 0, 250 to 499 picture 1 and so on, so the picture changes three
    // times in a replay.
    replay(state, [](long t) { return t * PICTURES / LINES; });
}
BENCHMARK(BM_replaygrouped)->Unit(benchmark::kMillisecond);

// Every line from another picture than the line before.
void BM_replayalternating(benchmark::State &state) {
    // Each picture still serves 250 lines, but the picture now changes 999 times.
    replay(state, [](long t) { return t % PICTURES; });
}
BENCHMARK(BM_replayalternating)->Unit(benchmark::kMillisecond);

} // namespace
