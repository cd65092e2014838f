// The working tile as the next numbered PNG file, beside the PCX export.
#include "core/core.h"
#include "display/screen.h"
#include "image/pcxexport.h"
#include "image/pngfile.h"
#include "platform/platform.h"

#include <cstdio>
#include <vector>

// Encodes the working tile and display palette in memory, then writes them under a temporary name,
// with the .png name passed to the closing call for a complete file. Returns 0, or -1 on failure;
// the status line tells the outcome either way.
int pngcapture() {
    char msg[48];
    // A PNG holds at least one pixel.
    if (xdim <= 0 || ydim <= 0) {
        printmessage("Tile is empty");
        return -1;
    }
    const long number = nextcapture("CAPT????.PNG");
    if (number < 0) {
        printmessage("No capture number is free");
        return -1;
    }
    char name[32], tempname[32];
    // Number 7 gives capt0007.png and capt0007.tmp.
    std::snprintf(name, sizeof name, "capt%04ld.png", number);
    std::snprintf(tempname, sizeof tempname, "capt%04ld.tmp", number);
    uint8_t pal[768];
    readpalette(pal);
    std::vector<uint8_t> out;
    const bool encoded = encodepng(out, buf.data(), BUFPITCH, xdim, ydim, pal) == 0;
    const int fh = encoded ? dossavebegin(tempname, name) : -1;
    const bool whole = fh >= 0 && doswrite(fh, out.data(), long(out.size())) == long(out.size());
    // A failed encode leaves fh at -1, so no save is begun or ended; one that was begun is ended
    // even after a short write, with whole false.
    if (fh < 0 || dossaveend(fh, tempname, name, whole) != 0) {
        std::snprintf(msg, sizeof msg, "Cannot write %s", name);
        printmessage(msg);
        return -1;
    }
    std::snprintf(msg, sizeof msg, "Saved %s", name);
    printmessage(msg);
    return 0;
}
