// Undo and redo in the edit screen.  The history does not ask the commands what
// they change: a shadow copy of the working tile (pixels, size, attribute word and
// name) is compared with the tile after every key and at the end of every mouse
// stroke, and what differs becomes one step, named after the key.
#include "edit/edit.h"

#include "core/core.h"
#include "core/history.h"
#include "screen/screen.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr int EXTENDED = 256; // added to a scan code to name a step

struct stepname {
    int key;
    const char *label;
};

// The step names: a command that changes the tile is named here by its key (a
// letter in lower case), or else it is an "Edit".
constexpr stepname stepnames[] = {
    {' ', "Paint"},
    {'t', "Trail"},
    {'j', "Spray"},
    {'c', "Colour replace"},
    {'f', "Fill"},
    {'l', "Line"},
    {'k', "Rectangle"},
    {'K', "Filled rectangle"},
    {'h', "Same-colour fill"},
    {'e', "Ellipse"},
    {',', "Shade"},
    {'.', "Shade"},
    {'<', "Shade"},
    {'>', "Shade"},
    {']', "Smooth"},
    {'[', "Random smooth"},
    {'\'', "Edge shade"},
    {';', "Reverse edge shade"},
    {'r', "Scroll"},
    {'3', "Paste"},
    {'8', "Translucent paste"},
    {'4', "Flip x"},
    {'5', "Flip y"},
    {'6', "Swap x and y"},
    {'/', "Halve"},
    {'*', "Double"},
    {'o', "Trim"},
    {'s', "Size"},
    {'+', "Frames"},
    {'-', "Frames"},
    {'`', "Centre offsets"},
    {'~', "Centre offsets"},
    {'a', "Speed"},
    {'n', "Name"},
    {'u', "Capture"},
    {'p', "Restore"},
    {EXTENDED + KEY_DELETE, "Empty tile"},
    {EXTENDED + KEY_ALT2, "32 x 32"},
};

const char *labelof(int key) {
    // A capital of its own first (K is not k), else the key in lower case.
    for (const stepname &s : stepnames)
        if (s.key == key) return s.label;
    if (key < EXTENDED) key = std::tolower(key);
    for (const stepname &s : stepnames)
        if (s.key == key) return s.label;
    // An arrow in trail mode paints.
    return trailstatus == 1 ? "Trail" : "Edit";
}

// The working tile as the last step left it.  The shadow holds the buffer's bytes
// in the first keptx columns of the first kepty rows; beyond them the buffer was
// 255, as a load leaves it, and the shadow is filled so only where a step reaches:
// a small tile does not cost a copy of the whole buffer.
alignas(4096) std::array<uint8_t, BUFSIZE> shadow;
long keptx = 0, kepty = 0;
long shadowx = 0, shadowy = 0;
int32_t shadowanm = 0;
std::array<char, NAMELEN> shadowname{};

long stepc = 0, stepd = 0; // the cursor when the step began
bool stroking = false;     // a mouse button is held

// The tile being left, as it was and as it is stored; it joins its history only
// when another tile has been loaded, as the artist stays on it when that fails.
tilestep leaving;
bool asloaded = false; // the working tile is as it was loaded: no step made since
bool leavingchanged = false;
long leavingtile = -1;
uint64_t leavinghash = 0;

