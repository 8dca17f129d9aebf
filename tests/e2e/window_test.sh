#!/usr/bin/env bash
# The shipped window under a window manager (openbox): it has a frame and is
# centred with the frame counted; it carries the default icon and a minimum
# size of 800x600; a resize is honoured down to that minimum only; the close
# button (as the window manager delivers it) closes it and the shell, the
# last window gone, ends with exit status 0.
set -uo pipefail
exe=$1
source "$(dirname "$0")/xvfb.sh"

fail=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}

# Polls (up to ~5 s) until the command succeeds.
eventually() {
  for _ in $(seq 1 100); do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}

# The client area of the window: "W H X Y".
client_area() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
                            /Width:/ {w=$2} /Height:/ {h=$2} END {print w, h, x, y}'
}
client_size_is() { [ "$(client_area "$1" | cut -d' ' -f1-2)" = "$2 $3" ]; }
frame_known() { xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '= '; }

e2e_start_wm
"$exe" >"$E2E_TMP/out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
id=$(e2e_wait_window "Vantorel Pelo") || { cat "$E2E_TMP/out"; exit 1; }

# Frame: _NET_FRAME_EXTENTS = left, right, top, bottom.
eventually frame_known "$id"
read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
echo "frame: left $left right $right top $top bottom $bottom"
check "the window manager framed the window" [ "$((left + right + top))" -gt 0 ]

# Centred in the 1920x1080 work area, counting the side borders and the top
# part of the frame: the client area lies where the frame puts it.
want_x=$(((1920 - (1280 + left + right)) / 2 + left))
want_y=$(((1080 - (800 + top)) / 2 + top))
centred() { [ "$(client_area "$id")" = "1280 800 $want_x $want_y" ]; }
eventually centred
check "client area 1280x800 at $want_x,$want_y (got $(client_area "$id"))" centred

hints=$(xprop -id "$id" WM_NORMAL_HINTS)
check "minimum size 800x600 in the size hints" grep -q "minimum size: 800 by 600" <<<"$hints"
check "the default icon is the window's 32x32 icon" \
  bash -c "xprop -id $id _NET_WM_ICON | grep -q 'Icon (32 x 32)'"

# Resizing: a size above the minimum is taken as asked, one below it stops
# at the minimum.
xdotool windowsize "$id" 1000 700
eventually client_size_is "$id" 1000 700
check "resized to 1000x700 (got $(client_area "$id"))" client_size_is "$id" 1000 700
xdotool windowsize "$id" 400 300
eventually client_size_is "$id" 800 600
check "a resize to 400x300 stops at 800x600 (got $(client_area "$id"))" client_size_is "$id" 800 600

# The close button: the shell ends, with status 0.
wmctrl -i -c "$id"
for _ in $(seq 1 $((200 * E2E_SLOW))); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL the shell still runs $((10 * E2E_SLOW)) s after its window was closed"
  fail=1
else
  wait "$pid"
  status=$?
  check "the close button ends the shell with exit status 0 (got $status)" [ "$status" = 0 ]
fi
[ "$fail" = 0 ] || { echo "--- shell output ---"; tail -n 40 "$E2E_TMP/out"; }
exit $fail
