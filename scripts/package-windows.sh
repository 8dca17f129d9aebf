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
# With PELO_SIGN_PKCS12 and PELO_SIGN_PASSWORD_FILE the program, the
# uninstaller (as makensis writes it) and the installer are signed
# (scripts/sign-windows.sh). PELO_PACKAGE_VERSION overrides the version.
# Prints the path of the installer on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
name=package-windows
tool=makensis
source scripts/windows-package.sh

stage_program NSS
sign_uninstaller=()
[ "$signing" = 0 ] || sign_uninstaller=(-DPELO_SIGN_SCRIPT="$PWD/scripts/sign-windows.sh")
installer="$stage/VantorelPelo_${version}_x64-setup.exe"
makensis -V2 -WX -DPELO_EXE="$stage/VantorelPelo.exe" -DPELO_VERSION="$version" \
  -DPELO_ICON="$PWD/resources/icons/icon.ico" -DPELO_OUTFILE="$installer" \
  "${sign_uninstaller[@]+"${sign_uninstaller[@]}"}" resources/windows/installer.nsi >&2
sign_file "$installer"
deliver "$installer"
