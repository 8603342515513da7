#!/usr/bin/env bash
# Throughput of uucp against Taylor UUCP: one large message sent to a Taylor
# uucico listening on loopback, by our program and by Taylor's own uucico
# (uux + uucico -S) over protocol t to the same host. Prints both rates and
# their ratio. Not part of make check.
#
#   bench/uucp.sh [build dir] [megabytes]
set -euo pipefail

BUILD=${1:-build}
MB=${2:-64}
CALL="$BUILD/tests/uucp_call"
[ -x "$CALL" ] || { echo "build $CALL first (cmake --build $BUILD --target uucp_call)" >&2; exit 1; }
[ -x /usr/sbin/uucico ] || { echo "Taylor UUCP (package uucp) is not installed" >&2; exit 1; }

WORK=$(mktemp -d /tmp/uucp-bench.XXXXXX)
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

# The host: uucico -l on the port, rmail counting what it gets.
H=$WORK/host
mkdir -p $H/spool $H/pub $H/lock $H/bin
cat > $H/config <<C
nodename hostnode
spool $H/spool
pubdir $H/pub
lockdir $H/lock
logfile $H/Log
statfile $H/Stats
debugfile $H/Debug
sysfile $H/sys
portfile $H/port
passwdfile $H/passwd
C
printf 'port TCP\ntype tcp\nservice %s\n' "$PORT" > $H/port
printf 'protocol t\nsystem gatenode\ncalled-login gateuser\ncommands rmail\ncommand-path %s/bin\n' "$H" > $H/sys
echo "gateuser gatepass" > $H/passwd
printf '#!/bin/sh\n/usr/bin/wc -c > /dev/null\n' > $H/bin/rmail

# The Taylor caller, node gatenode like us.
C=$WORK/caller
mkdir -p $C/spool $C/pub $C/lock
cat > $C/config <<C
nodename gatenode
spool $C/spool
pubdir $C/pub
lockdir $C/lock
logfile $C/Log
statfile $C/Stats
debugfile $C/Debug
sysfile $C/sys
portfile $C/port
C
printf 'port tcpout\ntype tcp\nservice %s\n' "$PORT" > $C/port
cat > $C/sys <<C
system hostnode
time any
port tcpout
address 127.0.0.1
protocol t
call-login gateuser
call-password gatepass
chat ogin: \L word: \P
C

# Our module directory.
M=$WORK/mod
mkdir -p $M/IN $M/OUT
cat > $WORK/qor3.ini <<C
[UUCP]
Active=ON
DIR=$M
NodeName=gatenode
UserID1=gateuser
PW1=gatepass
Tel=127.0.0.1
IPPort=$PORT
IpTimeOut=60
Systems="" "" ogin: \$u1 word: \$p1
DebugLevel=0
C

chmod -R a+rwX $WORK
chmod 755 $H/bin/rmail

/usr/sbin/uucico -I $H/config -p TCP -l -D &
PIDS+=($!)
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break; sleep 0.05; done

head -c $((MB * 1024 * 1024 * 3 / 4)) /dev/urandom | base64 -w 76 > $WORK/message
BYTES=$(stat -c %s $WORK/message)

# Ours.
printf 'Connect: x\r\nFROM: <alice@gate.example>\r\nTO: <bob@host.example>\r\n' > $M/OUT/QORA0001.RCP
cp $WORK/message $M/OUT/QORA0001.DAT
OURS=$("$CALL" $WORK)
[ ! -e $M/OUT/QORA0001.DAT ] || { echo "our call did not deliver:" >&2; cat $M/QOR3NIMB.LOG >&2; exit 1; }

# Taylor's.
/usr/bin/uux -I $C/config -r - 'hostnode!rmail' bob@host.example < $WORK/message
START=$(date +%s.%N)
/usr/sbin/uucico -I $C/config -S hostnode -D
END=$(date +%s.%N)
TAYLOR=$(echo "$END - $START" | bc -l)
if ls $C/spool/hostnode/C./* >/dev/null 2>&1; then echo "Taylor's call did not deliver:" >&2; tail $C/Log >&2; exit 1; fi

python3 - "$BYTES" "$OURS" "$TAYLOR" <<'P'
import sys
b, ours, taylor = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
print(f"message: {b} bytes")
print(f"uucp:          {ours:8.3f} s  {b / ours / 1e6:8.2f} MB/s")
print(f"Taylor uucico: {taylor:8.3f} s  {b / taylor / 1e6:8.2f} MB/s")
print(f"ratio uucp / Taylor (bytes per second): {taylor / ours:.2f}")
P
