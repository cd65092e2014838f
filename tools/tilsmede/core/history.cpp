// Undo histories under one memory bound.
#include "core/history.h"

#include "platform/le.h"

#include <bit>
#include <cstring>
#include <deque>
#include <limits>

namespace {

// A tile's history was given something since the last reset.
bool historiesheld = false;

// The tiles whose history may hold steps, a bit each: the bound looks for the
// oldest step among them only, not through every tile of the set.
std::array<uint64_t, (MAXTILES + 63) / 64> withsteps{};

void markwithsteps(long tile, bool held) {
    const uint64_t bit = uint64_t(1) << (tile % 64);
    withsteps[size_t(tile / 64)] =
        held ? withsteps[size_t(tile / 64)] | bit : withsteps[size_t(tile / 64)] & ~bit;
}

// The blocks of dropped steps, kept for the next steps.  Only large ones are worth
// keeping, and only a few: a step the size of the whole tile is half a MiB.
constexpr size_t SPAREBLOCKS = 4, SPARESIZE = 64 << 10;
std::vector<std::vector<uint8_t>> spareblocks;

void spare(tilestep &s) {
    if (s.pixels.capacity() >= SPARESIZE && spareblocks.size() < SPAREBLOCKS)
        spareblocks.push_back(std::move(s.pixels));
}
template <typename T> void spare(T &) {}

// The large blocks the steps held at a reset, for new steps of just their size: a
// step in one counts as a fresh block of its size would, without fresh pages from
// the system.  Together with the steps they stay within the bound.
std::vector<std::vector<uint8_t>> keptblocks;
long keptbytes = 0;

void keep(std::vector<uint8_t> &&block) {
    const long n = long(block.capacity());
    if (n < long(SPARESIZE) || historybytes + keptbytes + n > historylimit) return;
    keptbytes += n;
    keptblocks.push_back(std::move(block));
}

// The steps took room: the kept blocks beyond the bound go back.
void trimkept() {
    while (!keptblocks.empty() && historybytes + keptbytes > historylimit) {
        keptbytes -= long(keptblocks.back().capacity());
        keptblocks.pop_back();
    }
}

// A kept block with room for just n bytes, the one at `at` first; or none.
std::vector<std::vector<uint8_t>>::iterator keptblockfor(size_t n, const uint8_t *at) {
    auto found = keptblocks.end();
    for (auto it = keptblocks.begin(); it != keptblocks.end() && n >= SPARESIZE; ++it)
        if (it->capacity() == n && (found == keptblocks.end() || it->data() == at)) found = it;
    return found;
}

std::vector<uint8_t> takekept(std::vector<std::vector<uint8_t>>::iterator it) {
    std::vector<uint8_t> block = std::move(*it);
    keptbytes -= long(block.capacity());
    *it = std::move(keptblocks.back());
    keptblocks.pop_back();
    return block;
}

template <typename T> void dropsteps(history<T> &h, size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
        historybytes -= h.steps[i].bytes;
        spare(h.steps[i]);
    }
    h.steps.erase(h.steps.begin() + long(from), h.steps.begin() + long(to));
}

template <typename T> void push(history<T> &h, T &&s) {
    dropsteps(h, h.done, h.steps.size());
    s.seq = ++historyseq;
    s.bytes = stepbytes(s);
    historybytes += s.bytes;
    trimkept();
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
    // The remaining steps moved down one place, so the mark moves with them and still divides the
    // same undo and redo steps.
    h.done--;
}

