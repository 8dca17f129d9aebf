#!/usr/bin/env bash
# The Debian package on this machine: lintian finds no error and no warning,
# the desktop entry and the AppStream file validate, `apt-get install
# ./file.deb` puts the files (the manual page among them) where they belong, the installed program carries the installer code
# "DEB" and opens its window under Xvfb, and a purge takes every file away.
# Needs root (or sudo); the package is purged on exit whatever happened.
#
# Usage: deb_test.sh <package.deb>
set -uo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo -n"
apt_get() { DEBIAN_FRONTEND=noninteractive timeout 600 $SUDO apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }

fail=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; fail=1; fi
}
installed() { dpkg-query -W -f='${Status}' vantorel-pelo 2>/dev/null | grep -q "install ok installed"; }

source "$root/tests/e2e/xvfb.sh"
installed_here=0
purge_on_exit() {
  if [ "$installed_here" = 1 ] && installed; then apt_get purge vantorel-pelo >/dev/null 2>&1; fi
  e2e_cleanup
}
trap purge_on_exit EXIT

# --- the package file itself --------------------------------------------------
timeout 600 lintian --fail-on error,warning "$deb" >"$E2E_TMP/lintian" 2>&1
status=$?
sed 's/^/  lintian: /' "$E2E_TMP/lintian"
check "lintian reports no error and no warning" [ "$status" = 0 ]
mkdir "$E2E_TMP/unpacked"
dpkg-deb -x "$deb" "$E2E_TMP/unpacked"
check "the desktop entry validates" desktop-file-validate "$E2E_TMP/unpacked/usr/share/applications/com.vantorel.pelo.desktop"
check "the AppStream file validates" \
  timeout 120 appstreamcli validate --no-net --pedantic "$E2E_TMP/unpacked/usr/share/metainfo/com.vantorel.pelo.metainfo.xml"
depends=$(dpkg-deb -f "$deb" Depends)
check "the dependencies come from the program's libraries ($depends)" \
  grep -q 'libwebkit2gtk-4.1-0.*libc6\|libc6.*libwebkit2gtk-4.1-0' <<<"$depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
check "a spelling dictionary is recommended ($recommends)" grep -q 'hunspell-en-us' <<<"$recommends"

# --- installed ----------------------------------------------------------------
if installed; then apt_get purge vantorel-pelo >/dev/null; fi
installed_here=1
(cd "$(dirname "$deb")" && apt_get install --no-install-recommends "./$(basename "$deb")" >"$E2E_TMP/apt" 2>&1)
check "apt-get install ./$(basename "$deb") succeeds" installed || sed 's/^/  /' "$E2E_TMP/apt"

files=(
  /usr/bin/vantorel-pelo
  /usr/share/applications/com.vantorel.pelo.desktop
  /usr/share/metainfo/com.vantorel.pelo.metainfo.xml
  /usr/share/doc/vantorel-pelo/copyright
  /usr/share/doc/vantorel-pelo/changelog.gz
  /usr/share/man/man1/vantorel-pelo.1.gz
)
for size in 16 24 32 48 64 128 256; do files+=("/usr/share/icons/hicolor/${size}x${size}/apps/com.vantorel.pelo.png"); done
for f in "${files[@]}"; do check "installed: $f" [ -f "$f" ]; done
for size in 16 48 256; do
  f=/usr/share/icons/hicolor/${size}x${size}/apps/com.vantorel.pelo.png
  check "the ${size}px icon is our artwork" cmp -s "$f" "$root/resources/icons/${size}x${size}.png"
done
check "the program is on PATH as vantorel-pelo" [ "$(command -v vantorel-pelo)" = /usr/bin/vantorel-pelo ]
code=$(python3 "$root/tools/bundle_marker.py" get /usr/bin/vantorel-pelo)
check "the installed program's installer code is DEB (got $code)" [ "$code" = DEB ]

timeout 120 vantorel-pelo >"$E2E_TMP/out" 2>&1 &
pid=$!
E2E_PIDS+=("$pid")
if id=$(e2e_wait_window "Vantorel Pelo"); then
  check "the installed program opens its window" true
  check "the program still runs with its window open" kill -0 "$pid"
else
  check "the installed program opens its window" false
  sed 's/^/  /' "$E2E_TMP/out"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

apt_get purge vantorel-pelo >"$E2E_TMP/apt" 2>&1
check "the package purges" eval '! installed'
check "dpkg forgets it" eval '! dpkg-query -W vantorel-pelo >/dev/null 2>&1'
for f in "${files[@]}"; do check "removed: $f" [ ! -e "$f" ]; done
check "no folder of its own is left" [ ! -e /usr/share/doc/vantorel-pelo ]
exit $fail
