#!/usr/bin/env bash
# The export of a 1024 x 512 tile as a whole process: the editor run headless on
# the key that exports and the quit, beside ImageMagick's convert writing the same
# tile as PCX from a PNG of it.  Usage: pcx_process.sh TILSMEDE [RUNS]
set -euo pipefail
bin=$(realpath "$1")
runs=${2:-20}
work=$(mktemp -d /tmp/pcxprocessXXXXXX)
trap 'rm -rf "$work"' EXIT

"$bin" --new "$work/set" >/dev/null
cd "$work/set"
rm -f names.h ./*.MAP
# One archive file whose tile 0 is 1024 x 512, painted in runs and single pixels.
/usr/bin/python3 - <<'PY'
import struct
w, h, n = 1024, 512, 256
sizx = [w] + [0] * (n - 1)
sizy = [h] + [0] * (n - 1)
cols = bytearray()
for x in range(w):
    for y in range(h):
        v = (x * 31 + y) if (x // 6 + y // 4) % 7 == 0 else (x // 12) * 9 + y // 8
        cols.append(v & 255)
with open("tiles000.art", "wb") as f:
    f.write(struct.pack("<4i", 1, 1, 0, n - 1))
    f.write(struct.pack("<%dh" % n, *sizx) + struct.pack("<%dh" % n, *sizy))
    f.write(bytes(4 * n) + cols)
PY
"$bin" --headless --mute --keys ' b{esc}y' >/dev/null
/usr/bin/convert capt0000.pcx tile.png
rm -f capt*.pcx

now() { date +%s%N; }
time_runs() { # label, command...
    local label=$1 start end
    shift
    start=$(now)
    for ((i = 0; i < runs; i++)); do "$@"; done
    end=$(now)
    printf '%-36s %8.2f ms a run\n' "$label" "$(echo "($end - $start) / $runs / 1000000" | bc -l)"
}
editor() { "$bin" --headless --mute --keys ' b{esc}y' >/dev/null; rm -f capt0000.pcx; }
editorquit() { "$bin" --headless --mute --keys ' {esc}y' >/dev/null; }
magick() { /usr/bin/convert tile.png pcx:out.pcx; }
time_runs "tilsmede: start, export, quit" editor
time_runs "tilsmede: start, quit (no export)" editorquit
time_runs "convert tile.png to PCX" magick
