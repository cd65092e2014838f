// The program's entry: the command line, then the machine, then the editor.
#include "core/core.h"
#include "program/editor.h"
#include "pictures/pngset.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_USAGE = 2;

void usage(FILE *out) {
    std::fprintf(out,
                 "Usage: tilsmede [--headless] [--mute] [--fullscreen | --window] [--scale MODE]\n"
                 "                [--keys SCRIPT | --keys-file FILE] [SERIES]\n"
                 "       tilsmede --new DIR\n"
                 "       tilsmede --export-png DIR [FIRST[-LAST]] | --import-png DIR\n"
                 "       tilsmede --renumber-maps [FILE]\n"
                 "       tilsmede --help | --version\n"
                 "\n"
                 "Edits the tile artwork in the current directory: tables.dat, palette.dat,\n"
                 "names.h, the archives tiles000.art, tiles001.art ... and the maps *.MAP.\n"
                 "\n"
                 "  SERIES           archive prefix instead of \"tiles\" (first five characters,\n"
                 "                   padded with '_')\n"
                 "  --headless       no window and no sound; the clock runs only while waiting\n"
                 "  --mute           no speaker sound\n"
                 "  --fullscreen     start full screen this time\n"
                 "  --window         start in a window this time\n"
                 "  --scale MODE     smooth (a 4:3 fit, the default) or integer (whole multiples)\n"
                 "  --keys SCRIPT    take keys from SCRIPT first ({esc}, {up}, {wait MS} ...)\n"
                 "  --keys-file FILE take the key script from FILE\n"
                 "  --new DIR        create DIR with a starter tile set and exit\n"
                 "  --export-png DIR [FIRST[-LAST]]\n"
                 "                   write the tiles (default all) as DIR/NNNN.png with the\n"
                 "                   manifest DIR/tiles.txt, and exit\n"
                 "  --import-png DIR read DIR/tiles.txt and its PNG files into the archives and\n"
                 "                   names.h here, all or nothing, and exit\n"
                 "  --renumber-maps [FILE]\n"
                 "                   renumber the maps *.MAP here as FILE (default\n"
                 "                   tilsmede-pending.txt) says they still owe, and exit\n"
                 "  -h, --help       show this text\n"
                 "  --version        show the version\n"
                 "\n"
                 "Main keys of the edit screen (F1 shows them all):\n"
                 "  arrows move the cursor, Shift+arrows choose the colour, Space paints,\n"
                 "  PgUp/PgDn step through the tiles, g goes to a tile, v opens the tile\n"
                 "  browser (Enter edits the highlighted tile), u imports a picture, n names\n"
                 "  the tile, Esc asks whether to quit (y saves what changed).\n"
                 "  z/Z zoom, # grid, w tiled view.\n"
                 "In the window: F11 or Alt+Enter for full screen; the pointer is the cursor,\n"
                 "Ctrl+F10 captures the mouse for relative motion and gives it back.\n");
}

// FIRST or FIRST-LAST, tile numbers in order; 0, or -1.
int parserange(const char *s, long &first, long &last) {
    auto number = [&](long &v) {
        if (*s < '0' || *s > '9') return false;
        for (v = 0; *s >= '0' && *s <= '9'; s++)
            if ((v = v * 10 + (*s - '0')) >= MAXTILES) return false;
        return true;
    };
    if (!number(first)) return -1;
    last = first;
    if (*s == '-' && (s++, !number(last))) return -1;
    return *s == 0 && first <= last ? 0 : -1;
}

int batchdone(int result) {
    if (result == 0) return 0;
    std::fprintf(stderr, "tilsmede: %s\n", pngseterror);
    return 1;
}

// A save of the set a kill cut short finished or undone before a batch command
// reads the set, said on standard error: 0, or -1 when a commit record cannot be
// read.
int recoverhere() {
    std::string said;
    const int r = recoverset(said);
    if (!said.empty()) std::fprintf(stderr, "tilsmede: %s\n", said.c_str());
    return r < 0 ? -1 : 0;
}

int badusage(const char *why, const char *what) {
    std::fprintf(stderr, "tilsmede: %s%s\nTry 'tilsmede --help'\n", why, what);
    return EXIT_USAGE;
}

