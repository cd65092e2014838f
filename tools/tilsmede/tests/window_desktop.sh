#!/bin/bash
# The window as a desktop user meets it, under a virtual X server with xdotool:
# the close button during the start-up notice and at the quit prompt, mouse motion
# made during the notice, F1 and back, and the window's size kept for the next run.
#   window_desktop.sh TILSMEDE CLOSEWINDOW
set -u
BINARY=$(realpath "$1")
CLOSE=$(realpath "$2")

TESTNAME=window_desktop SCREEN=1280x1024x24 FIRSTDISPLAY=191
source "$(dirname "$0")/xvfb_testutil.sh"
export XDG_CONFIG_HOME="$WORK/config"

# A fresh starter set in $WORK/$1, made current.
freshset() {
    rm -rf "${WORK:?}/$1"
    "$BINARY" --new "$WORK/$1" >/dev/null || fail "--new failed"
    cd "$WORK/$1" || fail "no starter set"
}
# Starts the editor in the current directory and sets WID to its window.
start() {
    "$BINARY" --mute "$@" >"$WORK/out.log" 2>"$WORK/err.log" &
    EPID=$!
    WID=$(timeout 15 xdotool search --sync --name '^tilsmede( |$)' | head -1)
    [ -n "$WID" ] || fail "no window appeared; stderr: $(cat "$WORK/err.log")"
    sleep 0.5
}
key() {
    xdotool key --window "$WID" "$@"
    sleep 0.3
}
sums() { md5sum ./* | sort; }
shot() { # the screen as raw RGB into $1
    xwd -root -silent >"$WORK/shot.xwd" || fail "xwd failed"
    "$CONVERT" "xwd:$WORK/shot.xwd" "rgb:$1" || fail "cannot convert a screenshot"
}

# The close button during the notice ends the program at once, writing nothing.
freshset notice
before=$(sums)
start
"$CLOSE" "$WID" || fail "cannot send the close message"
ended || fail "closing the window during the notice did not end the program"
[ "$RC" -eq 0 ] || fail "closing during the notice gave exit status $RC"
[ "$(sums)" = "$before" ] || fail "closing during the notice wrote files"

# At the quit prompt the close button is no answer: the prompt stays, y still quits.
freshset prompt
start
key space
key Escape
"$CLOSE" "$WID"
sleep 0.5
kill -0 "$EPID" 2>/dev/null || fail "closing the window at the quit prompt ended the program"
key y
ended || fail "the quit prompt did not stand after the close button"
[ "$RC" -eq 0 ] || fail "quitting after the close button gave exit status $RC"

# Motion made during the notice is forgotten: the pixel painted first is the tile's
# centre, as in a run without motion.
paintfirst() { # $1: move the mouse during the notice
    freshset "paint$1"
    start
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    if [ "$1" = moved ]; then
        for _ in 1 2 3 4 5; do
            xdotool mousemove_relative -- 40 25
            sleep 0.1
        done
        sleep 0.3
    fi
    key Return
    key space
    key Escape
    key y
    key y
    ended || fail "the editor did not quit"
    [ "$RC" -eq 0 ] || fail "painting gave exit status $RC"
}
paintfirst still
paintfirst moved
cmp -s "$WORK/paintstill/tiles000.art" "$WORK/paintmoved/tiles000.art" ||
    fail "mouse motion made during the notice moved the cursor"

# F1 shows the keys; any other key gives the screen back pixel for pixel.  The
# window's size is changed here and must be the size of the next run.
freshset help
start
xdotool windowsize "$WID" 800 600
sleep 0.5
key space
sleep 0.5
shot "$WORK/edit.rgb"
key F1
sleep 0.5
shot "$WORK/help.rgb"
key x
sleep 0.5
shot "$WORK/back.rgb"
cmp -s "$WORK/edit.rgb" "$WORK/help.rgb" && fail "F1 showed nothing"
cmp -s "$WORK/edit.rgb" "$WORK/back.rgb" || fail "the edit screen did not come back as it was"
key v
sleep 0.5
shot "$WORK/browser.rgb"
key F1
sleep 0.5
shot "$WORK/browserhelp.rgb"
key Escape
sleep 0.5
cmp -s "$WORK/browser.rgb" "$WORK/browserhelp.rgb" && fail "F1 in the browser showed nothing"
key Escape
key Escape
key y
ended || fail "the editor did not quit after the help"

start
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$WIDTH" -eq 800 ] && [ "$HEIGHT" -eq 600 ] ||
    fail "the window came back ${WIDTH}x$HEIGHT, not 800x600"
"$CLOSE" "$WID"
ended || fail "the second run did not end on the close button"
[ -f "$XDG_CONFIG_HOME/tilsmede/window.conf" ] || fail "no settings in the config directory"
echo "window_desktop: passed"
