#!/usr/bin/env bash
# CI step for Windows: the cross build (warnings are errors in all of our own
# code), the unit tests as Windows programs under Wine, and the check of the
# executable's resources (ctest runs them all; see tests/win32).
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/build-windows.sh
ctest --test-dir "${PELO_WIN_BUILD_DIR:-build-win}" --output-on-failure -j "$(nproc)"
