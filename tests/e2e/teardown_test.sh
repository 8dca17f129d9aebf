#!/usr/bin/env bash
# The shell ends cleanly with commands in flight (pelo_teardown_probe under
# Xvfb and openbox): closing the window during a flood of window queries,
# exiting with a code during a burst of calls, quitting with the window open
# and focused while the page listens for its blur. Each run must end with the
# loop's exit code, no finding of the probe and no sanitizer report; a run
# that does not end within PELO_TEARDOWN_WATCHDOG seconds is a hang.
#
#   teardown_test.sh <pelo_teardown_probe> [close runs] [exit runs] [quit runs]
#
# A close during the flood crashed about one time in ten before the
# teardown order was fixed: the default of 30 close runs would have shown it
# with a probability of about 96 %.
set -euo pipefail
probe=$1
declare -A runs=([close]=${2:-30} [exit]=${3:-10} [quit]=${4:-10})
watchdog=${PELO_TEARDOWN_WATCHDOG:-90}
source "$(dirname "$0")/xvfb.sh"
e2e_start_wm

# Sanitizer builds: stop at the first report and say so on stderr.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

failed=0
declare -A expected=([close]=0 [exit]=7 [quit]=0)

run_once() {
  local mode=$1 run=$2 out="$E2E_TMP/$1-$2.out" pid status deadline
  "$probe" "$mode" >"$out" 2>&1 &
  pid=$!
  deadline=$((SECONDS + watchdog))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: $mode run $run did not end within ${watchdog} s; its threads:"
    command -v gdb >/dev/null && gdb -p "$pid" -batch -ex "thread apply all bt 25" 2>/dev/null | grep -E "^#|^Thread" || true
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "--- its output ---"; tail -n 40 "$out"
    return 1
  fi
  status=0
  wait "$pid" || status=$?
  if [ "$status" != "${expected[$mode]}" ] || ! grep -qx "exit ${expected[$mode]}" "$out" ||
     grep -qE "^FAIL|Sanitizer|runtime error:" "$out"; then
    echo "FAIL: $mode run $run ended with status $status (want ${expected[$mode]}); its output:"
    tail -n 80 "$out"
    return 1
  fi
  rm -f "$out"
}

for mode in close exit quit; do
  ok=0
  for run in $(seq 1 "${runs[$mode]}"); do
    if run_once "$mode" "$run"; then ok=$((ok + 1)); else failed=1; fi
  done
  echo "$mode: $ok of ${runs[$mode]} runs ended cleanly with status ${expected[$mode]}"
done
exit $failed