// Drops the oldest steps of all histories while the bound is passed, never the
// step just made; true when that is the first drop of the session.
bool bound(uint64_t newest) {
    bool first = false;
    while (historybytes > historylimit) {
        uint64_t oldest = std::numeric_limits<uint64_t>::max();
        long tile = -1;
        for (size_t k = 0; k < withsteps.size(); k++)
            for (uint64_t bits = withsteps[k]; bits != 0; bits &= bits - 1) {
                const long t = long(k * 64) + std::countr_zero(bits);
                if (!tilehistories[t].steps.empty() && tilehistories[t].steps[0].seq < oldest) {
                    oldest = tilehistories[t].steps[0].seq;
                    tile = t;
                }
            }
        bool set = !sethistory.steps.empty() && sethistory.steps[0].seq < oldest;
        if (set) oldest = sethistory.steps[0].seq;
        const bool pal = !palettehistory.steps.empty() && palettehistory.steps[0].seq < oldest;
        if (pal) oldest = palettehistory.steps[0].seq;
        if (oldest >= newest) break;
        if (pal)
            dropoldest(palettehistory);
        else if (set)
            dropoldest(sethistory);
        else {
            dropoldest(tilehistories[tile]);
            if (tilehistories[tile].steps.empty()) markwithsteps(tile, false);
        }
        if (!historydropped) first = true;
        historydropped = true;
    }
    return first;
}

} // namespace

// An end hash counts as something given: without the flag, resethistory would skip the table and
// leave the hash behind.
void settileend(long tile, uint64_t hash) {
    historiesheld = true;
    tilehistories[size_t(tile)].endhash = hash;
}

void resethistory() {
    historybytes = 0;
    historylimit = HISTORYLIMIT;
    for (auto &block : spareblocks) keep(std::move(block));
    spareblocks = {};
    // The table is walked only when a history was given something: at start-up it
    // is as the program's image left it, without pages of its own.
    if (historiesheld)
        for (auto &h : tilehistories) {
            for (tilestep &step : h.steps) keep(std::move(step.pixels));
            h = {};
        }
    historiesheld = false;
    withsteps = {};
    sethistory = {};
    palettehistory = {};
    historyseq = 0;
    historydropped = false;
}

long stepbytes(const tilestep &s) {
    return long(sizeof s + s.rows.capacity() * sizeof s.rows[0] + s.pixels.capacity());
}

long stepbytes(const setstep &s) {
    long n = long(sizeof s + s.label.capacity() + s.swaps.capacity() * sizeof s.swaps[0] +
                  s.lookup.capacity() * sizeof s.lookup[0]);
    for (const storedtile &t : s.tiles) n += long(sizeof t + t.pixels.capacity());
    return n;
}

long stepbytes(const palettestep &s) {
    return long(sizeof s);
}

template <typename T> static void recountstep(T &s) {
    historybytes -= s.bytes;
    s.bytes = stepbytes(s);
    historybytes += s.bytes;
    trimkept();
}
void recount(tilestep &s) {
    recountstep(s);
}
void recount(setstep &s) {
    recountstep(s);
}

bool addtilestep(long tile, tilestep &&s) {
    historiesheld = true;
    markwithsteps(tile, true);
    push(tilehistories[tile], std::move(s));
    return bound(historyseq);
}

bool addsetstep(setstep &&s) {
    // The historiesheld flag is not needed for the set history, as resethistory clears that one
    // unconditionally.
    push(sethistory, std::move(s));
    return bound(historyseq);
}

bool addpalettestep(palettestep &&s) {
    push(palettehistory, std::move(s));
    return bound(historyseq);
}

void clearhistory(long tile) {
    dropsteps(tilehistories[tile], 0, tilehistories[tile].steps.size());
    tilehistories[tile].done = 0;
    markwithsteps(tile, false);
}

namespace {

// The first dropped step's block with room for n bytes, or none; small steps take
// none.
std::vector<std::vector<uint8_t>>::iterator spareblockfor(size_t n) {
    auto it = spareblocks.begin();
    while (it != spareblocks.end() && (n < SPARESIZE || it->capacity() < n)) ++it;
    return it;
}

} // namespace

