// Key scripts from any text: parsed, and when they parse, played to the end
// through the keyboard and mouse as the program reads them.  Every event is what
// the parse promised, and the end of the script is the exit with status 3.
#include "fuzz/fuzzset.h"

#include <string>

using namespace fuzzset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto fd = lowestfd();
    poweron();
    const tidyafter tidy;
    const std::string text(reinterpret_cast<const char *>(data), size);
    keyscript script;
    std::string error;
    if (parsekeyscript(text.c_str(), script, error) != 0) {
        check(!error.empty(), "a refused script says why");
        return 0;
    }
    bytes keybytes, got;
    long waited = 0, shots = 0;
    for (const scriptevent &ev : scriptevents(script)) {
        if (ev.kind == scriptkind::wait) waited += ev.ms;
        if (ev.kind == scriptkind::shot) shots++;
        if (ev.kind != scriptkind::key) continue;
        check(ev.nbytes == 1 || (ev.nbytes == 2 && ev.bytes[0] == 0),
              "a key is 1 byte or 0 and a scan code");
        keybytes.insert(keybytes.end(), ev.bytes, ev.bytes + ev.nbytes);
    }
    // Long pauses and many shots only cost time: the parse has been checked.
    if (waited > 2000 || shots > 2) return 0;
    setkeyscript(std::move(script));
    int status = -1;
    auto key = [&got] {
        got.push_back(uint8_t(getch()));
        if (got.back() == 0) got.push_back(uint8_t(getch()));
    };
    quietstderr([&] {
        try {
            // As the edit loop reads them: a key when one waits, both bytes of an
            // extended key together, then the mouse; and a prompt's wait for a key.
            for (long pass = 0;; pass++) {
                if (kbhit()) key();
                int16_t dx, dy;
                mousemotion(&dx, &dy);
                mousebuttons();
                if (mouseposition(&dx, &dy))
                    check(dx >= 0 && dx < 320 && dy >= 0 && dy < 200,
                          "a pointer place lies in the picture");
                if (pass % 7 == 0) key();
            }
        } catch (const programexited &e) {
            status = e.status;
        }
    });
    check(status == 3, "the end of the script ends the program with status 3");
    check(got == keybytes, "every key byte read once, in order");
    check(lowestfd() == fd, "no handle left open");
    // The script played is freed within the input, as the tidying frees its files.
    setkeyscript({});
    return 0;
}
