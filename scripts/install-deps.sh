#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libasan8 libubsan1 libtsan2
  # clang with libFuzzer and its sanitizer runtimes for the fuzz targets
  # (fuzz/, scripts/ci/fuzz.sh); g++ stays the product's compiler
  clang-19 libclang-rt-19-dev lld-19
  nlohmann-json3-dev libbrotli-dev brotli libpng-dev libicu-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nodejs
  xvfb xauth openbox xdotool wmctrl x11-utils gdb
  python3-gi gir1.2-gtk-3.0
  # the English dictionary the spell-checking test marks words with
  hunspell-en-us
  # the Windows cross build (scripts/build-windows.sh): mingw-w64 with POSIX
  # threads, Wine to run its programs, icoutils and ImageMagick for its
  # resources, dpkg-dev to unpack Debian source packages
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 icoutils imagemagick python3 dpkg-dev
  # the packages (scripts/package-deb.sh, scripts/package-rpm.sh,
  # scripts/package-windows.sh, scripts/package-msi.sh) and their checks: NSIS
  # for the Windows installer, wixl and msitools for the MSI, osslsigncode to
  # sign them, rpm (rpmbuild, rpm2cpio) and cpio for the RPM, lintian,
  # desktop-file-utils and appstream to check the Debian package's contents
  nsis wixl msitools osslsigncode rpm cpio lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# node may come from elsewhere (a newer build on PATH); only ask for Debian's when none is there
if command -v node >/dev/null 2>&1; then
  tmp=()
  for p in "${missing[@]}"; do [ "$p" = nodejs ] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
