// Key scripts: the text of --keys and --keys-file turned into a queue of keys,
// mouse reports, pauses and screen shots.
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/scancodes.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct namedkey {
    const char *name;
    uint8_t first, second; // first 0: extended key with scan code second
};

// The names are in lower case because parsebraces lowers the word before it is looked up. The
// brace needs a name of its own, since a bare { opens a braced item.
constexpr namedkey NAMEDKEYS[] = {
    {"esc", 27, 0},        {"enter", 13, 0},        {"tab", 9, 0},          {"bs", 8, 0},
    {"space", 32, 0},      {"lbrace", '{', 0},      {"up", 0, KEY_UP},      {"down", 0, KEY_DOWN},
    {"left", 0, KEY_LEFT}, {"right", 0, KEY_RIGHT}, {"pgup", 0, KEY_PGUP},  {"pgdn", 0, KEY_PGDN},
    {"home", 0, KEY_HOME}, {"end", 0, KEY_END},     {"ins", 0, KEY_INSERT}, {"del", 0, KEY_DELETE},
    {"f1", 0, KEY_F1},     {"f2", 0, KEY_F1 + 1},   {"f3", 0, KEY_F1 + 2},  {"f4", 0, KEY_F1 + 3},
    {"f5", 0, KEY_F1 + 4}, {"f6", 0, KEY_F1 + 5},   {"f7", 0, KEY_F1 + 6},  {"f8", 0, KEY_F1 + 7},
    {"f9", 0, KEY_F1 + 8}, {"f10", 0, KEY_F10},     {"f11", 0, KEY_F11},    {"f12", 0, KEY_F12},
};

// A zero first byte is what makes the key two bytes long: 'a' gives 97 and a length of 1, {up}
// gives 0, KEY_UP and a length of 2. The Shift flag is left alone, so parsename may set it
// beforehand.
void setkey(scriptevent &ev, uint8_t first, uint8_t second) {
    ev.kind = scriptkind::key;
    ev.bytes[0] = first;
    ev.bytes[1] = second;
    ev.nbytes = first == 0 ? 2 : 1;
}

bool lookupname(const std::string &name, scriptevent &ev) {
    for (const namedkey &k : NAMEDKEYS) {
        if (name == k.name) {
            setkey(ev, k.first, k.second);
            return true;
        }
    }
    return false;
}

// A name with its optional prefix: shift-NAME, shift-LETTER, alt-LETTER/DIGIT,
// ctrl-LETTER.
bool parsename(const std::string &word, scriptevent &ev) {
    auto prefixed = [&](const char *prefix) { return word.rfind(prefix, 0) == 0; };
    if (prefixed("shift-")) {
        std::string rest = word.substr(6);
        // Set before the name is known to be good; when it is not, parsekeyscript drops the whole
        // event.
        ev.shift = true;
        if (rest.size() == 1 && std::isalpha(uint8_t(rest[0]))) {
            setkey(ev, uint8_t(std::toupper(uint8_t(rest[0]))), 0);
            return true;
        }
        // Shift-F12 has a scan code of its own here. The other named keys keep their plain code,
        // and Shift shows only in the flag.
        if (rest == "f12") {
            setkey(ev, 0, KEY_SHIFTF12);
            return true;
        }
        return lookupname(rest, ev);
    }
    if (prefixed("alt-")) {
        if (word.size() != 5 || !altscancode(word[4])) return false;
        setkey(ev, 0, altscancode(word[4]));
        return true;
    }
    if (prefixed("ctrl-")) {
        if (word.size() != 6 || !std::isalpha(uint8_t(word[5]))) return false;
        // The letter arrives in lower case from parsebraces, so ctrl-c gives 99 - 97 + 1 = 3.
        setkey(ev, uint8_t(word[5] - 'a' + 1), 0);
        return true;
    }
    return lookupname(word, ev);
}

bool parsenumber(const std::string &word, long lo, long hi, long &value) {
    if (word.empty()) return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    // strtol sets errno only on failure, hence the clearing above. *end refuses both "12x" and a
    // word without digits, where end stays at the start. value is written only on success.
    if (errno || *end || v < lo || v > hi) return false;
    value = v;
    return true;
}

