#!/usr/bin/env bash
# A GTK test program against a real display (the menus, the web view state):
# runs it under Xvfb.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xvfb.sh"
"$exe" "${@:2}"
