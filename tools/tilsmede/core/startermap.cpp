// The starter set's names header and a small map that uses its tiles, so that
// tiles moved in the browser can be watched being followed by the map.
#include "core/core.h"
#include "platform/platform.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct startername {
    long tile;
    const char *name;
};

constexpr startername starternames[] = {
    {0, "MARKER"},      {1, "DIAMOND"}, {2, "BRICKWALL"}, {3, "HOLEPLATE"},  {4, "DOOR"},
    {5, "GRADIENT"},    {6, "HILLSKY"}, {7, "PROPELLER"}, {8, "PROPELLER2"}, {9, "PROPELLER3"},
    {10, "PROPELLER4"}, {11, "FIGURE"}, {12, "SCENE"},    {13, "PLASMA"},
};

using bytes = std::vector<uint8_t>;

void put8(bytes &out, int v) {
    out.push_back((uint8_t)v);
}
void put16(bytes &out, int v) {
    put8(out, v);
    put8(out, v >> 8);
}
void put32(bytes &out, int32_t v) {
    for (int i = 0; i < 4; i++) put8(out, (int)((uint32_t)v >> 8 * i));
}

std::string joinpath(const char *dir, const char *name) {
    std::string d(dir);
    if (!d.empty() && d.back() != '/' && d.back() != '\\') d += '/';
    return d + name;
}

int writenew(const std::string &path, const bytes &data) {
    int fil = dosopen(path.c_str(), OPEN_READ);
    if (fil != -1) {
        dosclose(fil);
        std::fprintf(stderr, "tilsmede: %s already exists\n", path.c_str());
        return -1;
    }
    if (writestarterfile(path, data) != 0) {
        std::fprintf(stderr, "tilsmede: cannot write %s\n", path.c_str());
        return -1;
    }
    return 0;
}

void sector(bytes &out, int wallptr, int wallnum, int ceilingpicnum, int floorpicnum) {
    put16(out, wallptr);
    put16(out, wallnum);
    put32(out, -32768); // ceilingz
    put32(out, 8192);   // floorz
    put16(out, 0);      // ceilingstat
    put16(out, 0);      // floorstat
    put16(out, ceilingpicnum);
    put16(out, 0); // ceilingheinum
    put8(out, 0);  // ceilingshade
    put8(out, 0);  // ceilingpal
    put8(out, 0);  // ceilingxpanning
    put8(out, 0);  // ceilingypanning
    put16(out, floorpicnum);
    put16(out, 0);  // floorheinum
    put8(out, 4);   // floorshade
    put8(out, 0);   // floorpal
    put8(out, 0);   // floorxpanning
    put8(out, 0);   // floorypanning
    put8(out, 0);   // visibility
    put8(out, 0);   // filler
    put16(out, 0);  // lotag
    put16(out, 0);  // hitag
    put16(out, -1); // extra
}

void wall(bytes &out, int x, int y, int point2, int nextwall, int nextsector, int cstat, int picnum,
          int overpicnum) {
    put32(out, x);
    put32(out, y);
    put16(out, point2);
    put16(out, nextwall);
    put16(out, nextsector);
    put16(out, cstat);
    put16(out, picnum);
    put16(out, overpicnum);
    put8(out, 0);  // shade
    put8(out, 0);  // pal
    put8(out, 8);  // xrepeat
    put8(out, 8);  // yrepeat
    put8(out, 0);  // xpanning
    put8(out, 0);  // ypanning
    put16(out, 0); // lotag
    put16(out, 0); // hitag
    put16(out, -1);
}

void sprite(bytes &out, int x, int y, int picnum, int sectnum, int ang) {
    put32(out, x);
    put32(out, y);
    put32(out, 8192); // z, on the floor
    put16(out, 0);    // cstat
    put16(out, picnum);
    put8(out, 0);  // shade
    put8(out, 0);  // pal
    put8(out, 32); // clipdist
    put8(out, 0);  // filler
    put8(out, 64); // xrepeat
    put8(out, 64); // yrepeat
    put8(out, 0);  // xoffset
    put8(out, 0);  // yoffset
    put16(out, sectnum);
    put16(out, 0); // statnum
    put16(out, ang);
    put16(out, -1); // owner
    put16(out, 0);  // xvel
    put16(out, 0);  // yvel
    put16(out, 0);  // zvel
    put16(out, 0);  // lotag
    put16(out, 0);  // hitag
    put16(out, -1); // extra
}

} // namespace

int makestarternames(const char *dir) {
    std::string text = NAMESCOMMENT;
    char line[64];
    for (const startername &n : starternames) text.append(line, namesline(line, n.name, n.tile));
    return writenew(joinpath(dir, "names.h"), bytes(text.begin(), text.end()));
}

// Two rooms side by side with an opening between them: the left one under the
// sky on the gradient floor, the right one of brick under a plate ceiling.
int makestartermap(const char *dir) {
    bytes out;
    put32(out, 7);
    put32(out, 2048); // start position x, y, z, angle and sector
    put32(out, 2048);
    put32(out, 0);
    put16(out, 512);
    put16(out, 0);

    put16(out, 2);
    sector(out, 0, 4, 6, 5);
    sector(out, 4, 4, 3, 2);

    put16(out, 8);
    wall(out, 0, 0, 1, -1, -1, 0, 2, 0);
    wall(out, 4096, 0, 2, 7, 1, 0x10, 2, 3); // masked: overpicnum is a tile
    wall(out, 4096, 4096, 3, -1, -1, 0, 4, 0);
    wall(out, 0, 4096, 0, -1, -1, 0, 1, 12); // overpicnum unused: stays as it is
    wall(out, 4096, 0, 5, -1, -1, 0, 6, 0);
    wall(out, 8192, 0, 6, -1, -1, 0, 5, 0);
    wall(out, 8192, 4096, 7, -1, -1, 0, 12, 0);
    wall(out, 4096, 4096, 4, 1, 0, 0x20, 2, 3); // one-way: overpicnum is a tile

    put16(out, 3);
    sprite(out, 1024, 3072, 11, 0, 0);
    sprite(out, 6144, 2048, 7, 1, 1024);
    sprite(out, 2048, 1024, 0, 0, 512);

    return writenew(joinpath(dir, "start.map"), out);
}
