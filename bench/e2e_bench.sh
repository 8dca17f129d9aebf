#!/usr/bin/env bash
# Runs the end-to-end benchmark program on a private Xvfb display, with a
# watchdog: a run that has not ended after PELO_BENCH_WATCHDOG seconds
# (default 900) is stopped and fails.
#
#   e2e_bench.sh <pelo_bench_e2e> [calls|startup] [options, see the program]
set -euo pipefail
exe=$1
source "$(dirname "$0")/../tests/e2e/xvfb.sh"
status=0
timeout -k 10 "${PELO_BENCH_WATCHDOG:-900}" "$exe" "${@:2}" || status=$?
if [ "$status" = 124 ]; then echo "FAIL: the benchmark did not end within ${PELO_BENCH_WATCHDOG:-900} s" >&2; fi
exit "$status"
