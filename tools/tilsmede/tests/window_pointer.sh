#!/bin/bash
# The pointer beyond painting in a real window under a virtual X server, driven
# with xdotool: the palette, the right button, the wheel's zoom and a middle drag
# on the edit screen; a double click, the wheel and Shift-clicks in the tile
# browser; a double click in the file picker; a drag and a double click in the
# capture box.  What each did is read back from the saved archive.
# With "openbox" after the program, the same under that window manager.
#   window_pointer.sh TILSMEDE [openbox]
set -u
BINARY=$(realpath "$1")
WM=${2:-}

# The two runs look for a free display from places of their own, as ctest may start
# them together.
FIRSTDISPLAY=230
[ -n "$WM" ] && FIRSTDISPLAY=260
TESTNAME=window_pointer${WM:+_$WM} SCREEN=1024x768x24
source "$(dirname "$0")/xvfb_testutil.sh"
export XDG_CONFIG_HOME="$WORK/config"
command -v python3 >/dev/null || fail "python3 is missing"
if [ "$WM" = openbox ]; then
    command -v openbox >/dev/null || fail "openbox is missing"
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WMPID=$!
    trap 'kill "$WMPID" 2>/dev/null; cleanup' EXIT
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
        fail "openbox did not start: $(cat "$WORK/openbox.log")"
fi

# A starter set in $WORK/$1, made current, with tile 0 16 x 16 and tile 1 600 x
# 400 in a pattern that is never 0 or 255, tiles 2 to 39 16 x 16 of colour t + 1,
# and pictures of their own sizes (listed in the picker as "..", a.png, big.png).
freshset() {
    rm -rf "${WORK:?}/$1"
    "$BINARY" --new "$WORK/$1" >/dev/null || fail "--new failed"
    cd "$WORK/$1" || fail "no starter set"
    python3 - <<'EOF' || fail "cannot write the archive"
import struct
def pat(x, y): return 1 + (x * 7 + y * 13) % 250
n = 256
size = [(0, 0)] * n
size[0], size[1] = (16, 16), (600, 400)
for t in range(2, 40): size[t] = (16, 16)
head = struct.pack('<iiii', 1, 0, 0, n - 1)
head += struct.pack('<%dh' % n, *[w for w, h in size])
head += struct.pack('<%dh' % n, *[h for w, h in size])
head += struct.pack('<%di' % n, *([0] * n))
body = b''
for t in range(40):
    w, h = size[t]
    body += bytes(pat(x, y) if t < 2 else t + 1 for x in range(w) for y in range(h))
open('tiles000.art', 'wb').write(head + body)
EOF
    "$CONVERT" -size 10x10 xc:'#3060a0' PNG24:a.png || fail "cannot write a.png"
    "$CONVERT" -size 200x150 xc:'#3060a0' PNG24:big.png || fail "cannot write big.png"
}
# The editor with its window 640 x 400, the picture twice its size from the
# window's top left corner; the notice passed.
start() {
    "$BINARY" --mute --window --scale integer >"$WORK/out.log" 2>"$WORK/err.log" &
    EPID=$!
    findwindow
    xdotool windowsize --sync "$WID" 640 400 2>/dev/null || xdotool windowsize "$WID" 640 400
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    [ "$WIDTH" -eq 640 ] && [ "$HEIGHT" -eq 400 ] || fail "the window is ${WIDTH}x$HEIGHT"
    key space
}
key() { # typed as on the keyboard, into the focused window
    xdotool key "$@"
    sleep 0.3
}
at() { # the pointer over picture pixel $1, $2
    xdotool mousemove --window "$WID" $(($1 * 2 + 1)) $(($2 * 2 + 1))
    sleep 0.2
}
press() { # button $1 at picture pixel $2, $3, once or $4 times
    at "$2" "$3"
    xdotool click --repeat "${4:-1}" --delay 80 "$1"
    sleep 0.4
}
quit() { # Escape and y, then y to each of the $1 questions that follow
    key Escape
    for _ in $(seq "${1:-0}"); do key y; done
    key y
    ended || fail "the editor did not quit: $(cat "$WORK/err.log")"
    [ "$RC" -eq 0 ] || fail "the editor ended with status $RC"
}
tile() { # the saved archive, with the check $1 on the pixel reader px(t, x, y) and size(t)
    python3 - "$1" <<'EOF' || fail "the archive does not hold what the check says: $1"
import struct, sys
b = open('tiles000.art', 'rb').read()
n = 256
sx = struct.unpack_from('<%dh' % n, b, 16)
sy = struct.unpack_from('<%dh' % n, b, 16 + 2 * n)
start = [16 + 8 * n]
for t in range(n - 1): start.append(start[-1] + max(sx[t], 0) * max(sy[t], 0))
def px(t, x, y): return b[start[t] + x * sy[t] + y]
def size(t): return (sx[t], sy[t])
def pat(x, y): return 1 + (x * 7 + y * 13) % 250
def changed(t):
    return [(x, y) for x in range(sx[t]) for y in range(sy[t]) if px(t, x, y) != pat(x, y)]
if not eval(sys.argv[1]):
    print('sizes', [size(t) for t in range(4)], 'changed', [changed(t)[:8] for t in range(2)])
    sys.exit(1)
EOF
}

