#!/usr/bin/env bash
# Fetches and unpacks a Debian source package without changing the machine's
# apt configuration.
#
#   fetch-debian-source.sh PACKAGE DEST
#
# apt reads a private sources folder holding one deb-src entry for the main
# archive of this machine (its address, suite and keyring come from the
# system's own sources), with private lists and cache folders under
# DEST/apt. apt checks the files against the archive's signed index, and
# `apt-get source` unpacks them with Debian's patches applied. The unpacked
# folder's path is written to DEST/PACKAGE.dir.
set -euo pipefail

package=$1
dest=$(mkdir -p "$2" && cd "$2" && pwd)

# The main archive: the first entry of the system's deb822 sources (or of
# the one-line sources.list), its first suite and its keyring.
uri="" suite="" keyring=""
if [ -r /etc/apt/sources.list.d/debian.sources ]; then
  read -r uri suite keyring < <(awk '
    /^[ \t]*$/ { if (uri != "") exit; next }
    /^URIs:/ { if (uri == "") uri = $2 }
    /^Suites:/ { if (suite == "") suite = $2 }
    /^Signed-By:/ { if (key == "") key = $2 }
    END { print uri, suite, key }' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$uri" ] && [ -r /etc/apt/sources.list ]; then
  line=$(grep -E '^deb[[:space:]]' /etc/apt/sources.list | head -n1 || true)
  if [ -n "$line" ]; then
    keyring=$(sed -n 's/.*signed-by=\([^] ]*\).*/\1/p' <<<"$line")
    # shellcheck disable=SC2086
    set -- $(sed 's/\[[^]]*\]//' <<<"$line")
    uri=$2 suite=$3
  fi
fi
if [ -z "$uri" ] || [ -z "$suite" ]; then
  echo "fetch-debian-source: found no Debian archive in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list" >&2
  exit 1
fi

apt_dir="$dest/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
{
  echo "Types: deb-src"
  echo "URIs: $uri"
  echo "Suites: $suite"
  echo "Components: main"
  [ -n "$keyring" ] && echo "Signed-By: $keyring"
} >"$apt_dir/sources.list.d/source.sources"

opts=(
  -o Dir::Etc::sourcelist=/dev/null
  -o Dir::Etc::sourceparts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o APT::Sandbox::User="$(id -un)"
)
echo "fetch-debian-source: $package from $uri $suite"
apt-get "${opts[@]}" -qq update
work="$dest/$package.work"
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get "${opts[@]}" -qq source "$package" >/dev/null)

found=""
for d in "$work/$package"-*/; do
  [ -d "$d" ] && found=${d%/}
done
if [ -z "$found" ]; then
  echo "fetch-debian-source: apt-get source $package left no source folder in $work" >&2
  exit 1
fi
echo "$found" >"$dest/$package.dir"
echo "fetch-debian-source: $found"
