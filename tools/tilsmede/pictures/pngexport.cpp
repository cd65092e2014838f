// The working tile as the next numbered PNG file, beside the PCX export.
#include "core/core.h"
#include "screen/screen.h"
#include "pictures/pcxexport.h"
#include "pictures/pngfile.h"
#include "platform/platform.h"

#include <vector>

int pngcapture() {
    // A PNG holds at least one pixel.
    if (xdim <= 0 || ydim <= 0) {
        printmessage("Tile is empty");
        return -1;
    }
    char name[32], tempname[32];
    if (capturename("png", name, tempname) != 0) return -1;
    uint8_t pal[768];
    readpalette(pal);
    std::vector<uint8_t> out;
    if (encodepng(out, buf.data(), BUFPITCH, xdim, ydim, pal) != 0) {
        printmessage("Cannot encode the tile");
        return -1;
    }
    return savecapture(name, tempname, out);
}
