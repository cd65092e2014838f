// Start-up, the edit loop and shutdown.
#include "browser/browser.h"
#include "core/core.h"
#include "core/recovery.h"
#include "pictures/capture.h"
#include "program/editor.h"
#include "screen/screen.h"
#include "edit/edit.h"
#include "palette/palette.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int PATHLEN = 160;
constexpr char DASHES[] =
    "------------------------------------------------------------------------------";
static_assert(sizeof DASHES == 79);

// The archive file 000 of a series: its first five characters, padded with '_'.
void seriesartname(const char *series, char *name) {
    if (!series) {
        std::strcpy(name, "tiles000.art");
        return;
    }
    int i = 0;
    for (; i < 5 && series[i]; i++) name[i] = series[i];
    for (; i < 5; i++) name[i] = '_';
    std::strcpy(name + 5, "000.art");
}

bool fileexists(const char *name) {
    int fil = dosopen(name, OPEN_READ);
    if (fil < 0) return false;
    dosclose(fil);
    return true;
}

// The next key byte; an extended key comes back as 0 with its scan code read and dropped.
int getplainkey() {
    int k = getch();
    if (k == 0) getch();
    return k;
}

// Where there is no tile set the notice offers another folder, or a starter set
// when none of its files is in the way.  In the home folder the set goes into a
// folder of its own, the first free of tilsmede-starter, tilsmede-starter-2, ...;
// elsewhere right here.
bool canmakestarter() {
    if (dosreadonly(".")) return false;
    if (hostathome()) return true;
    for (const char *f : {"palette.dat", "tables.dat", "tiles000.art", "names.h", "start.map"})
        if (fileexists(f)) return false;
    return true;
}

// Where s makes the starter set: "." or the free folder in the home folder.
void starterplace(char *dir, int size) {
    std::snprintf(dir, size_t(size), ".");
    if (!hostathome()) return;
    std::snprintf(dir, size_t(size), "tilsmede-starter");
    for (int n = 2; dosnametaken(dir) && n < 1000; n++)
        std::snprintf(dir, size_t(size), "tilsmede-starter-%d", n);
}

// The home directory is shown as the artist's system writes it.  What would keep
// changes from being saved, or the screen from showing, is said before the start,
// with what else is to be said (problem, or null).  Whether it offers the choice
// of a folder (there is no tile set here); the questions and the prompt for a key
// follow it.  recovered says what the start finished or undid of a save a kill
// cut short, or is empty.
bool startupnotice(const char *artname, const char *problem, const std::string &recovered) {
    const char *wanted[] = {"tables.dat", "palette.dat", "names.h", artname};
    char missing[80] = "";
    for (const char *w : wanted) {
        if (fileexists(w)) continue;
        if (missing[0]) std::strcat(missing, ", ");
        std::strcat(missing, w);
    }

    conprintf("%s\n\n", DASHES);
    conprintf("tilsmede %s\n\n", TILSMEDE_VERSION);
    conprintf("Tile artwork editor for a 3D map engine: paint, animate, browse and import.\n\n");
    char home[1024];
    hostgetcwd(home, sizeof home);
    conprintf("Home directory: %s\n\n", home);
    if (!recovered.empty()) conprintf("%s\n\n", recovered.c_str());
    if (missing[0]) {
        conprintf("Not found here: %s\n", missing);
        conprintf("(\"tilsmede --new DIR\" makes a starter set to try things on.)\n\n");
    } else {
        conprintf("Found tables.dat, palette.dat, names.h and %s.\n\n", artname);
    }
    bool warned = false;
    if (!fileexists("palette.dat")) {
        conprintf("palette.dat not found: shown in the starter set's colours, and not\n"
                  "written unless you adopt or edit a palette\n");
        warned = true;
    }
    if (dosreadonly(".")) {
        conprintf("The home directory is read-only: changes cannot be saved\n");
        warned = true;
    } else if (fileexists(artname) && dosreadonly(artname)) {
        conprintf("%s is read-only: changes cannot be saved\n", artname);
        warned = true;
    }
    if (namesnotread[0]) {
        conprintf("%s\n", namesnotread);
        conprintf("(The first save of names.h keeps it as it is now in names.h.bak.)\n");
        warned = true;
    }
    if (namesnotc[0]) {
        conprintf("%s:\n", namesnotc);
        conprintf("no C identifier, which the game's build cannot compile. It is kept as it is.\n");
        warned = true;
    }
    if (warned) conprintf("\n");
    if (problem) conprintf("%s\n\n", problem);
    const bool offer = !fileexists(artname);
    if (offer) {
        const bool starter = canmakestarter();
        char dir[40];
        starterplace(dir, sizeof dir);
        conprintf("There is no tile set here. Press c to choose another folder%s\n",
                  starter ? "" : ";");
        if (!starter)
            conprintf("any other key starts here with an empty set.\n\n");
        else if (std::strcmp(dir, ".") == 0)
            conprintf("or s to make a starter set here; any other key starts here with an empty "
                      "set.\n\n");
        else
            conprintf("or s to make a starter set in the new folder %s and open it;\n"
                      "any other key starts here with an empty set.\n\n",
                      dir);
    }
    return offer;
}

