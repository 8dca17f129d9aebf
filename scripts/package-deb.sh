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

program=${1:-}
if [ -z "$program" ]; then
  bash scripts/install-deps.sh
  build="${PELO_RELEASE_BUILD_DIR:-build-release}"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DPELO_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" --target vantorel-pelo -j "$(nproc)" >/dev/null
  program="$build/vantorel-pelo"
fi
[ -x "$program" ] || { echo "package-deb: no program at $program" >&2; exit 1; }
out="${PELO_PACKAGE_DIR:-$(dirname "$program")/packages}"
mkdir -p "$out"
out=$(realpath "$out")

version=$(sed -n 's/^project(VantorelPelo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-deb: no version in CMakeLists.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)
name=vantorel-pelo
id=com.vantorel.pelo

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg="$stage/pkg"
umask 022

install -d "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/share/applications" "$pkg/usr/share/metainfo" \
  "$pkg/usr/share/doc/$name" "$pkg/usr/share/man/man1"
# Stripped as Debian's helpers strip, then marked as a Debian package's.
strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$pkg/usr/bin/$name" "$program"
chmod 0755 "$pkg/usr/bin/$name"
python3 tools/bundle_marker.py set "$pkg/usr/bin/$name" DEB

install -m 0644 resources/linux/$id.desktop "$pkg/usr/share/applications/$id.desktop"
sed "s/@VERSION@/$version/" resources/linux/$id.metainfo.xml >"$pkg/usr/share/metainfo/$id.metainfo.xml"
chmod 0644 "$pkg/usr/share/metainfo/$id.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
  install -d "$pkg/usr/share/icons/hicolor/${size}x${size}/apps"
  install -m 0644 "resources/icons/${size}x${size}.png" "$pkg/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
done
sed "s/@VERSION@/$version/" resources/linux/$name.1 | gzip -9n >"$pkg/usr/share/man/man1/$name.1.gz"
chmod 0644 "$pkg/usr/share/man/man1/$name.1.gz"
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