std::vector<uint8_t> stepblock(size_t n) {
    std::vector<uint8_t> block;
    if (const auto it = spareblockfor(n); it != spareblocks.end()) {
        block = std::move(*it);
        spareblocks.erase(it);
    } else if (const auto kept = keptblockfor(n, nullptr); kept != keptblocks.end()) {
        block = takekept(kept);
    }
    block.clear();
    block.reserve(n);
    return block;
}

uint8_t *spareroom(size_t n) {
    std::vector<uint8_t> *block = nullptr;
    if (const auto it = spareblockfor(n); it != spareblocks.end())
        block = &*it;
    else if (const auto kept = keptblockfor(n, nullptr); kept != keptblocks.end())
        block = &*kept;
    if (!block) return nullptr;
    block->resize(block->capacity()); // all of its room, to be written through data()
    return block->data();
}

std::vector<uint8_t> stepblock(size_t n, const uint8_t *bytes) {
    std::vector<uint8_t> block;
    if (const auto it = spareblockfor(n); it != spareblocks.end()) {
        block = std::move(*it);
        spareblocks.erase(it);
    } else if (const auto kept = keptblockfor(n, bytes); kept != keptblocks.end()) {
        block = takekept(kept);
    } else {
        return std::vector<uint8_t>(bytes, bytes + n);
    }
    if (block.data() == bytes)
        block.resize(n);
    else
        block.assign(bytes, bytes + n); // within its room: the block stays as it is
    return block;
}

namespace {

// Writes the low n bytes of v, lowest first, whatever the machine's byte order: put(out, 0x1234,
// 2) appends 0x34, then 0x12. Higher bytes are cut off, so negative values are cast to the field's
// width here and cast back to a signed type when read.
void put(std::vector<uint8_t> &out, uint64_t v, int n) {
    for (int i = 0; i < n; i++) out.push_back(uint8_t(v >> (8 * i)));
}

void putbytes(std::vector<uint8_t> &out, const void *data, size_t n) {
    const auto *p = static_cast<const uint8_t *>(data);
    out.insert(out.end(), p, p + n);
}

void putlabel(std::vector<uint8_t> &out, const std::string &s) {
    put(out, s.size(), 2);
    putbytes(out, s.data(), s.size());
}

// The fixed part is 4 + 2 + 2 + 4 + 40 + 4 = 56 bytes, the least size loadhistories assumes for a
// stored tile. A change of layout has to be made here, in reader::stored and in that number
// together.
void putstored(std::vector<uint8_t> &out, const storedtile &s) {
    put(out, uint32_t(s.tile), 4);
    put(out, uint16_t(s.sizx), 2);
    put(out, uint16_t(s.sizy), 2);
    put(out, uint32_t(s.anm), 4);
    putbytes(out, s.name.data(), NAMELEN);
    put(out, s.pixels.size(), 4);
    putbytes(out, s.pixels.data(), s.pixels.size());
}

// The bytes read in order; any read past their end fails the whole.
struct reader {
    const std::vector<uint8_t> &in;
    size_t at = 0;
    bool bad = false;
    // Once bad is set it stays set and further reads give 0, so callers can read a whole record
    // and test once. As at never passes the end, the subtraction cannot wrap.
    uint64_t get(int n) {
        if (bad || in.size() - at < size_t(n)) {
            bad = true;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; i++) v |= uint64_t(in[at + size_t(i)]) << (8 * i);
        at += size_t(n);
        return v;
    }
    bool bytes(void *to, size_t n) {
        if (bad || in.size() - at < n) return !(bad = true);
        std::memcpy(to, in.data() + at, n);
        at += n;
        return true;
    }
    // A count of things each at least `least` bytes long, checked against what is left.
    size_t count(int n, size_t least) {
        // Keeps a damaged count from causing a huge resize. With 10 bytes left and least 4, a
        // count of 2 passes and 3 fails. Dividing avoids the overflow that multiplying k by least
        // could bring.
        const size_t k = size_t(get(n));
        if (!bad && k > (in.size() - at) / std::max<size_t>(least, 1)) bad = true;
        return bad ? 0 : k;
    }
    std::string label() {
        std::string s(count(2, 1), ' ');
        bytes(s.data(), s.size());
        return s;
    }
    void name(std::array<char, NAMELEN> &n) {
        bytes(n.data(), NAMELEN);
        // Forces a terminator, so the name is a valid C string whatever the bytes held.
        n[NAMELEN - 1] = 0;
    }
    storedtile stored() {
        storedtile s;
        s.tile = long(int32_t(get(4)));
        s.sizx = int16_t(get(2));
        s.sizy = int16_t(get(2));
        s.anm = int32_t(get(4));
        name(s.name);
        s.pixels.resize(count(4, 1));
        bytes(s.pixels.data(), s.pixels.size());
        return s;
    }
};

// The labels of steps read back, kept for as long as the steps point at them.
const char *keptlabel(const std::string &s) {
    static std::deque<std::string> labels;
    for (const std::string &l : labels)
        if (l == s) return l.c_str();
    return labels.emplace_back(s).c_str();
}

} // namespace

