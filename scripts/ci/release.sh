#!/usr/bin/env bash
# Builds the product executable as a user's release build makes it (Release,
# -O3), with warnings as errors as everywhere in CI, so that warnings only the
# optimiser finds cannot slip in. Only the one target, as a unity build, to
# keep it cheap; no tests are configured.
set -euo pipefail
cd "$(dirname "$0")/../.."

build="${PELO_RELEASE_BUILD_DIR:-build-release}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON \
  -DPELO_BUILD_TESTS=OFF -DPELO_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target vantorel-pelo -j "$(nproc)"
echo "release build: $build/vantorel-pelo"
