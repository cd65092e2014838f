#!/usr/bin/env bash
# Set-up for a Debian 12 machine.
#   bash setup.sh run    install what is missing, build, open the editor on the starter set
#   bash setup.sh test   install what is missing, build, run every test
#   bash setup.sh fuzz [SECONDS]          every fuzz target for SECONDS (600) at once
#   bash setup.sh monkey [EVENTS] [F:N]   N random sessions from seed F (1:20) of
#                                         EVENTS events (100000), sanitizer build
set -euo pipefail
cd "$(dirname "$0")"

RUN_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libpng-dev libx11-dev)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev xvfb xdotool x11-apps x11-utils imagemagick python3-pil
    libgif-dev clang libclang-rt-14-dev man-db appstream openbox netpbm lintian git xxhash)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# Every fuzz target NAME_fuzz at once, each on a copy of its seed corpus
# fuzz/corpus/NAME with its dictionary fuzz/dict/NAME.dict, for the given seconds
# (and at most the given runs); no single allocation may pass 64 MiB.  Findings go
# to fuzz-findings/; a finding fixed is added to the corpus as a seed.
fuzz() { # seconds [runs]
    CC=clang CXX=clang++ build build-fuzz -DTILSMEDE_FUZZ=ON -DTILSMEDE_TESTS=OFF
    local top=$PWD scratch pids=() names=() failed=0
    scratch=$(mktemp -d)
    mkdir -p fuzz-findings
    for corpus in "$top"/tools/tilsmede/fuzz/corpus/*/; do
        local name dict=()
        name=$(basename "$corpus")
        [ -f "$top/tools/tilsmede/fuzz/dict/$name.dict" ] && dict=(-dict="$top/tools/tilsmede/fuzz/dict/$name.dict")
        mkdir -p "$scratch/$name"
        cp "$corpus"/* "$scratch/$name/"
        # The targets keep their own files in memory; libFuzzer's are here.
        (cd "$scratch" && "$top/build-fuzz/${name}_fuzz" -max_total_time="$1" ${2:+-runs=$2} \
            -timeout=10 -malloc_limit_mb=64 -print_final_stats=1 "${dict[@]}" \
            -artifact_prefix="$top/fuzz-findings/$name-" "$scratch/$name" >"$scratch/$name.log" 2>&1) &
        pids+=($!)
        names+=("$name")
    done
    for i in "${!pids[@]}"; do
        local log="$scratch/${names[$i]}.log"
        if ! wait "${pids[$i]}"; then
            cat "$log"
            failed=1
        fi
        echo "fuzz ${names[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs," \
            "$(grep -m1 -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$') exec/s," \
            "cov $(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*')"
    done
    rm -rf "$scratch"
    return $failed
}

build() { # dir, cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}

case "${1:-}" in
run)
    install_missing "${RUN_PACKAGES[@]}"
    build build -DTILSMEDE_TESTS=OFF
    # --new tells how to start the editor; here it is started at once instead.
    if [ ! -e starter ]; then
        build/tilsmede --new starter >/dev/null
        echo "Made the starter tile set in starter/"
    fi
    cd starter
    exec ../build/tilsmede "${@:2}"
    ;;
test)
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build build -DTILSMEDE_TESTS=ON -DTILSMEDE_BENCH=ON
    (cd build && ctest --output-on-failure -j "$(nproc)")
    # The same suite under AddressSanitizer and UndefinedBehaviorSanitizer; the window
    # tests run in the plain build only, as the X libraries keep memory to the end.
    build build-san -DTILSMEDE_SANITIZE=ON -DTILSMEDE_TESTS=ON
    (cd build-san && ctest --output-on-failure -j "$(nproc)" -E '^window_')
    fuzz 10 3000
    ;;
fuzz)
    install_missing "${RUN_PACKAGES[@]}" clang libclang-rt-14-dev
    fuzz "${2:-600}"
    ;;
monkey)
    # The random sessions long: EVENTS events each, SEEDS as first:count.
    install_missing "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build build-san -DTILSMEDE_SANITIZE=ON -DTILSMEDE_TESTS=ON
    TILSMEDE_MONKEY_EVENTS=${2:-100000} TILSMEDE_MONKEY_SEEDS=${3:-1:20} \
        build-san/tilsmede_tests --gtest_filter='Monkey.*'
    ;;
*)
    echo "usage: bash setup.sh run | test | fuzz [SECONDS] | monkey [EVENTS] [FIRST:COUNT]" >&2
    exit 2
    ;;
esac