// A 64-bit FNV-1a hash over the w visible pixels of each row, then the size, attribute word and
// name. Hashing the size separates a 2 by 8 tile from a 4 by 4 one with the same bytes. The
// attributes and name are those of picnum, so p must hold that tile's pixels.
uint64_t statehash(const uint8_t *p, long w, long h) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](const void *data, size_t n) {
        const auto *b = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < n; i++) hash = (hash ^ b[i]) * 1099511628211ull;
    };
    for (long y = 0; y < h; y++) add(p + y * BUFPITCH, size_t(w));
    add(&w, sizeof w);
    add(&h, sizeof h);
    add(&picanm[picnum], sizeof picanm[picnum]);
    add(names[picnum].data(), NAMELEN);
    return hash;
}

void savehistories(std::vector<uint8_t> &out) {
    out.clear();
    put(out, historyseq, 8);
    long used = 0;
    for (const tilehistory &h : tilehistories) used += h.steps.empty() ? 0 : 1;
    put(out, uint32_t(used), 4);
    for (long t = 0; t < MAXTILES; t++) {
        const tilehistory &h = tilehistories[size_t(t)];
        if (h.steps.empty()) continue;
        put(out, uint16_t(t), 2);
        put(out, h.done, 4);
        put(out, h.steps.size(), 4);
        put(out, h.endhash, 8);
        for (const tilestep &s : h.steps) {
            put(out, s.seq, 8);
            putlabel(out, s.label);
            for (long v : {s.xdim, s.ydim, long(s.anm)}) put(out, uint32_t(v), 4);
            putbytes(out, s.name.data(), NAMELEN);
            for (long v : {s.beforec, s.befored, s.afterc, s.afterd}) put(out, uint32_t(v), 4);
            put(out, s.rows.size(), 4);
            const uint8_t *p = s.pixels.data();
            for (const rowspan &r : s.rows) {
                put(out, uint16_t(r.y), 2);
                put(out, uint16_t(r.x), 2);
                put(out, uint32_t(r.len), 4);
                putbytes(out, p, size_t(r.len));
                p += r.len;
            }
        }
    }
    put(out, sethistory.done, 4);
    put(out, sethistory.steps.size(), 4);
    for (const setstep &s : sethistory.steps) {
        put(out, s.seq, 8);
        putlabel(out, s.label);
        put(out, uint8_t(s.kind), 1);
        put(out, uint32_t(s.tile), 4);
        put(out, s.swaps.size(), 4);
        for (const auto &[a, b] : s.swaps) put(out, uint32_t(a), 4), put(out, uint32_t(b), 4);
        put(out, s.tiles.size(), 4);
        for (const storedtile &st : s.tiles) putstored(out, st);
        put(out, s.lookup.size(), 4);
        for (const auto &e : s.lookup)
            for (int16_t v : e) put(out, uint16_t(v), 2);
    }
}

