// The starter set's names header and a small map that uses its tiles, so that
// tiles moved in the browser can be watched being followed by the map.
#include "core/core.h"
#include "platform/le.h"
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
    out.push_back(uint8_t(v));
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
    putle16(out, wallptr);
    putle16(out, wallnum);
    putle32(out, -32768); // ceilingz
    putle32(out, 8192);   // floorz
    putle16(out, 0);      // ceilingstat
    putle16(out, 0);      // floorstat
    putle16(out, ceilingpicnum);
    putle16(out, 0); // ceilingheinum
    put8(out, 0);    // ceilingshade
    put8(out, 0);    // ceilingpal
    put8(out, 0);    // ceilingxpanning
    put8(out, 0);    // ceilingypanning
    putle16(out, floorpicnum);
    putle16(out, 0);  // floorheinum
    put8(out, 4);     // floorshade
    put8(out, 0);     // floorpal
    put8(out, 0);     // floorxpanning
    put8(out, 0);     // floorypanning
    put8(out, 0);     // visibility
    put8(out, 0);     // filler
    putle16(out, 0);  // lotag
    putle16(out, 0);  // hitag
    putle16(out, -1); // extra
}

void wall(bytes &out, int x, int y, int point2, int nextwall, int nextsector, int cstat, int picnum,
          int overpicnum) {
    putle32(out, x);
    putle32(out, y);
    putle16(out, point2);
    putle16(out, nextwall);
    putle16(out, nextsector);
    putle16(out, cstat);
    putle16(out, picnum);
    putle16(out, overpicnum);
    put8(out, 0);    // shade
    put8(out, 0);    // pal
    put8(out, 8);    // xrepeat
    put8(out, 8);    // yrepeat
    put8(out, 0);    // xpanning
    put8(out, 0);    // ypanning
    putle16(out, 0); // lotag
    putle16(out, 0); // hitag
    putle16(out, -1);
}

void sprite(bytes &out, int x, int y, int picnum, int sectnum, int ang) {
    putle32(out, x);
    putle32(out, y);
    putle32(out, 8192); // z, on the floor
    putle16(out, 0);    // cstat
    putle16(out, picnum);
    put8(out, 0);  // shade
    put8(out, 0);  // pal
    put8(out, 32); // clipdist
    put8(out, 0);  // filler
    put8(out, 64); // xrepeat
    put8(out, 64); // yrepeat
    put8(out, 0);  // xoffset
    put8(out, 0);  // yoffset
    putle16(out, sectnum);
    putle16(out, 0); // statnum
    putle16(out, ang);
    putle16(out, -1); // owner
    putle16(out, 0);  // xvel
    putle16(out, 0);  // yvel
    putle16(out, 0);  // zvel
    putle16(out, 0);  // lotag
    putle16(out, 0);  // hitag
    putle16(out, -1); // extra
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
    putle32(out, 7);
    putle32(out, 2048); // start position x, y, z, angle and sector
    putle32(out, 2048);
    putle32(out, 0);
    putle16(out, 512);
    putle16(out, 0);

    putle16(out, 2);
    sector(out, 0, 4, 6, 5);
    sector(out, 4, 4, 3, 2);

    putle16(out, 8);
    wall(out, 0, 0, 1, -1, -1, 0, 2, 0);
    wall(out, 4096, 0, 2, 7, 1, 0x10, 2, 3); // masked: overpicnum is a tile
    wall(out, 4096, 4096, 3, -1, -1, 0, 4, 0);
    wall(out, 0, 4096, 0, -1, -1, 0, 1, 12); // overpicnum unused: stays as it is
    wall(out, 4096, 0, 5, -1, -1, 0, 6, 0);
    wall(out, 8192, 0, 6, -1, -1, 0, 5, 0);
    wall(out, 8192, 4096, 7, -1, -1, 0, 12, 0);
    wall(out, 4096, 4096, 4, 1, 0, 0x20, 2, 3); // one-way: overpicnum is a tile

    putle16(out, 3);
    sprite(out, 1024, 3072, 11, 0, 0);
    sprite(out, 6144, 2048, 7, 1, 1024);
    sprite(out, 2048, 1024, 0, 0, 512);

    return writenew(joinpath(dir, "start.map"), out);
}
