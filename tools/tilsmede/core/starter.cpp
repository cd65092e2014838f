// The starter tile set: a palette with its shade tables, the font and sine table,
// and one archive file of tiles that show what the editor does.  They are made
// when the program is built (startermake.cpp) and kept in it as they were made.
#include "core/core.h"
#include "palette/palette.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

// The files, each between a symbol and the one ending in "end".
#define STARTERFILE(symbol, file)                                                                  \
    ".global " #symbol "\n.hidden " #symbol "\n" #symbol ":\n.incbin \"" TILSMEDE_STARTERDIR       \
    "/" file "\"\n.global " #symbol "end\n.hidden " #symbol "end\n" #symbol "end:\n"
// Serves the starter set out of bytes assembled into the program's read-only data.
// usestarterpalette copies the palette and shade tables straight into the editor's own, with no
// file on disk. makestarterset instead writes a set to a directory: it looks for clashing names
// before writing, stores the embedded files, has the names and map made, and can print a listing.
// Only the first embedded file is aligned, so all four are read as plain bytes.
asm(".pushsection .rodata\n.balign 16\n" STARTERFILE(starterpalette, "palette.dat")
        STARTERFILE(startertables, "tables.dat") STARTERFILE(starterart, "tiles000.art")
            STARTERFILE(startertiles, "tiles.txt") ".popsection\n");
extern "C" const uint8_t starterpalette[], starterpaletteend[], startertables[], startertablesend[],
    starterart[], starterartend[], startertiles[], startertilesend[];

namespace {

// The end symbol labels the byte after the last one, so the difference of the two addresses is the
// length.
std::span<const uint8_t> between(const uint8_t *start, const uint8_t *end) {
    return {start, size_t(end - start)};
}

} // namespace

void usestarterpalette() {
    const std::span<const uint8_t> file = between(starterpalette, starterpaletteend);
    std::memcpy(palette.data(), file.data(), palette.size());
    // Shade table s begins at palette.size() + s * 256, so table 2 lies 512 bytes past the
    // palette. The embedded file must hold 256 bytes for every row of palookup.
    for (size_t s = 0; s < palookup.size(); s++)
        std::memcpy(palookup[s].data(), file.data() + palette.size() + s * 256, 256);
    usepalette();
    paletteonfile();
}

namespace {

// An empty dir gives the bare name, relative to the current directory; "/" gives "/names.h"
// without a doubled slash.
std::string joinpath(const std::string &dir, const char *name) {
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') return dir + "/" + name;
    return dir + name;
}

bool exists(const std::string &path) {
    int fil = dosopen(path.c_str(), OPEN_READ);
    if (fil < 0) return false;
    dosclose(fil);
    return true;
}

long filesize(const std::string &path) {
    int fil = dosopen(path.c_str(), OPEN_READ);
    if (fil < 0) return -1;
    long size = dosseek(fil, 0, SEEK_END);
    dosclose(fil);
    return size;
}

// A word as a shell reads it back: quoted when it holds anything but plain
// characters.
std::string shellword(const std::string &w) {
    // An empty word is quoted too, as '' , since it would otherwise vanish from the command.
    if (!w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789/._-+,:@%") == std::string::npos)
        return w;
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting reopened: it's becomes 'it'\''s'.
    for (char ch : w) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

} // namespace

// The temporary name is one that setleftover in setchange.cpp recognises, such as
// "tables.dat.tmp". An output with a new name needs an entry there as well.
int writestarterfile(const std::string &path, std::span<const uint8_t> data) {
    const std::string temp = path + ".tmp";
    return dossavewhole(temp.c_str(), path.c_str(), data.data(), long(data.size()));
}

// Returns 0, or -1 after a failure; tell governs only the listing on stdout. Files written before
// a failure stay in the directory.
int makestarterset(const char *dir, bool tell) {
    std::string d(dir);
    while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();

    if (dosmkdir(d.c_str()) < 0) {
        std::fprintf(stderr, "tilsmede: cannot create the directory %s\n", dir);
        return -1;
    }
    // Includes the two files made by makestarternames and makestartermap, so this list must grow
    // with any new output.
    const char *targets[] = {"palette.dat", "tables.dat", "tiles000.art", "names.h", "start.map"};
    // Every clash is reported before giving up, not just the first.
    bool clash = false;
    for (const char *t : targets) {
        if (!exists(joinpath(d, t))) continue;
        std::fprintf(stderr, "tilsmede: %s already exists\n", joinpath(d, t).c_str());
        clash = true;
    }
    if (clash) {
        std::fprintf(stderr, "tilsmede: nothing written; choose a new directory\n");
        return -1;
    }

    const struct output {
        const char *name;
        std::span<const uint8_t> data;
        const char *what;
    } outputs[] = {
        {"palette.dat", between(starterpalette, starterpaletteend),
         "8 colour rows of 32 shades and the shade tables"},
        {"tables.dat", between(startertables, startertablesend), "sine table and the 8x8 font"},
        {"tiles000.art", between(starterart, starterartend), "tiles 0-255"},
    };
    if (tell) std::printf("Starter set in %s:\n", d.c_str());
    for (const output &o : outputs) {
        if (writestarterfile(joinpath(d, o.name), o.data) != 0) {
            std::fprintf(stderr, "tilsmede: cannot write %s\n", joinpath(d, o.name).c_str());
            return -1;
        }
        if (tell) std::printf("  %-12s %7zu bytes  %s\n", o.name, o.data.size(), o.what);
    }
    if (makestarternames(d.c_str()) != 0 || makestartermap(d.c_str()) != 0) return -1;
    if (!tell) return 0;
    // The embedded text has no terminating zero, so its length comes from the symbols.
    std::fwrite(startertiles, 1, size_t(startertilesend - startertiles), stdout);
    const char *more[][2] = {{"names.h", "names of the tiles above"},
                             {"start.map", "two rooms built of the tiles"}};
    // These two have no embedded copy to measure, so their sizes are read back from disk.
    for (const auto &m : more)
        std::printf("  %-12s %7ld bytes  %s\n", m[0], filesize(joinpath(d, m[0])), m[1]);
    char command[4096];
    programcommand(command, sizeof command);
    std::printf("Start the editor there: cd %s && %s\n", shellword(d).c_str(),
                shellword(command).c_str());
    return 0;
}
