#!/usr/bin/env bash
# The shell opens the window "main": titled "Vantorel Pelo", a client area of
# 1280x800 centred in the work area, its profile folder under XDG_DATA_HOME;
# closing it ends the shell with code 0.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xvfb.sh"

"$exe" >"$E2E_TMP/out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
id=$(e2e_wait_window "Vantorel Pelo") || {
  echo "FAIL: no main window; the shell said:"; cat "$E2E_TMP/out"
  if kill -0 "$pid" 2>/dev/null; then
    echo "(the shell is still running)"
    command -v gdb >/dev/null && gdb -p "$pid" -batch -ex "thread apply all bt 20" 2>/dev/null | grep -E "^#|^Thread"
  fi
  exit 1
}
sleep 0.5
info=$(xwininfo -id "$id")
width=$(awk '/Width:/ {print $2}' <<<"$info")
height=$(awk '/Height:/ {print $2}' <<<"$info")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
echo "client area ${width}x${height} at ${x},${y}"
fail=0
[ "$width" = 1280 ] && [ "$height" = 800 ] || { echo "FAIL: client area is ${width}x${height}, want 1280x800"; fail=1; }
[ "$x" = 320 ] && [ "$y" = 140 ] || { echo "FAIL: window at ${x},${y}, want 320,140 (centred)"; fail=1; }
[ -d "$XDG_DATA_HOME/com.vantorel.pelo" ] || { echo "FAIL: no profile folder under XDG_DATA_HOME"; fail=1; }
kill -0 "$pid" || { echo "FAIL: the shell is not running"; cat "$E2E_TMP/out"; exit 1; }

# Closing the window ends the shell with code 0 (in the address-sanitizer
# build, after its leak check). A window manager delivers the close.
e2e_start_wm
wmctrl -i -c "$id"
for _ in $(seq 1 $((100 * E2E_SLOW))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the shell still runs $((10 * E2E_SLOW)) s after its window was closed"; exit 1
fi
code=0
wait "$pid" || code=$?
echo "the shell ended with code $code"
[ "$code" = 0 ] || { echo "FAIL: the shell ended with code $code, want 0; it said:"; cat "$E2E_TMP/out"; fail=1; }
exit $fail
