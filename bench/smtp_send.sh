#!/usr/bin/env bash
# smtpsend draining N queued pairs into Postfix's smtp-sink, beside a private
# Postfix instance draining the same N queued messages to the same sink in
# the same run. Prints for each N the rate of both (messages per second),
# their CPU per message and the ratio of the rates (smtpsend / Postfix: 1.0
# or more means smtpsend drains at least as fast). Not part of make check.
#
#   bench/smtp_send.sh [N ...]          (default: 2000 10000; BUILD=build dir)
set -euo pipefail

COUNTS=("$@")
[ ${#COUNTS[@]} -gt 0 ] || COUNTS=(2000 10000)
BUILD=${BUILD:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
SMTPSEND="$BUILD/bin/smtpsend"
[ -x "$SMTPSEND" ] || { echo "no $SMTPSEND: build first" >&2; exit 1; }
for p in /usr/sbin/smtp-sink /usr/sbin/postfix /usr/sbin/postconf; do
  [ -x "$p" ] || { echo "missing $p (scripts/install-deps)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "the private Postfix instance needs root" >&2; exit 1; }
TICK=$(getconf CLK_TCK)

T=$(mktemp -d /tmp/smtp-send-bench.XXXXXX)
pids=()
PFCONF=""
cleanup() {
  [ -n "$PFCONF" ] && [ -f "$PFCONF/main.cf" ] && /usr/sbin/postfix -c "$PFCONF" stop >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

now_ms() { date +%s%3N; }
count() { find "$1" -type f | wc -l; }
# wait_count <dir> <n> <seconds>
wait_count() {
  local end=$(( $(now_ms) + $3 * 1000 ))
  while [ "$(count "$1")" -lt "$2" ]; do
    [ "$(now_ms)" -lt "$end" ] || { echo "timed out: $(count "$1") of $2 in $1" >&2; return 1; }
    sleep 0.05
  done
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
# CPU ticks (user + system) of a process and of its reaped children.
cpu_ticks() { awk '{ print $14 + $15 + $16 + $17 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# CPU ticks of a process tree.
tree_ticks() {
  local total; total=$(cpu_ticks "$1")
  for c in $(pgrep -P "$1" 2>/dev/null); do total=$(( total + $(tree_ticks "$c") )); done
  echo "$total"
}

PORT=$(free_port)
# One sink per contestant, on the same port in turn, so each count is its own.
start_sink() {
  mkdir -p "$1"
  /usr/sbin/smtp-sink -u root -m 64 -d "$1/%M." "127.0.0.1:$PORT" 256 & pids+=($!)
  SINK=$!
  for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && return 0; sleep 0.05; done
  echo "smtp-sink did not start" >&2; exit 1
}
stop_sink() { kill "$SINK" 2>/dev/null || true; wait "$SINK" 2>/dev/null || true; }

message() {   # message <i>: about 2 KB
  printf 'From: bench@gate.example.org\r\nTo: rcpt%d@example.net\r\nSubject: bench %d\r\n\r\n' "$1" "$1"
  for l in $(seq 28); do printf 'line %d of a message body that is long enough to matter ...........\r\n' "$l"; done
}

# ---- smtpsend -----------------------------------------------------------------
# run_smtpsend <n>: sets T_Q (ms) and C_Q (CPU ms)
run_smtpsend() {
  local n=$1 CH="$T/channel-$1"
  mkdir -p "$CH/OUT" "$CH/IN"
  cat > "$CH/QORSMTP.INI" <<INI
[SMTP]
DIR=$CH
MAILSERVIP=127.0.0.1
SNDIPPORT=$PORT
LOCALHOST=gate
DOMAIN=example.org
DEBUG=0
SENDERTHREADS=4
INI
  message 0 > "$T/body"
  for i in $(seq "$n"); do
    printf 'Connect: 127.0.0.1\r\nFROM: <bench@gate.example.org>\r\nTO: <rcpt%d@example.net>\r\n' "$i" \
      > "$CH/OUT/B$i.RCP"
    cp "$T/body" "$CH/OUT/B$i.DAT"
  done
  start_sink "$T/sink-q-$n"
  export QOR_RUNTIME_DIR="$T/rt-$n"
  local t0; t0=$(now_ms)
  "$SMTPSEND" "$CH" < /dev/null > "$T/smtpsend-$n.out" 2>&1 & pids+=($!)
  local sender=$!
  wait_count "$T/sink-q-$n" "$n" 1200
  T_Q=$(( $(now_ms) - t0 ))
  C_Q=$(( $(cpu_ticks "$sender") * 1000 / TICK ))
  touch "$CH/SMTPSEND.STP"
  wait "$sender" 2>/dev/null || true
  stop_sink
}

# ---- Postfix --------------------------------------------------------------------
# run_postfix <n>: sets T_P (ms) and C_P (CPU ms of the Postfix processes)
run_postfix() {
  local n=$1
  PFCONF="$T/postfix-$n"
  mkdir -p "$PFCONF" "$T/pfspool-$n" "$T/pfdata-$n"
  # Postfix's own processes run as its user: they must reach the spool.
  chmod 755 "$T"
  chown postfix "$T/pfdata-$n"
  cp /etc/postfix/master.cf "$PFCONF/"
  : > "$PFCONF/main.cf"
  /usr/sbin/postconf -c "$PFCONF" -e \
    "queue_directory=$T/pfspool-$n" "data_directory=$T/pfdata-$n" \
    "maillog_file=$T/postfix-$n.log" "maillog_file_prefixes=$T" "master_service_disable=inet" \
    "inet_interfaces=loopback-only" "inet_protocols=ipv4" "mydestination=" \
    "myhostname=gate.example.org" "relayhost=[127.0.0.1]:$PORT" \
    "smtp_dns_support_level=disabled" "default_destination_concurrency_limit=4" \
    "smtp_destination_concurrency_limit=4" "defer_transports=smtp" \
    "compatibility_level=3.6" "alias_maps=" "alias_database="
  /usr/sbin/postfix -c "$PFCONF" check >/dev/null 2>&1 || true
  /usr/sbin/postfix -c "$PFCONF" start-fg > "$T/postfix-$n.fg" 2>&1 & pids+=($!)
  local master=$!
  local spool="$T/pfspool-$n"
  for _ in $(seq 100); do [ -S "$spool/public/pickup" ] || [ -p "$spool/public/pickup" ] && break; sleep 0.1; done
  message 0 > "$T/body"
  for i in $(seq "$n"); do
    /usr/sbin/sendmail -C "$PFCONF" -f bench@gate.example.org "rcpt$i@example.net" < "$T/body"
  done
  # All n in the queue, held back by defer_transports; then let them go.
  local end=$(( $(now_ms) + 600000 ))
  until [ "$(find "$spool/deferred" "$spool/active" "$spool/incoming" -type f 2>/dev/null | wc -l)" -ge "$n" ] &&
        [ "$(find "$spool/maildrop" -type f 2>/dev/null | wc -l)" -eq 0 ]; do
    [ "$(now_ms)" -lt "$end" ] || { echo "Postfix did not queue the messages" >&2; exit 1; }
    sleep 0.2
  done
  start_sink "$T/sink-p-$n"
  /usr/sbin/postconf -c "$PFCONF" -e "defer_transports="
  local c0; c0=$(tree_ticks "$master")
  local t0; t0=$(now_ms)
  /usr/sbin/postfix -c "$PFCONF" reload >/dev/null 2>&1
  /usr/sbin/postqueue -c "$PFCONF" -f
  wait_count "$T/sink-p-$n" "$n" 1200
  T_P=$(( $(now_ms) - t0 ))
  C_P=$(( ($(tree_ticks "$master") - c0) * 1000 / TICK ))
  stop_sink
  /usr/sbin/postfix -c "$PFCONF" stop >/dev/null 2>&1 || true
  wait "$master" 2>/dev/null || true
}

for n in "${COUNTS[@]}"; do
  run_smtpsend "$n"
  run_postfix "$n"
  awk -v n="$n" -v tq="$T_Q" -v tp="$T_P" -v cq="$C_Q" -v cp="$C_P" 'BEGIN {
    rq = n * 1000 / tq; rp = n * 1000 / tp
    printf "%6d messages: smtpsend %7.0f msg/s (%6.2f ms CPU/msg)   postfix %7.0f msg/s (%6.2f ms CPU/msg)   ratio %.2f\n",
           n, rq, cq / n, rp, cp / n, rq / rp }'
done
