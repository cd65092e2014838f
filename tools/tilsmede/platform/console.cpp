// The console: standard output, and the text screen while the card is in mode 3,
// written the way the BIOS teletype writes it.
#include "platform/machine.h"
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Formatted text goes to standard output first, and in mode 3 also byte by byte through puttext
// into the card's text cells at the shared cursor. textscreenprint fills the cells alone. Both
// then flag the picture as changed and call consolechanged, so the window can show it.
constexpr int TEXTCOLS = 80, TEXTROWS = 25;
constexpr uint16_t BLANKCELL = 0x0720; // a space, light grey on black

void newline() {
    vga.textx = 0;
    if (++vga.texty < TEXTROWS) return;
    // Rows 1 to 24 move up one, two bytes a cell, and the cursor stays on the cleared last row.
    std::memmove(&vga.text[0], &vga.text[TEXTCOLS], (TEXTROWS - 1) * TEXTCOLS * 2);
    std::fill(vga.text.end() - TEXTCOLS, vga.text.end(), BLANKCELL);
    vga.texty = TEXTROWS - 1;
}

void puttext(unsigned char ch) {
    switch (ch) {
    case '\n':
        newline();
        return;
    case '\r':
        vga.textx = 0;
        return;
    case '\b':
        if (vga.textx > 0) vga.textx--;
        return;
    case '\a':
        return;
    case '\t':
        // Writes at least one space: from column 5 three, from column 8 eight. At column 79 the
        // wrap to 0 ends it.
        do puttext(' ');
        while (vga.textx % 8);
        return;
    default:
        break;
    }
    uint16_t &cell = vga.text[vga.texty * TEXTCOLS + vga.textx];
    // The high byte, the cell's colours, is kept.
    cell = (cell & 0xFF00) | ch;
    if (++vga.textx == TEXTCOLS) newline();
}

} // namespace

void conprintf(const char *fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    const char *text = small;
    std::vector<char> large;
    if (size_t(n) >= sizeof small) {
        large.resize(size_t(n) + 1);
        // The first pass used up the argument list, so it is started again.
        va_start(ap, fmt);
        std::vsnprintf(large.data(), large.size(), fmt, ap);
        va_end(ap);
        text = large.data();
    }
    std::fwrite(text, 1, size_t(n), stdout);
    std::fflush(stdout);
    if (vga.mode == 3) {
        for (int i = 0; i < n; i++) puttext(text[i]);
        vga.changed = true;
    }
    consolechanged();
}

void textscreenprint(const char *text) {
    if (vga.mode != 3) return;
    for (const char *p = text; *p; p++) puttext(static_cast<unsigned char>(*p));
    vga.changed = true;
    consolechanged();
}
