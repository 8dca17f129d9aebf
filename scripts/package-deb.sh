#!/usr/bin/env bash
# Makes the Debian package of the Linux build:
#
#   bash scripts/package-deb.sh            builds build-release/ if needed
#   bash scripts/package-deb.sh PROGRAM    packages that executable instead
#
# The package (build-release/packages/vantorel-pelo_<version>_<arch>.deb,
# PELO_PACKAGE_DIR picks another folder) installs
#   /usr/bin/vantorel-pelo                                   the program, stripped,
#                                                            its installer code "DEB"
#   /usr/share/applications/com.vantorel.pelo.desktop        the desktop entry
#   /usr/share/icons/hicolor/<size>/apps/com.vantorel.pelo.png  16 to 256 pixels
#   /usr/share/metainfo/com.vantorel.pelo.metainfo.xml       AppStream metadata
#   /usr/share/man/man1/vantorel-pelo.1.gz                   the manual page
#   /usr/share/doc/vantorel-pelo/{copyright,changelog.gz}
# and depends on the libraries dpkg-shlibdeps finds the program linked with.
# Prints the path of the package on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source scripts/linux-package-files.sh
program=$(linux_package_program package-deb "${1:-}")
out="${PELO_PACKAGE_DIR:-$(dirname "$program")/packages}"
mkdir -p "$out"
out=$(realpath "$out")

version=$(linux_package_version package-deb)
arch=$(dpkg --print-architecture)
name=vantorel-pelo

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg="$stage/pkg"
umask 022

linux_package_files "$pkg" "$program" DEB "$version"
install -d "$pkg/DEBIAN" "$pkg/usr/share/doc/$name"
install -m 0644 resources/linux/copyright "$pkg/usr/share/doc/$name/copyright"
sed "s/@VERSION@/$version/" resources/linux/changelog | gzip -9n >"$pkg/usr/share/doc/$name/changelog.gz"
chmod 0644 "$pkg/usr/share/doc/$name/changelog.gz"

# The libraries the program links: dpkg-shlibdeps reads a control file of a
# source package, so it runs in a scratch one.
mkdir -p "$stage/src/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >"$stage/src/debian/control"
depends=$(cd "$stage/src" && dpkg-shlibdeps -O "$pkg/usr/bin/$name" 2>"$stage/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p') || { cat "$stage/shlibdeps.log" >&2; exit 1; }
[ -n "$depends" ] || { echo "package-deb: dpkg-shlibdeps found no dependencies" >&2; cat "$stage/shlibdeps.log" >&2; exit 1; }

size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
cat >"$pkg/DEBIAN/control" <<EOF
Package: $name
Version: $version
Architecture: $arch
Maintainer: Vantorel <pelo@vantorel.example>
Installed-Size: $size
Depends: $depends
Recommends: hunspell-en-us | hunspell-dictionary
Section: misc
Priority: optional
Description: desktop window for the Pelo module of the ERP application
 Vantorel Pelo opens the pages of the organisation's ERP Pelo module in a
 window of its own, with an embedded web view (WebKitGTK), and gives those
 pages a narrow, checked bridge to a few desktop functions.
EOF
(cd "$pkg" && find usr -type f -printf '%P\n' | sort | sed 's|^|usr/|' | xargs md5sum) >"$pkg/DEBIAN/md5sums"
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"

deb="$out/${name}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "$deb"
