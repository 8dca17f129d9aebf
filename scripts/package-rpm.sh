#!/usr/bin/env bash
# Makes the RPM of the Linux build:
#
#   bash scripts/package-rpm.sh            builds build-release/ if needed
#   bash scripts/package-rpm.sh PROGRAM    packages that executable instead
#
# The package (build-release/packages/vantorel-pelo-<version>-1.x86_64.rpm,
# PELO_PACKAGE_DIR picks another folder) installs
#   /usr/bin/vantorel-pelo                                   the program, stripped,
#                                                            its installer code "RPM"
#   /usr/share/applications/com.vantorel.pelo.desktop        the desktop entry
#   /usr/share/icons/hicolor/<size>/apps/com.vantorel.pelo.png  16 to 256 pixels
#   /usr/share/metainfo/com.vantorel.pelo.metainfo.xml       AppStream metadata
#   /usr/share/man/man1/vantorel-pelo.1.gz                   the manual page
#   /usr/share/licenses/vantorel-pelo/copyright
# and requires the libraries rpmbuild's dependency generator finds the program
# linked with. Built with Debian's rpmbuild from resources/linux/vantorel-pelo.rpm.in (the RPM build file):
# its own scratch top folder, no build dependencies checked (they name RPM
# packages that a Debian machine does not have). Prints the path of the
# package on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/linux-package-files.sh
program=$(linux_package_program package-rpm "${1:-}")
command -v rpmbuild >/dev/null || { echo "package-rpm: rpmbuild is missing (bash scripts/install-deps.sh installs it)" >&2; exit 1; }
out="${PELO_PACKAGE_DIR:-$(dirname "$program")/packages}"
mkdir -p "$out"
out=$(realpath "$out")

version=$(linux_package_version package-rpm)
name=vantorel-pelo
arch=x86_64

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
umask 022

root="$stage/root"
linux_package_files "$root" "$program" RPM "$version"
install -d -m 0755 "$root/usr/share/licenses/$name"
install -m 0644 resources/linux/copyright "$root/usr/share/licenses/$name/copyright"

sed "s/@VERSION@/$version/" resources/linux/$name.rpm.in >"$stage/$name.rpm.in"
if ! rpmbuild -bb --nodeps --target "$arch" \
  --define "_topdir $stage/top" \
  --define "_tmppath $stage/tmp" \
  --define "_rpmfilename %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm" \
  --define "pelo_stage $root" \
  "$stage/$name.rpm.in" >"$stage/rpmbuild.log" 2>&1; then
  cat "$stage/rpmbuild.log" >&2
  exit 1
fi

rpm="$out/$name-$version-1.$arch.rpm"
mv "$stage/top/RPMS/$name-$version-1.$arch.rpm" "$rpm"
echo "$rpm"
