// The program's entry: the command line, then the machine, then the editor.
#include "core/core.h"
#include "program/editor.h"
#include "core/gitset.h"
#include "pictures/pngset.h"
#include "pictures/review.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by everything that goes through badusage. describe and merge also return 2 for failures
// of their own, so that status alone does not tell a bad command line from a file they could not
// handle.
constexpr int EXIT_USAGE = 2;

// The whole text is one literal passed as the format string with no arguments after it, so a
// percent sign added to it must be written twice.
void usage(FILE *out) {
    std::fprintf(out,
                 "Usage: tilsmede [--headless] [--mute] [--fullscreen | --window] [--scale MODE]\n"
                 "                [--keys SCRIPT | --keys-file FILE] [SERIES]\n"
                 "       tilsmede --new DIR\n"
                 "       tilsmede --export-png DIR [FIRST[-LAST]] | --import-png DIR\n"
                 "       tilsmede --renumber-maps [FILE]\n"
                 "       tilsmede --describe FILE | --merge BASE OURS THEIRS [PATH]\n"
                 "       tilsmede --compare OLD NEW OUT.png | --git-setup\n"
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
                 "  --describe FILE  print an archive, palette.dat or map as text (for git diff)\n"
                 "  --merge BASE OURS THEIRS [PATH]\n"
                 "                   merge an archive or palette.dat tile by tile into OURS\n"
                 "                   (git's merge driver)\n"
                 "  --compare OLD NEW OUT.png\n"
                 "                   draw every tile that differs, old beside new, into OUT.png\n"
                 "  --git-setup      set up the diff and merge drivers for the set here in git\n"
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
    // Reads one number at s and leaves s on the first character after it, so two calls with a step
    // over the dash between them read a whole range.
    auto number = [&](long &v) {
        // At least one digit is required, which refuses an empty word, "-5" and the missing end in
        // "5-".
        if (*s < '0' || *s > '9') return false;
        // The limit is tested after each digit, so v is still below MAXTILES whenever it is
        // multiplied and a long run of digits cannot overflow it. With tiles up to 6143, "6144"
        // passes as 6, 61 and 614 and is refused at the last digit.
        for (v = 0; *s >= '0' && *s <= '9'; s++)
            if ((v = v * 10 + (*s - '0')) >= MAXTILES) return false;
        return true;
    };
    if (!number(first)) return -1;
    // A lone number is a range of one tile: "12" gives 12 to 12. A second number, if there is one,
    // overwrites this.
    last = first;
    // The comma steps over the dash before the second number is read.
    if (*s == '-' && (s++, !number(last))) return -1;
    // Anything left after the numbers refuses the word, as in "12-20x", and so does a range that
    // runs backwards, as in "20-12".
    return *s == 0 && first <= last ? 0 : -1;
}

// Turns a picture command's result into the exit status. Any nonzero result becomes 1, and
// pngseterror is read only then.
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
    // Printed whatever the result, since a recovery that succeeded may have something to tell as
    // well.
    if (!said.empty()) std::fprintf(stderr, "tilsmede: %s\n", said.c_str());
    // Only a negative result stops the command; a positive one counts as success here.
    return r < 0 ? -1 : 0;
}

// Prints the two parts with nothing between them, so the caller puts the space in one of them:
// "unknown option " before the word, or " stands alone" after it. The status is returned so that
// main can leave in the same statement.
int badusage(const char *why, const char *what) {
    std::fprintf(stderr, "tilsmede: %s%s\nTry 'tilsmede --help'\n", why, what);
    return EXIT_USAGE;
}

