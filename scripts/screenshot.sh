#!/usr/bin/env bash
# Takes docs/screenshot.png, the picture at the top of the README: the shell on
# the demo ERP page (demo/), in a virtual display (Xvfb), the window only.
#
#   bash scripts/screenshot.sh [OUTPUT.png]
#
# The shell is built and the demo page served by scripts/run.sh (build-demo/,
# PELO_BUILD_DIR and PELO_DEMO_PORT as there), with a fresh profile. The
# picture is taken once the demo server has answered and two captures a
# moment apart are the same (the page has been drawn and stays still). Not
# part of the test command. Every wait is bounded, and the build and the
# shell together run under a watchdog (PELO_SCREENSHOT_TIMEOUT seconds,
# 1800 by default, most of it for a first build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
output=$(realpath -m "${1:-docs/screenshot.png}")
[ -d "$(dirname "$output")" ] || { echo "screenshot: no folder for $output" >&2; exit 1; }

source tests/e2e/xvfb.sh

# run.sh builds, starts the demo server and runs the shell in the foreground;
# timeout ends all three (its process group) when the watchdog fires or when
# the cleanup stops it.
timeout -k 10 "${PELO_SCREENSHOT_TIMEOUT:-1800}" bash scripts/run.sh >"$E2E_TMP/run.log" 2>&1 &
runner=$!
E2E_PIDS+=("$runner")
fail() {
  echo "screenshot: $*" >&2
  sed 's/^/  run.sh: /' "$E2E_TMP/run.log" >&2
  exit 1
}

# Built, served and started: run.sh says "opening" just before it runs the shell.
until grep -q '^opening ' "$E2E_TMP/run.log"; do
  kill -0 "$runner" 2>/dev/null || fail "scripts/run.sh ended before opening the shell"
  sleep 1
done
id=$(e2e_wait_window "Vantorel Pelo") || fail "the window did not appear"

for _ in $(seq 1 300); do
  grep -q 'demo server: GET /pelo' "$E2E_TMP/run.log" && break
  sleep 0.2
done
grep -q 'demo server: GET /pelo' "$E2E_TMP/run.log" || fail "the shell did not ask the demo server for the page"

# Drawn: more than a handful of colours, and the same as the capture before.
drawn=0
for _ in $(seq 1 60); do
  sleep 1
  timeout 30 import -window "$id" "$E2E_TMP/now.png" 2>>"$E2E_TMP/import.log" || continue
  colours=$(timeout 30 convert "$E2E_TMP/now.png" -format '%k' info:)
  if [ "$colours" -gt 16 ] && [ -f "$E2E_TMP/before.png" ] &&
    [ "$(timeout 30 compare -metric AE "$E2E_TMP/now.png" "$E2E_TMP/before.png" null: 2>&1)" = 0 ]; then
    drawn=1
    break
  fi
  mv "$E2E_TMP/now.png" "$E2E_TMP/before.png"
done
[ "$drawn" = 1 ] || { cat "$E2E_TMP/import.log" >&2; fail "the page was not drawn, or did not stay still, within a minute"; }

timeout 60 convert "$E2E_TMP/now.png" -strip -define png:compression-level=9 "$output"
echo "${output#"$root"/}"
