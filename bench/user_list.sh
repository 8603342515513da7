#!/usr/bin/env bash
# The administrator's start on a gateway of 1,000, 10,000 and 100,000 users
# (qorusers gen, one group), and the first page of that group's users: the
# time of each, and the time per user, which must stay about the same as the
# directory grows (the cost grows linearly).
#
#   bench/user_list.sh [build directory]      SIZES="1000 10000" to change the sizes
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
qorusers=$build/bin/qorusers
timing=$build/tests/steer32_user_list
for p in "$qorusers" "$timing"; do
  [ -x "$p" ] || { echo "no $p; run make build first" >&2; exit 1; }
done
sizes=${SIZES:-1000 10000 100000}

work=$(mktemp -d /tmp/user_list.XXXXXX)
trap 'rm -rf "$work"' EXIT

printf '%10s %12s %12s %14s %14s\n' users "start (ms)" "list (ms)" "start/user (us)" "list/user (us)"
for n in $sizes; do
  gw=$work/gw$n
  "$qorusers" gen "$gw" --users "$n" --groups 1 >/dev/null
  printf '[Administrator]\r\nScanning=OFF\r\n[MIME]\r\n' > "$gw/QOR3.INI"
  # The best of three runs; the first also warms the page cache.
  best_start="" best_list="" shown=0
  for _ in 1 2 3; do
    read -r start list shown < <("$timing" "$gw" 1 2>/dev/null)
    if [ -z "$best_start" ] || awk "BEGIN{exit !($start < $best_start)}"; then best_start=$start; fi
    if [ -z "$best_list" ] || awk "BEGIN{exit !($list < $best_list)}"; then best_list=$list; fi
  done
  awk -v n="$n" -v s="$best_start" -v l="$best_list" -v shown="$shown" 'BEGIN {
    printf "%10d %12.1f %12.1f %14.2f %14.2f   (%d users in the group)\n", n, s, l, s * 1000 / n, l * 1000 / shown, shown }'
done
