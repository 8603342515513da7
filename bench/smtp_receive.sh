#!/usr/bin/env bash
# Messages per second that smtprecv accepts from Postfix's smtp-source, with 1
# and with 16 sessions, beside Postfix's smtp-sink under the same load in the
# same run as the ceiling (smtp-sink stores nothing; smtprecv syncs every pair
# to disk before it answers 250).
#
#   bench/smtp_receive.sh [build directory]      MESSAGES=2000 SIZE=2000 to change the load
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=$build/bin/smtprecv
messages=${MESSAGES:-1000}
size=${SIZE:-2000}

[ -x "$bin" ] || { echo "no $bin; run make build first" >&2; exit 1; }
for tool in smtp-source smtp-sink python3; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "$tool is missing" >&2; exit 1; }
done
export PATH=$PATH:/usr/sbin

work=$(mktemp -d /tmp/smtp_receive.XXXXXX)
recv_pid=""
sink_pid=""
cleanup() {
  if [ -n "$recv_pid" ]; then
    : > "$work/SMTPRECV.STP"
    for _ in $(seq 100); do kill -0 "$recv_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$recv_pid" 2>/dev/null || true
  fi
  [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
recv_port=$(free_port)
sink_port=$(free_port)

mkdir -p "$work/IN" "$work/run"
printf '[SMTP]\r\nDIR=%s\r\nLOCALIP=127.0.0.1\r\nLOCALHOST=bench\r\nSrvIpport=%s\r\nGATENAME=bench-%s\r\nSERVERTHREADS=30\r\nDEBUG=0\r\n' \
  "$work" "$recv_port" "$$" > "$work/QORSMTP.INI"
QOR_RUNTIME_DIR=$work/run "$bin" "$work" </dev/null >"$work/console.txt" 2>&1 &
recv_pid=$!

sink_user=()
[ "$(id -u)" -eq 0 ] && sink_user=(-u nobody)
smtp-sink "${sink_user[@]}" 127.0.0.1:"$sink_port" 64 &
sink_pid=$!

wait_port() {
  for _ in $(seq 200); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$1),1).close()" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2
  exit 1
}
wait_port "$recv_port"
wait_port "$sink_port"

# Seconds (with fractions) that smtp-source needs for the load.
run_load() {
  local port=$1 sessions=$2 start end
  start=$(date +%s.%N)
  smtp-source -s "$sessions" -m "$messages" -l "$size" -f bench@source.test -t rcpt@gate.test 127.0.0.1:"$port"
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

echo "load: $messages messages of $size bytes per run"
printf '%-9s %16s %16s %8s\n' sessions "smtprecv msg/s" "smtp-sink msg/s" ratio
for sessions in 1 16; do
  rm -f "$work"/IN/*
  t_recv=$(run_load "$recv_port" "$sessions")
  stored=$(find "$work/IN" -name '*.rcp' | wc -l)
  [ "$stored" -eq "$messages" ] || echo "warning: smtprecv stored $stored of $messages messages" >&2
  t_sink=$(run_load "$sink_port" "$sessions")
  awk -v s="$sessions" -v m="$messages" -v a="$t_recv" -v b="$t_sink" 'BEGIN {
    r = m / a; k = m / b;
    printf "%-9s %16.0f %16.0f %8.3f\n", s, r, k, r / k }'
done
