#!/usr/bin/env bash
# How soon smtpsend delivers its first message with N envelopes queued (none
# split yet): the time from its start to the first message whole at Postfix's
# smtp-sink, for a queue of one and for longer ones. Splitting the queue
# must not hold the first delivery back, so the figures stay close to that of
# the queue of one. Each figure is the median of ROUNDS runs.
#
#   bench/smtp_send_first.sh [N ...]      (default: 1000 10000; BUILD=build dir, ROUNDS=3)
set -euo pipefail

COUNTS=("$@")
[ ${#COUNTS[@]} -gt 0 ] || COUNTS=(1000 10000)
BUILD=${BUILD:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
SMTPSEND="$BUILD/bin/smtpsend"
ROUNDS=${ROUNDS:-3}
[ -x "$SMTPSEND" ] || { echo "no $SMTPSEND: build first" >&2; exit 1; }
[ -x /usr/sbin/smtp-sink ] || { echo "missing /usr/sbin/smtp-sink (scripts/install-deps)" >&2; exit 1; }

T=$(mktemp -d /tmp/smtp-send-first.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# first_ms <n> <round>: ms from the start of smtpsend to the first message at the sink.
first_ms() {
  local n=$1 CH="$T/ch-$1-$2" SINK="$T/sink-$1-$2"
  mkdir -p "$CH/OUT" "$CH/IN" "$SINK"
  printf '[SMTP]\r\nDIR=%s\r\nMAILSERVIP=127.0.0.1\r\nSNDIPPORT=%s\r\nLOCALHOST=gate\r\nDOMAIN=example.org\r\nDEBUG=2\r\nSENDERTHREADS=4\r\n' \
    "$CH" "$PORT" > "$CH/QORSMTP.INI"
  printf 'From: bench@gate.example.org\r\nSubject: first\r\n\r\nbody\r\n' > "$T/body"
  python3 - "$CH/OUT" "$n" "$T/body" <<'PY'
import shutil, sys
out, n, body = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for i in range(1, n + 1):
    with open(f"{out}/B{i:05d}.RCP", "w", newline="") as f:
        f.write(f"Connect: 127.0.0.1\r\nFROM: <bench@gate.example.org>\r\nTO: <rcpt{i}@example.net>\r\n")
    shutil.copyfile(body, f"{out}/B{i:05d}.DAT")
PY
  /usr/sbin/smtp-sink -u root -d "$SINK/%M." "127.0.0.1:$PORT" 64 & pids+=($!)
  local sink=$!
  for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break; sleep 0.02; done
  sync
  QOR_RUNTIME_DIR="$T/rt-$1-$2" python3 - "$SMTPSEND" "$CH" "$SINK" <<'PY'
import os, subprocess, sys, time
binary, ch, sink = sys.argv[1:4]
start = time.monotonic()
p = subprocess.Popen([binary, ch], stdin=subprocess.DEVNULL, stdout=open(ch + "/console.txt", "w"),
                     stderr=subprocess.STDOUT)
while not os.listdir(sink):
    if time.monotonic() - start > 120:
        break
    time.sleep(0.001)
print("%.0f" % ((time.monotonic() - start) * 1000))
open(ch + "/SMTPSEND.STP", "w").close()
try:
    p.wait(60)
except subprocess.TimeoutExpired:
    p.kill()
PY
  kill "$sink" 2>/dev/null || true
  wait "$sink" 2>/dev/null || true
  rm -rf "$CH" "$SINK"
}

printf '%10s %22s\n' queued "first delivery (ms)"
for n in 1 "${COUNTS[@]}"; do
  ms=()
  for r in $(seq "$ROUNDS"); do ms+=("$(first_ms "$n" "$r")"); done
  printf '%10d %22s\n' "$n" "$(echo "${ms[*]}" | median)"
done