// The stretches of rows where the tile a (aw x ah) and the tile b differ as the
// artist sees them, holding a's bytes: pixels inside both sizes that differ, and
// every pixel that lies inside only one of the two sizes (so that a size change
// keeps the pixels it hides or shows).  With `follow`, each stretch of a then
// takes b's bytes, while the row is at hand.  The bytes go into one block, so a
// step costs at most two allocations however many rows it holds.  A block a
// dropped step left is written in place, past the caches, as an undo may never
// read it: in the comparison's pass when it has room for the most the rows can
// hold, else once the stretches are found.
void diffstates(uint8_t *a, long aw, long ah, const uint8_t *b, long bw, long bh, tilestep &s,
                bool follow) {
    const long w = std::min(aw, bw), wide = std::max(aw, bw), rows = std::max(ah, bh);
    uint8_t *room = spareroom(size_t(rows * wide));
    const bool inpass = room != nullptr;
    size_t total = 0;
    for (long y = 0; y < rows; y++) {
        uint8_t *ra = a + y * BUFPITCH;
        const uint8_t *rb = b + y * BUFPITCH;
        long lo = 0, hi = 0;
        if (y < ah && y < bh) {
            // Most rows are unchanged: memcmp tells so fastest.
            lo = hi = w;
            if (std::memcmp(ra, rb, size_t(w)) != 0) {
                lo = std::mismatch(ra, ra + w, rb).first - ra;
                while (ra[hi - 1] == rb[hi - 1]) hi--;
            }
            if (aw != bw) hi = wide;
        } else {
            hi = y < ah ? aw : bw;
        }
        if (lo < hi) {
            s.rows.push_back({int16_t(y), int16_t(lo), int32_t(hi - lo)});
            if (inpass) {
                streamcopy(room + total, ra + lo, size_t(hi - lo));
                if (follow) std::memcpy(ra + lo, rb + lo, size_t(hi - lo));
            }
            total += size_t(hi - lo);
        }
    }
    if (!inpass && (room = spareroom(total)) != nullptr) {
        uint8_t *to = room;
        for (const rowspan &r : s.rows) {
            uint8_t *from = a + r.y * BUFPITCH + r.x;
            streamcopy(to, from, size_t(r.len));
            to += r.len;
            if (follow) std::memcpy(from, b + r.y * BUFPITCH + r.x, size_t(r.len));
        }
    }
    if (room) {
        streamend();
        s.pixels = stepblock(total, room);
        return;
    }
    s.pixels = stepblock(total);
    for (const rowspan &r : s.rows) {
        uint8_t *from = a + r.y * BUFPITCH + r.x;
        s.pixels.insert(s.pixels.end(), from, from + r.len);
        if (follow) std::memcpy(from, b + r.y * BUFPITCH + r.x, size_t(r.len));
    }
}

void saywhendropped(bool dropped) {
    if (dropped) printmessage("Oldest undo steps dropped");
}

// The buffer is 255 beyond the tile's w x h, as a load leaves it.
bool blankbeyond(long w, long h) {
    // Every byte is the one after it, and the first is 255.
    const auto blank = [](const uint8_t *p, long n) {
        return n == 0 || (p[0] == 255 && std::memcmp(p, p + 1, size_t(n - 1)) == 0);
    };
    for (long y = 0; y < h; y++)
        if (!blank(buf.data() + y * BUFPITCH + w, BUFPITCH - w)) return false;
    return blank(buf.data() + h * BUFPITCH, BUFSIZE - h * BUFPITCH);
}

// The shadow holds the buffer's bytes over w x h at least.
void keepshadow(long w, long h) {
    w = std::clamp(w, keptx, MAXXDIM);
    h = std::clamp(h, kepty, MAXYDIM);
    for (long y = 0; y < h; y++) {
        const long from = y < kepty ? keptx : 0;
        std::memset(shadow.data() + y * BUFPITCH + from, 255, size_t(w - from));
    }
    keptx = w;
    kepty = h;
}

// The shadow's size, attribute word and name follow the working tile's.
void followstate() {
    shadowx = xdim;
    shadowy = ydim;
    shadowanm = picanm[picnum];
    shadowname = names[picnum];
}

// The shadow follows the working tile where the rows say.
void followrows(const std::vector<rowspan> &rows) {
    long w = 0, h = 0;
    for (const rowspan &r : rows) {
        w = std::max(w, long(r.x + r.len));
        h = std::max(h, long(r.y + 1));
    }
    keepshadow(w, h);
    for (const rowspan &r : rows) {
        const long at = r.y * BUFPITCH + r.x;
        std::memcpy(shadow.data() + at, buf.data() + at, size_t(r.len));
    }
    followstate();
}

// What changed since the shadow, as one step.
void recordchange(const char *label) {
    tilestep s;
    keepshadow(std::max(shadowx, xdim), std::max(shadowy, ydim));
    // The shadow follows the tile in the same pass; it is kept over both sizes.
    diffstates(shadow.data(), shadowx, shadowy, buf.data(), xdim, ydim, s, true);
    if (s.rows.empty() && shadowx == xdim && shadowy == ydim && shadowanm == picanm[picnum] &&
        shadowname == names[picnum])
        return;
    s.label = label;
    s.xdim = shadowx;
    s.ydim = shadowy;
    s.anm = shadowanm;
    s.name = shadowname;
    s.beforec = stepc;
    s.befored = stepd;
    s.afterc = c;
    s.afterd = d;
    followstate();
    asloaded = false;
    saywhendropped(addtilestep(picnum, std::move(s)));
}

