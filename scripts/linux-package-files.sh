# shellcheck shell=bash
# What the Linux packages (scripts/package-deb.sh, scripts/package-rpm.sh)
# have in common, sourced by them from the checkout's root:
#
#   linux_package_program WHAT [PROGRAM]
#       prints the program to pack: PROGRAM, or without it the Release build in
#       build-release/ (PELO_RELEASE_BUILD_DIR), built when needed. WHAT names
#       the caller in messages.
#   linux_package_version WHAT
#       prints the version from CMakeLists.txt.
#   linux_package_files ROOT PROGRAM CODE VERSION
#       lays out below ROOT the files both packages install:
#         /usr/bin/vantorel-pelo                                   the program, stripped,
#                                                                  its installer code CODE
#         /usr/share/applications/com.vantorel.pelo.desktop        the desktop entry
#         /usr/share/icons/hicolor/<size>/apps/com.vantorel.pelo.png  16 to 256 pixels
#         /usr/share/metainfo/com.vantorel.pelo.metainfo.xml       AppStream metadata
#         /usr/share/man/man1/vantorel-pelo.1.gz                   the manual page

linux_package_program() {
  local what=$1 program=${2:-}
  if [ -z "$program" ]; then
    bash scripts/install-deps.sh >&2
    local build="${PELO_RELEASE_BUILD_DIR:-build-release}"
    if [ ! -f "$build/CMakeCache.txt" ]; then
      cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DPELO_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" --target vantorel-pelo -j "$(nproc)" >/dev/null
    program="$build/vantorel-pelo"
  fi
  [ -x "$program" ] || { echo "$what: no program at $program" >&2; return 1; }
  echo "$program"
}

linux_package_version() {
  local version
  version=$(sed -n 's/^project(VantorelPelo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  [ -n "$version" ] || { echo "$1: no version in CMakeLists.txt" >&2; return 1; }
  echo "$version"
}

linux_package_files() {
  local root=$1 program=$2 code=$3 version=$4
  local name=vantorel-pelo id=com.vantorel.pelo size
  install -d -m 0755 "$root/usr/bin" "$root/usr/share/applications" "$root/usr/share/metainfo" \
    "$root/usr/share/man/man1"
  # Stripped as Debian's helpers strip, then marked with the package's code.
  strip --remove-section=.comment --remove-section=.note --strip-unneeded -o "$root/usr/bin/$name" "$program"
  chmod 0755 "$root/usr/bin/$name"
  python3 tools/bundle_marker.py set "$root/usr/bin/$name" "$code"

  install -m 0644 resources/linux/$id.desktop "$root/usr/share/applications/$id.desktop"
  sed "s/@VERSION@/$version/" resources/linux/$id.metainfo.xml >"$root/usr/share/metainfo/$id.metainfo.xml"
  chmod 0644 "$root/usr/share/metainfo/$id.metainfo.xml"
  for size in 16 24 32 48 64 128 256; do
    install -d -m 0755 "$root/usr/share/icons/hicolor/${size}x${size}/apps"
    install -m 0644 "resources/icons/${size}x${size}.png" "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  done
  sed "s/@VERSION@/$version/" resources/linux/$name.1 | gzip -9n >"$root/usr/share/man/man1/$name.1.gz"
  chmod 0644 "$root/usr/share/man/man1/$name.1.gz"
}
