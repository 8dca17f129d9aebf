# Sourced by the tests that run Windows programs with windows under Wine:
# a private Wine prefix in the work folder $1 (made on first use), a virtual
# display, and the watchdog rules: every Wine step gets a time limit from the
# caller, and on exit Wine is ended before its display (Xvfb), so nothing is
# left running and a stuck dialog cannot hang the run.
wine_work=$1
mkdir -p "$wine_work"
export WINEPREFIX="$wine_work/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEARCH

# check <description> <command...>: runs a check, says PASS or FAIL, and
# remembers a failure in $fail for the script's exit status.
fail=${fail:-0}
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; fail=1; fi
}

xvfb_pid=""
wine_tmp=$(mktemp -d)
wine_cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$wine_tmp"
}
trap wine_cleanup EXIT

# The first start of Wine makes the prefix, which takes a while.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "making the Wine prefix in $WINEPREFIX"
  timeout 300 wineboot -i >/dev/null 2>&1 || { echo "FAIL: wineboot did not finish"; exit 1; }
  timeout 60 wineserver -w || true
fi

# wine_dpi <dpi>: the desktop's DPI for the programs started after it.
wine_dpi() {
  timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  timeout 60 wineserver -w || true
}

# start_display <WxHxD>: Xvfb on a free display number, exported as DISPLAY.
start_display() {
  local screen=$1 attempt
  for attempt in 1 2 3; do
    : >"$wine_tmp/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$wine_tmp/display" >"$wine_tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 200); do
      [ -s "$wine_tmp/display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -s "$wine_tmp/display" ] && xdpyinfo -display ":$(cat "$wine_tmp/display")" >/dev/null 2>&1; then
      export DISPLAY=":$(cat "$wine_tmp/display")"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  echo "FAIL: no virtual display"
  cat "$wine_tmp/xvfb.log"
  exit 1
}

# Ends the Wine programs of the display, then the display.
stop_display() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=""
}