int loadhistories(const std::vector<uint8_t> &in) {
    resethistory();
    historiesheld = true;
    reader r{in};
    const uint64_t seq = r.get(8);
    for (size_t k = r.count(4, 18); k > 0 && !r.bad; k--) {
        const long t = long(r.get(2));
        if (t >= MAXTILES) r.bad = true;
        tilehistory &h = tilehistories[size_t(t % MAXTILES)];
        markwithsteps(t % MAXTILES, true);
        const size_t done = size_t(r.get(4));
        h.steps.resize(r.count(4, 70));
        h.endhash = r.get(8);
        if (done > h.steps.size()) r.bad = true;
        h.done = done;
        for (tilestep &s : h.steps) {
            s.seq = r.get(8);
            s.label = keptlabel(r.label());
            s.xdim = long(int32_t(r.get(4)));
            s.ydim = long(int32_t(r.get(4)));
            s.anm = int32_t(r.get(4));
            r.name(s.name);
            for (long *v : {&s.beforec, &s.befored, &s.afterc, &s.afterd})
                *v = long(int32_t(r.get(4)));
            s.rows.resize(r.count(4, 8));
            for (rowspan &row : s.rows) {
                row.y = int16_t(r.get(2));
                row.x = int16_t(r.get(2));
                const size_t len = r.count(4, 1);
                if (row.y < 0 || row.y >= MAXYDIM || row.x < 0 || row.x + long(len) > BUFPITCH)
                    r.bad = true;
                if (r.bad) break;
                row.len = int32_t(len);
                s.pixels.resize(s.pixels.size() + len);
                r.bytes(s.pixels.data() + s.pixels.size() - len, len);
            }
            if (s.xdim < 0 || s.xdim > MAXXDIM || s.ydim < 0 || s.ydim > MAXYDIM) r.bad = true;
            s.bytes = stepbytes(s);
            historybytes += s.bytes;
        }
    }
    const size_t done = size_t(r.get(4));
    sethistory.steps.resize(r.count(4, 27));
    if (done > sethistory.steps.size()) r.bad = true;
    sethistory.done = done;
    for (setstep &s : sethistory.steps) {
        s.seq = r.get(8);
        s.label = r.label();
        const uint64_t kind = r.get(1);
        if (kind > uint64_t(setkind::mark)) r.bad = true;
        s.kind = setkind(kind);
        s.tile = long(int32_t(r.get(4)));
        s.swaps.resize(r.count(4, 8));
        for (auto &[a, b] : s.swaps) a = long(int32_t(r.get(4))), b = long(int32_t(r.get(4)));
        s.tiles.resize(r.count(4, 56));
        for (storedtile &st : s.tiles) st = r.stored();
        s.lookup.resize(r.count(4, 6));
        for (auto &e : s.lookup)
            for (int16_t &v : e) v = int16_t(r.get(2));
        // Every number a step holds is a tile of the set, every stored tile whole.
        auto intiles = [](long v) { return v >= 0 && v < MAXTILES; };
        if (!intiles(s.tile)) r.bad = true;
        for (const auto &[a, b] : s.swaps)
            if (!intiles(a) || !intiles(b)) r.bad = true;
        for (const storedtile &st : s.tiles)
            if (!intiles(st.tile) || st.sizx < 0 || st.sizy < 0 ||
                long(st.pixels.size()) != tilepixelbytes(st.sizx, st.sizy))
                r.bad = true;
        for (const auto &e : s.lookup)
            if (!intiles(e[0])) r.bad = true;
        s.bytes = stepbytes(s);
        historybytes += s.bytes;
    }
    if (r.bad || r.at != in.size()) {
        resethistory();
        return -1;
    }
    trimkept();
    historyseq = seq;
    return 0;
}
