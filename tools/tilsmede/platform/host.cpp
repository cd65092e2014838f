// The machine's start and end, and the host it runs on: headless, or a window
// with the speaker.  platforminit picks the host once; from then on the clock,
// the retrace, the presenting and the keys and mouse after the key script all
// come from that choice.
#include "platform/machine.h"
#include "platform/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool cleanedup = false; // the window and the threads are already given back

void cleanup() {
    if (cleanedup) return;
    cleanedup = true;
    waitbackground();
    stoptimer();
    stopspeaker();
    host->close();
    std::fflush(stdout);
}

// The key script file whole: 0, -1 when it cannot be read, -2 when it is larger
// than KEYSCRIPTMAX (found before more than that is read, whatever the file is).
int readscriptfile(const char *name, std::string &text) {
    FILE *f = std::fopen(name, "rb");
    if (!f) return -1;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > KEYSCRIPTMAX) {
        std::fclose(f);
        return -2;
    }
    char chunk[65536];
    size_t n;
    bool big = false;
    while (!big && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        big = text.size() + n > size_t(KEYSCRIPTMAX);
        if (!big) text.append(chunk, n);
    }
    bool bad = std::ferror(f);
    std::fclose(f);
    return big ? -2 : bad ? -1 : 0;
}

// Shots land where the program was started, whatever directory it is in later.
void anchorshots(keyscript &script) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return;
    for (std::string &file : script.files)
        if (file[0] != '/') file = std::string(cwd) + "/" + file;
}

// ---------------------------------------------------------------------------
// Headless: nothing to open or show, and nothing to type once the script is
// used up.

int headlessopen(const platformoptions &) {
    return 0;
}

void headlessnothing() {}

// Each read changes the answer; each start of a retrace is one frame later.
bool headlessretrace() {
    static bool lastin = true;
    lastin = !lastin;
    if (lastin) advanceclock();
    return lastin;
}

[[noreturn]] bool headlesskeywaiting() {
    scriptended();
}

[[noreturn]] int headlesstakekey() {
    scriptended();
}

[[noreturn]] void headlesstakemouse(int &, int &) {
    scriptended();
}

bool headlesspointer(int &, int &) {
    return false;
}

int headlesswheel() {
    return 0;
}

bool headlessspaceheld() {
    return false;
}

// The buttons of the script's last mouse report stay held.
int16_t headlessbuttons(int16_t scripted) {
    return scripted;
}

// ---------------------------------------------------------------------------
// The window, and the speaker unless muted.

int windowopen(const platformoptions &opt) {
    if (openwindow(opt) != 0) return -1;
    if (!opt.mute) startspeaker();
    return 0;
}

} // namespace

const hostbackend headlesshost = {
    .virtualclock = true,
    .open = headlessopen,
    .close = headlessnothing,
    .retrace = headlessretrace,
    .idlewait = headlessnothing,
    .presentnow = headlessnothing,
    .timeslice = headlessnothing,
    .keywaiting = headlesskeywaiting,
    .takekey = headlesstakekey,
    .takemouse = headlesstakemouse,
    .buttons = headlessbuttons,
    .pointer = headlesspointer,
    .wheel = headlesswheel,
    .spaceheld = headlessspaceheld,
    .dropmouse = headlessnothing,
};

const hostbackend windowhost = {
    .virtualclock = false,
    .open = windowopen,
    .close = closewindow,
    .retrace = windowretrace,
    .idlewait = idlewait,
    .presentnow = presentnow,
    .timeslice = windowtimeslice,
    .keywaiting = windowkeywaiting,
    .takekey = windowtakekey,
    .takemouse = windowtakemouse,
    .buttons = windowbuttons,
    .pointer = windowpointer,
    .wheel = windowwheel,
    .spaceheld = windowspaceheld,
    .dropmouse = windowdropmouse,
};

void releasetimeslice() {
    host->timeslice();
}

void resetplatform() {
    host = &headlesshost;
    resetcard();
    resetinput();
    resetclock();
    setkeyscript({});
    setcloseaction(CLOSE_ESCAPE);
    resettimer();
    resetbackground();
    resetfileindex();
    speakerupdate();
    std::srand(1); // the sequence the runtime starts with
}

int platforminit(const platformoptions &opt) {
    static bool registered = false;
    if (!registered) {
        std::atexit(cleanup);
        registered = true;
    }
    resetplatform();
    host = opt.headless ? &headlesshost : &windowhost;

    keyscript script;
    if (opt.keys || opt.keysfile) {
        std::string text = opt.keys ? opt.keys : "";
        const int read = opt.keysfile ? readscriptfile(opt.keysfile, text) : 0;
        if (read == -2) {
            std::fprintf(stderr, "tilsmede: the key script %s is larger than %ld MiB\n",
                         opt.keysfile, KEYSCRIPTMAX >> 20);
            return -2;
        }
        if (read != 0) {
            std::fprintf(stderr, "tilsmede: cannot read the key script %s\n", opt.keysfile);
            return -1;
        }
        std::string error;
        if (parsekeyscript(text.c_str(), script, error) != 0) {
            std::fprintf(stderr, "tilsmede: %s%s%s\n", opt.keysfile ? opt.keysfile : "",
                         opt.keysfile ? ": " : "", error.c_str());
            return -1;
        }
        anchorshots(script);
    }
    setkeyscript(std::move(script));
    return host->open(opt);
}

void programexit(int status) {
#ifdef TILSMEDE_FUZZ
    // The fuzz targets run the program's own functions over and over in one
    // process; an exit there is a result to check, not the end.
    throw programexited{status};
#else
    cleanup();
    std::exit(status);
#endif
}

void programcommand(char *out, int size) {
    if (size <= 0) return;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::snprintf(out, size_t(size), "tilsmede");
        return;
    }
    self[n] = 0;
    // The plain name when the shell would find this very program by it.
    struct stat mine, found;
    const char *path = std::getenv("PATH");
    bool onpath = false;
    if (path && stat(self, &mine) == 0) {
        std::string dirs = path;
        for (size_t at = 0; at <= dirs.size() && !onpath;) {
            size_t end = dirs.find(':', at);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(at, end - at);
            std::string candidate = (dir.empty() ? "." : dir) + "/tilsmede";
            if (dir[0] == '/' && stat(candidate.c_str(), &found) == 0 &&
                found.st_ino == mine.st_ino && found.st_dev == mine.st_dev)
                onpath = true;
            at = end + 1;
        }
    }
    std::snprintf(out, size_t(size), "%s", onpath ? "tilsmede" : self);
}

int hostwindowed() {
    return host == &windowhost ? 1 : 0;
}

void startupfailed(const char *message) {
    if (host->virtualclock) {
        conprintf("%s\n", message);
        programexit(1);
    }
    // The text screen in the window, which stays until the user has read it.
    setvideomode(3);
    conprintf("%s\n", message);
    textscreenprint("\nPress any key or close the window to end.");
    setcloseaction(CLOSE_ENDS, 1);
    getch();
    programexit(1);
}

bool inretrace() {
    return host->retrace();
}

void consolechanged() {
    host->presentnow();
}
