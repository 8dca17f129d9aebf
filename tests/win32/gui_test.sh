#!/usr/bin/env bash
# Runs a Windows test program that opens windows under Wine on a virtual
# display: at 96 DPI on 1920x1080, then at 144 DPI on 2880x1800.
# Usage: gui_test.sh <program.exe> <work folder> [arguments...]
# Each run has a time limit; Wine and Xvfb are ended on exit.
set -uo pipefail
program=$1
work=$2
shift 2
source "$(dirname "$0")/wine_display.sh" "$work"

status=0
for setup in "96 1920x1080x24" "144 2880x1800x24"; do
  read -r dpi screen <<<"$setup"
  echo "== ${dpi} DPI on ${screen%x*}"
  wine_dpi "$dpi"
  start_display "$screen"
  timeout 300 wine "$program" "$@"
  rc=$?
  [ "$rc" = 124 ] && echo "FAIL: the program did not end within its time limit"
  [ "$rc" != 0 ] && status=1
  stop_display
done
exit $status
