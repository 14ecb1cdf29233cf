#!/usr/bin/env bash
# Builds tests with sanitizers (clang) and runs them; any report fails the run.
#
#   scripts/sanitize.sh [--jobs N] [address] [thread]
#
#   address   AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/: every test
#             program of the build without GTK (unit, headless shell, editor, equivalence,
#             hostile store, model-based and fuzz-replay tests).
#   thread    ThreadSanitizer, in build-tsan/: the tests whose code runs on more than one
#             thread: the editor's (every editor has a saver thread), the model-based sessions,
#             the toolkit's (text shared across threads), and the program itself on GTK under
#             Xvfb for the end-to-end tests that type, save, quit, take signals and serve the
#             clipboards.
#   (neither) both
#   --jobs N  parallel compile and test jobs (default 2)
#
# Undefined behaviour is fatal (-fno-sanitize-recover), leaks fail a test, and so does a data
# race (ThreadSanitizer ends the program with status 66). Both builds use clang and -O1 with
# line tables only: on two cores the AddressSanitizer build takes 2 minutes so, 3 with gcc and
# 5½ with gcc at -O2 -g, and the tests run as fast.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=2
kinds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="$2"; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    address|thread) kinds+=("$1"); shift ;;
    *) echo "sanitize.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$jobs" in
  ''|*[!0-9]*) echo "sanitize.sh: --jobs takes a whole number" >&2; exit 2 ;;
esac
if [ "${#kinds[@]}" -eq 0 ]; then kinds=(address thread); fi

"$root/scripts/install-deps.sh"

# configure DIR SANITIZERS GTK
configure() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$1" -G Ninja \
    -DPENLARK_SANITIZE="$2" -DPENLARK_TCMALLOC=OFF -DPENLARK_GTK="$3" -DPENLARK_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
}

status=0
for kind in "${kinds[@]}"; do
  started=$SECONDS
  case "$kind" in
    address)
      build="$root/build-asan"
      echo "== AddressSanitizer + UndefinedBehaviorSanitizer ($build)"
      configure "$build" address,undefined OFF
      cmake --build "$build" -j"$jobs"
      echo "-- built in $((SECONDS - started)) s"
      # The short fuzz run builds and runs its own instrumented build: not here.
      ASAN_OPTIONS="check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1" \
      UBSAN_OPTIONS="print_stacktrace=1" \
        ctest --test-dir "$build" -j"$jobs" -LE fuzz --output-on-failure || status=1
      ;;
    thread)
      build="$root/build-tsan"
      echo "== ThreadSanitizer ($build)"
      configure "$build" thread ON
      cmake --build "$build" -j"$jobs" --target test_bin test_ui test_model penlark test_e2e
      echo "-- built in $((SECONDS - started)) s"
      # GLib, GTK, Pango, fontconfig, cairo and X11 are not instrumented: their threads hand
      # memory over through GLib's futex-based locks and inline atomics, which ThreadSanitizer
      # cannot see, so every such hand-over (fontconfig's patterns made on Pango's thread,
      # GLib's slices, GDBus's worker) looks like a race, and locks taken there look released
      # by a wrong thread. ignore_noninstrumented_modules drops what those libraries do
      # themselves (their calls to malloc, memcpy, locks); every access by the program's own
      # code, on any thread, is still checked.
      export TSAN_OPTIONS="ignore_noninstrumented_modules=1 second_deadlock_stack=1"
      for dir in bin ui model; do
        ctest --test-dir "$build/tests/$dir" -j"$jobs" --output-on-failure || status=1
      done
      # The program's reports go to files, so that they reach this log (the tests keep only
      # its exit status) and count even where a test ends the program by a signal.
      logs="$build/tsan-logs"
      rm -rf "$logs"
      mkdir -p "$logs"
      TSAN_OPTIONS="$TSAN_OPTIONS log_path=$logs/report" \
        ctest --test-dir "$build/tests/e2e" -j"$jobs" --output-on-failure \
        -R '^(Editor_e2e|Signals/Signal_e2e|Clipboard_e2e)\.' || status=1
      if [ -n "$(ls -A "$logs")" ]; then
        cat "$logs"/*
        echo "!! ThreadSanitizer reports from the program: $logs"
        status=1
      fi
      unset TSAN_OPTIONS
      ;;
  esac
  echo "-- $kind: $((SECONDS - started)) s"
done
exit "$status"
