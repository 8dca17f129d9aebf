#!/usr/bin/env bash
# CI step for the packages, from the builds the earlier steps made (nothing is
# compiled here): the Debian package of the Release build (build-release/,
# scripts/ci/release.sh), installed, started and purged on this machine
# (tests/packages/deb_test.sh); the RPM of the same program, read back
# (tests/packages/rpm_test.sh); then, unless PELO_SKIP_WINDOWS=1, the Windows
# installer of the cross build (build-win/, scripts/ci/windows.sh), installed,
# started and uninstalled under Wine (tests/packages/nsis_test.sh), its MSI
# installed, upgraded and removed by Wine's msiexec (tests/packages/msi_test.sh),
# and both signed with a throw-away certificate (tests/packages/signing_test.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."

release="${PELO_RELEASE_BUILD_DIR:-build-release}"
deb=$(bash scripts/package-deb.sh "$release/vantorel-pelo" | tail -n 1)
echo "Debian package: $deb"
timeout 900 bash tests/packages/deb_test.sh "$deb"
rpm=$(bash scripts/package-rpm.sh "$release/vantorel-pelo" | tail -n 1)
echo "RPM: $rpm"
timeout 300 bash tests/packages/rpm_test.sh "$rpm"

if [ "${PELO_SKIP_WINDOWS:-0}" != 1 ]; then
  win="${PELO_WIN_BUILD_DIR:-build-win}"
  installer=$(bash scripts/package-windows.sh "$win/VantorelPelo.exe" | tail -n 1)
  echo "Windows installer: $installer"
  timeout 1500 bash tests/packages/nsis_test.sh "$installer" "$win/tests/win32/pelo_window_probe.exe" "$win/wine-package"
  msi=$(bash scripts/package-msi.sh "$win/VantorelPelo.exe" | tail -n 1)
  echo "Windows Installer package: $msi"
  timeout 900 bash tests/packages/msi_test.sh "$msi" "$win/VantorelPelo.exe" "$win/tests/win32/pelo_window_probe.exe" "$win/wine-msi"
  timeout 900 bash tests/packages/signing_test.sh "$win/VantorelPelo.exe" "$win/tests/win32/pelo_window_probe.exe" "$win/wine-signing"
fi
