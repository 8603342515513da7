#!/usr/bin/env bash
# Time for smtpsend to drain N queued pairs into Postfix's smtp-sink, beside
# a private Postfix instance draining the same N messages to the same sink in
# the same run, printed as a ratio. Not part of make check.
#
#   bench/smtp_send.sh [N] [build dir]      (defaults: 200, build)
set -euo pipefail

N=${1:-200}
BUILD=${2:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
SMTPSEND="$BUILD/bin/smtpsend"
[ -x "$SMTPSEND" ] || { echo "no $SMTPSEND: build first" >&2; exit 1; }
for p in /usr/sbin/smtp-sink /usr/sbin/postfix /usr/sbin/postconf; do
  [ -x "$p" ] || { echo "missing $p (scripts/install-deps)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "the private Postfix instance needs root" >&2; exit 1; }

T=$(mktemp -d /tmp/smtp-send-bench.XXXXXX)
pids=()
PFCONF="$T/postfix"
cleanup() {
  [ -f "$PFCONF/main.cf" ] && /usr/sbin/postfix -c "$PFCONF" stop >/dev/null 2>&1 || true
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
    sleep 0.02
  done
}
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

PORT=$(free_port)
mkdir -p "$T/sink-q" "$T/sink-p"
# One sink per contestant, on the same port in turn, so each count is its own.
start_sink() {
  /usr/sbin/smtp-sink -u root -m 64 -d "$1/%M." "127.0.0.1:$PORT" 256 & pids+=($!)
  SINK=$!
  for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && return 0; sleep 0.05; done
  echo "smtp-sink did not start" >&2; exit 1
}
stop_sink() { kill "$SINK" 2>/dev/null || true; wait "$SINK" 2>/dev/null || true; }

message() {   # message <i>
  printf 'From: bench@gate.example.org\r\nTo: rcpt%d@example.net\r\nSubject: bench %d\r\n\r\n' "$1" "$1"
  for l in $(seq 40); do printf 'line %d of a message body that is long enough to matter ...........\r\n' "$l"; done
}

# ---- smtpsend -----------------------------------------------------------------
CH="$T/channel"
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
for i in $(seq "$N"); do
  printf 'Connect: 127.0.0.1\r\nFROM: <bench@gate.example.org>\r\nTO: <rcpt%d@example.net>\r\n' "$i" \
    > "$CH/OUT/B$i.RCP"
  message "$i" > "$CH/OUT/B$i.DAT"
done
start_sink "$T/sink-q"
export QOR_RUNTIME_DIR="$T/rt"
t0=$(now_ms)
"$SMTPSEND" "$CH" < /dev/null > "$T/smtpsend.out" 2>&1 & pids+=($!)
SENDER=$!
wait_count "$T/sink-q" "$N" 600
t_q=$(( $(now_ms) - t0 ))
touch "$CH/SMTPSEND.STP"
wait "$SENDER" 2>/dev/null || true
stop_sink

# ---- Postfix --------------------------------------------------------------------
mkdir -p "$PFCONF" "$T/pfspool" "$T/pfdata"
# Postfix's own processes run as its user: they must reach the spool.
chmod 755 "$T"
chown postfix "$T/pfdata"
cp /etc/postfix/master.cf "$PFCONF/"
: > "$PFCONF/main.cf"
/usr/sbin/postconf -c "$PFCONF" -e \
  "queue_directory=$T/pfspool" "data_directory=$T/pfdata" \
  "maillog_file=$T/postfix.log" "maillog_file_prefixes=$T" "master_service_disable=inet" \
  "inet_interfaces=loopback-only" "inet_protocols=ipv4" "mydestination=" \
  "myhostname=gate.example.org" "relayhost=[127.0.0.1]:$PORT" \
  "smtp_dns_support_level=disabled" "default_destination_concurrency_limit=4" \
  "smtp_destination_concurrency_limit=4" "defer_transports=smtp" \
  "compatibility_level=3.6" "alias_maps=" "alias_database="
/usr/sbin/postfix -c "$PFCONF" check >/dev/null 2>&1 || true
/usr/sbin/postfix -c "$PFCONF" start-fg > "$T/postfix.fg" 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -S "$T/pfspool/public/pickup" ] || [ -p "$T/pfspool/public/pickup" ] && break; sleep 0.1; done
for i in $(seq "$N"); do
  message "$i" | /usr/sbin/sendmail -C "$PFCONF" -f bench@gate.example.org "rcpt$i@example.net"
done
# All N in the queue, held back by defer_transports; then let them go.
end=$(( $(now_ms) + 120000 ))
until [ "$(find "$T/pfspool/deferred" "$T/pfspool/active" "$T/pfspool/incoming" -type f 2>/dev/null | wc -l)" -ge "$N" ] &&
      [ "$(find "$T/pfspool/maildrop" -type f 2>/dev/null | wc -l)" -eq 0 ]; do
  [ "$(now_ms)" -lt "$end" ] || { echo "Postfix did not queue the messages" >&2; exit 1; }
  sleep 0.1
done
start_sink "$T/sink-p"
/usr/sbin/postconf -c "$PFCONF" -e "defer_transports="
t0=$(now_ms)
/usr/sbin/postfix -c "$PFCONF" reload >/dev/null 2>&1
/usr/sbin/postqueue -c "$PFCONF" -f
wait_count "$T/sink-p" "$N" 600
t_p=$(( $(now_ms) - t0 ))
stop_sink

echo "messages:        $N"
echo "smtpsend drain:  ${t_q} ms"
echo "postfix drain:   ${t_p} ms"
awk -v a="$t_q" -v b="$t_p" 'BEGIN { if (b > 0) printf "ratio smtpsend/postfix: %.2f\n", a / b }'
