# Sourced by end-to-end tests: starts a private Xvfb display (1920x1080),
# exports DISPLAY and a scratch folder $E2E_TMP, and cleans both up on exit.
E2E_TMP=$(mktemp -d)
export E2E_TMP
E2E_PIDS=()
e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$E2E_TMP/display" >/dev/null 2>&1 &
E2E_PIDS+=($!)
for _ in $(seq 1 100); do
  [ -s "$E2E_TMP/display" ] && break
  sleep 0.05
done
export DISPLAY=":$(cat "$E2E_TMP/display")"
export XDG_DATA_HOME="$E2E_TMP/data"
export NO_AT_BRIDGE=1

# Waits for a top-level window with exactly this title; prints its id.
e2e_wait_window() {
  local title=$1 id
  for _ in $(seq 1 300); do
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
