#!/bin/bash
# Runs one sender case inside a private network (and mount) namespace made by
# the caller: only loopback exists, every server listens on 127.0.0.x:25 and
# nothing can leave. Usage: netns_case.sh <case dir> <bin dir> <peer dir>
# <case body file>. Exit 97: the namespace has no usable loopback.
set -u
CASE="$1"; BIN="$2"; PEERS="$3"; BODY="$4"
ip link set lo up || exit 97
export QOR_RUNTIME_DIR="$CASE/rt"
mkdir -p "$QOR_RUNTIME_DIR"
pids=()
sender=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# until_true <seconds> <command...>: polls the command every 0.1 s.
until_true() {
  local n=$(( $1 * 10 )); shift
  for ((i = 0; i < n; i++)); do eval "$@" && return 0; sleep 0.1; done
  return 1
}
tcp_up() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }

# sink <ip> <dump dir> [smtp-sink options]: Postfix's sink, one file per mail.
sink() {
  local ip=$1 d=$2; shift 2
  mkdir -p "$d"
  /usr/sbin/smtp-sink -u root "$@" -d "$d/%M." "$ip:25" 20 & pids+=($!)
  until_true 5 tcp_up "$ip" 25 || { echo "sink on $ip did not start"; exit 98; }
}
# py_peer <ip> <out dir> [peer_smtp.py options]
py_peer() {
  local ip=$1 d=$2; shift 2
  /usr/bin/python3 "$PEERS/peer_smtp.py" --host "$ip" --port 25 --out "$d" "$@" & pids+=($!)
  until_true 15 test -e "$d/ready" || { echo "aiosmtpd peer on $ip did not start"; exit 98; }
}
# dns <dnsmasq options>: a name server on 127.0.0.1:53 that the machine's
# resolver inside this namespace asks too.
dns() {
  printf 'nameserver 127.0.0.1\n' > "$CASE/resolv.conf"
  mount --bind "$CASE/resolv.conf" /etc/resolv.conf || { echo "cannot bind resolv.conf"; exit 98; }
  /usr/sbin/dnsmasq -k --conf-file=/dev/null --no-resolv --no-hosts --no-poll \
    --listen-address=127.0.0.1 --bind-interfaces --port=53 --user=root --group=root \
    --pid-file= --log-queries --log-facility="$CASE/dnsmasq.log" "$@" & pids+=($!)
  until_true 5 "ss -H -lun 'sport = :53' | grep -q ." || { echo "dnsmasq did not start"; exit 98; }
}
# start_sender [keys]: with keys, an N is typed every second from the second
# second on (each ends the sender's waits at once).
start_sender() {
  if [ "${1:-}" = keys ]; then
    ( sleep 1; while printf N; do sleep 1; done ) 2>/dev/null |
      "$BIN/smtpsend" "$CASE" > "$CASE/console.txt" 2>&1 &
  else
    "$BIN/smtpsend" "$CASE" < /dev/null > "$CASE/console.txt" 2>&1 &
  fi
  sender=$!
  pids+=($sender)
}
stop_sender() {
  touch "$CASE/SMTPSEND.STP"
  until_true 20 '! kill -0 $sender 2>/dev/null' || echo "sender did not stop"
}

source "$BODY"
