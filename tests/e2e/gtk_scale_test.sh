#!/usr/bin/env bash
# Large text and high DPI (gtk_scale_test.cpp): the program at the default
# scale, at GDK_DPI_SCALE=1.5 and at GDK_SCALE=2, on a screen large enough
# for a 2560x1600 window.
set -euo pipefail
exe=$1
export E2E_SCREEN=2800x1800x24
source "$(dirname "$0")/xvfb.sh"
limit=$((60 * E2E_SLOW))
timeout "$limit" env -u GDK_SCALE -u GDK_DPI_SCALE "$exe"
timeout "$limit" env -u GDK_SCALE GDK_DPI_SCALE=1.5 "$exe"
timeout "$limit" env -u GDK_DPI_SCALE GDK_SCALE=2 "$exe"
