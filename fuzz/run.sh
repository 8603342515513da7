#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for a set time, each from a copy of its
# seed corpus (new inputs it finds stay in <build>/corpus/<name>, crashes in
# <build>/crashes/<name>). Fails when any fuzzer found a crash.
#
#   fuzz/run.sh [build dir] [seconds each]
set -uo pipefail

BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-60}
SRC=$(cd "$(dirname "$0")" && pwd)
FAILED=()

for seeds in "$SRC"/corpus/*/; do
  name=$(basename "$seeds")
  fuzzer="$BUILD/fuzz/fuzz_$name"
  [ -x "$fuzzer" ] || { echo "missing $fuzzer" >&2; FAILED+=("$name"); continue; }
  work="$BUILD/corpus/$name"
  crashes="$BUILD/crashes/$name"
  mkdir -p "$work" "$crashes"
  cp -n "$seeds"* "$work"/ 2>/dev/null || true
  echo "== $name: $SECONDS_EACH s"
  if ! "$fuzzer" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=20 -rss_limit_mb=4096 \
       -artifact_prefix="$crashes/" "$work" 2>"$BUILD/fuzz_$name.log"; then
    FAILED+=("$name")
    tail -40 "$BUILD/fuzz_$name.log" >&2
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$BUILD/fuzz_$name.log" | sed 's/^/   /'
done

if [ ${#FAILED[@]} -gt 0 ]; then
  echo "fuzzers that found a fault: ${FAILED[*]} (inputs in $BUILD/crashes/)" >&2
  exit 1
fi
echo "all fuzzers ran clean"
