#!/usr/bin/env bash
# What pages ask for (gtk_permission_test.cpp): the program runs three times
# on one profile folder, as the shell would be started again: first the bar
# and its answers, then a restart with the answers kept, then a run on a
# damaged file of answers, whose stderr must say so once.
set -euo pipefail
exe=$1
source "$(dirname "$0")/xvfb.sh"
export PELO_TEST_PROFILE="$E2E_TMP/profile"
export XDG_CACHE_HOME="$E2E_TMP/cache"
mkdir -p "$PELO_TEST_PROFILE" "$XDG_CACHE_HOME"
limit=$((90 * E2E_SLOW))

timeout "$limit" "$exe" --gtest_filter='*.First_*'
timeout "$limit" "$exe" --gtest_filter='*.Restart_*'

printf '{"version":1,"answers":[{"origin":"probe://localhost","kind":"geolocation","answer":"allow"},' \
  >"$PELO_TEST_PROFILE/permissions.json"
damaged=$(cat "$PELO_TEST_PROFILE/permissions.json")
timeout "$limit" "$exe" --gtest_filter='*.Damaged_*' 2> >(tee "$E2E_TMP/stderr" >&2)
sleep 0.2
said=$(grep -c 'permission answers in .*permissions.json are damaged' "$E2E_TMP/stderr" || true)
if [ "$said" != 1 ]; then
  echo "FAIL: the damaged file was said $said times on stderr, not once" >&2
  exit 1
fi
# The damaged file is kept aside when an answer is written.
if [ "$(cat "$PELO_TEST_PROFILE/permissions.json.damaged" 2>/dev/null)" != "$damaged" ]; then
  echo "FAIL: the damaged file was not kept aside" >&2
  exit 1
fi
echo "PASS: a damaged file is said once and kept aside"
