#!/bin/bash
# The editor in a real window under a virtual X server: start it on a starter set,
# type into it with xdotool, look at a screenshot of the edit screen, and quit.
set -u
BINARY=$(realpath "$1")

TESTNAME=window_smoke SCREEN=1024x768x24 FIRSTDISPLAY=90
source "$(dirname "$0")/xvfb_testutil.sh"

"$BINARY" --new "$WORK/set" >/dev/null || fail "--new failed"
cd "$WORK/set" || fail "no starter set"
"$BINARY" --mute >"$WORK/out.log" 2>"$WORK/err.log" &
EPID=$!

findwindow

# The start-up notice waits for a key; then one tile on.
xdotool key --window "$WID" space
sleep 0.5
xdotool key --window "$WID" Next
sleep 1

xwd -root -silent >"$WORK/screen.xwd" || fail "xwd failed"
"$CONVERT" "xwd:$WORK/screen.xwd" "$WORK/screen.png" || fail "cannot convert the screenshot"

picturegeometry

brightest() { # w h x y: the brightest value in that part of the screenshot, 0 to 1
    "$CONVERT" "$WORK/screen.png" -crop "$1x$2+$3+$4" +repage -colorspace gray \
        -format '%[fx:maxima]' info:
}
colours() { # w h x y: how many colours that part of the screenshot has
    "$CONVERT" "$WORK/screen.png" -crop "$1x$2+$3+$4" +repage -format '%k' info:
}

whole=$(brightest "$PW" "$PH" "$PX" "$PY")
awk -v v="$whole" 'BEGIN { exit !(v > 0) }' || fail "the window is blank"
# The information band: picture rows 184-198; its right part is the palette strip.
BY=$((PY + PH * 185 / 200)) BH=$((PH * 12 / 200))
band=$(brightest "$PW" "$BH" "$PX" "$BY")
awk -v v="$band" 'BEGIN { exit !(v > 0.2) }' || fail "the information band is dark ($band)"
strip=$(colours $((PW * 90 / 320)) "$BH" $((PX + PW * 226 / 320)) "$BY")
[ "$strip" -ge 16 ] || fail "the palette strip shows only $strip colours"

# The pointer is the cursor: a press and a drag paint from picture pixel (150, 100)
# to (170, 100) of tile 3 (64 x 64), as the same pointer reports do headless.
xdotool key --window "$WID" Next Next
sleep 0.3
at() { # px py: the window pixel at the middle of that picture pixel
    echo $((PX + ($1 * PW + PW / 2) / 320)) $((PY + ($2 * PH + PH / 2) / 200))
}
xdotool mousemove $(at 140 100)
sleep 0.2
xdotool mousemove $(at 150 100)
sleep 0.2
xdotool mousedown 1
sleep 0.2
xdotool mousemove $(at 170 100)
sleep 0.2
xdotool mouseup 1
sleep 0.3

# Quit: Escape brings up the prompt, y answers it, y saves the tile.
xdotool key --window "$WID" Escape
sleep 0.3
xdotool key --window "$WID" y
sleep 0.3
xdotool key --window "$WID" y
for _ in $(seq 100); do
    kill -0 "$EPID" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$EPID" 2>/dev/null; then
    fail "the editor did not quit after Escape and y"
fi
wait "$EPID"
rc=$?
EPID=
[ "$rc" -eq 0 ] || fail "the editor exited with $rc; stderr: $(cat "$WORK/err.log")"

"$BINARY" --new "$WORK/headless" >/dev/null || fail "--new failed"
(cd "$WORK/headless" && "$BINARY" --headless --mute --keys \
    " {pgdn}{pgdn}{pgdn}{point 140 100 0}{point 150 100 0}{point 150 100 1}{point 170 100 1}{point 170 100 0}{esc}yy" \
    >/dev/null) || fail "the headless pointer run failed"
cmp -s "$WORK/set/tiles000.art" "$WORK/headless/tiles000.art" ||
    fail "the pointer in the window painted other pixels than {point} reports headless"
"$BINARY" --new "$WORK/fresh" >/dev/null || fail "--new failed"
cmp -s "$WORK/set/tiles000.art" "$WORK/fresh/tiles000.art" && fail "the pointer painted nothing"
echo "window_smoke: passed"
