#!/usr/bin/env bash
# Files dragged from another program onto a web view become the window's drag
# events (enter with the paths, over, drop with the paths, leave) with
# positions in the client area, and the page does not see them. Other drags
# (plain text) stay the page's, and so do file drags when the window is made
# with dragDropEnabled off. A second GTK program is the drag source; xdotool
# moves the mouse.
set -euo pipefail
PROBE_EXE=$1
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/webview_probe.sh"

files=("$E2E_TMP/a.txt" "$E2E_TMP/b c.txt")
touch "${files[@]}"
paths="${files[0]}|${files[1]}"

# Screen points, as client-area offsets of the probe window.
at() { echo "$((WIN_X + $1)),$((WIN_Y + $2))"; }

# ---- shell takes over file drags ----------------------------------------------
probe_start '{"title": "probe", "center": true, "width": 800, "height": 600}'
probe_window
probe_wait '^message loaded' 15 >/dev/null || fail "the test page did not load"

echo "-- files dropped in the middle"
source_start files "${files[@]}"
probe_mark
drag_path "$(at 140 160)" "$(at 340 260)" "$(at 390 290)" "$(at 400 300)"
drop=$(probe_wait '^event drop' 5) || true
[ "$drop" = "event drop 400,300 $paths" ] || fail "drop event was '$drop', want 'event drop 400,300 $paths'"
enter=$(probe_lines | grep -m1 '^event enter' || true)
case "$enter" in
  "event enter 140,160 $paths" | "event enter 340,260 $paths") ;;
  *) fail "enter event was '$enter', want the paths at the first points over the view" ;;
esac
events=$(probe_lines | grep -E '^event (enter|over|drop|leave)' | cut -d' ' -f2 | uniq | tr '\n' ' ')
[ "$events" = "enter over drop " ] || fail "event order was '$events', want 'enter over drop'"
probe_lines | grep -q '^message page-' && fail "the page saw the file drag: $(probe_lines | grep '^message page-')"

echo "-- files dragged over and back out"
probe_mark
drag_path "$(at 140 160)" "$(at 300 200)" "$(at 140 160)" "100,50"
probe_wait '^event leave' 5 >/dev/null || fail "no leave event"
probe_lines | grep -q '^event drop' && fail "a drop event without a drop"
probe_lines | grep -q '^event enter' || fail "no enter event before the leave"

echo "-- files dropped on a web view placed inside the window"
probe_ask "set_position 100 50" '^ok set_position' >/dev/null || fail "set_position"
probe_ask "set_size 400 300" '^ok set_size' >/dev/null || fail "set_size"
sleep 0.3
probe_mark
drag_path "$(at 200 120)" "$(at 250 150)" "$(at 260 160)"
drop=$(probe_wait '^event drop' 5) || true
[ "$drop" = "event drop 260,160 $paths" ] || fail "drop on the placed view was '$drop', want client-area position 260,160"
source_stop

echo "-- text stays the page's"
source_start text "some words"
probe_mark
drag_path "$(at 200 120)" "$(at 250 150)" "$(at 260 160)"
probe_wait '^message page-drop' 5 >/dev/null || fail "the page did not get the text drop"
probe_lines | grep -qE '^event (enter|drop)' && fail "a text drag made drag events"
source_stop
probe_stop

# ---- dragDropEnabled off: the page keeps file drops -----------------------------
echo "-- file drop with dragDropEnabled off"
probe_start '{"title": "probe", "center": true, "width": 800, "height": 600, "dragDropEnabled": false}'
probe_window
probe_wait '^message loaded' 15 >/dev/null || fail "the test page did not load"
source_start files "${files[@]}"
probe_mark
drag_path "$(at 140 160)" "$(at 340 260)" "$(at 400 300)"
probe_wait '^message page-drop' 5 >/dev/null || fail "the page did not get the file drop"
probe_lines | grep -qE '^event (enter|over|drop|leave)' && fail "drag events with dragDropEnabled off"
source_stop
probe_stop

[ "$FAILURES" = 0 ] && echo "all drag checks passed"
exit "$FAILURES"
