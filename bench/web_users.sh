#!/usr/bin/env bash
# The page of all users under load, against nginx serving the same bytes,
# and the time a user-table rebuild takes as the directory grows.
# Not part of make check. Usage: [SIZES="1000 10000"] bench/web_users.sh [build dir]
# Targets at 10,000 users: at least 0.5x nginx on 1 connection and 1.0x on 16.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin=$build/bin
work=$(mktemp -d)
# nginx's worker runs as another user: it must be able to read the page.
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# Requests per second of one wrk run.
rate() {   # url connections
  local threads=$(( $2 < 2 ? $2 : 2 ))   # wrk needs a connection per thread
  wrk -t"$threads" -c"$2" -d10s -H 'Connection: close' "$1" | awk '/Requests\/sec/ { print $2 }'
}
ms() { curl -s -o /dev/null -w '%{time_total}' "$1" | awk '{ printf "%.1f", $1 * 1000 }'; }

printf '%-8s %-6s %14s %14s %8s\n' users conns "sitedesk r/s" "nginx r/s" ratio
previous=
rebuilds=()
for users in ${SIZES:-1000 10000 100000}; do
  gw=$work/gw$users
  "$bin/qorusers" gen "$gw" --users "$users" >/dev/null
  port=$(free_port)
  printf '[WWWService]\r\nPORT=%s\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERADMIN=ON\r\n' "$port" >"$gw/QOR3.INI"
  mkfifo "$work/keys$users"
  exec {keys}<>"$work/keys$users"
  QOR_SITEDESK_BIND=127.0.0.1 "$bin/sitedesk" "$gw" <"$work/keys$users" >/dev/null 2>&1 &
  sd=$!
  pids+=("$sd")
  until grep -q "Program started" "$gw/GATES/SITEDESK.LOG" 2>/dev/null; do sleep 0.1; done

  # nginx with the same bytes, loopback only, no keep-alive.
  ng=$work/nginx$users
  mkdir -p "$ng/www"
  curl -s -o "$ng/www/users" "http://127.0.0.1:$port/users"
  nport=$(free_port)
  cat >"$ng/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $ng/nginx.pid;
error_log $ng/error.log;
events { worker_connections 256; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $ng; proxy_temp_path $ng; fastcgi_temp_path $ng; uwsgi_temp_path $ng; scgi_temp_path $ng;
  server {
    listen 127.0.0.1:$nport;
    root $ng/www;
    default_type text/html;
  }
}
CONF
  nginx -c "$ng/nginx.conf" -p "$ng" &
  pids+=("$!")
  until curl -s -o /dev/null "http://127.0.0.1:$nport/users"; do sleep 0.1; done
  chmod -R a+rX "$ng/www"
  same=$(curl -s "http://127.0.0.1:$nport/users" | cmp -s - "$ng/www/users" && echo yes || echo no)
  if [ "$same" != yes ]; then
    echo "nginx does not serve the saved page:" >&2
    curl -si "http://127.0.0.1:$nport/users" | head -5 >&2
    exit 1
  fi

  for c in 1 16; do
    ours=$(rate "http://127.0.0.1:$port/users" "$c")
    theirs=$(rate "http://127.0.0.1:$nport/users" "$c")
    printf '%-8s %-6s %14s %14s %8s\n' "$users" "$c" "$ours" "$theirs" \
      "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  done

  # A changed address file makes the next group page rebuild the table.
  ms "http://127.0.0.1:$port/group1" >/dev/null
  touch "$gw/GATES/PRIV.INT"
  first=$(ms "http://127.0.0.1:$port/group1")
  second=$(ms "http://127.0.0.1:$port/group1")
  rebuilds+=("$users $first $second")
  printf 'q' >&"$keys"
  exec {keys}>&-
done

echo
printf '%-8s %16s %16s %12s %8s\n' users "rebuilding (ms)" "next page (ms)" "rebuild (ms)" growth
previous=
for line in "${rebuilds[@]}"; do
  read -r users first second <<<"$line"
  cost=$(awk -v a="$first" -v b="$second" 'BEGIN { printf "%.1f", a - b }')
  growth=-
  [ -n "$previous" ] && growth=$(awk -v a="$cost" -v b="$previous" 'BEGIN { printf "x%.1f", (b > 0 ? a / b : 0) }')
  printf '%-8s %16s %16s %12s %8s\n' "$users" "$first" "$second" "$cost" "$growth"
  previous=$cost
done
echo "(wrk counts each sitedesk reply as a read error too, since it ends with the connection: compare the requests)"
