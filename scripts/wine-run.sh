#!/usr/bin/env bash
# Runs a Windows console program under Wine, in a private prefix that is made
# on first use. No display is used: the programs run here open no window.
#
#   wine-run.sh PREFIX PROGRAM.exe [ARGS...]
#   wine-run.sh PREFIX          (only makes the prefix)
#
# The prefix gets 64-bit Wine without the Mono and Gecko installers, and Wine's
# own diagnostics stay off, so the program's output is all that is printed.
set -euo pipefail

export WINEPREFIX=$(realpath -m "$1")
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Tests may start at the same time: one of them makes the prefix.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-run: wineboot could not make the prefix $WINEPREFIX" >&2
      exit 1
    fi
  fi
  flock -u 9
  exec 9>&-
fi

[ $# -gt 0 ] || exit 0
exec wine "$@"
