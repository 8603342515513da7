#!/usr/bin/env bash
# Messages per second that smtprecv accepts from Postfix's smtp-source, with 1
# and with 16 sessions, against a private Postfix smtpd with its real queue
# (cleanup writes and syncs each queue file before the 250) under the same
# load in the same run. smtprecv answers 250 only once the data file, the
# envelope and their directory entries are on disk. Each figure is the median
# of ROUNDS runs, the two servers taking turns; messages of 2 KB and of 100 KB.
#
#   bench/smtp_receive.sh [build directory]
#   MESSAGES=2000 SIZES="2000 100000" ROUNDS=3 to change the load
# Needs root for the Postfix instance (its daemons change to the postfix user).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=$build/bin/smtprecv
messages=${MESSAGES:-2000}
sizes=${SIZES:-${SIZE:-2000 100000}}
rounds=${ROUNDS:-3}

[ -x "$bin" ] || { echo "no $bin; run make build first" >&2; exit 1; }
export PATH=$PATH:/usr/sbin:/usr/lib/postfix/sbin
for tool in smtp-source postfix postconf postsuper python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "the Postfix instance needs root" >&2; exit 1; }

work=$(mktemp -d /tmp/smtp_receive.XXXXXX)
chmod 755 "$work"
recv_pid=""
pfx=$work/postfix
cleanup() {
  if [ -n "$recv_pid" ]; then
    : > "$work/recv/SMTPRECV.STP"
    for _ in $(seq 100); do kill -0 "$recv_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$recv_pid" 2>/dev/null || true
  fi
  [ -f "$pfx/etc/main.cf" ] && postfix -c "$pfx/etc" stop >/dev/null 2>&1 || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
recv_port=$(free_port)
pfx_port=$(free_port)

# smtprecv on its channel directory.
mkdir -p "$work/recv/IN" "$work/recv/run"
printf '[SMTP]\r\nDIR=%s\r\nLOCALIP=127.0.0.1\r\nLOCALHOST=bench\r\nSrvIpport=%s\r\nGATENAME=bench-%s\r\nSERVERTHREADS=30\r\nMAXPERADDRESS=30\r\nDEBUG=2\r\n' \
  "$work/recv" "$recv_port" "$$" > "$work/recv/QORSMTP.INI"
QOR_RUNTIME_DIR=$work/recv/run "$bin" "$work/recv" </dev/null >"$work/recv/console.txt" 2>&1 &
recv_pid=$!

# A Postfix of its own: loopback only, every message put on hold, so that
# each is queued (and synced) for real and then left alone, as smtprecv
# leaves its pairs to the engine.
mkdir -p "$pfx/etc" "$pfx/data" "$pfx/queue"
cat > "$pfx/etc/main.cf" <<EOF
compatibility_level = 3.6
queue_directory = $pfx/queue
data_directory = $pfx/data
mail_owner = postfix
setgid_group = postdrop
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
mydestination =
relay_domains = gate.test
default_transport = discard
relay_transport = discard
smtpd_relay_restrictions = permit_mynetworks, reject
smtpd_data_restrictions = check_client_access static:HOLD
maillog_file = $pfx/maillog
maillog_file_prefixes = $pfx
smtputf8_enable = no
biff = no
EOF
cat > "$pfx/etc/master.cf" <<EOF
127.0.0.1:$pfx_port inet n - n - - smtpd
pickup    unix n - n 60 1 pickup
cleanup   unix n - n - 0 cleanup
qmgr      unix n - n 300 1 qmgr
rewrite   unix - - n - - trivial-rewrite
bounce    unix - - n - 0 bounce
defer     unix - - n - 0 bounce
trace     unix - - n - 0 bounce
verify    unix - - n - 1 verify
flush     unix n - n 1000? 0 flush
proxymap  unix - - n - - proxymap
smtp      unix - - n - - smtp
relay     unix - - n - - smtp
showq     unix n - n - - showq
error     unix - - n - - error
retry     unix - - n - - error
discard   unix - - n - - discard
local     unix - n n - - local
anvil     unix - - n - 1 anvil
scache    unix - - n - 1 scache
postlog   unix-dgram n - n - 1 postlogd
EOF
(
  cd "$pfx/queue"
  for d in active bounce corrupt defer deferred flush hold incoming private saved trace; do
    mkdir -p "$d"; chown postfix:root "$d"; chmod 700 "$d"
  done
  mkdir -p maildrop public pid
  chown postfix:postdrop maildrop public; chmod 730 maildrop; chmod 710 public
  chown postfix "$pfx/data"
)
postfix -c "$pfx/etc" start >/dev/null 2>&1 || { echo "Postfix did not start" >&2; exit 1; }

wait_port() {
  for _ in $(seq 200); do
    python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$1),1).close()" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2
  exit 1
}
wait_port "$recv_port"
wait_port "$pfx_port"

# Messages per second of one load.
run_load() {
  local port=$1 sessions=$2 size=$3 start end
  start=$(date +%s.%N)
  smtp-source -s "$sessions" -m "$messages" -l "$size" -f bench@source.test -t rcpt@gate.test 127.0.0.1:"$port"
  end=$(date +%s.%N)
  echo "$start $end" | awk -v m="$messages" '{ printf "%.1f", m / ($2 - $1) }'
}
median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load: $messages messages per run, median of $rounds runs"
printf '%-9s %-9s %16s %16s %8s\n' size sessions "smtprecv msg/s" "Postfix msg/s" ratio
for size in $sizes; do
  for sessions in 1 16; do
    recv_rates=() pfx_rates=()
    for _ in $(seq "$rounds"); do
      rm -rf "$work/recv/IN" && mkdir "$work/recv/IN"
      recv_rates+=("$(run_load "$recv_port" "$sessions" "$size")")
      stored=$(find "$work/recv/IN" -name '*.rcp' | wc -l)
      [ "$stored" -eq "$messages" ] || echo "warning: smtprecv stored $stored of $messages messages" >&2
      postsuper -c "$pfx/etc" -d ALL hold >/dev/null 2>&1 || true
      pfx_rates+=("$(run_load "$pfx_port" "$sessions" "$size")")
    done
    r=$(echo "${recv_rates[*]}" | median)
    p=$(echo "${pfx_rates[*]}" | median)
    awk -v z="$size" -v s="$sessions" -v r="$r" -v p="$p" 'BEGIN { printf "%-9s %-9s %16.0f %16.0f %8.2f\n", z, s, r, p, r / p }'
  done
done
