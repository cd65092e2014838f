// An archive series of up to three files, cut from the input at each "#ART": the
// header scan, loadpics and loadwall, a browser screen across the files, an
// appended file, then a swap, a save and a reload that must give the same tables
// and pixels.  No load may change the disk, and every load must leave the file
// table and the pool consistent.
#include "fuzz/fuzzset.h"

using namespace fuzzset;

namespace {

struct loadedfile {
    std::vector<int16_t> sizx, sizy;
    std::vector<int32_t> anm;
    bytes pixels;
};

loadedfile snapshot() {
    loadedfile s;
    for (long t = localtilestart[curtilefile]; t <= localtileend[curtilefile]; t++) {
        s.sizx.push_back(tilesizx[t]);
        s.sizy.push_back(tilesizy[t]);
        s.anm.push_back(picanm[t]);
    }
    s.pixels.assign(pic, pic + totpicsiz);
    return s;
}

bool same(const loadedfile &a, const loadedfile &b) {
    return a.sizx == b.sizx && a.sizy == b.sizy && a.anm == b.anm && a.pixels == b.pixels;
}

void load(long t) {
    loadpics(t);
    checkloaded();
    loadwall(buf.data(), t);
    check(xdim >= 0 && xdim <= MAXXDIM && ydim >= 0 && ydim <= MAXYDIM, "working tile size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const auto fd = lowestfd();
    poweron();
    const poweronatend reset;
    // The first two bytes choose the tiles to visit and swap.
    const long pick = data[0], swapto = data[1];
    std::vector<bytes> parts = split(data + 2, size - 2, "#ART", 3);
    for (size_t f = 0; f < parts.size(); f++) {
        char name[20] = "tiles000.art";
        buildartname(name, long(f));
        writefile(name, parts[f].data(), parts[f].size());
    }
    const files before = ondisk();

    if (!survives([] {
            scanartheaders();
            loadpics(0);
        })) {
        check(curtilefile == -1, "start-up ends only with nothing loaded");
        check(ondisk() == before, "a refused start-up leaves the disk alone");
        check(lowestfd() == fd, "no handle left open");
        return 0;
    }
    checkloaded();
    check(curtilefile == 0, "file 0 loaded at start-up");
    const long span = localtileend[0] + 1;
    load(pick % span);

    // A browser screen from just before the end of file 0, running into the next
    // files, and every file's first tile.
    browserconfig();
    drawtilescreen(std::max(0L, localtileend[0] - long(pick % 16)));
    checkloaded();
    leavebrowserconfig();
    for (long f = 0; f < numtilefiles; f++) load(localtilestart[f]);
    load(localtileend[numtilefiles - 1] + 1);
    check(allasksave == 0 && ondisk() == before, "loading alone changes nothing on disk");

    // An edit, saved and read back.
    loadpics(0);
    if (curtilefile != 0) return 0; // file 0 no longer fits once the scratch buffer is out
    swapwalls(pick % span, swapto % span);
    allasksave = 1;
    check(savepics() == 0, "a save into the scratch directory succeeds");
    const loadedfile saved = snapshot();
    uint8_t *keeppic = pic, *keepbuf2 = buf2;
    const long keepmem = totpicmem;
    resetcore();
    pic = keeppic, totpicmem = keepmem, buf2 = keepbuf2;
    dosgetcwd(curpath, sizeof curpath);
    check(survives([] {
              scanartheaders();
              loadpics(0);
          }),
          "a saved series starts");
    checkloaded();
    check(curtilefile == 0 && same(saved, snapshot()), "a save and a load round-trip");
    check(lowestfd() == fd, "no handle left open");
    return 0;
}
