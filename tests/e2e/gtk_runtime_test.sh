#!/usr/bin/env bash
# The end of the GTK runtime against a real display (and a window manager):
# runs the test program under Xvfb with openbox.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xvfb.sh"
e2e_start_wm
"$exe" "${@:2}"
