# What the window tests share, sourced with TESTNAME, SCREEN (e.g. 1024x768x24)
# and FIRSTDISPLAY set: fail, ended (waits for the editor EPID to end),
# CONVERT (ImageMagick's own), a scratch directory WORK removed at the end with
# the editor and the X server, and a virtual X server of its own on DISPLAY.
# Needs Xvfb, xdotool, xwd (x11-apps) and ImageMagick's convert.

fail() {
    echo "$TESTNAME: $*" >&2
    exit 1
}

for tool in Xvfb xdotool xwd; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
# ImageMagick's own convert, not a stand-in earlier on the path.
CONVERT=
for c in convert-im6.q16 /usr/bin/convert magick convert; do
    if command -v "$c" >/dev/null && "$c" -version 2>/dev/null | grep -q ImageMagick; then
        CONVERT=$c
        break
    fi
done
[ -n "$CONVERT" ] || fail "ImageMagick's convert is missing"

WORK=$(mktemp -d)
# The editor's own state (its recovery records) stays in here too.
export XDG_STATE_HOME="$WORK/state"
XPID=
EPID=
cleanup() {
    [ -n "$EPID" ] && kill "$EPID" 2>/dev/null
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

# Waits up to 5 s for the editor (EPID) to end; sets RC to its status.
ended() {
    for _ in $(seq 50); do
        kill -0 "$EPID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$EPID" 2>/dev/null && return 1
    wait "$EPID"
    RC=$?
    EPID=
    return 0
}

# A free display number: no lock file and no socket.
DISP=
for n in $(seq "$FIRSTDISPLAY" $((FIRSTDISPLAY + 99))); do
    if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then
        DISP=$n
        break
    fi
done
[ -n "$DISP" ] || fail "no free display number"
Xvfb ":$DISP" -screen 0 "$SCREEN" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XPID=$!
export DISPLAY=":$DISP"
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    kill -0 "$XPID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not answer"

# The editor's window in WID, focused; fails when none appears within 15 s (the
# editor's standard error in $WORK/err.log).
findwindow() {
    WID=$(timeout 15 xdotool search --sync --name '^tilsmede( |$)' | head -1)
    [ -n "$WID" ] || fail "no window titled tilsmede appeared; stderr: $(cat "$WORK/err.log")"
    xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
    sleep 0.5
}

# A window manager (openbox) on the display, ended with the rest; fails when it
# does not come up within 5 s.
startopenbox() {
    command -v openbox >/dev/null || fail "openbox is missing"
    command -v xprop >/dev/null || fail "xprop is missing"
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WMPID=$!
    trap 'kill "$WMPID" 2>/dev/null; cleanup' EXIT
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
        fail "openbox did not start: $(cat "$WORK/openbox.log")"
}

# Where the editor's picture lies on the screen: the largest 4:3 rectangle centred
# in the window WID, at PX, PY, PW wide and PH high.
picturegeometry() {
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    if [ $((WIDTH * 3)) -gt $((HEIGHT * 4)) ]; then
        PH=$HEIGHT PW=$((HEIGHT * 4 / 3))
    else
        PW=$WIDTH PH=$((WIDTH * 3 / 4))
    fi
    PX=$((X + (WIDTH - PW) / 2)) PY=$((Y + (HEIGHT - PH) / 2))
}
