// What the parts of the platform layer share among themselves.  Only files in
// platform/ and the platform's own tests include this.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// The card model (vga.cpp).

constexpr int PLANESIZE = 65536;

struct vgastate {
    std::array<std::array<uint8_t, PLANESIZE>, 4> plane{};
    std::array<uint8_t, 8> seq{};   // sequencer registers
    std::array<uint8_t, 16> gc{};   // graphics controller registers
    std::array<uint8_t, 32> crtc{}; // CRTC registers
    std::array<uint8_t, 32> attr{}; // attribute controller registers
    uint8_t seqindex = 0, gcindex = 0, crtcindex = 0;
    uint8_t attrindex = 0x20; // last index written to 0x3C0, palette-address bit included
    bool attrflipdata = false; // flip-flop: false when the next 0x3C0 write is an index
    std::array<uint8_t, 768> dac{};
    int dacwrite = 0, dacread = 0; // component positions, 0..767
    int mode = 3;                  // BIOS mode last set
    // Text mode: 80 x 25 cells of character and attribute, cursor position.
    std::array<uint16_t, 80 * 25> text{};
    int textx = 0, texty = 0;
    bool changed = true; // the visible picture may have changed since the last compose
};

extern vgastate vga;

// The visible picture, as the monitor would show it.
struct picture {
    int width = 0, height = 0;   // 320 x 200, 320 x 400, or 640 x 200 in text mode
    std::vector<uint8_t> rgb;    // 8-bit RGB, width * height * 3
};

// Composes the visible picture from the planes, the registers and the DAC.
void composepicture(picture &pic);

// Writes a picture as an 8-bit RGB PNG.  Returns 0, or -1.
int writepng(const char *filename, const picture &pic);

// ---------------------------------------------------------------------------
// Time and the event side (backend.cpp, keyscript.cpp, timer.cpp, speaker.cpp).

// Port 0x3DA bit 3.  Headless, each wait for the start of a retrace moves the
// virtual clock by one 70 Hz frame; with a window it follows real time and keeps
// the window alive.
bool inretrace();

// Interval timer and speaker ports 0x40-0x43 and 0x61.
void timerport(int port, int value);
int timerportread(int port);

// Text written to the console reaches here too (standard output).
void consolechanged();
