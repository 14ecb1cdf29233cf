#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a fixed time.
#
#   scripts/fuzz.sh [--seconds N] [--build-dir DIR] [TARGET...]
#
#   --seconds N      how long each target runs (default 600)
#   --build-dir DIR  the clang build (default: build-fuzz in the repository)
#   TARGET...        run only these (default: every target of fuzz/CMakeLists.txt)
#
# The corpus each target grows is kept in DIR/fuzz-corpus/TARGET and reused by later runs;
# the log of a run is DIR/fuzz-logs/TARGET.log.
# An input that breaks a check is saved in DIR/fuzz-findings/TARGET/; the script then exits
# with status 1. Copy such an input into tests/fuzz_regressions/TARGET/ so that the normal
# test suite replays it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=600
build="$root/build-fuzz"
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build-dir) build="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: --seconds takes a whole number" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh"

# Fuzzing wants assertions on and light optimisation: a build type of our own flags.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DPENLARK_FUZZ=ON -DPENLARK_GTK=OFF -DPENLARK_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null

mapfile -t all < "$build/fuzz/targets.txt"
targets=()
if [ "${#only[@]}" -gt 0 ]; then
  for t in "${only[@]}"; do
    if ! printf '%s\n' "${all[@]}" | grep -qx "$t"; then
      echo "fuzz.sh: no target $t (targets: ${all[*]})" >&2
      exit 2
    fi
    targets+=("$t")
  done
else
  targets=("${all[@]}")
fi

cmake --build "$build" -j2 --target "${targets[@]}" fuzz_seeds
"$build/fuzz/fuzz_seeds" "$build/fuzz-seeds"

status=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  findings="$build/fuzz-findings/$t"
  log="$build/fuzz-logs/$t.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  seeds=()
  for d in "$root/fuzz/corpus/$t" "$build/fuzz-seeds/$t" "$root/tests/fuzz_regressions/$t"; do
    if [ -d "$d" ]; then seeds+=("$d"); fi
  done
  opts=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
  if [ -f "$root/fuzz/$t.dict" ]; then opts+=(-dict="$root/fuzz/$t.dict"); fi
  # Options of one target: fuzz/TARGET.options, one a line ('#' starts a comment line).
  if [ -f "$root/fuzz/$t.options" ]; then
    while IFS= read -r line; do
      case "$line" in ''|'#'*) ;; *) opts+=("$line") ;; esac
    done < "$root/fuzz/$t.options"
  fi

  echo "== $t: ${seconds}s (log: $log)"
  before=$(find "$findings" -type f | wc -l)
  # Diagnostics go to the log; a finding ends the run with a non-zero status.
  failed=0
  "$build/fuzz/$t" "${opts[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || failed=1
  after=$(find "$findings" -type f | wc -l)
  grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true
  grep -E '^stat::number_of_executed_units' "$log" || true
  if [ "$failed" -ne 0 ] || [ "$after" -gt "$before" ]; then
    status=1
    echo "!! $t: finding (see $log)"
    grep -E 'ERROR:|finding of|SUMMARY:|Test unit written to' "$log" | head -10 || true
  fi
done
exit "$status"
