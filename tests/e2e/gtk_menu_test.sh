#!/usr/bin/env bash
# The GTK menus against a real display: runs the test program under Xvfb.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xvfb.sh"
"$exe" "${@:2}"
