#!/usr/bin/env bash
# The asset packer on file names a front-end folder can hold: names with a
# quote, a backslash, a newline, a space or a percent sign pack into C++ that
# compiles and keep the key the app origin looks up (the normal form, "\"
# read as a separator); names that cannot be keys are refused with a message
# that names the file.
#
#   pack_assets_test.sh PACKER CXX SOURCE_DIR
set -euo pipefail
packer=$1
cxx=$2
src=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# ---- names that need escaping ---------------------------------------------------
fe="$work/fe"
mkdir -p "$fe/dir"
printf 'quote' >"$fe/say\"hi\".html"
printf 'backslash' >"$fe/docs\\guide.html"
printf 'newline' >"$fe/two"$'\n'"lines.html"
printf 'space' >"$fe/with space.js"
printf 'percent' >"$fe/100%.css"
printf 'question' >"$fe/what?.txt"
printf 'inner' >"$fe/dir/inner.txt"

if ! "$packer" "$work/out.cpp" 'https://erp.example.com/pelo' "--depfile=$work/out.d" "$fe" 2>"$work/err"; then
  fail "the packer refused the folder: $(cat "$work/err")"
fi

# A program that lists what was packed: each key (with "\" and line feeds
# written as escapes) and its unpacked content.
cat >"$work/list.cpp" <<'EOF'
#include <brotli/decode.h>

#include <cstdio>
#include <string>

#include "context/packed_assets.hpp"

int main() {
    for (std::size_t i = 0; i < pelo::generated::kPackedAssetCount; ++i) {
        const auto& asset = pelo::generated::kPackedAssets[i];
        std::string key;
        for (char c : asset.key) key += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
        char content[64] = {};
        std::size_t size = sizeof content - 1;
        if (BrotliDecoderDecompress(asset.data.size(), reinterpret_cast<const std::uint8_t*>(asset.data.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(content)) != BROTLI_DECODER_RESULT_SUCCESS)
            std::snprintf(content, sizeof content, "<does not decode>");
        std::printf("%s\t%s\n", key.c_str(), content);
    }
}
EOF
# shellcheck disable=SC2046
if ! "$cxx" -std=c++23 -I"$src" "$work/list.cpp" "$work/out.cpp" -o "$work/list" $(pkg-config --libs libbrotlidec) \
  2>"$work/compile.log"; then
  fail "the packed source does not compile: $(head -20 "$work/compile.log")"
else
  expected=$(printf '%s\n' \
    $'/100%.css\tpercent' \
    $'/dir/inner.txt\tinner' \
    $'/docs/guide.html\tbackslash' \
    $'/say"hi".html\tquote' \
    $'/two\\nlines.html\tnewline' \
    $'/what?.txt\tquestion' \
    $'/with space.js\tspace')
  actual=$("$work/list")
  if [ "$actual" != "$expected" ]; then
    fail "packed keys differ:"$'\n'"--- expected"$'\n'"$expected"$'\n'"--- actual"$'\n'"$actual"
  fi
fi

# The depfile names the folders and the files it can carry as they are; a
# file it cannot (its name holds a quote, a backslash, a line feed) is
# covered by its folder.
grep -qx "$work/out.cpp: \\\\" "$work/out.d" || fail "depfile target: $(head -1 "$work/out.d")"
for dep in "$fe" "$fe/dir" "$fe/dir/inner.txt" "$fe/with\\ space.js" "$fe/100%.css"; do
  grep -qxF "  $dep \\" "$work/out.d" || grep -qxF "  $dep" "$work/out.d" || fail "depfile lacks $dep"
done
if grep -q 'say\|docs\|two\|what' "$work/out.d"; then fail "depfile lists a name it cannot carry: $(cat "$work/out.d")"; fi

# ---- names that cannot be keys ------------------------------------------------------
# [folder setup, text the message must hold]
refuse() {
  local name=$1 expect=$2
  shift 2
  local dir="$work/bad-$name"
  mkdir -p "$dir"
  "$@" "$dir"
  rm -f "$work/bad.cpp"
  if "$packer" "$work/bad.cpp" 'https://erp.example.com/pelo' "$dir" 2>"$work/err"; then
    fail "$name: packed although it cannot be a key"
  elif ! grep -qF -- "$expect" "$work/err"; then
    fail "$name: message does not say '$expect': $(cat "$work/err")"
  fi
  [ ! -e "$work/bad.cpp" ] || fail "$name: wrote a source anyway"
}
climb() { printf x >"$1/..\\secret.html"; }
bare() { printf x >"$1/\\"; }
clash() { mkdir -p "$1/a"; printf x >"$1/a/b.html"; printf y >"$1/a\\b.html"; }
latin1() { printf x >"$1/caf"$'\xe9'".html"; }
refuse climb "front-end file $work/bad-climb/..\\secret.html cannot be packed: its key /../secret.html holds a \"..\" segment" climb
refuse bare "front-end file $work/bad-bare/\\ cannot be packed: its name leaves nothing to look up" bare
refuse clash "both have the asset key /a/b.html" clash
grep -qF "$work/bad-clash/a/b.html" "$work/err" && grep -qF "$work/bad-clash/a\\b.html" "$work/err" ||
  fail "the clash message names both files: $(cat "$work/err")"
refuse latin1 "cannot be packed: its name is not UTF-8" latin1

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PASS: escaped names pack and compile, keys are normal forms, unusable names are refused"