// Only the space separates words, and runs of spaces give no empty ones: " wait  5" becomes "wait"
// and "5".
std::vector<std::string> splitwords(const std::string &s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') i++;
        size_t j = i;
        while (j < s.size() && s[j] != ' ') j++;
        if (j > i) words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

// The body of one {...}; false with the reason in why.
bool parsebraces(const std::string &body, scriptevent &ev, std::string &why) {
    std::vector<std::string> words = splitwords(body);
    if (words.empty()) {
        why = "empty {}";
        return false;
    }
    std::string keyword = words[0];
    // Only the first word is lowered, so {ESC} and {Wait 5} work while the file name of a shot
    // keeps its case.
    for (char &ch : keyword) ch = char(std::tolower(uint8_t(ch)));
    if (keyword == "mouse") {
        long dx, dy, b;
        if (words.size() != 4 || !parsenumber(words[1], -32768, 32767, dx) ||
            !parsenumber(words[2], -32768, 32767, dy) || !parsenumber(words[3], 0, 7, b)) {
            why = "bad numbers in {" + body + "} (want {mouse DX DY BUTTONS})";
            return false;
        }
        ev.kind = scriptkind::mouse;
        // The ranges checked above fit 16 bits, so the casts lose nothing, and buttons of at most
        // 7 leave bit 3 of the stored byte free for SPACEHELD.
        ev.dx = int16_t(dx), ev.dy = int16_t(dy), ev.buttons = int16_t(b);
        return true;
    }
    if (keyword == "point") {
        long x, y, b;
        if (words.size() < 4 || !parsenumber(words[1], 0, 319, x) ||
            !parsenumber(words[2], 0, 199, y) || !parsenumber(words[3], 0, 7, b)) {
            why = "bad numbers in {" + body + "} (want {point X Y BUTTONS})";
            return false;
        }
        // What is held on the keyboard meanwhile, in any order.
        for (size_t i = 4; i < words.size(); i++) {
            std::string held = words[i];
            for (char &c : held) c = char(std::tolower(uint8_t(c)));
            // A word given twice fails this test and ends in the error below.
            if (held == "shift" && !ev.shift) {
                ev.shift = true;
            } else if (held == "space" && !ev.space) {
                ev.space = true;
            } else {
                why = "bad word in {" + body + "} (want {point X Y BUTTONS [shift] [space]})";
                return false;
            }
        }
        ev.kind = scriptkind::point;
        ev.dx = int16_t(x), ev.dy = int16_t(y), ev.buttons = int16_t(b);
        return true;
    }
    if (keyword == "wheel") {
        long n;
        if (words.size() != 2 || !parsenumber(words[1], -32767, 32767, n) || n == 0) {
            why = "bad numbers in {" + body + "} (want {wheel NOTCHES}, not 0)";
            return false;
        }
        ev.kind = scriptkind::wheel;
        ev.dx = int16_t(n);
        return true;
    }
    if (keyword == "wait") {
        long ms;
        // The upper limit is 24 hours in milliseconds, which fits the four bytes encode gives it.
        if (words.size() != 2 || !parsenumber(words[1], 0, 86400000, ms)) {
            why = "bad numbers in {" + body + "} (want {wait MS})";
            return false;
        }
        ev.kind = scriptkind::wait;
        ev.ms = ms;
        return true;
    }
    if (keyword == "shot") {
        size_t at = body.find_first_not_of(' ');
        // The name is cut from the body and not from the words, so that spaces inside it survive:
        // "shot  my pic.png " gives "my pic.png". The 4 steps over the keyword itself.
        at = body.find_first_not_of(' ', at + 4);
        size_t last = body.find_last_not_of(' ');
        if (words.size() < 2 || at == std::string::npos) {
            why = "{shot} needs a file name";
            return false;
        }
        ev.kind = scriptkind::shot;
        ev.file = body.substr(at, last - at + 1);
        return true;
    }
    if (words.size() != 1 || !parsename(keyword, ev)) {
        why = "unknown key {" + body + "}";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The compact form: a tag byte (the kind in bits 0-2, bit 6 a two-byte key, bit 7
// Shift) and the fields, little-endian.  A point's button byte holds the space bar
// in bit 3.

constexpr uint8_t TWOBYTES = 0x40, SHIFTED = 0x80, SPACEHELD = 0x08;

void putbytes(std::vector<uint8_t> &code, uint32_t value, int count) {
    for (int i = 0; i < count; i++) code.push_back(uint8_t(value >> (8 * i)));
}

// The result is unsigned; callers get the sign back by casting to int16_t. A motion of -5 is
// stored as FB FF, read as 65531 and cast to -5 again.
uint32_t getbytes(const uint8_t *at, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; i++) v |= uint32_t(at[i]) << (8 * i);
    return v;
}

// Appends one event. The order and width of the fields must match decode case by case, since
// nothing in the code marks where an event ends. The file name of a shot is moved out of ev, so
// the caller must be done with it.
void encode(keyscript &script, scriptevent &ev) {
    std::vector<uint8_t> &code = script.code;
    uint8_t tag = uint8_t(ev.kind);
    switch (ev.kind) {
    case scriptkind::key:
        tag |= uint8_t((ev.nbytes == 2 ? TWOBYTES : 0) | (ev.shift ? SHIFTED : 0));
        code.push_back(tag);
        // The zero before a scan code is not stored, as TWOBYTES implies it: {shift-up} becomes
        // 0xC0 and KEY_UP.
        code.push_back(ev.nbytes == 2 ? ev.bytes[1] : ev.bytes[0]);
        break;
    case scriptkind::mouse:
    case scriptkind::point:
        code.push_back(uint8_t(tag | (ev.shift ? SHIFTED : 0)));
        putbytes(code, uint16_t(ev.dx), 2);
        putbytes(code, uint16_t(ev.dy), 2);
        code.push_back(uint8_t(ev.buttons | (ev.space ? SPACEHELD : 0)));
        break;
    case scriptkind::wheel:
        code.push_back(tag);
        putbytes(code, uint16_t(ev.dx), 2);
        break;
    case scriptkind::wait:
        code.push_back(tag);
        putbytes(code, uint32_t(ev.ms), 4);
        break;
    case scriptkind::shot:
        code.push_back(tag);
        // The size before the push is the index the name is about to get.
        putbytes(code, uint32_t(script.files.size()), 4);
        script.files.push_back(std::move(ev.file));
        break;
    }
}

// The event at byte at of the code into ev; the position of the next one.
size_t decode(const keyscript &script, size_t at, scriptevent &ev) {
    const uint8_t *p = script.code.data() + at;
    // The caller's event is reused from one call to the next, so fields of the previous event must
    // not linger.
    ev = scriptevent{};
    ev.kind = scriptkind(p[0] & 7);
    switch (ev.kind) {
    case scriptkind::key:
        setkey(ev, p[0] & TWOBYTES ? 0 : p[1], p[0] & TWOBYTES ? p[1] : 0);
        ev.shift = p[0] & SHIFTED;
        return at + 2;
    case scriptkind::mouse:
    case scriptkind::point:
        ev.dx = int16_t(getbytes(p + 1, 2));
        ev.dy = int16_t(getbytes(p + 3, 2));
        ev.buttons = p[5] & 7;
        ev.shift = p[0] & SHIFTED;
        ev.space = p[5] & SPACEHELD;
        return at + 6;
    case scriptkind::wheel:
        ev.dx = int16_t(getbytes(p + 1, 2));
        return at + 3;
    case scriptkind::wait:
        ev.ms = long(getbytes(p + 1, 4));
        return at + 5;
    case scriptkind::shot:
        ev.file = script.files[getbytes(p + 1, 4)];
        return at + 5;
    }
    // Reached only for a kind value that encode does not write; giving the end of the code stops
    // whoever walks it.
    return script.code.size();
}

// ---------------------------------------------------------------------------
// The queue.

keyscript queue;
// Both are byte offsets into queue.code, not event counts.
size_t head = 0, next = 0; // the event at the head and the one after it, by position
scriptevent front;         // the head, decoded
int64_t waitstart = 0;     // clock when the {wait} at the head reached it

// At the end of the queue front and next keep their old values, so front means something only
// while head is inside the code.
void decodehead() {
    if (head < queue.code.size()) next = decode(queue, head, front);
}

// A shot that cannot be written is reported on stderr and the script goes on.
void runshot(const scriptevent &ev) {
    // Kept from shot to shot: each is the same size in a mode.
    static picture pic;
    composepicture(pic);
    if (writepng(ev.file.c_str(), pic) == 0) return;
    if (const char *what = dosnotfile(ev.file.c_str()))
        std::fprintf(stderr, "tilsmede: %s is %s: not saved\n", ev.file.c_str(), what);
    else
        std::fprintf(stderr, "tilsmede: cannot write %s\n", ev.file.c_str());
}

} // namespace

// On failure the script is left empty, never half parsed.
int parsekeyscript(const char *text, keyscript &script, std::string &error) {
    script = {};
    for (size_t i = 0; text[i]; i++) {
        char ch = text[i];
        // Line ends only lay out the script; the Enter key has to be written {enter}.
        if (ch == '\r' || ch == '\n') continue;
        scriptevent ev;
        if (ch != '{') {
            setkey(ev, uint8_t(ch), 0);
            encode(script, ev);
            continue;
        }
        const char *close = std::strchr(text + i, '}');
        std::string why;
        if (!close) {
            why = "unclosed {";
        } else {
            std::string body(text + i + 1, close);
            // A brace or line end inside the body means that the } found belongs to a later item:
            // "{up{down}" is reported at its first brace.
            if (body.find_first_of("{\r\n") != std::string::npos)
                why = "unclosed {";
            else
                parsebraces(body, ev, why);
        }
        // A filled why is the sign of failure, which is why the result of parsebraces is not
        // looked at. The position counts bytes from 1, line ends included.
        if (!why.empty()) {
            error = "key script, position " + std::to_string(i + 1) + ": " + why;
            script = {};
            return -1;
        }
        encode(script, ev);
        // Leaves i on the closing brace, which the loop's own step then passes.
        i = size_t(close - text);
    }
    script.code.shrink_to_fit();
    return 0;
}

std::vector<scriptevent> scriptevents(const keyscript &script) {
    std::vector<scriptevent> events;
    scriptevent ev;
    for (size_t at = 0; at < script.code.size(); events.push_back(ev)) at = decode(script, at, ev);
    return events;
}

void setkeyscript(keyscript script) {
    queue = std::move(script);
    head = 0;
    decodehead();
    // A {wait} at the very start counts from here.
    waitstart = clocknow();
}

scripthead peekscript(bool forkey) {
    // One call moves the virtual clock by at most one frame. {wait 100} lasts 7000 units, so polls
    // alone end it in the seventh call, 1000 units each.
    bool mayadvance = true;
    for (;;) {
        if (head >= queue.code.size()) return scripthead::empty;
        const scriptevent &ev = front;
        switch (ev.kind) {
        case scriptkind::key:
            return scripthead::key;
        case scriptkind::mouse:
        case scriptkind::point:
        case scriptkind::wheel:
            return scripthead::mouse;
        case scriptkind::shot:
            if (!forkey) return scripthead::held;
            // The shot must be taken before popscript, because ev refers to front, which popscript
            // overwrites.
            runshot(ev);
            popscript();
            continue;
        case scriptkind::wait:
            // CLOCKPERMS is 64 bits wide, and so is the product: the longest wait comes to
            // 6048000000 units.
            if (clocknow() - waitstart >= ev.ms * CLOCKPERMS) {
                popscript();
                continue;
            }
            if (host->virtualclock && mayadvance) {
                advanceclock();
                mayadvance = false;
                continue;
            }
            return scripthead::held;
        }
    }
}

// The reference is to the one decoded head, so callers use it up before they call popscript.
const scriptevent &scriptfront() {
    return front;
}

// The wait clock starts anew with each event, so a {wait} is timed from reaching the head, and
// time overrun by one wait is not taken off the next.
void popscript() {
    head = next;
    decodehead();
    waitstart = clocknow();
}

// Only looks, without ending waits or taking shots: a {wait} left at the end keeps this false
// until a peekscript call gets past it.
bool scriptexhausted() {
    return head >= queue.code.size();
}

void scriptended() {
    std::fprintf(stderr, "key script ended\n");
    programexit(3);
}
