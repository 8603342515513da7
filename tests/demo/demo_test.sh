#!/usr/bin/env bash
# The demo as a newcomer runs it: it receives a message from swaks, delivers
# one between its own channels, answers on the web port, and demo-stop
# leaves none of its programs running. A taken port stops it before it
# starts anything.
set -uo pipefail
src=${1:?source dir}
build=${2:?build dir}
scratch=$(mktemp -d)
export DEMO_DIR=$scratch/demo BUILD=$build
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
cleanup() {
  bash "$src/scripts/demo-stop" >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Three free ports next to each other.
for _ in $(seq 50); do
  # Below the ephemeral range (32768 on), so that no outgoing connection
  # of another test holds one of them meanwhile.
  base=$((20000 + RANDOM % 12000))
  taken $base || taken $((base + 1)) || taken $((base + 2)) || break
done
export DEMO_SMTP_PORT=$base DEMO_SINK_PORT=$((base + 1)) DEMO_WEB_PORT=$((base + 2))

# timeout runs the script in a process group of its own, with a deadline.
timeout -k 5 120 bash "$src/scripts/demo" >"$scratch/out" 2>&1
rc=$?
cat "$scratch/out"
[ "$rc" -eq 0 ] || fail "make demo exited $rc"
grep -q "250 Message accepted" "$scratch/out" || fail "no message accepted"
grep -q "as the relay channel's smtprecv received it" "$scratch/out" || fail "nothing delivered"
grep -q "GET /users      -> HTTP/1.[01] 200" "$scratch/out" || fail "the web server did not answer"
grep -q "^  make demo-stop$" "$scratch/out" || fail "the stop command is not printed"
ls "$DEMO_DIR/gateway/RELAY/IN" | grep -qi '\.rcp$' || fail "no pair in the relay's inbound queue"
# The Received line ends in a zone.
tr -d '\r' < "$(ls "$DEMO_DIR"/gateway/SMTP/IN/*.dat | head -1)" | grep -qE '^Received: .* [+-][0-9]{4}$' ||
  fail "Received line without a zone"

pids=$(awk '{print $1}' "$DEMO_DIR"/run/*.pid)
[ "$(echo "$pids" | wc -w)" -eq 4 ] || fail "expected 4 programs, got: $pids"
timeout -k 5 60 bash "$src/scripts/demo-stop" || fail "demo-stop failed"
for p in $pids; do
  # A zombie waiting for its reaper has no executable any more.
  [ -n "$(readlink "/proc/$p/exe" 2>/dev/null)" ] && fail "process $p is still running after demo-stop"
done
grep -q "Program terminated" "$DEMO_DIR/gateway/SMTP/SMTPSEND.LOG" || fail "smtpsend did not end by its stop file"

# A port in use: a clear message, and nothing started.
exec 4< <(exec python3 -c "
import socket, sys, time
s = socket.socket(); s.bind(('127.0.0.1', $DEMO_WEB_PORT)); s.listen(); print('ready', flush=True); time.sleep(60)")
listener=$!
read -r _ <&4
timeout -k 5 60 bash "$src/scripts/demo" >"$scratch/out" 2>&1
rc=$?
kill "$listener" 2>/dev/null
cat "$scratch/out"
[ "$rc" -ne 0 ] || fail "the demo started with its web port taken"
grep -q "port $DEMO_WEB_PORT (DEMO_WEB_PORT) is in use" "$scratch/out" || fail "no message about the port"
ls "$DEMO_DIR"/run/*.pid >/dev/null 2>&1 && fail "a program was started"
echo "ok"
