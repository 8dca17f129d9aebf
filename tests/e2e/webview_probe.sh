# Sourced by the web-view end-to-end tests, after xvfb.sh: runs the web-view
# probe (webview_probe.cpp), sends it commands and waits for its lines.
PROBE_EXE=${PROBE_EXE:?set PROBE_EXE to the probe program}
PROBE_OUT="$E2E_TMP/probe.out"
PROBE_IN="$E2E_TMP/probe.in"
FAILURES=0
trap '' PIPE  # a probe that ended leaves its command pipe without a reader

fail() { echo "FAIL: $*"; FAILURES=$((FAILURES + 1)); }

# probe_start SETTINGS_JSON: starts a probe and waits until its window exists.
probe_start() {
  rm -f "$PROBE_IN"
  mkfifo "$PROBE_IN"
  : >"$PROBE_OUT"
  PROBE_MARK=0
  "$PROBE_EXE" "$1" <"$PROBE_IN" >"$PROBE_OUT" 2>"$E2E_TMP/probe.err" &
  PROBE_PID=$!
  E2E_PIDS+=($PROBE_PID)
  exec 4>"$PROBE_IN"
  probe_wait '^(ready|error create)' 15 >/dev/null || { cat "$E2E_TMP/probe.err"; return 1; }
}

# probe_stop [STATUS]: asks the probe to quit and checks that it ends by
# itself with STATUS (default 0; a sanitizer build reports leaks there).
probe_stop() {
  local want=${1:-0} status=0
  { echo quit >&4; } 2>/dev/null || true
  exec 4>&-
  for _ in $(seq 1 $((50 * E2E_SLOW))); do kill -0 "$PROBE_PID" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$PROBE_PID" 2>/dev/null; then
    kill "$PROBE_PID" 2>/dev/null || true
    fail "the probe did not end on quit"
    return 0
  fi
  wait "$PROBE_PID" || status=$?
  [ "$status" = "$want" ] || { fail "the probe ended with status $status, want $want"; tail -n 40 "$E2E_TMP/probe.err"; }
}

probe_send() { echo "$*" >&4; }

# probe_mark: the number of lines so far; later waits and greps look after it.
probe_mark() { PROBE_MARK=$(wc -l <"$PROBE_OUT"); }
probe_lines() { tail -n +$((${PROBE_MARK:-0} + 1)) "$PROBE_OUT"; }

# probe_wait REGEX [SECONDS]: waits for a line after the mark; prints it.
probe_wait() {
  local pattern=$1 limit=${2:-10} line
  for _ in $(seq 1 $((limit * 10 * E2E_SLOW))); do
    line=$(probe_lines | grep -E -m1 -- "$pattern" || true)
    if [ -n "$line" ]; then echo "$line"; return 0; fi
    sleep 0.1
  done
  echo "no line matching '$pattern' within ${limit}s" >&2
  return 1
}

# probe_ask COMMAND REGEX: sends a command and prints the answer matching REGEX.
probe_ask() {
  probe_mark
  probe_send "$1"
  probe_wait "$2" 5
}

# The probe window's client area on the screen: sets WIN_X, WIN_Y.
probe_window() {
  PROBE_WID=$(e2e_wait_window "${1:-probe}")
  local info
  info=$(xwininfo -id "$PROBE_WID")
  WIN_X=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  WIN_Y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
}

# source_start files PATH... | source_start text WORDS: the drag source window.
source_start() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/drag_source.py" "$@" >"$E2E_TMP/source.out" 2>&1 &
  SOURCE_PID=$!
  E2E_PIDS+=($SOURCE_PID)
  for _ in $(seq 1 100); do grep -q "source ready" "$E2E_TMP/source.out" 2>/dev/null && break; sleep 0.1; done
  e2e_wait_window "drag source" >/dev/null
  sleep 0.3
}

source_stop() { kill "$SOURCE_PID" 2>/dev/null || true; wait "$SOURCE_PID" 2>/dev/null || true; }

# drag_path X,Y...: presses the button on the source and moves through the
# screen points, releasing at the last one.
drag_path() {
  xdotool mousemove 100 50
  sleep 0.2
  xdotool mousedown 1
  sleep 0.2
  xdotool mousemove 110 55
  sleep 0.1
  xdotool mousemove 130 60
  sleep 0.1
  local point
  for point in "$@"; do
    xdotool mousemove "${point%,*}" "${point#*,}"
    sleep 0.15
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.3
}
