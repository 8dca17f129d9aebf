#!/usr/bin/env bash
# Makes the Windows installer (NSIS, built here with Debian's makensis):
#
#   bash scripts/package-windows.sh            builds build-win/ first
#                                              (scripts/build-windows.sh)
#   bash scripts/package-windows.sh PROGRAM    packages that VantorelPelo.exe
#
# The installer (<program's folder>/packages/VantorelPelo_<version>_x64-setup.exe,
# PELO_PACKAGE_DIR picks another folder) is resources/windows/installer.nsi:
# per user, no elevation, /S for a silent run. It installs
#   %LOCALAPPDATA%\Programs\Vantorel Pelo\VantorelPelo.exe   installer code "NSS"
#   %LOCALAPPDATA%\Programs\Vantorel Pelo\uninstall.exe
#   Start menu\Programs\Vantorel Pelo.lnk                     (the user's)
#   HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.vantorel.pelo
# Prints the path of the installer on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-}
if [ -z "$program" ]; then
  bash scripts/build-windows.sh
  program="${PELO_WIN_BUILD_DIR:-build-win}/VantorelPelo.exe"
fi
[ -f "$program" ] || { echo "package-windows: no program at $program" >&2; exit 1; }
command -v makensis >/dev/null || bash scripts/install-deps.sh  # the argument form skips the build command
out="${PELO_PACKAGE_DIR:-$(dirname "$program")/packages}"
mkdir -p "$out"
out=$(realpath "$out")

version=$(sed -n 's/^project(VantorelPelo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$program" "$stage/VantorelPelo.exe"
python3 tools/bundle_marker.py set "$stage/VantorelPelo.exe" NSS

installer="$out/VantorelPelo_${version}_x64-setup.exe"
makensis -V2 -WX -DPELO_EXE="$stage/VantorelPelo.exe" -DPELO_VERSION="$version" \
  -DPELO_ICON="$PWD/resources/icons/icon.ico" -DPELO_OUTFILE="$installer" resources/windows/installer.nsi >&2
echo "$installer"
