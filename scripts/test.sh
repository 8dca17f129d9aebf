#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, page-script tests and the
# end-to-end tests of the real program under Xvfb, then the teardown tests
# under the sanitizers (scripts/ci/sanitizers.sh; PELO_SANITIZERS=0 leaves
# them out), the fuzz targets of the readers briefly (scripts/ci/fuzz.sh;
# PELO_FUZZ=0 leaves them out); then builds the product in a Release configuration, the Windows
# cross build with its tests under Wine (scripts/ci/windows.sh;
# PELO_SKIP_WINDOWS=1 leaves it out), and the packages of both with their
# install tests (scripts/ci/packages.sh). Warnings are errors here
# (PELO_WERROR), as in CI; a user's own build of any build type is not stopped
# by a warning.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# ccache keys on paths relative to the checkout, so another clone of the
# project (CI's) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1

build="${PELO_TEST_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELO_BUILD_TESTS=ON -DPELO_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The unit tests and the end of the shell under AddressSanitizer +
# UndefinedBehaviorSanitizer and ThreadSanitizer (two unity builds;
# PELO_SANITIZERS=0 skips them).
if [ "${PELO_SANITIZERS:-1}" != 0 ]; then
  bash scripts/ci/sanitizers.sh
fi

# The readers under libFuzzer: each fuzz target runs briefly from its seed
# corpus (about a minute in all; PELO_FUZZ=0 skips it).
if [ "${PELO_FUZZ:-1}" != 0 ]; then
  bash scripts/ci/fuzz.sh
fi

bash scripts/ci/release.sh
if [ "${PELO_SKIP_WINDOWS:-0}" != 1 ]; then
  PELO_NATIVE_BUILD_DIR="$build" bash scripts/ci/windows.sh
fi
bash scripts/ci/packages.sh