// The file picker over the folders, in the editor's screen, and the text screen
// again after it.  The folder chosen becomes the current directory.
void choosefolder() {
    char start[1024];
    dosgetcwd(start, sizeof start);
    if (std::strlen(start) > PATHLEN - 2) return; // refused with its reason at the start
    seteditormode();
    loadtables();
    if (loadpalettefile() != 0) usestarterpalette();
    loadpalette(palette.data());
    std::strcpy(curpath, start);
    std::strcpy(menupath, start);
    if (menuselectfolder() != 0) changedir(start);
    setvideomode(3);
}

// The notice, until a key starts the editor: c chooses another folder and s makes
// a starter set, where there is no tile set.  Work a session left unsaved here is
// offered back, and the answer starts the editor: whether to restore it after
// the load.
bool noticeloop(const char *artname) {
    const char *problem = nullptr;
    for (;;) {
        // A save a kill cut short is finished or undone before anything is read.
        std::string recovered;
        if (recoverset(recovered) < 0) startupfailed(recovered.c_str());
        // Read before the notice, which says what of it was not read.  One that is
        // there but cannot be read would lose its names at the next save.
        clearmemory(names);
        if (loadnames() != 0 && dosexists("names.h")) startupfailed("names.h: cannot be read");
        std::strcpy(artfilename, artname);
        char found[800] = "";
        const int recovery = recoveryfind(found, sizeof found);
        const bool offer = startupnotice(artname, recovery >= 2 ? found : problem, recovered);
        problem = nullptr;
        bool restore = false;
        if (recovery == 1) {
            conprintf("%s\n\n", found);
            restore = askyesno() == 1;
            if (!restore) {
                char where[700];
                recoverydecline(where, sizeof where);
                conprintf("The unsaved work was not restored: %s.\n\n", where);
            }
        }
        // Restored work owes the maps what the journal owes and more: the question
        // is then the quit's.
        if (restore) {
            takependingjournal();
        } else {
            startuprenumbering();
        }
        if (recovery != 1)
            conprintf(hostwindowed() ? "Press any key in the window to start.\n"
                                     : "Press any key to start.\n");
        conprintf("In the editor, F1 lists the keys.\n\n");
        conprintf("%s\n", DASHES);
        if (recovery == 1) return restore;
        const int k = getplainkey();
        if (!offer) return false;
        if (k == 'c' || k == 'C') {
            choosefolder();
        } else if ((k == 's' || k == 'S') && canmakestarter()) {
            char dir[40];
            starterplace(dir, sizeof dir);
            if (makestarterset(dir, false) != 0 || doschdir(dir) != 0)
                problem = "The starter set could not be made here.";
        } else {
            return false;
        }
    }
}

// The current directory is refused as home when the program could not find it
// again to save in.
void checkhome() {
    char cwd[1024];
    dosgetcwd(cwd, sizeof cwd);
    if (std::strlen(cwd) > PATHLEN - 2) {
        char msg[80];
        std::snprintf(msg, sizeof msg,
                      "tilsmede: the current directory's name is longer than %d characters",
                      PATHLEN - 2);
        startupfailed(msg);
    }
    // A backslash is a separator to the program.
    char host[1024];
    hostgetcwd(host, sizeof host);
    if (std::strchr(host, '\\'))
        startupfailed("tilsmede: the current directory's name holds a backslash");
}

