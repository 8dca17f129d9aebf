#!/usr/bin/env bash
# Builds the Windows programs on this Linux machine with mingw-w64: installs
# what is needed, builds the native generators, then the cross build (the
# shell's libraries, its Windows executable when present, the test programs).
#
#   bash scripts/build-windows.sh [extra cmake arguments for the cross build]
#
# Folders: PELO_NATIVE_BUILD_DIR (default build) for the native generators,
# PELO_WIN_BUILD_DIR (default build-win) for the cross build. The first run
# fetches brotli's sources from Debian's archive into the cross build folder.
# Test programs run under Wine: ctest --test-dir build-win
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

native="${PELO_NATIVE_BUILD_DIR:-build}"
win="${PELO_WIN_BUILD_DIR:-build-win}"
tools=(pelo_embed_files pelo_pack_assets pelo_png_to_rgba pelo_unicode_tables)

# The generators run on this machine: build them natively (an existing native
# build folder is reused as it is configured).
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j "$(nproc)" --target "${tools[@]}"

cmake -S . -B "$win" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=Release \
  -DPELO_NATIVE_TOOLS_DIR="$PWD/$native/tools" \
  "$@" >/dev/null
cmake --build "$win" -j "$(nproc)"
