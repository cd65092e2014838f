// What the tests share: a fresh directory per test, a model of an archive file to
// build fixtures with and to read saved archives back, and the real program run
// with a time limit and its two output streams kept apart.
#pragma once

#include "platform/le.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace harness {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Files.

inline bytes readbytes(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string readtext(const fs::path &p) {
    const bytes b = readbytes(p);
    return std::string(b.begin(), b.end());
}

inline void writebytes(const fs::path &p, const bytes &data) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

inline void writetext(const fs::path &p, const std::string &text) {
    writebytes(p, bytes(text.begin(), text.end()));
}

// A screen shot the program wrote ({shot FILE} in a key script), as RGB triples
// row by row; empty when it cannot be read.
struct shot {
    long w = 0, h = 0;
    bytes rgb;
    bool ok() const { return !rgb.empty(); }
    const uint8_t *at(long x, long y) const { return &rgb[size_t(y * w + x) * 3]; }
};

// A shot's pixel in the DAC's 6-bit components.
struct rgb6 {
    int r = 0, g = 0, b = 0;
    bool operator==(const rgb6 &) const = default;
};
inline rgb6 rgb6at(const shot &s, long x, long y) {
    const uint8_t *p = s.at(x, y);
    return {p[0] >> 2, p[1] >> 2, p[2] >> 2};
}

// a / b rounded toward minus infinity.
inline long floordiv(long a, long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

inline shot readshot(const fs::path &p) {
    shot s;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return s;
    image.format = PNG_FORMAT_RGB;
    bytes rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return s;
    s.w = long(image.width);
    s.h = long(image.height);
    s.rgb = std::move(rgb);
    return s;
}

// The text of the edit screen's status line in a shot (the band at its rows 192 to
// 198, the glyphs' top seven rows), read cell by cell against the font of the
// set's tables.dat: a cell's pixels that differ from the band's commonest colour
// are the glyph.  The text ends at the first cell that is no glyph (the palette
// strip beside the band), blanks cut.
inline std::string statusline(const shot &s, const fs::path &tables) {
    const bytes t = readbytes(tables);
    if (!s.ok() || s.h < 200 || s.w < 224 || t.size() < 5376 + 1024) return "";
    std::vector<std::vector<uint8_t>> colours;
    for (long y = 192; y < 199; y++)
        for (long x = 0; x < 224; x++) colours.emplace_back(s.at(x, y), s.at(x, y) + 3);
    std::sort(colours.begin(), colours.end());
    std::vector<uint8_t> band;
    for (size_t i = 0, best = 0; i < colours.size();) {
        size_t j = i;
        while (j < colours.size() && colours[j] == colours[i]) j++;
        if (j - i > best) {
            best = j - i;
            band = colours[i];
        }
        i = j;
    }
    std::string text;
    for (long cell = 0; cell < s.w / 8; cell++) {
        uint8_t glyph[7] = {};
        for (long y = 0; y < 7; y++)
            for (long x = 0; x < 8; x++)
                if (!std::equal(band.begin(), band.end(), s.at(cell * 8 + x, 192 + y)))
                    glyph[y] |= uint8_t(0x80 >> x);
        int found = 0;
        for (int ch = 32; ch < 128 && !found; ch++)
            if (std::equal(glyph, glyph + 7, &t[size_t(5376 + ch * 8)])) found = ch;
        if (!found) break;
        text += char(found);
    }
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The text of the row of 8 x 8 cells whose top is shot row y, across the shot,
// read against the font of the set's tables.dat: a cell's pixels that differ
// from the row's commonest colour are the glyph, '?' a cell that is none; blanks
// at the end cut.
inline std::string textat(const shot &s, long y, const fs::path &tables) {
    const bytes t = readbytes(tables);
    if (!s.ok() || y < 0 || y + 8 > s.h || t.size() < 5376 + 1024) return "";
    std::map<std::vector<uint8_t>, long> seen;
    for (long j = y; j < y + 8; j++)
        for (long x = 0; x < s.w; x++) seen[std::vector<uint8_t>(s.at(x, j), s.at(x, j) + 3)]++;
    std::vector<uint8_t> bg;
    long most = 0;
    for (const auto &[c, n] : seen)
        if (n > most) most = n, bg = c;
    std::string text;
    for (long cell = 0; cell < s.w / 8; cell++) {
        uint8_t glyph[8] = {};
        for (long j = 0; j < 8; j++)
            for (long i = 0; i < 8; i++)
                if (!std::equal(bg.begin(), bg.end(), s.at(cell * 8 + i, y + j)))
                    glyph[j] |= uint8_t(0x80 >> i);
        char found = '?';
        for (int ch = 32; ch < 128; ch++)
            if (std::equal(glyph, glyph + 8, &t[size_t(5376 + ch * 8)])) {
                found = char(ch);
                break;
            }
        text += found;
    }
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// A directory of its own, made fresh and removed with everything in it at the end.
class tempdir {
  public:
    tempdir() {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = "tilsmede-";
        if (info) leaf += std::string(info->test_suite_name()) + "-" + info->name() + "-";
        for (char &ch : leaf)
            if (ch == '/') ch = '_';
        std::string tmpl = (fs::temp_directory_path() / (leaf + "XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "cannot make " << tmpl;
        path = tmpl;
    }
    ~tempdir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    tempdir(const tempdir &) = delete;
    tempdir &operator=(const tempdir &) = delete;

    fs::path path;
};

// The program keeps its own state (the recovery records) under XDG_STATE_HOME:
// every test process has one of its own, removed at the end, so that no test
// finds another's records or leaves its own in the home directory.
inline const fs::path statehome = [] {
    std::string tmpl = (fs::temp_directory_path() / "tilsmede-state-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return fs::path();
    setenv("XDG_STATE_HOME", tmpl.c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(statehome, ec);
    });
    return fs::path(tmpl);
}();

// A test with a fresh directory of its own in `dir`.
class tempdirtest : public testing::Test {
  protected:
    tempdir tmp;
    const fs::path dir = tmp.path;
};

// ---------------------------------------------------------------------------
// Archive files.

// One archive file as stored: the header, the tile sizes and attribute words of
// its range, and each tile's pixels column by column.
struct artfile {
    int32_t version = 1, numtiles = 0, start = 0, end = -1;
    std::vector<int16_t> sizx, sizy;
    std::vector<int32_t> anm;
    std::vector<bytes> pixels; // per tile, column by column
    bool whole = true;         // read back: the tiles' pixels fill the file exactly

    long count() const { return end - start + 1; }
    // Pixel (x, y) of tile t (a tile number of the file's range).
    uint8_t &at(long t, long x, long y) { return pixels[t - start][x * sizy[t - start] + y]; }
    uint8_t at(long t, long x, long y) const { return pixels[t - start][x * sizy[t - start] + y]; }
};

// Tiles start..end, all empty.
inline artfile emptyart(int32_t start, int32_t end) {
    artfile a;
    a.start = start;
    a.end = end;
    const long n = a.count();
    a.sizx.assign(n, 0);
    a.sizy.assign(n, 0);
    a.anm.assign(n, 0);
    a.pixels.assign(n, {});
    return a;
}

// Tile t of size w x h (a negative size stores no pixels) with the given pixels,
// column by column, and the attribute word.
inline void settile(artfile &a, long t, long w, long h, bytes pixels, int32_t anm = 0) {
    const long i = t - a.start;
    a.sizx[i] = int16_t(w);
    a.sizy[i] = int16_t(h);
    a.anm[i] = anm;
    a.pixels[i] = std::move(pixels);
}

// Tile t holding the pixels rows[y][x].
inline void settile(artfile &a, long t, const std::vector<std::vector<uint8_t>> &rows,
                    int32_t anm = 0) {
    bytes px;
    for (size_t x = 0; x < rows[0].size(); x++)
        for (size_t y = 0; y < rows.size(); y++) px.push_back(rows[y][x]);
    settile(a, t, long(rows[0].size()), long(rows.size()), std::move(px), anm);
}

inline bytes artbytes(const artfile &a) {
    bytes b;
    putle32(b, a.version);
    putle32(b, a.numtiles);
    putle32(b, a.start);
    putle32(b, a.end);
    for (auto v : a.sizx) putle16(b, v);
    for (auto v : a.sizy) putle16(b, v);
    for (auto v : a.anm) putle32(b, v);
    for (const auto &p : a.pixels) b.insert(b.end(), p.begin(), p.end());
    return b;
}

inline void writeart(const fs::path &p, const artfile &a) {
    writebytes(p, artbytes(a));
}

// The archive in b; a file cut short keeps the tiles read whole and is not whole.
inline artfile readart(const bytes &b) {
    artfile a;
    if (b.size() < 16) {
        a.whole = false;
        return a;
    }
    a.version = le32(&b[0]);
    a.numtiles = le32(&b[4]);
    a.start = le32(&b[8]);
    a.end = le32(&b[12]);
    const long n = a.count();
    if (n < 0 || b.size() < size_t(16 + 8 * n)) {
        a.whole = false;
        return a;
    }
    size_t pos = 16 + 8 * n;
    for (long i = 0; i < n; i++) {
        a.sizx.push_back(le16(&b[16 + 2 * i]));
        a.sizy.push_back(le16(&b[16 + 2 * n + 2 * i]));
        a.anm.push_back(le32(&b[16 + 4 * n + 4 * i]));
        const long s = a.sizx[i] > 0 && a.sizy[i] > 0 ? long(a.sizx[i]) * a.sizy[i] : 0;
        if (pos + s > b.size()) {
            a.whole = false;
            a.sizx.pop_back(), a.sizy.pop_back(), a.anm.pop_back();
            a.end = int32_t(a.start + i - 1);
            return a;
        }
        a.pixels.emplace_back(b.begin() + long(pos), b.begin() + long(pos + s));
        pos += s;
    }
    a.whole = pos == b.size();
    return a;
}

inline artfile readart(const fs::path &p) {
    return readart(readbytes(p));
}

// ---------------------------------------------------------------------------
// The real program.

struct run {
    int status;      // the exit status, or 128 + the signal that ended it
    std::string out; // standard output
    std::string err; // standard error
    bool killed;     // still running at the time limit, and killed
};

inline std::ostream &operator<<(std::ostream &o, const run &r) {
    return o << "status " << r.status << (r.killed ? " (killed at the time limit)" : "")
             << "\n--- standard output:\n"
             << r.out << "\n--- standard error:\n"
             << r.err;
}

// argv[0] (looked up in PATH) run in dir with standard input empty; killed with
// everything it started when it has not ended within `seconds`, which fails the
// test.
inline run runcommand(const fs::path &dir, const std::vector<std::string> &argv, int seconds = 60) {
    run r{-1, {}, {}, false};
    int outpipe[2], errpipe[2];
    if (pipe2(outpipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return r;
    }
    if (pipe2(errpipe, O_CLOEXEC) != 0) {
        close(outpipe[0]), close(outpipe[1]);
        ADD_FAILURE() << "pipe";
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outpipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errpipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    // A group of its own, so that a kill reaches whatever it started too.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(outpipe[1]);
    close(errpipe[1]);
    if (spawned != 0) {
        close(outpipe[0]), close(errpipe[0]);
        ADD_FAILURE() << "cannot run " << argv[0] << " in " << dir << ": "
                      << std::strerror(spawned);
        return r;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pollfd fds[2] = {{outpipe[0], POLLIN, 0}, {errpipe[0], POLLIN, 0}};
    std::string *into[2] = {&r.out, &r.err};
    int live = 2;
    while (live > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            if (r.killed) break; // something outside the group still holds the pipes
            kill(-pid, SIGKILL);
            r.killed = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            continue;
        }
        if (poll(fds, 2, int(std::min<long>(left, 1000))) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                into[i]->append(chunk, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                live--;
            }
        }
    }
    for (auto &f : fds)
        if (f.fd >= 0) close(f.fd);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (r.killed) ADD_FAILURE() << argv[0] << " killed after " << seconds << " s";
    return r;
}

// The program run in dir with the arguments.
inline run runtilsmede(const fs::path &dir, const std::vector<std::string> &args,
                       int seconds = 60) {
    std::vector<std::string> argv{TILSMEDE_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return runcommand(dir, argv, seconds);
}

// The program headless and mute with a key script, and the series when one is given.
inline run playkeys(const fs::path &dir, const std::string &keys, const std::string &series = "",
                    int seconds = 60) {
    std::vector<std::string> args{"--headless", "--mute", "--keys", keys};
    // One argument may not pass 128 KiB: a longer script goes in a file beside dir.
    if (keys.size() > 65536) {
        const fs::path file = dir.parent_path() / (dir.filename().string() + ".keys");
        writebytes(file, bytes(keys.begin(), keys.end()));
        args = {"--headless", "--mute", "--keys-file", file.string()};
    }
    if (!series.empty()) args.push_back(series);
    return runtilsmede(dir, args, seconds);
}

// The program headless and mute with a key script, started in dir in the
// background with its output thrown away: its process id.
inline pid_t startkeys(const fs::path &dir, const std::string &keys) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        execl(TILSMEDE_BIN, TILSMEDE_BIN, "--headless", "--mute", "--keys", keys.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

// The index of the recovery record the program keeps for the set in dir, or "".
inline std::string recoveryindex(const fs::path &dir) {
    std::error_code ec;
    const std::string want = "directory " + fs::canonical(dir, ec).string() + "\n";
    for (const auto &e : fs::directory_iterator(statehome / "tilsmede" / "recovery", ec)) {
        if (!e.is_directory() || e.path().filename() == "old") continue;
        const std::string text = readtext(e.path() / "record");
        if (text.find(want) != std::string::npos) return text;
    }
    return "";
}

// A starter set made by the program itself in dir.
inline void makestarter(const fs::path &dir) {
    const run r = runtilsmede(dir.parent_path(), {"--new", dir.string()});
    ASSERT_EQ(r.status, 0) << r;
}

} // namespace harness
