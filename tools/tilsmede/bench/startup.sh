#!/usr/bin/env bash
# Start-up as a whole process: each way of running the editor without a window,
# on the starter set, beside a minimal C++ program linked with libpng (the floor
# any program of ours starts from) and /bin/true.  The exports and imports of one
# small tile show the start-up; those of the whole starter set (640 KB of pixels
# compressed or decoded) and --new (which computes the set) add their work.  Each row is the median of
# ROUNDS rounds of RUNS runs, in a directory under $TMPDIR (/tmp): on a disk the
# runs that write wait for its flushes, on tmpfs (/dev/shm) they do not.
# Usage: startup.sh TILSMEDE [RUNS] [ROUNDS]
set -euo pipefail
bin=$(realpath "$1")
runs=${2:-40}
rounds=${3:-7}
work=$(mktemp -d "${TMPDIR:-/tmp}/startupbenchXXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/minimal.cpp" <<'CPP'
#include <png.h>
#include <cstdio>
#include <string>
int main(int argc, char **) {
    std::string v = png_get_libpng_ver(nullptr);
    if (argc > 1) std::puts(v.c_str());
    return 0;
}
CPP
c++ -O2 "$work/minimal.cpp" -o "$work/minimal" $(pkg-config --cflags --libs libpng)
"$bin" --new "$work/set" >/dev/null
cd "$work/set"
"$bin" --export-png ../png >/dev/null
"$bin" --export-png ../one 0 >/dev/null

now() { date +%s%N; }
# The median over the rounds of one run's time, in milliseconds.
median_ms() { # command...
    local times=() start end
    for ((r = 0; r < rounds; r++)); do
        start=$(now)
        for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
        end=$(now)
        times+=("$(((end - start) / runs))")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$((rounds / 2 + 1))p" |
        awk '{ printf "%.2f", $1 / 1000000 }'
}
newset() { rm -rf ../fresh && "$bin" --new ../fresh; }

floor=$(median_ms "$work/minimal")
printf '%-44s %8s ms\n' "/bin/true" "$(median_ms /bin/true)"
printf '%-44s %8s ms\n' "minimal C++ program with libpng (reference)" "$floor"
row() { # label, command...
    local label=$1 t
    shift
    t=$(median_ms "$@")
    printf '%-44s %8s ms  %5.2fx the reference\n' "$label" "$t" "$(echo "$t / $floor" | bc -l)"
}
row "tilsmede --version" "$bin" --version
row "tilsmede --help" "$bin" --help
row "tilsmede --headless, start and quit" "$bin" --headless --mute --keys ' {esc}y'
row "tilsmede --new" newset
row "tilsmede --export-png (tile 0, 8 x 8)" "$bin" --export-png ../one 0
row "tilsmede --import-png (tile 0, 8 x 8)" "$bin" --import-png ../one
row "tilsmede --export-png (starter set)" "$bin" --export-png ../png
row "tilsmede --import-png (starter set)" "$bin" --import-png ../png