void startup(const char *series) {
    resetpalette();
    resetcore();
    resetrecovery();
    resetdisplay();
    resetbrowser();
    resetundo();

    char artname[20];
    seriesartname(series, artname);
    // Closing the window before anything is loaded just ends the program.
    setcloseaction(CLOSE_ENDS, 0);
    checkhome();
    const bool restore = noticeloop(artname);
    checkhome(); // the notice may have gone to another folder
    setcloseaction(CLOSE_ESCAPE);

    // The home directory is where we are started (checkhome has seen that it fits);
    // the program file lives elsewhere.
    char cwd[PATHLEN];
    dosgetcwd(cwd, sizeof cwd);
    size_t cwdlen = std::strlen(cwd);
    char progpath[PATHLEN + 16];
    std::snprintf(progpath, sizeof progpath, "%s%sTILSMEDE.EXE", cwd,
                  cwdlen > 0 && cwd[cwdlen - 1] == '\\' ? "" : "\\");

    seteditormode();

    loadtables();

    printext256(80, 84, 4, 0, "Vexlor 7/24/96");
    printext256(80, 92, 4, 0, "Rebuilt as tilsmede " TILSMEDE_VERSION);
    std::snprintf(printbuf, sizeof printbuf, "Loading %s...", artfilename);
    printext256(80, 108, 4, 0, printbuf);

    initmenupaths(progpath);

    mousereset();
    moustat = 1;

    // Without palette.dat the screens show in the starter set's colours; the file
    // is written only when the artist adopts a palette.
    if (loadpalettefile() != 0) usestarterpalette();

    setuppool();

    scanartheaders();

    loadpics(0);

    keystateptr = keyflagbyte();

    loadwall(buf.data(), picnum);
    c = xdim >> 1;
    d = ydim >> 1;
    if (restore) recoveryrestore();
    undoenter();

    drawmainscreen();
    recoverystart();
}

// The question on the status line, answered with y or n (Escape for n).  The close
// button is no answer: the prompt stays until one is typed.
bool confirm(const char *question) {
    printmessage(question);
    setcloseaction(CLOSE_IGNORED);
    int k;
    do {
        k = getplainkey();
    } while (k != 'y' && k != 'Y' && k != 'n' && k != 'N' && k != 27);
    setcloseaction(CLOSE_ESCAPE);
    return k == 'y' || k == 'Y';
}

// palette.dat, when the palette screen's kept changes left the palette other than
// the file holds.  0, or -1 with the reason on the status line.
} // namespace

int savechanges() {
    savewall(buf.data(), picnum);
    gohome();
    savechange also;
    char why[64];
    const auto refuse = [&](const char *name) {
        changedrop(also);
        printmessage(notsaved(name, why, sizeof why));
        return -1;
    };
    const bool palettechanged = palette != filepalette;
    if (palettechanged) {
        if (writepalettecopy("palette.tmp", why, sizeof why) != 0) return refuse("palette.dat");
        changeput(also, "palette.tmp", "palette.dat");
    }
    if (savepics(&also) != 0) {
        changedrop(also);
        return -1;
    }
    // No archive to save: the names and the palette go in place together.
    const bool withnames = !also.temps.empty() && needtosavenames;
    if (withnames) {
        if (savenamescopy("names.tmp") != 0)
            return refuse(namesoriginal.empty() ? "names.h" : "names.h.bak");
        changeput(also, "names.tmp", "names.h");
    } else if (savenames() != 0) {
        changedrop(also);
        return -1;
    }
    std::string refused;
    if (doscommit(".", also, &refused) != 0) {
        printmessage(notsaved(refused.c_str(), why, sizeof why));
        return -1;
    }
    if (withnames) needtosavenames = 0;
    if (palettechanged) paletteonfile();
    return 0;
}