// The step's other side and the working tile's change places.
void exchange(tilestep &s) {
    uint8_t *p = s.pixels.data();
    for (const rowspan &r : s.rows) {
        std::swap_ranges(p, p + r.len, buf.data() + r.y * BUFPITCH + r.x);
        p += r.len;
    }
    std::swap(s.xdim, xdim);
    std::swap(s.ydim, ydim);
    std::swap(s.anm, picanm[picnum]);
    asloaded = false;
    if (s.name != names[picnum]) {
        std::swap(s.name, names[picnum]);
        needtosavenames = 1;
    }
    followrows(s.rows);
}

} // namespace

void resetundo() {
    keptx = kepty = 0;
    shadowx = shadowy = 0;
    shadowanm = 0;
    shadowname = {};
    stepc = stepd = 0;
    stroking = false;
    leaving = {};
    asloaded = false;
    leavingchanged = false;
    leavingtile = -1;
    leavinghash = 0;
}

void beginstep() {
    // A tile left without another loaded is the working tile still: what the next
    // command does is its own step.
    leavingtile = -1;
    if (stroking) return;
    stepc = c;
    stepd = d;
}

void endstep(int key, bool extended) {
    recordchange(labelof(extended ? EXTENDED + key : key));
}

void trackstroke() {
    if (bstatus > 0 && !stroking) {
        beginstep();
        stroking = true;
    } else if (bstatus == 0 && stroking) {
        stroking = false;
        recordchange("Stroke");
    }
}

void undoleave() {
    recordchange(stroking ? "Stroke" : "Edit");
    stroking = false;
    leavingtile = picnum;
    leaving = {};
    // A tile no key changed is what is stored: nothing to keep, and the end its
    // history knows it by is what it was.
    if (asloaded) {
        leavingchanged = false;
        leavinghash = tilehistories[picnum].endhash;
        return;
    }
    // The stored tile's own rows are all that the comparison and the hash read.
    static std::array<uint8_t, BUFSIZE> stored;
    long w = 0, h = 0;
    storedrows(stored.data(), picnum, w, h);
    // Changes the artist chose not to store are a step of their own, so that they
    // can be had back after coming back to the tile.
    diffstates(buf.data(), xdim, ydim, stored.data(), w, h, leaving, false);
    leaving.label = "Not saved";
    leaving.xdim = xdim;
    leaving.ydim = ydim;
    leaving.anm = picanm[picnum];
    leaving.name = names[picnum];
    leaving.beforec = leaving.afterc = c;
    leaving.befored = leaving.afterd = d;
    leavingchanged = !leaving.rows.empty() || xdim != w || ydim != h;
    leavinghash = statehash(stored.data(), w, h);
}

void undoenter() {
    if (leavingtile >= 0) {
        if (leavingchanged) saywhendropped(addtilestep(leavingtile, std::move(leaving)));
        settileend(leavingtile, leavinghash);
        leavingtile = -1;
    }
    if (blankbeyond(xdim, ydim)) {
        for (long y = 0; y < ydim; y++)
            std::memcpy(shadow.data() + y * BUFPITCH, buf.data() + y * BUFPITCH, size_t(xdim));
        keptx = xdim;
        kepty = ydim;
    } else {
        shadow = buf;
        keptx = MAXXDIM;
        kepty = MAXYDIM;
    }
    followrows({});
    stroking = false;
    stepc = c;
    stepd = d;
    // A tile changed while it was not the working tile (in the tile browser, by
    // the capture script) no longer is what its steps were made on.
    tilehistory &h = tilehistories[picnum];
    if (!h.steps.empty() && h.endhash != statehash(buf.data(), xdim, ydim)) clearhistory(picnum);
    asloaded = asksave == 0;
}

void undoedit(bool redo) {
    recordchange(stroking ? "Stroke" : "Edit");
    stroking = false;
    tilehistory &h = tilehistories[picnum];
    if (redo ? h.done == h.steps.size() : h.done == 0) {
        printmessage(redo ? "Nothing to redo" : "Nothing to undo");
        return;
    }
    tilestep &s = redo ? h.steps[h.done++] : h.steps[--h.done];
    exchange(s);
    c = redo ? s.afterc : s.beforec;
    d = redo ? s.afterd : s.befored;
    asksave = 1;
    updatepanning();
    drawmainscreen();
    std::snprintf(printbuf, sizeof printbuf, "%s: %s", redo ? "Redo" : "Undo", s.label);
    printmessage(printbuf);
}
