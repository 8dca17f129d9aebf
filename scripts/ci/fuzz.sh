#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers (fuzz/: clang-19 with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors as in
# the rest of CI, a unity build of only the libraries they need) and runs
# each for a while from its seed corpus.
# Any crash, leak, timeout, out-of-memory or broken invariant fails the step.
#
#   scripts/ci/fuzz.sh [target ...]      (default: every fuzz/*_fuzz.cpp)
#
# PELO_FUZZ_SECONDS   seconds per target (default 4: about a minute in all)
# PELO_FUZZ_JOBS      parallel fuzzing processes per target (default 1)
# PELO_FUZZ_BUILD_DIR the build folder (default build-fuzz)
#
# The inputs a run finds are kept in <build>/corpus/<target>/, so a later run
# starts from them; a failing input is written to <build>/artifacts/<target>/
# and reproduces with `<build>/fuzz/<target>_fuzz <file>`. A long run, e.g.
# four hours per target:
#
#   PELO_FUZZ_SECONDS=14400 bash scripts/ci/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
dir="${PELO_FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${PELO_FUZZ_SECONDS:-4}"
jobs="${PELO_FUZZ_JOBS:-1}"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do t=$(basename "$f" .cpp); targets+=("${t%_fuzz}"); done
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
fi

echo "== fuzz: building in $dir"
start=$SECONDS
cmake -S . -B "$dir" -G Ninja -DPELO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19 -DCMAKE_UNITY_BUILD=ON -DPELO_WERROR=ON "${launcher[@]}" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" >/dev/null
names=()
for t in "${targets[@]}"; do names+=("${t}_fuzz"); done
cmake --build "$dir" -j "$(nproc)" --target "${names[@]}"
echo "== fuzz: built in $((SECONDS - start)) s; ${seconds} s per target"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
for t in "${targets[@]}"; do
  corpus="$dir/corpus/$t" artifacts="$dir/artifacts/$t/" log="$dir/fuzz-$t.log"
  mkdir -p "$corpus" "$artifacts"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts")
  [ -f "fuzz/$t.dict" ] && args+=(-dict="fuzz/$t.dict")
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs")
  # Watchdog over the whole run of one target.
  rc=0
  timeout -k 10 $((seconds + 120)) "$dir/fuzz/${t}_fuzz" "${args[@]}" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  # libFuzzer's last status line: coverage (cov, ft), corpus, executions per second.
  stats=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1 | sed -E 's/^#[0-9]+[[:space:]]+[A-Z]+[[:space:]]+//' || true)
  if [ "$rc" -ne 0 ]; then
    failed+=("$t")
    echo "FAIL $t (exit $rc); log $log, input in $artifacts"
    grep -E 'ERROR|SUMMARY|fuzz invariant|runtime error|Test unit written' "$log" | head -20 || true
  else
    echo "ok   $t: $stats"
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "== fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "== fuzz: clean"