// The maps of the current directory renumbered as file says: 0 when every one
// followed (or nothing was owed), 1 when one did not or the file is unreadable.
int renumberfromfile(const char *file) {
    // Only the default file may be absent without it being an error. A file named on the command
    // line skips this test and goes straight to readrenumbering.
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

// Prints the text only once describefile has succeeded, so a refused file leaves standard output
// empty and gives its reason on standard error.
int describe(const char *file) {
    std::string text, why;
    if (describefile(file, text, why) != 0) {
        std::fprintf(stderr, "tilsmede: %s\n", why.c_str());
        return 2;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The text may still be in the stream's buffer, so a failed write, such as on a full disk, may
    // first show at this flush. It then gives status 2 instead of passing for a complete
    // description.
    return std::fflush(stdout) == 0 ? 0 : 2;
}

// 0 merged, 1 with the tiles changed on both sides named, 2 refused.
int merge(const char *base, const char *ours, const char *theirs, const char *path) {
    std::vector<long> conflicts;
    std::string why;
    const int r = mergesetfile(base, ours, theirs, conflicts, why);
    // PATH serves only as the name in messages; the merge itself reads and writes by the other
    // three. Git hands a merge driver temporary files, whose names would tell the user little.
    const char *name = path ? path : ours;
    if (r == 2) {
        std::fprintf(stderr, "tilsmede: %s: not merged: %s\n", name, why.c_str());
        return 2;
    }
    for (long t : conflicts) {
        // A negative entry stands for the file as a whole and not for a tile, so it is reported by
        // name.
        if (t < 0)
            std::fprintf(stderr, "%s: changed on both sides; ours kept\n", name);
        else
            std::fprintf(stderr, "tile %ld: changed on both sides\n", t);
    }
    // The closing advice fits tiles only, so a list that starts with a negative entry skips it.
    // Conflicts in tiles 12 and 40 print a line each and then one line saying that ours was kept
    // for "the tiles" and to mend "them".
    if (!conflicts.empty() && conflicts[0] >= 0)
        std::fprintf(stderr, "%s: ours kept for %s changed on both sides; mend %s in the editor\n",
                     name, conflicts.size() == 1 ? "the tile" : "the tiles",
                     conflicts.size() == 1 ? "it" : "them");
    return r;
}

// The result of comparearchives is read three ways: negative is a failure, 0 means no difference
// and no picture, and above 0 is the number of tiles drawn. Finding differences is not a failure,
// so both of the latter exit with 0.
int compare(const char *oldname, const char *newname, const char *out) {
    std::string why;
    const long n = comparearchives(oldname, newname, out, why);
    if (n < 0) {
        std::fprintf(stderr, "tilsmede: %s\n", why.c_str());
        return 1;
    }
    if (n == 0)
        std::printf("No tile differs: %s not written.\n", out);
    else
        std::printf("%ld tile%s differ%s: %s written.\n", n, n == 1 ? "" : "s", n == 1 ? "s" : "",
                    out);
    return 0;
}

bool ishelp(const char *a) {
    return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0;
}

} // namespace

// A command is recognised only as the first word, and each returns before platforminit, so it runs
// without starting the platform. Anything else falls through to the option loop and the editor.
int main(int argc, char **argv) {
    // The one-word commands stand alone.
    if (argc >= 2 && ishelp(argv[1])) {
        if (argc != 2) return badusage(argv[1], " takes nothing else");
        usage(stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        if (argc != 2) return badusage("--version takes nothing else", "");
        // The version is joined to the text by the preprocessor's literal pasting, so
        // TILSMEDE_VERSION must be a string literal.
        std::printf("tilsmede " TILSMEDE_VERSION "\n");
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--new") == 0) {
        if (argc != 3 || argv[2][0] == 0)
            return badusage("--new takes one directory and nothing else", "");
        return makestarterset(argv[2]) == 0 ? 0 : 1;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--export-png") == 0) {
        // The whole set, unless a fourth word makes parserange overwrite both ends.
        long first = 0, last = MAXTILES - 1;
        if (argc < 3 || argc > 4 || argv[2][0] == 0)
            return badusage("--export-png takes one directory, a range and nothing else", "");
        if (argc == 4 && parserange(argv[3], first, last) != 0)
            return badusage("not a tile range FIRST[-LAST] from 0 to 6143: ", argv[3]);
        // Comes after the checks of the command line, so a mistyped command touches nothing, and
        // before the export, which must not read a half-saved set.
        if (recoverhere() != 0) return 1;
        // The result is held while the notice is printed, so the notice appears on success and
        // failure alike and ahead of any error line.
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

    if (argc >= 2 && std::strcmp(argv[1], "--describe") == 0) {
        if (argc != 3 || argv[2][0] == 0)
            return badusage("--describe takes one file and nothing else", "");
        // Unlike the export, import and renumbering above, this command and the merge and
        // comparison below work on files named by the caller and do not call recoverhere first.
        return describe(argv[2]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--merge") == 0) {
        if (argc < 5 || argc > 6)
            return badusage("--merge takes BASE OURS THEIRS, a PATH and nothing else", "");
        return merge(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--compare") == 0) {
        if (argc != 5) return badusage("--compare takes OLD NEW OUT.png and nothing else", "");
        return compare(argv[2], argv[3], argv[4]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--git-setup") == 0) {
        if (argc != 2) return badusage("--git-setup takes nothing else", "");
        return gitsetup();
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
            // The third character tells the two options apart, 'f' or 'w'. If both are given, the
            // later one wins.
            opts.fullscreen = a[2] == 'f' ? 1 : 0;
        } else if (std::strcmp(a, "--scale") == 0) {
            // Tested before i moves on, so the loop does not take a word past the end of argv.
            if (i + 1 >= argc) return badusage("missing argument to ", a);
            const char *mode = argv[++i];
            if (std::strcmp(mode, "integer") != 0 && std::strcmp(mode, "smooth") != 0)
                return badusage("--scale takes smooth or integer, not ", mode);
            // Only the two accepted words get this far, so the first letter is enough.
            opts.integerscale = mode[0] == 'i';
        } else if (std::strcmp(a, "--keys") == 0 || std::strcmp(a, "--keys-file") == 0) {
            if (i + 1 >= argc) return badusage("missing argument to ", a);
            if (opts.keys || opts.keysfile) return badusage("only one key script: ", a);
            // "--keys" is six characters long, so a[6] is its terminator, while in "--keys-file"
            // it is the second dash.
            if (a[6] == 0)
                opts.keys = argv[++i];
            else
                opts.keysfile = argv[++i];
        } else if (ishelp(a) || std::strcmp(a, "--version") == 0 || std::strcmp(a, "--new") == 0 ||
                   std::strcmp(a, "--export-png") == 0 || std::strcmp(a, "--import-png") == 0 ||
                   std::strcmp(a, "--renumber-maps") == 0 || std::strcmp(a, "--describe") == 0 ||
                   std::strcmp(a, "--merge") == 0 || std::strcmp(a, "--compare") == 0 ||
                   std::strcmp(a, "--git-setup") == 0) {
            // Reached when a command is not the first word: "--mute --new DIR" is refused here
            // with "--new stands alone".
            return badusage(a, " stands alone");
        } else if (a[0] == '-' && a[1] != 0) {
            return badusage("unknown option ", a);
        } else {
            // A lone "-" also lands here, because the test above wants a character after the dash.
            if (series) return badusage("only one SERIES: ", a);
            series = a;
        }
    }

    // A result of -2 exits with status 2 and any other nonzero result with 1.
    if (const int up = platforminit(opts); up != 0) programexit(up == -2 ? 2 : 1);
    // series is still null when no prefix was named.
    programexit(editormain(series));
}
