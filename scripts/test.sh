#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, page-script tests and the
# end-to-end tests of the real program under Xvfb, then the teardown tests
# under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build="${PELO_TEST_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The end of the shell under AddressSanitizer + UndefinedBehaviorSanitizer
# and ThreadSanitizer (two small unity builds; PELO_SANITIZERS=0 skips them).
if [ "${PELO_SANITIZERS:-1}" != 0 ]; then
  bash scripts/ci/sanitizers.sh
fi
