#!/usr/bin/env bash
# The git drivers as whole processes on a set of four archives of just under
# 16 MiB: tilsmede --describe of one beside sha256sum of the same file, and
# tilsmede --merge of three versions beside cat reading the three and cp writing
# one.  Usage: gitset_process.sh TILSMEDE [RUNS]
set -euo pipefail
bin=$(realpath "$1")
runs=${2:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/gitsetprocessXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 - <<'PY'
import struct
n, side = 256, 256
for f in range(4):
    sizx = [side] * (n - 1) + [0]
    head = struct.pack("<4i", 1, 4 * n, f * n, f * n + n - 1)
    head += struct.pack("<%dh" % n, *sizx) * 2 + bytes(4 * n)
    pixels = bytes((k * 7 + f) & 255 for k in range(side * side)) * (n - 1)
    open("tiles%03d.art" % f, "wb").write(head + pixels)
    if f == 0:
        start = len(head)
        def changed(tile, v):
            b = bytearray(head + pixels)
            for k in range(start + tile * side * side, start + (tile + 1) * side * side, 97):
                b[k] ^= v
            return bytes(b)
        open("base.art", "wb").write(head + pixels)
        open("ours.art", "wb").write(changed(3, 1))
        open("theirs.art", "wb").write(changed(200, 2))
PY
cp ours.art ours.keep

now() { date +%s%N; }
time_runs() { # label, command...
    local label=$1 start end
    shift
    start=$(now)
    for ((i = 0; i < runs; i++)); do "$@"; done
    end=$(now)
    printf '%-44s %8.2f ms a run\n' "$label" "$(echo "($end - $start) / $runs / 1000000" | bc -l)"
}
describe() { "$bin" --describe tiles000.art >/dev/null; }
sha() { sha256sum tiles000.art >/dev/null; }
merge() {
    cp ours.keep ours.art
    "$bin" --merge base.art ours.art theirs.art tiles000.art
}
plain() {
    cp ours.keep ours.art
    cat base.art ours.art theirs.art >/dev/null
    cp ours.keep out.art && sync out.art
}
copyonly() { cp ours.keep ours.art; }
time_runs "tilsmede --describe tiles000.art" describe
time_runs "sha256sum tiles000.art" sha
time_runs "tilsmede --merge (and the copy of ours)" merge
time_runs "cat the three, cp and sync one (and the copy)" plain
time_runs "the copy of ours alone" copyonly
