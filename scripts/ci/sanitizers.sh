#!/usr/bin/env bash
# The unit tests and the end of the shell under the sanitizers. Builds only
# the unit-test programs and the two programs of the teardown tests (the
# real start-up on the real GTK runtime, and the GTK runtime's own end), as
# unity builds at -O1 with line tables: once with AddressSanitizer and
# UndefinedBehaviorSanitizer, once with ThreadSanitizer, each in a folder of
# its own, and runs them (the teardown tests under Xvfb).
# The address build also builds the shell (both builds of it) and the GTK
# test programs and runs the rest of the end-to-end suite against them: the
# page-driven tests, the shipped window, the GTK menus and web view state,
# and the web view probe's tests.
# Any sanitizer report fails the step.
#
#   scripts/ci/sanitizers.sh [address|thread ...]     (default: both)
#
# PELO_SANITIZER_BUILD_ROOT names the parent of the two build folders
# (default: build-sanitizers). The run counts of the teardown test are
# smaller than in the plain build: these runs look for reports, the plain
# build repeats the close enough to catch a rare crash.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="${PELO_SANITIZER_BUILD_ROOT:-build-sanitizers}"
kinds=("$@")
[ "${#kinds[@]}" -gt 0 ] || kinds=(address thread)

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
supp="$PWD/scripts/ci"
targets=(pelo_teardown_probe pelo_gtk_runtime_e2e pelo_startup_probe)
# Every unit-test program (one per folder of tests/unit) runs under both.
for unit in tests/unit/*/; do
  unit=${unit%/}
  targets+=("unit_${unit##*/}")
done

port="${PELO_E2E_PORT:-47391}"

build() {
  local kind=$1 dir=$2 flags extra=()
  [ "$kind" = address ] &&
    extra=(vantorel-pelo vantorel-pelo-e2e pelo_gtk_menu_e2e pelo_gtk_webview_state_e2e pelo_gtk_window_e2e
      pelo_gtk_download_e2e pelo_gtk_permission_e2e pelo_gtk_page_features_e2e pelo_gtk_scale_e2e pelo_webview_probe)
  case "$kind" in
    address) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" ;;
    thread) flags="-fsanitize=thread -fno-omit-frame-pointer" ;;
    *) echo "unknown sanitizer '$kind' (address or thread)" >&2; return 2 ;;
  esac
  # GCC 12 reports uninitialised values inside libstdc++ (std::function in
  # <regex>) that only its sanitizer instrumentation makes up; the plain
  # builds keep that warning.
  local cxxflags="$flags -Wno-maybe-uninitialized"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELO_BUILD_TESTS=ON \
    -DCMAKE_UNITY_BUILD=ON "${launcher[@]}" -DPELO_E2E_PORT="$port" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
  # The build-time generators are built the same way; their leaks at exit
  # are not what this step looks at.
  ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" "${extra[@]}"
}

run() {
  local kind=$1 dir=$2
  case "$kind" in
    address)
      export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
      export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
      export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
      ;;
    thread)
      # GTK, GLib and WebKit are not instrumented and synchronise with locks
      # of their own (futexes) that the sanitizer cannot see; what its
      # interceptors (malloc, pthread) see when those libraries call them is
      # left out. Our own code stays fully checked.
      export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp:print_suppressions=0"
      ;;
  esac
  # The unit tests first (ctest's own time limit per program), then the
  # end of the real program.
  ctest --test-dir "$dir" -R '^unit_' --output-on-failure --timeout 600
  # Watchdogs: the test scripts watch each run of the program; these bound
  # the whole of each test.
  timeout -k 10 300 bash tests/e2e/gtk_runtime_test.sh "$dir/tests/e2e/pelo_gtk_runtime_e2e"
  timeout -k 10 1200 bash tests/e2e/teardown_test.sh "$dir/tests/e2e/pelo_teardown_probe" 8 4 4
  if [ "$kind" = address ]; then
    # The drivers have watchdogs of their own; these bound the whole of each.
    # A report ends the program with an error, which the tests fail on; they
    # end the shell by closing its window (the probe with its quit command)
    # and want code 0, so leaks count too. The instrumented programs are
    # three to four times slower: PELO_E2E_SLOW stretches the watchdogs and
    # waits.
    export PELO_E2E_PORT="$port" PELO_E2E_SLOW=3
    local e2e=$dir/tests/e2e
    for test in bridge window_events persistence page_identity hostile_page; do
      timeout -k 10 960 node "tests/e2e/${test}_test.mjs" "$e2e/vantorel-pelo-e2e"
    done
    timeout -k 10 300 node tests/e2e/bundle_type_test.mjs "$e2e/vantorel-pelo-e2e" tools/bundle_marker.py
    for test in main_window window; do
      timeout -k 10 300 bash "tests/e2e/${test}_test.sh" "$dir/vantorel-pelo"
    done
    for program in pelo_gtk_menu_e2e pelo_gtk_webview_state_e2e pelo_gtk_download_e2e pelo_gtk_page_features_e2e; do
      timeout -k 10 300 bash tests/e2e/gtk_menu_test.sh "$e2e/$program"
    done
    timeout -k 10 600 bash tests/e2e/gtk_permission_test.sh "$e2e/pelo_gtk_permission_e2e"
    timeout -k 10 300 bash tests/e2e/gtk_scale_test.sh "$e2e/pelo_gtk_scale_e2e"
    timeout -k 10 300 bash tests/e2e/gtk_runtime_test.sh "$e2e/pelo_gtk_window_e2e"
    # The many GTK parts the probe's tests bring in (dialogs among them)
    # make GLib replace its quark table, whose first copy GLib never frees:
    # the full unwinder reaches the frame that the suppression of that
    # allocation names (lsan.supp).
    for test in drag_drop webview_host; do
      ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" \
        timeout -k 10 300 bash "tests/e2e/${test}_test.sh" "$e2e/pelo_webview_probe"
    done
  fi
}

for kind in "${kinds[@]}"; do
  dir="$root/$kind"
  echo "== $kind sanitizer: building in $dir"
  start=$SECONDS
  build "$kind" "$dir"
  echo "== $kind sanitizer: built in $((SECONDS - start)) s; running"
  start=$SECONDS
  (run "$kind" "$dir")
  echo "== $kind sanitizer: clean ($((SECONDS - start)) s)"
done
