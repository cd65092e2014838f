#!/usr/bin/env bash
# Start-up as a whole process: each way of running the editor without a window,
# on the starter set, beside a minimal C++ program linked with libpng (the floor
# any program of ours starts from) and /bin/true.  The export and import of one
# small tile show the start-up; those of the whole starter set (640 KB of pixels
# compressed or decoded) and --new (which computes the set) add their work.  Each
# row is the median of ROUNDS rounds of RUNS runs, in a directory under $TMPDIR
# (/tmp): on a disk the runs that write wait for its flushes, on tmpfs (/dev/shm)
# they do not.  Usage: startup.sh TILSMEDE [RUNS] [ROUNDS]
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
# Each --new makes a directory of its own, removed after the timed runs.
newset() { "$bin" --new "../fresh/$i"; }
labels=(
    "/bin/true"
    "minimal C++ program with libpng (reference)"
    "tilsmede --version"
    "tilsmede --help"
    "tilsmede --headless, start and quit"
    "tilsmede --new"
    "tilsmede --export-png (tile 0, 8 x 8)"
    "tilsmede --import-png (tile 0, 8 x 8)"
    "tilsmede --export-png (starter set)"
    "tilsmede --import-png (starter set)"
)
command_of() { # index
    case $1 in
    0) /bin/true ;;
    1) "$work/minimal" ;;
    2) "$bin" --version ;;
    3) "$bin" --help ;;
    4) "$bin" --headless --mute --keys ' {esc}y' ;;
    5) newset ;;
    6) "$bin" --export-png ../one 0 ;;
    7) "$bin" --import-png ../one ;;
    8) "$bin" --export-png ../png ;;
    9) "$bin" --import-png ../png ;;
    esac
}
# The rounds take every command in turn, so that a change in the machine's load
# falls on all of them alike; each time is a run's, in microseconds.
declare -A times
for ((r = 0; r < rounds; r++)); do
    for c in "${!labels[@]}"; do
        mkdir -p ../fresh
        start=$(now)
        for ((i = 0; i < runs; i++)); do command_of "$c" >/dev/null 2>&1 || true; done
        end=$(now)
        rm -rf ../fresh
        times[$c]+="$(((end - start) / runs / 1000)) "
    done
done
median_ms() { # index
    printf '%s\n' ${times[$1]} | sort -n | sed -n "$((rounds / 2 + 1))p" |
        awk '{ printf "%.2f", $1 / 1000 }'
}
floor=$(median_ms 1)
for c in "${!labels[@]}"; do
    t=$(median_ms "$c")
    if ((c < 2)); then
        printf '%-44s %8s ms\n' "${labels[$c]}" "$t"
    else
        printf '%-44s %8s ms  %5.2fx the reference\n' "${labels[$c]}" "$t" "$(echo "$t / $floor" | bc -l)"
    fi
done
