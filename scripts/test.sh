#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, page-script tests and the
# end-to-end tests of the real program under Xvfb; then the Windows cross
# build with its tests under Wine (scripts/ci/windows.sh; PELO_SKIP_WINDOWS=1
# leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build="${PELO_TEST_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

if [ "${PELO_SKIP_WINDOWS:-0}" != 1 ]; then
  PELO_NATIVE_BUILD_DIR="$build" bash scripts/ci/windows.sh
fi
