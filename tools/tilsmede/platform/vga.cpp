// The VGA card: four 64 KiB planes behind the window at 0xA0000, the register
// files reached through the ports, the DAC, the BIOS mode sets, and the picture a
// monitor would show.
#include "platform/le.h"
#include "platform/machine.h"
#include "platform/platform.h"
#include "platform/ports.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The four tables of a mode hold register values in index order, as load copies each one to the
// start of its register file.
constexpr std::array<uint8_t, 5> mode13seq{0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr std::array<uint8_t, 25> mode13crtc{0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                             0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                             0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<uint8_t, 9> mode13gc{0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
constexpr std::array<uint8_t, 21> mode13attr{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                             0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                             0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00};

// These also give the state at power-on, so the card starts in the text screen before any mode is
// set.
constexpr std::array<uint8_t, 5> mode3seq{0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::array<uint8_t, 25> mode3crtc{0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                            0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                            0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<uint8_t, 9> mode3gc{0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
constexpr std::array<uint8_t, 21> mode3attr{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14,
                                            0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
                                            0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};

// The 16 colours of the text screen, 8-bit RGB.
constexpr std::array<uint32_t, 16> textcolours{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The palette the BIOS loads: the 16 text colours, 16 greys, 24 hues at three
// intensities and three saturations each, and 8 blacks.
std::array<uint8_t, 768> defaultpalette() {
    // Entries hold 6-bit components, so the 8-bit text colours are shifted down by 2: 0xAA becomes
    // 42. The zero fill supplies the blacks at the end, entries 248 to 255, which no loop below
    // writes.
    std::array<uint8_t, 768> pal{};
    for (int i = 0; i < 16; i++) {
        uint32_t c = textcolours[i];
        pal[i * 3] = (c >> 16 & 255) >> 2;
        pal[i * 3 + 1] = (c >> 8 & 255) >> 2;
        pal[i * 3 + 2] = (c & 255) >> 2;
    }
    constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; i++) pal[48 + i * 3] = pal[49 + i * 3] = pal[50 + i * 3] = greys[i];
    // High and low component of each intensity and saturation, and the three steps
    // between them.
    constexpr uint8_t levels[9][5] = {
        {63, 0, 16, 31, 47}, {63, 31, 39, 47, 55}, {63, 45, 49, 54, 58},
        {28, 0, 7, 14, 21},  {28, 14, 17, 21, 24}, {28, 20, 22, 24, 26},
        {16, 0, 4, 8, 12},   {16, 8, 10, 12, 14},  {16, 11, 12, 13, 15}};
    // The hues start after the 16 colours and 16 greys. Nine levels of 24 hues fill entries 32 to
    // 247.
    int n = 32;
    for (const auto &lv : levels) {
        // The rising component of each sixth of the hue circle, from low to high.
        const uint8_t ramp[5] = {lv[1], lv[2], lv[3], lv[4], lv[0]};
        // Each sixth of the circle moves one component in four steps and holds the other two. With
        // the first levels, h = 5 gives seg 1 and k 1, so down = ramp[3] = 47 and the colour is
        // 63, 0, 47. A rising component stops short of hi, because the next sixth begins there.
        for (int h = 0; h < 24; h++) {
            int seg = h / 4, k = h % 4;
            uint8_t up = ramp[k], down = ramp[4 - k], hi = lv[0], lo = lv[1];
            uint8_t r = 0, g = 0, b = 0;
            switch (seg) {
            case 0:
                r = up, g = lo, b = hi;
                break; // blue to magenta
            case 1:
                r = hi, g = lo, b = down;
                break; // magenta to red
            case 2:
                r = hi, g = up, b = lo;
                break; // red to yellow
            case 3:
                r = down, g = hi, b = lo;
                break; // yellow to green
            case 4:
                r = lo, g = hi, b = up;
                break; // green to cyan
            default:
                r = lo, g = down, b = hi;
                break; // cyan to blue
            }
            pal[n * 3] = r, pal[n * 3 + 1] = g, pal[n * 3 + 2] = b;
            n++;
        }
    }
    return pal;
}

// The text screen blank: spaces, light grey on black.
constexpr auto BLANKTEXT = [] {
    std::array<uint16_t, 80 * 25> t{};
    t.fill(0x0720);
    return t;
}();

// Registers beyond the table are set to 0, so nothing of the previous mode stays in them. M must
// not exceed N, as the copy takes all M bytes.
template <size_t N, size_t M>
void load(std::array<uint8_t, N> &regs, const std::array<uint8_t, M> &v) {
    regs.fill(0);
    std::memcpy(regs.data(), v.data(), M);
}

void cleartext() {
    vga.text = BLANKTEXT;
    vga.textx = vga.texty = 0;
}

// The registers, the DAC and the text screen as the card comes up, over a state
// fresh from its initialisers.
void poweronregisters(vgastate &v) {
    load(v.seq, mode3seq);
    load(v.crtc, mode3crtc);
    load(v.gc, mode3gc);
    load(v.attr, mode3attr);
    static const std::array<uint8_t, 768> dac = defaultpalette(); // the same every time
    v.dac = dac;
    v.text = BLANKTEXT;
}

// Asked afresh on each access, because a program may switch chaining through the sequencer ports
// at any time.
bool chained() {
    return vga.seq[SEQ_MEMORYMODE] & SEQ_CHAIN4;
}

// The low two address bits pick the plane and the rest the offset in it: 0xA0005 goes to plane 1,
// offset 1. That is where composepicture looks for pixel 5. The map mask still applies, so a write
// to a disabled plane is dropped.
void writechained(uint32_t addr, uint8_t value) {
    int p = addr & 3;
    if (vga.seq[SEQ_MAPMASK] >> p & 1) vga.plane[p][(addr & 0xFFFF) >> 2] = value;
}

} // namespace

// Only constexpr tables are read on the way, so this works during static initialisation, whatever
// order the files are initialised in.
vgastate::vgastate() {
    poweronregisters(*this);
}

vgastate vga;

// The object is rebuilt in its own storage, so its address stays the same. poweronregisters does
// not touch the planes, so they are cleared in a step of their own.
void resetcard() {
    std::destroy_at(&vga);
    std::construct_at(&vga);
    clearmemory(vga.plane);
}

// Unchained, one write stores the same byte in every plane the map mask enables, up to four
// neighbouring pixels at once. Addresses wrap at 64 KiB, so 0xA0000 and 0 mean the same byte.
void writevideo8(uint32_t addr, uint8_t value) {
    vga.changed = true;
    if (chained()) return writechained(addr, value);
    addr &= 0xFFFF;
    uint8_t mask = vga.seq[SEQ_MAPMASK];
    for (int p = 0; p < 4; p++)
        if (mask >> p & 1) vga.plane[p][addr] = value;
}

// Chained, the four bytes are four neighbouring pixels. Unchained, they go to four successive
// offsets of each enabled plane, which covers 16 pixels.
void writevideo32(uint32_t addr, uint32_t value) {
    vga.changed = true;
    if (chained()) {
        for (int i = 0; i < 4; i++) writechained(addr + i, value >> (8 * i) & 255);
        return;
    }
    addr &= 0xFFFF;
    uint8_t mask = vga.seq[SEQ_MAPMASK];
    // Split by shifts, so the low byte comes first whatever the byte order of the host.
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
    for (int p = 0; p < 4; p++) {
        if (!(mask >> p & 1)) continue;
        // The plain copy must end inside the plane. From offset 0xFFFE the bytes go to 0xFFFE,
        // 0xFFFF, 0 and 1 instead.
        if (addr <= PLANESIZE - 4) {
            std::memcpy(&vga.plane[p][addr], bytes, 4);
        } else {
            for (int i = 0; i < 4; i++) vga.plane[p][(addr + i) & 0xFFFF] = bytes[i];
        }
    }
}

void writevideoblock(uint32_t addr, const uint8_t *src, long n) {
    vga.changed = true;
    if (chained()) {
        for (long i = 0; i < n; i++) writechained(addr + uint32_t(i), src[i]);
        return;
    }
    const uint8_t mask = vga.seq[SEQ_MAPMASK];
    while (n > 0) {
        addr &= 0xFFFF;
        // A block that runs past the end of the plane is cut there and goes on at offset 0: 32
        // bytes at 0xFFF0 are copied as 16 and 16. Each enabled plane gets the same source bytes.
        const long k = std::min(n, long(PLANESIZE - addr));
        for (int p = 0; p < 4; p++)
            if (mask >> p & 1) std::memcpy(&vga.plane[p][addr], src, size_t(k));
        addr += uint32_t(k);
        src += k;
        n -= k;
    }
}

// count is in 32-bit values, not bytes. The result must be the same as that many calls of
// writevideo32, whichever path is taken.
void fillvideo(uint32_t addr, uint32_t value, long count) {
    // One byte over all four planes writes only the stretches that do not hold it
    // already: a screen cleared after a mode set, or after a few lines of text,
    // touches no page of its own where nothing was drawn.
    addr &= 0xFFFF;
    const uint8_t b = uint8_t(value);
    const long end = long(addr) + 4 * count;
    // The short way needs four equal bytes in value, all planes enabled without chaining, and a
    // range that does not wrap. Anything else takes the loop at the end.
    if (value == b * 0x01010101u && !chained() && (vga.seq[SEQ_MAPMASK] & 15) == 15 && count >= 0 &&
        end <= PLANESIZE) {
        constexpr long STRETCH = 4096;
        for (auto &p : vga.plane) {
            for (long at = addr; at < end;) {
                // Stretches end at multiples of 4096 in the plane, so a start at 5000 gives a
                // first stretch up to 8192.
                const long next = std::min(end, (at / STRETCH + 1) * STRETCH);
                uint8_t *from = &p[size_t(at)];
                // If the first byte is b and each byte equals the one after it, the whole stretch
                // holds b. A stretch of one byte compares nothing more.
                if (*from != b || std::memcmp(from, from + 1, size_t(next - at - 1)) != 0)
                    std::memset(from, b, size_t(next - at));
                at = next;
            }
        }
        vga.changed = true;
        return;
    }
    for (long i = 0; i < count; i++) writevideo32(addr + uint32_t(4 * i), value);
}

// Unchained, a read comes from the single plane chosen by the read map, however many planes the
// map mask lets a write reach.
uint8_t readvideo8(uint32_t addr) {
    if (chained()) return vga.plane[addr & 3][(addr & 0xFFFF) >> 2];
    return vga.plane[vga.gc[GC_READMAP] & 3][addr & 0xFFFF];
}

uint32_t readvideo32(uint32_t addr) {
    uint32_t value = 0;
    addr &= 0xFFFF;
    if (!chained() && addr <= PLANESIZE - 4) {
        return uint32_t(le32(&vga.plane[vga.gc[GC_READMAP] & 3][addr]));
    }
    // From the highest byte down, so that the byte at addr ends up lowest. readvideo8 masks each
    // address, which wraps a read at the end of the window.
    for (int i = 3; i >= 0; i--) value = value << 8 | readvideo8(addr + uint32_t(i));
    return value;
}

void outp(int port, int value) {
    uint8_t v = value & 255;
    switch (port) {
    case SEQINDEX:
        vga.seqindex = v & 7;
        break;
    case SEQDATA:
        vga.seq[vga.seqindex] = v;
        // The map mask only steers later writes, and those mark the picture as changed themselves.
        if (vga.seqindex == SEQ_MEMORYMODE) vga.changed = true;
        break;
    case GCINDEX:
        vga.gcindex = v & 15;
        break;
    case GCDATA:
        vga.gc[vga.gcindex] = v;
        break;
    case CRTCINDEX:
        vga.crtcindex = v & 31;
        break;
    case CRTCDATA: {
        uint8_t i = vga.crtcindex;
        // With the protect bit of Vertical Retrace End set, registers 0-7 keep
        // their values, except the line compare bit of the overflow register.
        if (i < 8 && (vga.crtc[CRTC_RETRACEEND] & 0x80)) {
            if (i != CRTC_OVERFLOW) break;
            // Only bit 4 is taken from the new value: with 0x1F held, writing 0 leaves 0x0F.
            v = (vga.crtc[CRTC_OVERFLOW] & ~0x10) | (v & 0x10);
        }
        vga.crtc[i] = v;
        vga.changed = true;
        break;
    }
    case ATTRPORT:
        if (vga.attrflipdata)
            vga.attr[vga.attrindex & 31] = v;
        else
            vga.attrindex = v & 0x3F;
        // One port takes index and data in turn. A program that does not know whose turn it is
        // reads STATUS1 first, which makes the next write an index.
        vga.attrflipdata = !vga.attrflipdata;
        vga.changed = true;
        break;
    case DACREADINDEX:
        // Positions count components, three to an entry, so the largest is 255 * 3 = 765, inside
        // the 768 bytes.
        vga.dacread = v * 3;
        break;
    case DACWRITEINDEX:
        vga.dacwrite = v * 3;
        break;
    case DACDATA:
        vga.dac[vga.dacwrite] = v & 63;
        // Moving on by itself lets a program set one index and then stream a whole palette; after
        // the last component it returns to entry 0.
        vga.dacwrite = (vga.dacwrite + 1) % 768;
        vga.changed = true;
        break;
    case PITCHANNEL0:
    case PITCHANNEL1:
    case PITCHANNEL2:
    case PITCONTROL:
    case SPEAKERPORT:
        timerport(port, v);
        break;
    default:
        break;
    }
}

int inp(int port) {
    switch (port) {
    case SEQINDEX:
        return vga.seqindex;
    case SEQDATA:
        return vga.seq[vga.seqindex];
    case GCINDEX:
        return vga.gcindex;
    case GCDATA:
        return vga.gc[vga.gcindex];
    case CRTCINDEX:
        return vga.crtcindex;
    case CRTCDATA:
        return vga.crtc[vga.crtcindex];
    case ATTRPORT:
        return vga.attrindex;
    case ATTRDATAREAD:
        return vga.attr[vga.attrindex & 31];
    case DACWRITEINDEX:
        // The component within the entry is dropped: position 7, the green of entry 2, reads as 2.
        return vga.dacwrite / 3;
    case DACDATA: {
        int v = vga.dac[vga.dacread];
        vga.dacread = (vga.dacread + 1) % 768;
        return v;
    }
    case STATUS1:
        // This side effect must stay even though the caller may ignore the value, as outp relies
        // on it to tell index from data.
        vga.attrflipdata = false;
        // Bit 3 vertical retrace; bit 0 the display is blanked, true during it.
        return inretrace() ? STATUS1_RETRACE | STATUS1_BLANKED : 0;
    case PITCHANNEL0:
    case PITCHANNEL1:
    case PITCHANNEL2:
    case PITCONTROL:
    case SPEAKERPORT:
        return timerportread(port) & 255;
    default:
        return 0xFF;
    }
}

void setvideomode(int mode) {
    // An unsupported mode leaves registers, memory and picture as they were.
    if (mode != 0x13 && mode != 3) return;
    bool graphics = mode == 0x13;
    load(vga.seq, graphics ? mode13seq : mode3seq);
    load(vga.crtc, graphics ? mode13crtc : mode3crtc);
    load(vga.gc, graphics ? mode13gc : mode3gc);
    load(vga.attr, graphics ? mode13attr : mode3attr);
    vga.seqindex = vga.gcindex = vga.crtcindex = 0;
    // Without this bit composepicture would return a black screen after a mode set.
    vga.attrindex = AC_PALETTEADDRESS;
    vga.attrflipdata = false;
    vga.dac = defaultpalette();
    vga.dacwrite = vga.dacread = 0;
    clearmemory(vga.plane);
    cleartext();
    vga.mode = mode;
    vga.changed = true;
}

namespace {

// The eight pixels of a glyph row, three bytes each, as three words: the text
// colours repeated eight times, and for each row of bits the bytes its set bits
// cover.  A row is then a few word operations, not a test per pixel.
struct rowwords {
    uint64_t w[3];
};

rowwords wordsof(const uint8_t (&bytes)[24]) {
    rowwords r;
    std::memcpy(r.w, bytes, sizeof bytes);
    return r;
}

const std::array<rowwords, 16> &colourrows() {
    static const std::array<rowwords, 16> rows = [] {
        std::array<rowwords, 16> out;
        for (size_t c = 0; c < 16; c++) {
            uint8_t bytes[24];
            for (int p = 0; p < 8; p++) {
                bytes[p * 3] = uint8_t(textcolours[c] >> 16);
                bytes[p * 3 + 1] = uint8_t(textcolours[c] >> 8);
                bytes[p * 3 + 2] = uint8_t(textcolours[c]);
            }
            out[c] = wordsof(bytes);
        }
        return out;
    }();
    return rows;
}

const std::array<rowwords, 256> &bitmasks() {
    static const std::array<rowwords, 256> masks = [] {
        std::array<rowwords, 256> out;
        for (size_t b = 0; b < 256; b++) {
            uint8_t bytes[24];
            for (int p = 0; p < 8; p++)
                bytes[p * 3] = bytes[p * 3 + 1] = bytes[p * 3 + 2] = b & (0x80 >> p) ? 0xFF : 0;
            out[b] = wordsof(bytes);
        }
        return out;
    }();
    return masks;
}

void composecells(picture &pic) {
    pic.width = 640, pic.height = 200;
    pic.rgb.resize(size_t(pic.width) * pic.height * 3);
    const uint8_t *font = romfont8x8();
    const auto &colours = colourrows();
    const auto &masks = bitmasks();
    for (int cy = 0; cy < 25; cy++) {
        for (int cx = 0; cx < 80; cx++) {
            uint16_t cell = vga.text[cy * 80 + cx];
            const uint8_t *glyph = font + (cell & 255) * 8;
            const rowwords &fg = colours[cell >> 8 & 15], &bg = colours[cell >> 12 & 7];
            for (int row = 0; row < 8; row++) {
                const rowwords &m = masks[glyph[row]];
                uint64_t w[3];
                for (int k = 0; k < 3; k++) w[k] = bg.w[k] ^ ((fg.w[k] ^ bg.w[k]) & m.w[k]);
                std::memcpy(&pic.rgb[size_t((cy * 8 + row) * 640 + cx * 8) * 3], w, sizeof w);
            }
        }
    }
}

// The text screen into pic.  The screen last composed is kept with its cells, so
// that one unchanged since (most of the time, in text mode) is only copied.
void composetext(picture &pic) {
    static std::array<uint16_t, 80 * 25> lastcells{};
    static picture last;
    if (last.width == 0 || vga.text != lastcells) {
        composecells(last);
        lastcells = vga.text;
    }
    pic.width = last.width, pic.height = last.height;
    pic.rgb = last.rgb;
}

} // namespace

// The text screen is chosen by the mode last set, the graphics layout by the registers as they
// stand, so changes made through the ports after the mode set show. The size of pic is set here
// and can differ from one call to the next.
void composepicture(picture &pic) {
    if (vga.mode == 3) return composetext(pic);

    const auto &crtc = vga.crtc;
    bool tall = !(crtc[CRTC_MAXSCANLINE] & 1);
    int rows = tall ? 400 : 200, scanperrow = tall ? 1 : 2;
    pic.width = 320, pic.height = rows;
    pic.rgb.resize(size_t(320) * rows * 3);
    // Without the palette-address bit the attribute controller blanks the screen.
    if (!(vga.attrindex & AC_PALETTEADDRESS)) {
        std::fill(pic.rgb.begin(), pic.rgb.end(), 0);
        return;
    }

    // Each entry as red, green and blue in its three lowest bytes, in memory order.
    uint32_t rgb[256];
    for (int i = 0; i < 256; i++) {
        uint8_t c[4] = {0, 0, 0, 0};
        for (int k = 0; k < 3; k++) {
            uint8_t v = vga.dac[i * 3 + k] & 63;
            // The top bits are repeated at the bottom so that the full range is reached: 63
            // becomes 255, and 42 becomes 170.
            c[k] = v << 2 | v >> 4;
        }
        std::memcpy(&rgb[i], c, 4);
    }

    // Pitch and start are in pixels, four to a plane address: an offset register of 40 gives 320
    // pixels a row.
    int pitch = crtc[CRTC_OFFSET] * 8;
    int start = 4 * (crtc[CRTC_STARTHIGH] << 8 | crtc[CRTC_STARTLOW]);
    // The register counts half pixels here, so 2 moves the picture by one pixel and the largest
    // pan is 3.
    int pan = (vga.attr[AC_PELPANNING] & 7) >> 1;
    // Ten bits spread over three registers, counted in scan lines and not in rows of the picture.
    // The same holds for blankstart.
    int linecompare = crtc[CRTC_LINECOMPARE] | (crtc[CRTC_OVERFLOW] >> 4 & 1) << 8 |
                      (crtc[CRTC_MAXSCANLINE] >> 6 & 1) << 9;
    int blankstart = crtc[CRTC_BLANKSTART] | (crtc[CRTC_OVERFLOW] >> 3 & 1) << 8 |
                     (crtc[CRTC_MAXSCANLINE] >> 5 & 1) << 9;
    bool panbelowsplit = !(vga.attr[AC_MODECONTROL] & 0x20);

    uint8_t *out = pic.rgb.data();
    for (int r = 0; r < rows; r++, out += 320 * 3) {
        int scan = r * scanperrow;
        if (scan >= blankstart) {
            std::fill(out, out + 320 * 3, 0);
            continue;
        }
        int base;
        // Below the split the picture restarts at address 0, whatever start is. With linecompare
        // 199 and two scan lines a row, row 99 (scan 198) still follows start, and row 100 (scan
        // 200) shows the first row of memory.
        if (scan <= linecompare)
            base = start + pan + r * pitch;
        else
            base = (scan - linecompare - 1) / scanperrow * pitch + (panbelowsplit ? pan : 0);
        // Four neighbouring pixels share one address, one per plane.
        uint8_t index[320 + 4];
        // Whole groups of four are fetched, so up to three pixels before the row come along: base
        // 5 starts at address 1 with first = 1, and 81 groups fill all 324 entries.
        int first = base & 3;
        for (int a = base >> 2, n = 0; n < first + 320; a++, n += 4) {
            // A picture that runs past the end of a plane goes on from its beginning.
            int addr = a & 0xFFFF;
            index[n] = vga.plane[0][addr], index[n + 1] = vga.plane[1][addr];
            index[n + 2] = vga.plane[2][addr], index[n + 3] = vga.plane[3][addr];
        }
        // Four bytes stored per pixel, the fourth overwritten by the next pixel.
        uint8_t *o = out;
        for (int s = 0; s < 319; s++, o += 3) std::memcpy(o, &rgb[index[first + s]], 4);
        // Three bytes only: a fourth would land beyond the row, and after the last row beyond the
        // buffer.
        std::memcpy(o, &rgb[index[first + 319]], 3);
    }
}
