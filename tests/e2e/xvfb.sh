# Sourced by end-to-end tests: starts a private Xvfb display (1920x1080),
# exports DISPLAY and a scratch folder $E2E_TMP, and cleans both up on exit.
E2E_TMP=$(mktemp -d)
export E2E_TMP
# How many times slower than usual the programs run (a sanitizer build):
# PELO_E2E_SLOW stretches the waits.
E2E_SLOW=${PELO_E2E_SLOW:-1}
E2E_PIDS=()
e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# Tests that run side by side start their displays one at a time (Xvfb
# servers picking a display number at the same moment can get in each
# other's way), and a display that does not come up is started again.
e2e_start_display() {
  local attempt pid
  exec 9>/tmp/pelo-e2e-display.lock
  flock -w 60 9 || true
  for attempt in 1 2 3 4 5; do
    : >"$E2E_TMP/display"
    # The server must not inherit the lock (fd 9), or it would hold it for
    # its whole life and the next test would wait for it in vain.
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1920x1080x24}" -nolisten tcp -noreset 3>"$E2E_TMP/display" 9>&- \
      >"$E2E_TMP/xvfb.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
      [ -s "$E2E_TMP/display" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -s "$E2E_TMP/display" ] && xdpyinfo -display ":$(cat "$E2E_TMP/display")" >/dev/null 2>&1; then
      E2E_PIDS+=("$pid")
      export DISPLAY=":$(cat "$E2E_TMP/display")"
      exec 9>&-
      return 0
    fi
    echo "Xvfb did not come up (attempt $attempt); it said:" >&2
    cat "$E2E_TMP/xvfb.log" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  exec 9>&-
  echo "no display" >&2
  exit 1
}
e2e_start_display
export XDG_DATA_HOME="$E2E_TMP/data"
export NO_AT_BRIDGE=1

# Waits for a top-level window with exactly this title; prints its id.
e2e_wait_window() {
  local title=$1 id
  for _ in $(seq 1 $((300 * E2E_SLOW))); do
    id=$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "no window titled '$title' appeared" >&2
  return 1
}

# Starts openbox (a window manager) on the display, for tests that need one.
e2e_start_wm() {
  openbox --sm-disable >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  sleep 0.5
}
