#!/bin/bash
# The drawing tools and the picker's preview in a real window, under a window
# manager (openbox) on a virtual X server: the same-colour fill, the filled box
# and the ellipse typed into the edit screen, a picture shown in the file picker
# beside the list and then captured whole with w; the archive saved at the quit
# is the one the same keys give headless.
set -u
BINARY=$(realpath "$1")

TESTNAME=window_tools SCREEN=1024x768x24 FIRSTDISPLAY=490
source "$(dirname "$0")/xvfb_testutil.sh"
command -v openbox >/dev/null || fail "openbox is missing"
command -v xprop >/dev/null || fail "xprop is missing"
export XDG_CONFIG_HOME="$WORK/config"
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WMPID=$!
trap 'kill "$WMPID" 2>/dev/null; cleanup' EXIT
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    fail "openbox did not start: $(cat "$WORK/openbox.log")"

for set in set headless; do
    "$BINARY" --new "$WORK/$set" >/dev/null || fail "--new failed"
    "$CONVERT" -size 40x30 gradient:red-blue "PNG24:$WORK/$set/pic.png" ||
        fail "cannot make the picture"
done
cd "$WORK/set" || fail "no starter set"
"$BINARY" --mute >"$WORK/out.log" 2>"$WORK/err.log" &
EPID=$!
findwindow

# Each key in turn, with time for the editor to take it.
keys() {
    for k in "$@"; do
        xdotool key --window "$WID" "$k"
        sleep 0.15
    done
}

# The notice, tile 3; a corner, the cursor 6 right and 4 down: a filled box, the
# cursor 4 further: an ellipse in the box from the corner; the colour one on and
# the same-colour fill of the pixel under the cursor.
keys space Next Next Next 1 Right Right Right Right Right Right Down Down Down Down K
keys Right Right Right Right Down Down Down Down e shift+Right Left h

# The picker: "..", then pic.png, shown beside the list once no key is waiting.
keys u Down
sleep 1
xwd -root -silent >"$WORK/screen.xwd" || fail "xwd failed"
"$CONVERT" "xwd:$WORK/screen.xwd" "$WORK/screen.png" || fail "cannot convert the screenshot"
eval "$(xdotool getwindowgeometry --shell "$WID")"
if [ $((WIDTH * 3)) -gt $((HEIGHT * 4)) ]; then
    PH=$HEIGHT PW=$((HEIGHT * 4 / 3))
else
    PW=$WIDTH PH=$((WIDTH * 3 / 4))
fi
PX=$((X + (WIDTH - PW) / 2)) PY=$((Y + (HEIGHT - PH) / 2))
# The preview's box: picture columns 192 to 319, rows 0 to 183.
colours=$("$CONVERT" "$WORK/screen.png" -crop "$((PW * 128 / 320))x$((PH * 184 / 200))+$((PX + PW * 192 / 320))+$PY" \
    +repage -format '%k' info:)
[ "$colours" -ge 8 ] || fail "the picker shows no picture beside the list ($colours colours)"

# Open it, take the whole picture as the box, capture it; quit saving.
keys Return w Return Escape y y
ended || fail "the editor did not quit after Escape and y"
[ "$RC" -eq 0 ] || fail "the editor exited with $RC; stderr: $(cat "$WORK/err.log")"

(cd "$WORK/headless" && "$BINARY" --headless --mute --keys \
    " {pgdn}{pgdn}{pgdn}1{right}{right}{right}{right}{right}{right}{down}{down}{down}{down}K{right}{right}{right}{right}{down}{down}{down}{down}e{shift-right}{left}hu{down}{wait 1000}{enter}w{enter}{esc}yy" \
    >/dev/null) || fail "the headless run failed"
cmp -s "$WORK/set/tiles000.art" "$WORK/headless/tiles000.art" ||
    fail "the window's keys made another archive than the same keys headless"
"$BINARY" --new "$WORK/fresh" >/dev/null || fail "--new failed"
cmp -s "$WORK/set/tiles000.art" "$WORK/fresh/tiles000.art" && fail "the keys changed nothing"
echo "window_tools: passed"
