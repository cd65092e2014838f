#!/usr/bin/env bash
# Set-up for a Debian 12 machine.
#   bash setup.sh run    install what is missing, build, open the editor on the starter set
#   bash setup.sh test   install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

RUN_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libpng-dev libx11-dev)
TEST_PACKAGES=(libgtest-dev libbenchmark-dev xvfb xdotool x11-apps imagemagick python3-pil
    libgif-dev clang libclang-rt-14-dev man-db)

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
    [ -e starter ] || build/tilsmede --new starter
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
    (cd build-san && ctest --output-on-failure -j "$(nproc)" -E 'window_smoke|window_desktop')
    # Each fuzz target NAME_fuzz briefly on its seed corpus fuzz/corpus/NAME; what it
    # finds goes to a scratch directory, a crash found later is added as a seed.
    CC=clang CXX=clang++ build build-fuzz -DTILSMEDE_FUZZ=ON -DTILSMEDE_TESTS=OFF
    for corpus in tools/tilsmede/fuzz/corpus/*/; do
        name=$(basename "$corpus")
        scratch=$(mktemp -d)
        if ! "build-fuzz/${name}_fuzz" -runs=3000 -timeout=10 "$scratch" "$corpus" >"$scratch.log" 2>&1; then
            cat "$scratch.log"
            exit 1
        fi
        echo "fuzz ${name}: $(tail -n 1 "$scratch.log")"
        rm -rf "$scratch" "$scratch.log"
    done
    ;;
*)
    echo "usage: bash setup.sh run | test" >&2
    exit 2
    ;;
esac
