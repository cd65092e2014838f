#!/bin/bash
# The editor's idle cost in a real window: under a virtual X server, a 960 x 720
# window on a starter set, the CPU time (user + system, all threads, and the
# program's own thread alone) over 10 s idle on the edit screen, in the tile
# browser, in the file picker, over the flashing capture box, at its palette
# question and in the animation preview.  Needs Xvfb, xdotool and ImageMagick.
#   bash idlecpu.sh BINARY [EXTRA OPTIONS...]
set -u
BINARY=$(realpath "$1")
shift
SECONDS_IDLE=${SECONDS_IDLE:-10}
WORK=$(mktemp -d)
XPID= EPID=
cleanup() {
    [ -n "$EPID" ] && kill "$EPID" 2>/dev/null
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
for n in $(seq 200 300); do
    [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ] && DISP=$n && break
done
Xvfb ":$DISP" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
export DISPLAY=":$DISP" XDG_CONFIG_HOME="$WORK/config"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$BINARY" --new "$WORK/set" >/dev/null
cd "$WORK/set"
convert -size 64x64 gradient:red-blue -colors 64 pic.gif
"$BINARY" --mute "$@" >/dev/null 2>&1 &
EPID=$!
WID=$(timeout 15 xdotool search --sync --name '^tilsmede' | head -1)
xdotool windowsize "$WID" 960 720
sleep 1
xdotool key --window "$WID" space
sleep 2
ticks() { # all threads, then the main thread: utime + stime in clock ticks
    awk '{ print $14 + $15 }' "/proc/$EPID/stat"
    awk '{ print $14 + $15 }' "/proc/$EPID/task/$EPID/stat"
}
measure() {
    local a b
    a=($(ticks))
    sleep "$SECONDS_IDLE"
    b=($(ticks))
    local hz
    hz=$(getconf CLK_TCK)
    awk -v t=$((b[0] - a[0])) -v m=$((b[1] - a[1])) -v s="$SECONDS_IDLE" -v hz="$hz" -v what="$1" \
        'BEGIN { printf "%-12s %5.1f %% of a core (program thread %4.1f %%)\n", what, 100 * t / hz / s, 100 * m / hz / s }'
}
measure "edit screen"
xdotool key --window "$WID" v
sleep 2
measure "tile browser"
xdotool key --window "$WID" Escape
sleep 1
# The picker lists .. and pic.gif; the box opens on the picture.
xdotool key --window "$WID" u
sleep 1
measure "file picker"
xdotool key --window "$WID" Down Return
sleep 1
measure "capture box"
xdotool key --window "$WID" p
sleep 1
measure "palette question"
xdotool key --window "$WID" n
sleep 0.5
xdotool key --window "$WID" Escape
sleep 0.5
xdotool key --window "$WID" Escape
sleep 0.5
# Tile 7 of the starter set is the propeller, four frames forward.
xdotool key --window "$WID" g 7 Return
sleep 0.5
xdotool key --window "$WID" a
sleep 1
measure "preview"
xdotool key --window "$WID" Escape
sleep 0.5
xdotool key --window "$WID" Escape
sleep 0.3
# The window may be gone already; the clean-up ends the program either way.
xdotool key --window "$WID" y 2>/dev/null
sleep 1
