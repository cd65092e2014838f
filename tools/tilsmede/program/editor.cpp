// Start-up, the edit loop and shutdown.
#include "browser/browser.h"
#include "core/core.h"
#include "pictures/capture.h"
#include "program/editor.h"
#include "screen/screen.h"
#include "edit/edit.h"
#include "palette/palette.h"
#include "platform/le.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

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
// when none of its files is in the way.
bool canmakestarter() {
    if (dosreadonly(".")) return false;
    for (const char *f : {"palette.dat", "tables.dat", "tiles000.art", "names.h", "start.map"})
        if (fileexists(f)) return false;
    return true;
}

// The home directory is shown as the artist's system writes it.  What would keep
// changes from being saved, or the screen from showing, is said before the start.
// Whether it offered the choice of a folder (there is no tile set here).
bool startupnotice(const char *artname, const char *problem) {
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
    if (missing[0]) {
        conprintf("Not found here: %s\n", missing);
        conprintf("(\"tilsmede --new DIR\" makes a starter set to try things on.)\n\n");
    } else {
        conprintf("Found tables.dat, palette.dat, names.h and %s.\n\n", artname);
    }
    bool warned = false;
    if (!fileexists("palette.dat")) {
        conprintf("palette.dat not found: shown in the starter set's colours, and not\n"
                  "written unless you adopt a palette\n");
        warned = true;
    }
    if (dosreadonly(".")) {
        conprintf("The home directory is read-only: changes cannot be saved\n");
        warned = true;
    } else if (fileexists(artname) && dosreadonly(artname)) {
        conprintf("%s is read-only: changes cannot be saved\n", artname);
        warned = true;
    }
    if (warned) conprintf("\n");
    if (problem) conprintf("%s\n\n", problem);
    const bool offer = !fileexists(artname);
    if (offer) {
        const bool starter = canmakestarter();
        conprintf("There is no tile set here. Press c to choose another folder%s\n",
                  starter ? "" : ";");
        conprintf("%sany other key starts here with an empty set.\n\n",
                  starter ? "or s to make a starter set here; " : "");
    }
    conprintf(hostwindowed() ? "Press any key in the window to start.\n"
                             : "Press any key to start.\n");
    conprintf("In the editor, F1 lists the keys.\n\n");
    conprintf("%s\n", DASHES);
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
// a starter set, where there is no tile set.
void noticeloop(const char *artname) {
    const char *problem = nullptr;
    for (;;) {
        const bool offer = startupnotice(artname, problem);
        problem = nullptr;
        const int k = getplainkey();
        if (!offer) return;
        if (k == 'c' || k == 'C') {
            choosefolder();
        } else if ((k == 's' || k == 'S') && canmakestarter()) {
            if (makestarterset(".", false) != 0)
                problem = "The starter set could not be made here.";
        } else {
            return;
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
    resetdisplay();
    resetbrowser();

    char artname[20];
    seriesartname(series, artname);
    // Closing the window before anything is loaded just ends the program.
    setcloseaction(CLOSE_ENDS, 0);
    checkhome();
    noticeloop(artname);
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

    std::strcpy(artfilename, artname);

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

    // One that is there but cannot be read would lose its names at the next save.
    if (loadnames() != 0 && dosexists("names.h")) startupfailed("names.h: cannot be read");

    scanartheaders();

    loadpics(0);

    keystateptr = keyflagbyte();

    loadwall(buf.data(), picnum);
    c = xdim >> 1;
    d = ydim >> 1;

    drawmainscreen();
}

// The close button is no answer: the prompt stays until one is typed.
void quitprompt() {
    printmessage("Quit? (Y/N)");
    setcloseaction(CLOSE_IGNORED);
    int k;
    do {
        k = getplainkey();
    } while (k != 'y' && k != 'Y' && k != 'n' && k != 'N' && k != 27);
    setcloseaction(CLOSE_ESCAPE);
    if (k == 'y' || k == 'Y') return;
    clearstatusline();
    ch = 0;
}

void editloop() {
    while (ch != 27) {
        if (kbhit()) {
            ch = static_cast<uint8_t>(getch());
            if (ch == 0) {
                ch = static_cast<uint8_t>(getch());
                keystate = *keystateptr;
                extendedkeys();
                ch = 0;
            }
            plainkeys();
        }
        if (moustat == 1) mousestep();
        if (ch == 27) quitprompt();
    }
}

// 0, or 1 when the archive file or names.h could not be written: the status line
// that says so is gone with the graphics mode, so the console says it once more.
int shutdown() {
    savewall(buf.data(), picnum);
    int saved = savepics();
    int namessaved = savenames();
    setvideomode(3);
    if (saved != 0 && dosreadonly(artfilename)) conprintf("%s is read-only\n", artfilename);
    if (saved != 0) conprintf("%s could not be written; its changes are lost.\n", artfilename);
    if (namessaved != 0) conprintf("names.h could not be written; the new names are lost.\n");
    updatemaps();
    if (capfil != -1) {
        dosclose(capfil);
        capfil = -1;
    }
    return saved == 0 && namessaved == 0 ? 0 : 1;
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
    for (long i = 0; i + 1 < got; i += 2) sintable[i / 2] = le16(raw + i);
    if (dosseek(fil, 5376, SEEK_SET) == 5376) dosread(fil, textfont.data(), 1024);
    dosclose(fil);
}

int editormain(const char *series) {
    startup(series);
    editloop();
    return shutdown();
}