namespace {

// How the edit loop ends.
enum quitresult { QUIT_NOT, QUIT_SAVED, QUIT_UNSAVED };

// "Quit? (Y/N)", and on y the changes saved.  A save that is refused keeps the
// editor open with its reason on the status line (and in reason), the first time;
// when the next quit is refused too, the artist may end without saving.
int quitprompt(bool &refused, char *reason) {
    if (!confirm("Quit? (Y/N)")) {
        clearstatusline();
        return QUIT_NOT;
    }
    if (savechanges() == 0) return QUIT_SAVED;
    std::memcpy(reason, statustext, sizeof statustext);
    if (!refused) {
        refused = true;
        return QUIT_NOT;
    }
    // The reason may have run over the palette strip: the screen is drawn afresh.
    drawmainscreen();
    if (confirm("Quit without saving? (Y/N)")) return QUIT_UNSAVED;
    drawmainscreen();
    printmessage(reason);
    return QUIT_NOT;
}

// The edit loop, until the artist quits: QUIT_SAVED, or QUIT_UNSAVED with the
// reason the last save was refused.
int editloop(char *reason) {
    bool refused = false;
    for (;;) {
        if (kbhit()) {
            ch = static_cast<uint8_t>(getch());
            beginstep();
            const uint8_t key = ch;
            uint8_t scancode = 0;
            if (ch == 0) {
                ch = scancode = static_cast<uint8_t>(getch());
                keystate = *keystateptr;
                extendedkeys();
                ch = 0;
            }
            plainkeys();
            endstep(key ? key : scancode, key == 0);
        }
        // The marks follow the keys and the mouse before anything looks at the screen.
        updatemarks();
        if (moustat == 1) mousestep();
        updatemarks();
        if (ch == 27) {
            const int quit = quitprompt(refused, reason);
            if (quit != QUIT_NOT) return quit;
            ch = 0;
        }
    }
}

// 0 with every change saved and every map renumbered; 1 when a map was not
// renumbered, or the artist ended without saving: then nothing more is written,
// and the console, which outlives the status line, says why and what was lost.
int shutdown(int quit, const char *reason) {
    setvideomode(3);
    int mapsfollowed = 0;
    if (quit == QUIT_UNSAVED) {
        conprintf("%s\n", reason);
        if (allasksave) conprintf("%s was not saved; its changes are lost.\n", artfilename);
        if (needtosavenames) conprintf("names.h was not saved; the new names are lost.\n");
        if (palette != filepalette)
            conprintf("palette.dat was not saved; the palette changes are lost.\n");
        keepmapsowed();
    } else {
        mapsfollowed = updatemaps();
    }
    recoverydone();
    if (capfil != -1) {
        dosclose(capfil);
        capfil = -1;
    }
    return quit == QUIT_SAVED && mapsfollowed == 0 ? 0 : 1;
}

} // namespace

void initmenupaths(const char *filename) {
    int lastslash = -1;
    for (int i = 0; i < PATHLEN && filename[i]; i++)
        if (filename[i] == '\\') lastslash = i;
    int len = lastslash < 0 ? 0 : lastslash;
    std::memcpy(curpath, filename, len);
    curpath[len] = 0;
    std::strcpy(menupath, curpath);
}

void loadtables() {
    int fil = dosopen("tables.dat", OPEN_READWRITE);
    // A copy that may not be written is still read.
    if (fil < 0) fil = dosopen("tables.dat", OPEN_READ);
    if (fil < 0) {
        // The text still shows, in the font the starter set's tables.dat carries.
        std::memcpy(textfont.data(), romfont8x8(), textfont.size());
        return;
    }
    uint8_t raw[4096];
    long got = dosread(fil, raw, sizeof raw);
    if (got >= 0 && dosseek(fil, 5376, SEEK_SET) == 5376 && dosread(fil, textfont.data(), 1024) < 0)
        got = -1;
    dosclose(fil);
    if (got < 0) startupfailed("tables.dat: cannot be read");
    for (long i = 0; i + 1 < got; i += 2) sintable[i / 2] = le16(raw + i);
}

int editormain(const char *series) {
    startup(series);
    char reason[sizeof statustext] = {};
    const int quit = editloop(reason);
    return shutdown(quit, reason);
}
