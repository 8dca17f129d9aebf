#!/usr/bin/env bash
# The RPM, read back without installing it (this is a Debian machine): its
# digests hold, its name, version and architecture, exactly the expected files
# with their modes, owners and doc/licence marks, the libraries it requires
# (as rpmbuild's generator names them), and from the unpacked payload
# (rpm2cpio | cpio): the program stripped and carrying the installer code
# "RPM", our artwork and desktop entry, the version in the AppStream file, and
# a manual page that man formats without warnings.
#
# Usage: rpm_test.sh <package.rpm>
set -uo pipefail
rpm=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; fail=1; fi
}

# --- the package's header -------------------------------------------------------
rpm -K --nosignature "$rpm" >"$tmp/digests" 2>&1
check "the package's digests are intact" [ $? = 0 ] || sed 's/^/  /' "$tmp/digests"
version=$(sed -n 's/^project(VantorelPelo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
header=$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{ARCH}' "$rpm" 2>&1)
check "name, version, release and architecture ($header)" [ "$header" = "vantorel-pelo $version 1 x86_64" ]

# path, mode, owner:group, rpm's mark (d = documentation, l = licence, - = none)
expected=(
  "/usr/bin/vantorel-pelo 0755 root:root -"
  "/usr/share/applications/com.vantorel.pelo.desktop 0644 root:root -"
  "/usr/share/licenses/vantorel-pelo/copyright 0644 root:root l"
  "/usr/share/man/man1/vantorel-pelo.1.gz 0644 root:root d"
  "/usr/share/metainfo/com.vantorel.pelo.metainfo.xml 0644 root:root -"
)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/com.vantorel.pelo.png 0644 root:root -")
done
printf '%s\n' "${expected[@]}" | sort >"$tmp/expected"
rpm -qp --qf '[%{FILENAMES} %{FILEMODES:octal} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILEFLAGS:fflags}\n]' "$rpm" |
  awk '{ mode = substr($2, length($2) - 3); flag = ($4 == "" ? "-" : $4); print $1, mode, $3, flag }' |
  sort >"$tmp/files"
check "exactly the expected files, modes, owners and marks" cmp -s "$tmp/expected" "$tmp/files" ||
  diff "$tmp/expected" "$tmp/files" | sed 's/^/  /'

rpm -qp --requires "$rpm" >"$tmp/requires"
for lib in 'libwebkit2gtk-4.1.so.0()(64bit)' 'libgtk-3.so.0()(64bit)' 'libc.so.6()(64bit)'; do
  check "requires $lib" grep -qxF "$lib" "$tmp/requires"
done
check "requires no RPM package by name (only libraries and rpmlib features)" \
  eval '[ -s "$tmp/requires" ] && ! grep -v "^lib\|^rpmlib(\|^rtld(" "$tmp/requires"'

rpm -qp --recommends "$rpm" >"$tmp/recommends"
check "recommends an English spelling dictionary ($(tr '\n' ' ' <"$tmp/recommends"))" grep -q 'hunspell-en-US' "$tmp/recommends"

# --- the payload ---------------------------------------------------------------------
mkdir "$tmp/root"
(cd "$tmp/root" && rpm2cpio "$rpm" | cpio -idm --quiet)
program="$tmp/root/usr/bin/vantorel-pelo"
code=$(python3 "$root/tools/bundle_marker.py" get "$program" 2>&1)
check "the packaged program's installer code is RPM (got $code)" [ "$code" = RPM ]
check "the packaged program is stripped" eval '[ -f "$program" ] && ! readelf -S "$program" | grep -q "\.symtab"'
for size in 16 48 256; do
  check "the ${size}px icon is our artwork" cmp -s "$root/resources/icons/${size}x${size}.png" \
    "$tmp/root/usr/share/icons/hicolor/${size}x${size}/apps/com.vantorel.pelo.png"
done
check "the desktop entry is ours" cmp -s "$root/resources/linux/com.vantorel.pelo.desktop" \
  "$tmp/root/usr/share/applications/com.vantorel.pelo.desktop"
check "the AppStream file names version $version" \
  grep -q "<release version=\"$version\"" "$tmp/root/usr/share/metainfo/com.vantorel.pelo.metainfo.xml"

page="$tmp/root/usr/share/man/man1/vantorel-pelo.1.gz"
check "the manual page is gzip data" gzip -t "$page"
LC_ALL=C.UTF-8 MANWIDTH=80 timeout 60 man --warnings -l "$page" >"$tmp/man.txt" 2>"$tmp/man.err"
check "man formats the manual page without warnings" [ ! -s "$tmp/man.err" ] || sed 's/^/  /' "$tmp/man.err"
check "the manual page names the program and its version $version" \
  eval 'grep -q "^NAME" "$tmp/man.txt" && grep -q "vantorel-pelo" "$tmp/man.txt" && grep -q "Vantorel Pelo $version" "$tmp/man.txt"'
exit $fail