// The maps of the current directory renumbered as file says: 0 when every one
// followed (or nothing was owed), 1 when one did not or the file is unreadable.
int renumberfromfile(const char *file) {
    if (!file && !dosexists(PENDINGFILE)) {
        std::printf("No renumbering is owed here: there is no %s.\n", PENDINGFILE);
        return 0;
    }
    if (!file) file = PENDINGFILE;
    std::vector<mapdebt> owed;
    char why[200];
    if (readrenumbering(file, owed, why, sizeof why) != 0) {
        std::fprintf(stderr, "tilsmede: %s\n", why);
        return 1;
    }
    return renumbermaps(owed, file) == 0 ? 0 : 1;
}

bool ishelp(const char *a) {
    return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0;
}

} // namespace

int main(int argc, char **argv) {
    // The one-word commands stand alone.
    if (argc >= 2 && ishelp(argv[1])) {
        if (argc != 2) return badusage(argv[1], " takes nothing else");
        usage(stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        if (argc != 2) return badusage("--version takes nothing else", "");
        std::printf("tilsmede " TILSMEDE_VERSION "\n");
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--new") == 0) {
        if (argc != 3 || argv[2][0] == 0)
            return badusage("--new takes one directory and nothing else", "");
        return makestarterset(argv[2]) == 0 ? 0 : 1;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--export-png") == 0) {
        long first = 0, last = MAXTILES - 1;
        if (argc < 3 || argc > 4 || argv[2][0] == 0)
            return badusage("--export-png takes one directory, a range and nothing else", "");
        if (argc == 4 && parserange(argv[3], first, last) != 0)
            return badusage("not a tile range FIRST[-LAST] from 0 to 6143: ", argv[3]);
        if (recoverhere() != 0) return 1;
        const int r = exportpngset(argv[2], first, last);
        std::fputs(pngsetnotice.c_str(), stderr);
        return batchdone(r);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--import-png") == 0) {
        if (argc != 3 || argv[2][0] == 0)
            return badusage("--import-png takes one directory and nothing else", "");
        if (recoverhere() != 0) return 1;
        const int r = importpngset(argv[2]);
        std::fputs(pngsetnotice.c_str(), stderr);
        return batchdone(r);
    }

    if (argc >= 2 && std::strcmp(argv[1], "--renumber-maps") == 0) {
        if (argc > 3 || (argc == 3 && argv[2][0] == 0))
            return badusage("--renumber-maps takes one file at most and nothing else", "");
        if (recoverhere() != 0) return 1;
        return renumberfromfile(argc == 3 ? argv[2] : nullptr);
    }

    platformoptions opts;
    const char *series = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "--headless") == 0) {
            opts.headless = true;
        } else if (std::strcmp(a, "--mute") == 0) {
            opts.mute = true;
        } else if (std::strcmp(a, "--fullscreen") == 0 || std::strcmp(a, "--window") == 0) {
            opts.fullscreen = a[2] == 'f' ? 1 : 0;
        } else if (std::strcmp(a, "--scale") == 0) {
            if (i + 1 >= argc) return badusage("missing argument to ", a);
            const char *mode = argv[++i];
            if (std::strcmp(mode, "integer") != 0 && std::strcmp(mode, "smooth") != 0)
                return badusage("--scale takes smooth or integer, not ", mode);
            opts.integerscale = mode[0] == 'i';
        } else if (std::strcmp(a, "--keys") == 0 || std::strcmp(a, "--keys-file") == 0) {
            if (i + 1 >= argc) return badusage("missing argument to ", a);
            if (opts.keys || opts.keysfile) return badusage("only one key script: ", a);
            if (a[6] == 0)
                opts.keys = argv[++i];
            else
                opts.keysfile = argv[++i];
        } else if (ishelp(a) || std::strcmp(a, "--version") == 0 || std::strcmp(a, "--new") == 0 ||
                   std::strcmp(a, "--export-png") == 0 || std::strcmp(a, "--import-png") == 0 ||
                   std::strcmp(a, "--renumber-maps") == 0) {
            return badusage(a, " stands alone");
        } else if (a[0] == '-' && a[1] != 0) {
            return badusage("unknown option ", a);
        } else {
            if (series) return badusage("only one SERIES: ", a);
            series = a;
        }
    }

    if (const int up = platforminit(opts); up != 0) programexit(up == -2 ? 2 : 1);
    programexit(editormain(series));
}
