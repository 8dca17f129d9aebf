#!/usr/bin/env bash
# The Windows executable under Wine on a virtual display, twice: at 96 DPI on
# a 1920x1080 screen and at 144 DPI on a 2880x1800 one. Each run checks that
#  - the main window "Vantorel Pelo" appears with its client area of 1280x800
#    logical pixels (1920x1200 at 144 DPI), centred in the work area with the
#    frame counted (its side borders and its top part);
#  - the task dialog "Error" appears with the runtime-missing text, its link
#    and an OK button (Wine has no WebView2 runtime);
#  - after Return the program ends with status 101 and standard error holds
#    "Failed to setup app: Could not find the webview runtime, make sure it is installed".
#
# Usage: smoke_test.sh <VantorelPelo.exe> <window_probe.exe> <work folder>
# Every Wine step has a time limit, and Wine and Xvfb are ended on exit, so
# a dialog that never closes cannot hang the run.
set -uo pipefail
exe=$1
probe=$2
work=$3
source "$(dirname "$0")/wine_display.sh" "$work"
tmp=$wine_tmp

fail=0
value() { sed -n "s/^$1=//p" "$2" | tr -d '\r' | head -n 1; }

expected_text='Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <a href="https://developer.microsoft.com/en-us/microsoft-edge/webview2/#download-section">https://developer.microsoft.com/en-us/microsoft-edge/webview2/#download-section</a>\n\nYou may have it installed on another user account, but it is not available for this one.'
expected_error='Failed to setup app: Could not find the webview runtime, make sure it is installed'

run_case() {  # run_case <dpi> <screen> <client width> <client height>
  local dpi=$1 screen=$2 want_w=$3 want_h=$4
  echo "== ${dpi} DPI on ${screen%x*}"
  wine_dpi "$dpi"
  start_display "$screen"

  timeout 180 wine "$exe" >"$tmp/stdout" 2>"$tmp/stderr" &
  local app=$!

  # The main window, read from inside: client and frame rectangles, work area.
  timeout 120 wine "$probe" window "Vantorel Pelo" >"$tmp/window" 2>/dev/null
  cat "$tmp/window" | tr -d '\r' | sed 's/^/  /'
  check "the main window \"Vantorel Pelo\" appears" [ "$(value found "$tmp/window")" = 1 ]
  local cw ch cx cy fx fy fw fh wx wy ww wh
  cw=$(value client_w "$tmp/window"); ch=$(value client_h "$tmp/window")
  cx=$(value client_x "$tmp/window"); cy=$(value client_y "$tmp/window")
  fx=$(value frame_x "$tmp/window"); fy=$(value frame_y "$tmp/window")
  fw=$(value frame_w "$tmp/window"); fh=$(value frame_h "$tmp/window")
  wx=$(value work_x "$tmp/window"); wy=$(value work_y "$tmp/window")
  ww=$(value work_w "$tmp/window"); wh=$(value work_h "$tmp/window")
  if [ -n "$cw" ] && [ -n "$fw" ] && [ -n "$ww" ]; then
    check "client area ${cw}x${ch} is ${want_w}x${want_h}" [ "${cw}x${ch}" = "${want_w}x${want_h}" ]
    # Centred with the frame counted: its width, and its top part only.
    local top=$((cy - fy))
    local want_x=$((wx + (ww - fw) / 2)) want_y=$((wy + (wh - (ch + top)) / 2))
    check "frame at ${fx},${fy} is centred in the work area (${want_x},${want_y})" [ "${fx},${fy}" = "${want_x},${want_y}" ]
    # And from outside: the X window Wine made for it.
    local id geometry
    id=$(xdotool search --name '^Vantorel Pelo$' 2>/dev/null | head -n 1)
    geometry=$(xdotool getwindowgeometry "$id" 2>/dev/null | tr -d ' ' | grep -E '^(Position|Geometry)' | cut -d: -f2 | sed 's/(screen$//' | tr '\n' ' ')
    check "the X window shows the client area (${geometry})" [ "$geometry" = "${cx},${cy} ${cw}x${ch} " ]
  fi

  # The dialog, read from inside: its controls and their texts.
  timeout 120 wine "$probe" dialog "Error" >"$tmp/dialog" 2>/dev/null
  tr -d '\r' <"$tmp/dialog" | sed 's/^/  /'
  check "the task dialog \"Error\" appears" [ "$(value found "$tmp/dialog")" = 1 ]
  check "the dialog shows the runtime-missing text with its link" grep -qF "|$expected_text" "$tmp/dialog"
  check "the dialog has an OK button" grep -qx 'control=Button|OK' <(tr -d '\r' <"$tmp/dialog")

  # Return on the focused dialog is OK; pressed again while it stays up.
  local dialog tries
  for tries in $(seq 1 40); do
    kill -0 "$app" 2>/dev/null || break
    dialog=$(xdotool search --name '^Error$' 2>/dev/null | head -n 1)
    if [ -n "$dialog" ]; then
      xdotool windowfocus "$dialog" 2>/dev/null
      xdotool key Return 2>/dev/null
    fi
    sleep 0.5
  done
  wait "$app"
  local status=$?
  check "the program ends with status 101 (got $status)" [ "$status" = 101 ]
  check "standard error says why" grep -qxF "$expected_error" <(tr -d '\r' <"$tmp/stderr")
  if [ "$fail" != 0 ]; then
    echo "  standard error:"
    sed 's/^/    /' "$tmp/stderr"
  fi
  stop_display
}

run_case 96 1920x1080x24 1280 800
run_case 144 2880x1800x24 1920 1200
exit $fail
