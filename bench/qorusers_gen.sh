#!/usr/bin/env bash
# Time of qorusers gen for user directories of growing size (one group), and
# the time per user, which must stay about the same: the generator is linear.
# Each figure is the median of ROUNDS runs on a fresh directory.
#
#   bench/qorusers_gen.sh [build directory]     SIZES="10000 30000 100000" ROUNDS=3
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
qorusers=$build/bin/qorusers
[ -x "$qorusers" ] || { echo "no $qorusers; run make build first" >&2; exit 1; }
sizes=${SIZES:-10000 30000 100000}
rounds=${ROUNDS:-3}

work=$(mktemp -d /tmp/qorusers_gen.XXXXXX)
trap 'rm -rf "$work"' EXIT

median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%10s %12s %16s\n' users "gen (s)" "per user (us)"
for n in $sizes; do
  times=()
  for r in $(seq "$rounds"); do
    gw=$work/gw$n-$r
    start=$(date +%s.%N)
    "$qorusers" gen "$gw" --users "$n" --groups 1 >/dev/null
    end=$(date +%s.%N)
    times+=("$(echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }')")
    rm -rf "$gw"
  done
  t=$(echo "${times[*]}" | median)
  awk -v n="$n" -v t="$t" 'BEGIN { printf "%10d %12.2f %16.1f\n", n, t, t * 1e6 / n }'
done