# The edit screen: tile 0 lies centred, pixel (0, 0) at picture (152, 92).  A click
# on the palette chooses colour 98 and Space paints the cursor (8, 8) with it; the
# right button over (3, 4) takes its colour and puts the cursor there, Left and Space
# paint (2, 4) with it.
echo "$TESTNAME: edit" >&2
freshset edit
start
press 1 230 190
key space
press 3 155 96
key Left
key space
quit 1
tile "px(0, 8, 8) == 98 and px(0, 2, 4) == pat(3, 4) and changed(0) == [(2, 4), (8, 8)]"

# The wheel up over tile pixel (4, 5) zooms to 2 around it: tile pixel (0, 0) at
# picture (156, 97) - 2 * (4, 5) = (148, 87), where a left click then paints (0, 0).
echo "$TESTNAME: zoom" >&2
freshset zoom
start
press 4 156 97
press 1 148 87
quit 1
tile "changed(0) == [(0, 0)]"

# Tile 1 from its centre: tile pixel (140, 108) at the top left.  A middle drag of
# (-40, -30) moves (180, 138) there, and a click at (10, 10) paints (190, 148).
echo "$TESTNAME: drag" >&2
freshset drag
start
key Next
key backslash
at 100 100
xdotool mousedown 2
sleep 0.2
at 80 85
at 60 70
xdotool mouseup 2
sleep 0.3
press 1 10 10
quit 1
tile "changed(1) == [(190, 148)]"

# The tile browser, ten cells of 32 x 32 to a row: a Shift-click on tile 2 and one
# on tile 3 swap them; a double click on tile 13 edits it, and Delete empties it;
# the wheel down a row and a double click choose tile 23.
echo "$TESTNAME: browser" >&2
freshset browser
start
key v
xdotool keydown shift
sleep 0.2
press 1 80 16
press 1 112 16
xdotool keyup shift
sleep 0.2
press 1 112 48 2
key Delete
key v
key y
press 5 112 48
press 1 112 48 2
key Delete
quit 2 # the tile, then the maps: tiles moved
tile "size(13) == (0, 0) and size(23) == (0, 0) and px(2, 0, 0) == 4 and px(3, 0, 0) == 3"

# The file picker: a double click on big.png (its third row) loads it; in the capture
# box a drag from (10, 20) to (70, 60) spans 61 x 41, which a double click inside
# takes.  Then a double click on a.png and Enter take all of it.
echo "$TESTNAME: capture" >&2
freshset capture
start
key u
press 1 20 20 2
at 10 20
xdotool mousedown 1
sleep 0.2
at 40 40
at 70 60
xdotool mouseup 1
sleep 0.3
press 1 30 30 2
sleep 0.3
key Next
key y
key u
press 1 20 12 2
key Return
quit 1
tile "size(0) == (61, 41) and size(1) == (10, 10)"

echo "$TESTNAME: passed"
