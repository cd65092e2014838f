// Scan codes: an extended key is read as a 0 byte and then one of these.  The
// keyboard, the key scripts and every command that takes an extended key use
// these names.
#pragma once

#include <cstdint>

// The cursor block and the keypad without Num Lock.
constexpr uint8_t KEY_HOME = 0x47, KEY_UP = 0x48, KEY_PGUP = 0x49, KEY_LEFT = 0x4B;
constexpr uint8_t KEY_RIGHT = 0x4D, KEY_END = 0x4F, KEY_DOWN = 0x50, KEY_PGDN = 0x51;
constexpr uint8_t KEY_INSERT = 0x52, KEY_DELETE = 0x53;

// F1 to F10 follow one another; F11 and F12 came later and lie elsewhere.
constexpr uint8_t KEY_F1 = 0x3B, KEY_F10 = 0x44, KEY_F11 = 0x85, KEY_F12 = 0x86;
// Shift with F12 has a code of its own, as the enhanced keyboard's BIOS gives it.
constexpr uint8_t KEY_SHIFTF12 = 0x88;

// Alt with a digit: Alt-1 to Alt-9 follow one another, Alt-0 after them.
constexpr uint8_t KEY_ALT1 = 0x78, KEY_ALT0 = 0x81;

// Alt with a letter gives the scan code of the letter's key: each row of letters
// counts up from the code of its first key.
constexpr const char *ALTROWS[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr uint8_t ALTROWSTART[] = {0x10, 0x1E, 0x2C};

// Alt with a letter (either case) or digit: its scan code, else 0.
constexpr uint8_t altscancode(int ch) {
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= '1' && ch <= '9') return uint8_t(KEY_ALT1 + ch - '1');
    if (ch == '0') return KEY_ALT0;
    for (int r = 0; r < 3; r++)
        for (int i = 0; ALTROWS[r][i]; i++)
            if (ALTROWS[r][i] == ch) return uint8_t(ALTROWSTART[r] + i);
    return 0;
}

// The Alt keys the editor and the browser take.
constexpr uint8_t KEY_ALT2 = altscancode('2'), KEY_ALTD = altscancode('d');
constexpr uint8_t KEY_ALTR = altscancode('r'), KEY_ALTU = altscancode('u');
constexpr uint8_t KEY_ALTP = altscancode('p');
