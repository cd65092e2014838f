// The capture script capfil.txt: one line "tile,picture,x1,y1,width,height" per
// captured tile, in the order of the tile numbers.  Looked up when a tile is
// imported again, rewritten at every recorded capture, and replayed to capture
// the recorded tiles again after their pictures changed.
#include "pictures/capture.h"

#include "core/core.h"
#include "screen/screen.h"
#include "pictures/picture.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char SCRIPTNAME[] = "capfil.txt";
constexpr char SCRIPTTEMP[] = "capfil.tmp";
constexpr long MAXDIGITS = 9; // a field with more is no number the script can hold

// A file of the home directory, by its full name.
std::string homefile(const char *name) {
    return std::string(curpath) + "\\" + name;
}

bool linebreak(uint8_t b) {
    return b == '\r' || b == '\n';
}

// A decimal field: blanks, an optional sign, digits, blanks.
bool numberfield(const char *s, const char *end, long &value) {
    while (s < end && *s == ' ') s++;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    long v = 0, digits = 0;
    for (; s < end && *s >= '0' && *s <= '9'; s++, digits++)
        if (digits < MAXDIGITS) v = v * 10 + (*s - '0');
    while (s < end && *s == ' ') s++;
    if (digits == 0 || digits > MAXDIGITS || s != end) return false;
    value = negative ? -v : v;
    return true;
}

// Where the walk over the script's lines stops: the first line from `from` whose
// leading number (0 when it has none) is at least, or with `above` more than,
// the tile number.
long walk(const std::vector<uint8_t> &text, long from, long tilenum, bool above) {
    const long len = long(text.size());
    long p = from;
    while (p < len) {
        long n = 0;
        for (long q = p; q < len && text[q] >= '0' && text[q] <= '9' && n < MAXTILES; q++)
            n = n * 10 + (text[q] - '0');
        if (above ? n > tilenum : n >= tilenum) return p;
        while (p < len && !linebreak(text[p])) p++;
        while (p < len && linebreak(text[p])) p++;
    }
    return len;
}

int refuse(const char *reason) {
    std::snprintf(capfilerror, sizeof capfilerror, "%s", reason);
    return -1;
}

// The script's text through the handle kept open between lookups and replays;
// false when there is none, or it cannot be read (said in capfilerror).
bool readscript(std::vector<uint8_t> &text) {
    if (capfil == -1) capfil = dosopen(homefile(SCRIPTNAME).c_str(), OPEN_READ);
    if (capfil == -1) return false;
    if (dosreadall(capfil, text) == 0) return true;
    refuse("Cannot read capfil.txt");
    return false;
}

// The picture of a script line on the virtual screen; the one loaded last stays
// there while nothing has drawn over it.
std::string shownpicture;

bool showpicture(const char *name) {
    char dir[PATHSIZE];
    const char *own;
    if (splitpicturename(name, dir, &own) != 0) return false;
    std::string full = std::string(dir) + "\\" + own;
    if (full == shownpicture) return true;
    shownpicture.clear();
    bool shown = changedir(dir) == 0 && loadpicture(own) == 0;
    gohome();
    if (shown) shownpicture = full;
    return shown;
}

// One line of the replay: the tile's file loaded first, as saving the file loaded
// before writes on the status line, which lies on the picture.
bool capturerecorded(const scriptline &line, void (*before)(long tile)) {
    const long curfile = curtilefile;
    loadpics(line.tile);
    if (curtilefile < 0 || tilefileof(line.tile) != curtilefile) return false;
    if (before) before(line.tile);
    if (curtilefile != curfile) shownpicture.clear();
    if (!showpicture(line.name)) return false;
    speakertone();
    speakeron();
    const int captured = captureit(line.x1, line.y1, line.x1 + line.width, line.y1 + line.height,
                                   line.tile, line.name, 0);
    speakeroff();
    if (captured != 0) return false;
    asksave = 2;
    return savewall(buf.data(), line.tile) == 0;
}

bool replayline(const scriptline &line, void (*before)(long tile)) {
    if (capturerecorded(line, before)) return true;
    shownpicture.clear(); // a message may have been written on it
    return false;
}

} // namespace

int splitpicturename(const char *name, char *dir, const char **own) {
    const char *cut = std::strrchr(name, '\\');
    int n;
    if (!cut) {
        *own = name;
        n = std::snprintf(dir, PATHSIZE, "%s", curpath);
    } else {
        *own = cut + 1;
        const int dirlen = int(cut - name);
        if (name[0] == '\\')
            n = std::snprintf(dir, PATHSIZE, "%.*s", dirlen, name);
        else
            n = std::snprintf(dir, PATHSIZE, "%s\\%.*s", curpath, dirlen, name);
    }
    return n >= 0 && n < PATHSIZE && **own != 0 ? 0 : -1;
}

