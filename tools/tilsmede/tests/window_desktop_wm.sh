#!/bin/bash
# The window under a window manager (openbox) on a virtual X server: the place
# kept in window.conf is that of the window's content, so that the window opens
# where it was left, start after start, rather than one frame border further; and
# a start where there is no tile set chooses another folder in the window.
#   window_desktop_wm.sh TILSMEDE CLOSEWINDOW
set -u
BINARY=$(realpath "$1")
CLOSE=$(realpath "$2")

TESTNAME=window_desktop_wm SCREEN=1280x1024x24 FIRSTDISPLAY=391
source "$(dirname "$0")/xvfb_testutil.sh"
command -v xwininfo >/dev/null || fail "xwininfo is missing"
export XDG_CONFIG_HOME="$WORK/config"
startopenbox

"$BINARY" --new "$WORK/set" >/dev/null || fail "--new failed"
cd "$WORK/set" || fail "no starter set"
mkdir -p "$XDG_CONFIG_HOME/tilsmede"
printf 'width 640\nheight 480\nx 102\ny 140\nfullscreen 0\n' >"$XDG_CONFIG_HOME/tilsmede/window.conf"

# Three starts, each closed at the notice: the content stays at 102,140.
for run in 1 2 3; do
    "$BINARY" --mute >"$WORK/out.log" 2>"$WORK/err.log" &
    EPID=$!
    WID=$(timeout 15 xdotool search --sync --name '^tilsmede( |$)' | head -1)
    [ -n "$WID" ] || fail "no window appeared; stderr: $(cat "$WORK/err.log")"
    sleep 1
    at=$(xwininfo -id "$WID" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x "," y}')
    [ "$at" = "102,140" ] || fail "start $run: the content is at $at, not at the kept 102,140"
    "$CLOSE" "$WID" || fail "cannot send the close message"
    ended || fail "start $run did not end on the close button"
    grep -qx 'x 102' "$XDG_CONFIG_HOME/tilsmede/window.conf" &&
        grep -qx 'y 140' "$XDG_CONFIG_HOME/tilsmede/window.conf" ||
        fail "start $run kept $(tr '\n' ' ' <"$XDG_CONFIG_HOME/tilsmede/window.conf")"
done
# Started from a menu in a folder without a tile set: c chooses another folder in
# the window, and the editor opens there.
mkdir -p "$WORK/home"
mv "$WORK/set" "$WORK/home/set"
cd "$WORK/home" || fail "no home"
"$BINARY" --mute >"$WORK/out.log" 2>"$WORK/err.log" &
EPID=$!
WID=$(timeout 15 xdotool search --sync --name '^tilsmede( |$)' | head -1)
[ -n "$WID" ] || fail "no window appeared; stderr: $(cat "$WORK/err.log")"
sleep 1
# ".", "..", "set": into set, where "." chooses it
for k in c Down Down Return Return space Escape y; do
    xdotool key --window "$WID" "$k"
    sleep 0.4
done
ended || fail "the editor did not end after choosing a folder"
[ "$RC" -eq 0 ] || fail "choosing a folder gave exit status $RC: $(cat "$WORK/err.log")"
grep -q "Press c to choose another folder" "$WORK/out.log" || fail "no folder was offered"
grep -q "Home directory: $WORK/home/set\$" "$WORK/out.log" ||
    fail "the editor did not open in the folder chosen: $(cat "$WORK/out.log")"
echo "window_desktop_wm: passed"
