#!/usr/bin/env bash
# Makes the Windows Installer package (.msi, built here with Debian's wixl):
#
#   bash scripts/package-msi.sh            builds build-win/ first
#                                          (scripts/build-windows.sh)
#   bash scripts/package-msi.sh PROGRAM    packages that VantorelPelo.exe
#
# The package (<program's folder>/packages/VantorelPelo_<version>_x64.msi,
# PELO_PACKAGE_DIR picks another folder) is resources/windows/vantorel-pelo.wxs
# with the rows of vantorel-pelo-msi.sql: per machine, "msiexec /i ... /qn"
# for a silent install, SKIPWEBVIEW2CHECK=1 to install without the web
# engine's runtime. It installs
#   %ProgramFiles%\Vantorel Pelo\VantorelPelo.exe        installer code "MSI"
#   Start menu\Programs\Vantorel Pelo.lnk                 (all users')
#   HKLM\Software\Vantorel\Vantorel Pelo                  StartMenuShortcut
# and Windows Installer's own uninstall entry (HKLM ...\Uninstall\{ProductCode}).
# With PELO_SIGN_PKCS12 and PELO_SIGN_PASSWORD_FILE the program and the
# package are signed (scripts/sign-windows.sh). PELO_PACKAGE_VERSION overrides
# the version (the tests build an older one to upgrade from).
# Prints the path of the package on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
name=package-msi
tool=wixl
source scripts/windows-package.sh
command -v msibuild >/dev/null || bash scripts/install-deps.sh

stage_program MSI
cp resources/icons/icon.ico "$stage/icon.ico"
cp resources/windows/runtime_check.js "$stage/runtime_check.js"
package="$stage/VantorelPelo_${version}_x64.msi"
# wixl finds the files named by -D relative to the folder it runs in.
(cd "$stage" && wixl -a x64 -D Exe=VantorelPelo.exe -D Icon=icon.ico -D RuntimeCheck=runtime_check.js -D Version="$version" \
  -o "$package" "$OLDPWD/resources/windows/vantorel-pelo.wxs") >&2 ||
  fail "wixl could not make the package"
while IFS= read -r query; do
  case $query in ''|'#'*) continue ;; esac
  query=${query//@VERSION@/$version}
  msibuild "$package" -q "$query" >&2 || fail "msibuild could not apply: $query"
done <resources/windows/vantorel-pelo-msi.sql
sign_file "$package"
deliver "$package"
