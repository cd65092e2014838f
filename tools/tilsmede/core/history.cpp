// Undo histories under one memory bound.
#include "core/history.h"

#include <limits>

namespace {

template <typename T> void dropsteps(history<T> &h, size_t from, size_t to) {
    for (size_t i = from; i < to; i++) historybytes -= h.steps[i].bytes;
    h.steps.erase(h.steps.begin() + long(from), h.steps.begin() + long(to));
}

template <typename T> void push(history<T> &h, T &&s) {
    dropsteps(h, h.done, h.steps.size());
    s.seq = ++historyseq;
    s.bytes = stepbytes(s);
    historybytes += s.bytes;
    h.steps.push_back(std::move(s));
    h.done = h.steps.size();
}

// The oldest step goes; a history whose steps can all only be redone loses them
// all, as its first redo would be gone.
template <typename T> void dropoldest(history<T> &h) {
    if (h.done == 0) {
        dropsteps(h, 0, h.steps.size());
        return;
    }
    dropsteps(h, 0, 1);
    h.done--;
}

// Drops the oldest steps of all histories while the bound is passed, never the
// step just made; true when that is the first drop of the session.
bool bound(uint64_t newest) {
    bool first = false;
    while (historybytes > historylimit) {
        uint64_t oldest = std::numeric_limits<uint64_t>::max();
        long tile = -1;
        for (long t = 0; t < MAXTILES; t++)
            if (!tilehistories[t].steps.empty() && tilehistories[t].steps[0].seq < oldest) {
                oldest = tilehistories[t].steps[0].seq;
                tile = t;
            }
        bool set = !sethistory.steps.empty() && sethistory.steps[0].seq < oldest;
        if (set) oldest = sethistory.steps[0].seq;
        if (oldest >= newest) break;
        if (set)
            dropoldest(sethistory);
        else
            dropoldest(tilehistories[tile]);
        if (!historydropped) first = true;
        historydropped = true;
    }
    return first;
}

} // namespace

void resethistory() {
    // Only a history that holds something is written: at start-up the table is
    // still as the program's image left it, untouched and without pages of its own.
    for (auto &h : tilehistories)
        if (h.steps.capacity() != 0 || h.done != 0 || h.endhash != 0) h = {};
    sethistory = {};
    historybytes = 0;
    historylimit = HISTORYLIMIT;
    historyseq = 0;
    historydropped = false;
}

long stepbytes(const tilestep &s) {
    long n = long(sizeof s);
    for (const rowspan &r : s.rows) n += long(sizeof r + r.bytes.capacity());
    return n;
}

long stepbytes(const setstep &s) {
    long n = long(sizeof s + s.label.capacity() + s.swaps.capacity() * sizeof s.swaps[0] +
                  s.lookup.capacity() * sizeof s.lookup[0]);
    for (const storedtile &t : s.tiles) n += long(sizeof t + t.pixels.capacity());
    return n;
}

template <typename T> static void recountstep(T &s) {
    historybytes -= s.bytes;
    s.bytes = stepbytes(s);
    historybytes += s.bytes;
}
void recount(tilestep &s) {
    recountstep(s);
}
void recount(setstep &s) {
    recountstep(s);
}

bool addtilestep(long tile, tilestep &&s) {
    push(tilehistories[tile], std::move(s));
    return bound(historyseq);
}

bool addsetstep(setstep &&s) {
    push(sethistory, std::move(s));
    return bound(historyseq);
}

void clearhistory(long tile) {
    dropsteps(tilehistories[tile], 0, tilehistories[tile].steps.size());
    tilehistories[tile].done = 0;
}
