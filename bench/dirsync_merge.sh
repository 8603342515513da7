#!/usr/bin/env bash
# Directory synchronisation: a list of N new users merged into a gateway that
# already holds N users (MHS, no previous lookups cached). The merge indexes
# the gateway addresses once per run, so the time per user stays about the
# same as N grows; 20,000 new users must merge in under 10 s.
#
#   bench/dirsync_merge.sh [build directory]      SIZES="2000 20000" to change the sizes
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
timing=$build/tests/dirsync_merge_timing
[ -x "$timing" ] || { echo "no $timing; run make build first" >&2; exit 1; }
sizes=${SIZES:-2000 20000}

printf '%10s %12s %16s\n' "new users" "merge (ms)" "per user (us)"
worst=0
for n in $sizes; do
  read -r users ms < <(QOR_MERGE_USERS=$n "$timing" 2>/dev/null | grep -E '^[0-9]+ [0-9.]+$')
  awk -v n="$users" -v ms="$ms" 'BEGIN { printf "%10d %12.0f %16.1f\n", n, ms, ms * 1000 / n }'
  if [ "$n" -ge 20000 ] && awk "BEGIN{exit !($ms >= 10000)}"; then worst=1; fi
done
[ "$worst" -eq 0 ] || { echo "20,000 new users took 10 s or more" >&2; exit 1; }
