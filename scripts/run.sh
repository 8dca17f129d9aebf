#!/usr/bin/env bash
# Builds the shell and opens it. Without a display it starts a virtual one
# (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build="${PELO_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${PELO_ERP_URL:+-DPELO_ERP_URL="$PELO_ERP_URL"} >/dev/null
cmake --build "$build" -j "$(nproc)" --target vantorel-pelo

if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:77
  echo "no display: starting Xvfb on $DISPLAY (look at it with e.g. 'xwininfo -root -tree')"
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true' EXIT
  sleep 1
fi
"$build/vantorel-pelo"
