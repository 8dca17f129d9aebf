#!/usr/bin/env bash
# CI step for the packages, from the builds the earlier steps made (nothing is
# compiled here): the Debian package of the Release build (build-release/,
# scripts/ci/release.sh), installed, started and purged on this machine
# (tests/packages/deb_test.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."

release="${PELO_RELEASE_BUILD_DIR:-build-release}"
deb=$(bash scripts/package-deb.sh "$release/vantorel-pelo" | tail -n 1)
echo "Debian package: $deb"
timeout 900 bash tests/packages/deb_test.sh "$deb"

