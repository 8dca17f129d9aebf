#!/usr/bin/env bash
# Builds the shell and opens it.
#
# Without PELO_ERP_URL: builds the shell for the demo ERP page (demo/), starts
# the demo server on the loopback address while the shell runs, and stops it
# when the shell ends. Build folder: build-demo.
# With PELO_ERP_URL (an https URL whose path is /pelo): builds the shell for
# that address and opens it; no demo server. Build folder: build-erp.
# PELO_BUILD_DIR names another build folder. Without a display it starts a
# virtual one (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

pids=()
tmp=$(mktemp -d)
cleanup() {
  for pid in "${pids[@]+"${pids[@]}"}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -n "${PELO_ERP_URL:-}" ]; then
  erp_url=$PELO_ERP_URL
  build="${PELO_BUILD_DIR:-build-erp}"
else
  demo_port="${PELO_DEMO_PORT:-47392}"
  erp_url="http://127.0.0.1:${demo_port}/pelo"
  build="${PELO_BUILD_DIR:-build-demo}"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELO_ERP_URL="$erp_url" >/dev/null
cmake --build "$build" -j "$(nproc)" --target vantorel-pelo

if [ -z "${PELO_ERP_URL:-}" ]; then
  node demo/server.mjs "$demo_port" &
  pids+=($!)
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/${demo_port}") 2>/dev/null && break
    kill -0 "${pids[-1]}" 2>/dev/null || { echo "the demo server did not start (is port ${demo_port} taken? set PELO_DEMO_PORT)" >&2; exit 1; }
    sleep 0.1
  done
fi

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$tmp/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(cat "$tmp/display")"
  echo "no display: started Xvfb on $DISPLAY (look at it with e.g. 'xwininfo -root -tree')"
fi

echo "opening $erp_url"
status=0
"$build/vantorel-pelo" || status=$?
exit "$status"
