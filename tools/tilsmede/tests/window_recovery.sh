#!/bin/bash
# The display going away under the editor: the unsaved work is recorded before
# it ends, and the next start offers it back.
set -u
BINARY=$(realpath "$1")

TESTNAME=window_recovery SCREEN=1024x768x24 FIRSTDISPLAY=290
source "$(dirname "$0")/xvfb_testutil.sh"

"$BINARY" --new "$WORK/set" >/dev/null || fail "--new failed"
cd "$WORK/set" || fail "no starter set"
before=$(md5sum tiles000.art)
"$BINARY" --mute >"$WORK/out.log" 2>"$WORK/err.log" &
EPID=$!

findwindow
# Past the notice, one tile on, and a pixel painted: unsaved.
for key in space Next space; do
    xdotool key --window "$WID" "$key"
    sleep 0.3
done

kill "$XPID"
XPID=
ended || fail "the editor did not end when the display went away"

record=$(ls "$XDG_STATE_HOME"/tilsmede/recovery/*/record 2>/dev/null | head -1)
[ -n "$record" ] || fail "no recovery record; stderr: $(cat "$WORK/err.log")"
grep -qx 'tiles 1 0' "$record" || fail "the record does not hold tile 1: $(cat "$record")"
[ "$(md5sum tiles000.art)" = "$before" ] || fail "the archive changed"

# The next start, headless, offers it back.
"$BINARY" --headless --keys 'n' >"$WORK/out2.log" 2>&1
grep -q 'Unsaved work from .* (tile 1) was found. Restore it? (Y/N)' "$WORK/out2.log" ||
    fail "the next start did not offer the work back: $(cat "$WORK/out2.log")"
echo "window_recovery: passed"
