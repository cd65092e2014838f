// The ports of the card, the interval timer and the speaker gate, with the
// register indices and bits the program uses.  Every outp and inp names its port
// from here.
#pragma once

// ---------------------------------------------------------------------------
// The VGA.

constexpr int SEQINDEX = 0x3C4, SEQDATA = 0x3C5;   // sequencer
constexpr int GCINDEX = 0x3CE, GCDATA = 0x3CF;     // graphics controller
constexpr int CRTCINDEX = 0x3D4, CRTCDATA = 0x3D5; // CRT controller
// Attribute controller: index and data written to one port through a flip-flop;
// a read gives the index, the data is read at the next port.
constexpr int ATTRPORT = 0x3C0, ATTRDATAREAD = 0x3C1;
constexpr int DACREADINDEX = 0x3C7, DACWRITEINDEX = 0x3C8, DACDATA = 0x3C9;
constexpr int STATUS1 = 0x3DA; // input status 1; a read puts the attribute flip-flop to index

constexpr int STATUS1_RETRACE = 0x08; // in vertical retrace
constexpr int STATUS1_BLANKED = 0x01; // display blanked, true during retrace too

constexpr int SEQ_MAPMASK = 2;      // planes that writes reach
constexpr int SEQ_MEMORYMODE = 4;   // addressing of the planes
constexpr int SEQ_CHAIN4 = 0x08;    // memory mode bit: chained addressing
constexpr int GC_READMAP = 4;       // plane that reads return
constexpr int CRTC_OVERFLOW = 0x07; // bit 4: line compare bit 8; bit 3: blanking start bit 8
constexpr int CRTC_MAXSCANLINE =
    0x09; // bit 0: rows doubled; bits 6, 5: line compare, blanking bit 9
constexpr int CRTC_STARTHIGH = 0x0C, CRTC_STARTLOW = 0x0D; // display start address
constexpr int CRTC_RETRACEEND = 0x11;                      // bit 7: registers 0-7 write-protected
constexpr int CRTC_OFFSET = 0x13;                          // row pitch
constexpr int CRTC_UNDERLINE = 0x14;    // underline location, double-word addressing
constexpr int CRTC_BLANKSTART = 0x15;   // start of vertical blanking, low 8 bits
constexpr int CRTC_MODECONTROL = 0x17;  // byte or word addressing
constexpr int CRTC_LINECOMPARE = 0x18;  // split line, low 8 bits
constexpr int AC_MODECONTROL = 0x10;    // bit 5: no pel panning below the split
constexpr int AC_PELPANNING = 0x13;     // horizontal pel panning
constexpr int AC_PALETTEADDRESS = 0x20; // index bit: the screen shows, registers are locked

// ---------------------------------------------------------------------------
// The interval timer and the speaker.

constexpr int PITCHANNEL0 = 0x40; // the tick rate of interrupt 8
constexpr int PITCHANNEL1 = 0x41; // memory refresh; the program leaves it alone
constexpr int PITCHANNEL2 = 0x42; // the speaker's tone
constexpr int PITCONTROL = 0x43;  // how a channel is loaded
// Control words: square wave, low byte then high byte, on channel 0 or 2.
constexpr int PIT_CHANNEL0SQUARE = 0x36, PIT_CHANNEL2SQUARE = 0xB6;

constexpr int SPEAKERPORT = 0x61; // the speaker gate
constexpr int SPEAKERBITS = 0x03; // timer channel 2 gate and speaker data: both set sound