int readscriptline(const uint8_t *text, long len, long &pos, scriptline &line) {
    while (pos < len && linebreak(text[pos])) pos++;
    if (pos >= len) return 0;
    const long start = pos;
    while (pos < len && !linebreak(text[pos])) pos++;
    const long linelen = pos - start;
    if (linelen > SCRIPTLINE - 1) {
        const auto *comma =
            static_cast<const uint8_t *>(std::memchr(text + start, ',', size_t(linelen)));
        const char *first = reinterpret_cast<const char *>(text + start);
        const char *end = comma ? reinterpret_cast<const char *>(comma) : first + linelen;
        if (!numberfield(first, end, line.tile) || line.tile < 0) line.tile = -1;
        return -2;
    }
    char s[SCRIPTLINE];
    std::memcpy(s, text + start, size_t(linelen));
    s[linelen] = 0;

    // Fields 1 to 5 end at a comma, field 6 at the end of the line.
    const char *field[7];
    field[0] = s;
    for (int f = 1; f < 6; f++) {
        const char *comma = std::strchr(field[f - 1], ',');
        if (!comma) return -1;
        field[f] = comma + 1;
    }
    field[6] = s + linelen + 1;
    auto fieldend = [&](int f) { return field[f + 1] - 1; };
    long values[6];
    for (int f : {0, 2, 3, 4, 5})
        if (!numberfield(field[f], fieldend(f), values[f])) return -1;
    // The picture's name runs from its first character after any blanks to the
    // next blank.
    const char *name = field[1];
    while (name < fieldend(1) && *name == ' ') name++;
    long namelen = 0;
    while (name + namelen < fieldend(1) && name[namelen] != ' ') namelen++;
    if (namelen == 0) return -1;
    std::memcpy(line.name, name, size_t(namelen));
    line.name[namelen] = 0;
    line.tile = values[0];
    line.x1 = values[2];
    line.y1 = values[3];
    line.width = values[4];
    line.height = values[5];
    return 1;
}

int loadtileofscript(long tilenum, char *filename, long &x1, long &y1, long &x2, long &y2) {
    std::vector<uint8_t> text;
    int found = 0;
    if (readscript(text)) {
        scriptline line;
        long pos = 0;
        for (int r; !found && (r = readscriptline(text.data(), long(text.size()), pos, line));) {
            if (r != 1 || line.tile != tilenum) continue;
            std::memcpy(filename, line.name, SCRIPTLINE);
            x1 = line.x1;
            y1 = line.y1;
            x2 = line.x1 + line.width;
            y2 = line.y1 + line.height;
            found = 1;
        }
    }
    gohome();
    return found;
}

int recordcapture(long datilenum, const char *dafilename, long x1, long y1, long x2, long y2) {
    capfilerror[0] = 0;
    for (const char *s = dafilename; *s; s++)
        if (uint8_t(*s) <= ' ' || *s == ',') return refuse("Not recorded: blank or comma");
    char newline[SCRIPTLINE + 2];
    const int n = std::snprintf(newline, sizeof newline, "%ld,%s,%ld,%ld,%ld,%ld\r\n", datilenum,
                                dafilename, x1, y1, x2 - x1, y2 - y1);
    if (n < 0 || n >= int(sizeof newline)) return refuse("Not recorded: name too long");

    if (capfil != -1) {
        dosclose(capfil);
        capfil = -1;
    }
    const std::string name = homefile(SCRIPTNAME), temp = homefile(SCRIPTTEMP);
    std::vector<uint8_t> text;
    int fh = dosopen(name.c_str(), OPEN_READ);
    if (fh >= 0) {
        const int read = dosreadall(fh, text);
        dosclose(fh);
        // What could not be read must not be written back without it.
        if (read != 0) return refuse("Cannot read capfil.txt");
    } else if (dosexists(name.c_str())) {
        return refuse("Cannot read capfil.txt");
    }

    const long j = walk(text, 0, datilenum, false);
    const long k = walk(text, j, datilenum, true);
    std::vector<uint8_t> out(text.begin(), text.begin() + j);
    // A last line without its line break gets one before the new line.
    if (j > 0 && !linebreak(text[j - 1])) out.insert(out.end(), {'\r', '\n'});
    out.insert(out.end(), newline, newline + n);
    out.insert(out.end(), text.begin() + k, text.end());

    if (dossavewhole(temp.c_str(), name.c_str(), out.data(), long(out.size())) != 0) {
        char why[80];
        return refuse(dosnotfile(name.c_str()) ? notsaved("capfil.txt", why, sizeof why)
                                               : "Cannot write capfil.txt");
    }
    return 0;
}

void showreplaycounts() {
    if (capfilerror[0]) {
        printmessage(capfilerror);
        return;
    }
    std::snprintf(printbuf, sizeof printbuf, "%ld captured, %ld skipped", replaycaptured,
                  replayskipped);
    printmessage(printbuf);
}

void updatescript(long dapicnum1, long dapicnum2, void (*before)(long tile)) {
    replaycaptured = replayskipped = 0;
    capfilerror[0] = 0;
    std::vector<uint8_t> text;
    if (!readscript(text)) return;
    // Pictures are laid out 1024 pixels wide, as in edit mode, also from the browser.
    const bool frombrowser = panxdim != 1024;
    if (frombrowser) leavebrowserconfig();
    shownpicture.clear();
    scriptline line;
    long pos = 0;
    for (int r; (r = readscriptline(text.data(), long(text.size()), pos, line));) {
        // A line too long to read is one the replay skips, when it may be of the range.
        if (r == -2 && line.tile < 0) line.tile = dapicnum1;
        if (r == -1 || line.tile < dapicnum1 || line.tile > dapicnum2) continue;
        if (r == 1 && replayline(line, before))
            replaycaptured++;
        else
            replayskipped++;
    }
    shownpicture.clear();
    gohome();
    if (frombrowser) browserconfig();
}
