#!/usr/bin/env bash
# Who gets which page: curl against sitedesk on loopback, one table of
# method, path, credentials, Referer, client list and settings with the
# status code and a text the reply must (or, with "!", must not) hold.
# Usage: authz.sh BIN_DIR
set -u
bin=${1:?bin directory}
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  exec 3>&- 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
gw=$work/gw
"$bin/qorusers" gen "$gw" --users 8 >/dev/null || exit 1
# User 9 logs in as himself; user 10 is also the owner of a list.
self=$("$bin/qorusers" add "$gw" --first Ulla --last Self --address ulla@x.test --web-password upw) || exit 1
owner=$("$bin/qorusers" add "$gw" --first Sales --last ListServer --address sales@x.test --web-password lpw) || exit 1
[ "$self" = 9 ] && [ "$owner" = 10 ] || { echo "unexpected user numbers $self $owner"; exit 1; }
mkfifo "$work/keys"
exec 3<>"$work/keys"

start() {   # ALLOWUSERADMIN ALLOWUSERCHANGES [TIMEOUT]
  [ -n "$pid" ] && { kill "$pid"; wait "$pid" 2>/dev/null; }
  printf '[WWWService]\r\nPORT=%s\r\nLOGIN=admin\r\nPW=secret\r\nALLOWUSERADMIN=%s\r\nALLOWUSERCHANGES=%s\r\nTIMEOUT=%s\r\n[ListServ]\r\nDisplay=SALES.SUB:Sales\r\n' \
    "$port" "$1" "$2" "${3:-10}" >"$gw/QOR3.INI"
  : >"$gw/GATES/SITEDESK.LOG"
  QOR_SITEDESK_BIND=127.0.0.1 "$bin/sitedesk" "$gw" <"$work/keys" >"$work/console.txt" 2>&1 &
  pid=$!
  for _ in $(seq 200); do grep -q "Program started" "$gw/GATES/SITEDESK.LOG" 2>/dev/null && return 0; sleep 0.05; done
  echo "sitedesk did not start:"; cat "$work/console.txt"; exit 1
}

fails=0
count=0
# method path credentials referer list settings code text
check() {
  local method=$1 path=$2 cred=$3 referer=$4 list=$5 code=$6 text=$7
  rm -f "$gw/SITEDESK.YES" "$gw/SITEDESK.NO"
  case $list in
    yes:*) printf '%s\r\n' "${list#yes:}" >"$gw/SITEDESK.YES" ;;
    no:*) printf '%s\r\n' "${list#no:}" >"$gw/SITEDESK.NO" ;;
  esac
  local args=(-s -o "$work/body" -w '%{http_code}' --max-time 20)
  [ "$cred" != - ] && args+=(-u "$cred")
  [ "$referer" != - ] && args+=(-e "http://127.0.0.1:$port/$referer")
  [ "$method" = POST ] && args+=(--data-binary "GOButton=OK&FName=&LName=")
  local got
  got=$(curl "${args[@]}" "http://127.0.0.1:$port$path")
  count=$((count + 1))
  local ok=1
  [ "$got" = "$code" ] || ok=0
  if [ "$text" != - ]; then
    if [ "${text:0:1}" = "!" ]; then grep -qF -- "${text:1}" "$work/body" && ok=0
    else grep -qF -- "$text" "$work/body" || ok=0; fi
  fi
  if [ $ok = 0 ]; then
    fails=$((fails + 1))
    echo "FAIL: $method $path cred=$cred referer=$referer list=$list: want $code '$text', got $got:"
    head -c 400 "$work/body"; echo
  fi
}

# settings: AllowUserAdmin AllowUserChanges
run_table() {
  local current=
  while read -r settings method path cred referer list code text; do
    [ -z "$settings" ] || [ "${settings:0:1}" = "#" ] && continue
    [ "$settings" != "$current" ] && { start ${settings/,/ }; current=$settings; }
    check "$method" "$path" "$cred" "$referer" "$list" "$code" "${text//_/ }"
  done
}

run_table <<'TABLE'
# settings method path                          credentials  referer        list          code text
ON,OFF  GET  /                                  -            -              -             200  configure_your_QOR_Gateway
ON,OFF  GET  /                                  -            -              no:127.       200  look_at_your_QOR_users
ON,OFF  GET  /                                  -            -              no:127.       200  !surveillance
ON,OFF  GET  /                                  -            -              yes:127.0.0.1 200  admin/txtstatus
ON,OFF  GET  /                                  -            -              yes:127.0.0.10 200 !admin/txtstatus
ON,OFF  GET  /users                             -            -              -             200  Add_a_new_user
ON,OFF  GET  /usersXYZ                          -            -              -             200  QOR_Web_Administrator,_Users
ON,OFF  GET  /users                             -            -              no:127.       200  !/admin/user
ON,OFF  GET  /groups                            -            -              -             200  <LI><A_HREF="/group0">
ON,OFF  GET  /group2                            -            -              -             200  <LI><A_HREF="/group2">
ON,OFF  GET  /group0x2                          -            -              -             200  <LI><A_HREF="/group2">
ON,OFF  GET  /group99                           -            -              -             200  <LI><A_HREF="/group0">
ON,OFF  GET  /group-1                           -            -              -             200  <LI><A_HREF="/group0">
ON,OFF  GET  /test                              -            -              -             404  function_test_was
ON,OFF  GET  /nothing%20here                    -            -              -             404  nothing%20here
ON,OFF  GET  /sign/user3                        -            -              -             200  Signature_file
ON,OFF  GET  /sign/user3                        -            -              no:127.       200  Signature_file
ON,OFF  GET  /admin/user3                       -            -              -             401  Unauthorized
ON,OFF  GET  /admin/user3                       admin:secret -              -             200  NAME="GOButton"
ON,OFF  GET  /admin/user3                       admin:Secret -              -             401  -
ON,OFF  GET  /admin/user3                       Admin:secret -              -             401  -
ON,OFF  GET  /admin/user3                       :            -              -             401  -
ON,OFF  GET  /admin/user3                       admin:secret -              no:127.       401  -
ON,OFF  GET  /admin/user3                       admin:secret -              yes:10.       401  -
ON,OFF  GET  /admin/user5/editsign.html         admin:secret -              -             200  NAME="FName"
ON,OFF  GET  /admin/user0                       admin:secret -              -             200  NAME="FName"
ON,OFF  GET  /admin/user_new                    admin:secret -              -             200  NAME="FName"_VALUE=""
ON,OFF  GET  /admin/user_new                    admin:secret -              -             200  !NewInetAddress
ON,OFF  GET  /admin/user99                      admin:secret -              -             200  User_don't_exist
ON,OFF  GET  /admin/user-3                      admin:secret -              -             200  User_don't_exist
ON,OFF  GET  /admin/user9                       Ulla:upw     -              -             401  -
ON,OFF  GET  /admin/txtstatus                   admin:secret -              -             200  STATUS.TXT_has_not_been_written_yet
ON,OFF  GET  /admin/surveillance                admin:secret -              -             200  Surveillance_of_QOR_Gateway
ON,OFF  GET  /admin/surveillance                Ulla:upw     -              -             401  -
ON,OFF  GET  /admin/surv/queue/SMTP             admin:secret -              -             200  Files_queued_in_SMTP
ON,OFF  GET  /admin/surv/tracking               admin:secret -              -             200  admin/surveillance
ON,OFF  GET  /admin/whatever                    admin:secret -              -             404  admin/whatever
ON,OFF  GET  /adminXYZ                          admin:secret -              -             404  adminXYZ
ON,OFF  POST /admin/users                       admin:secret -              -             404  admin/users
ON,OFF  POST /admin/users                       admin:secret /              -             404  admin/users
ON,OFF  POST /admin/users                       admin:secret admin/user_new no:127.       401  -
ON,OFF  POST /admin/users                       Ulla:upw     admin/user9    -             401  -
ON,OFF  POST /admin/users                       admin:secret admin/user_new -             200  User_changes_saved
ON,OFF  POST /admin/user9/editsign.html         Ulla:upw     admin/user9    -             401  -
# With user changes on, a user has his own pages, nobody else's.
ON,ON   GET  /admin/user9/editsign.html         Ulla:upw     -              -             200  Your_administrator_must_create
ON,ON   GET  /admin/user9                       Ulla:upw     -              -             200  Edit_user_preferens
ON,ON   GET  /admin/user5/editsign.html         Ulla:upw     -              -             401  -
ON,ON   GET  /admin/user5/editsign.html         admin:secret -              -             200  NAME="CREATE"
ON,ON   GET  /admin/user5                       admin:secret -              -             200  NAME="FName"
ON,ON   GET  /admin/user9                       Ulla:wrong   -              -             401  -
ON,ON   GET  /admin/user10/anything             Sales:lpw    -              -             200  !QOR_Listserver
ON,ON   GET  /admin/user10                      Sales:lpw    -              -             200  SALES.SUB
ON,ON   GET  /admin/user77/editsign.html        Ulla:upw     -              -             200  User_don't_exist
ON,ON   POST /admin/user9/editsign.html         Ulla:upw     admin/user9    -             302  /group0
ON,ON   POST /admin/user/9/x                    admin:secret admin/user9    -             302  /admin/user9
ON,ON   POST /admin/user9/editsign.html         Sales:lpw    admin/user9    -             401  -
ON,ON   POST /admin/user10                      Sales:lpw    admin/user10   -             000  -
ON,ON   POST /admin/user9                       admin:secret admin/user9    -             401  -
ON,ON   POST /admin/user9                       Ulla:upw     admin/user9    -             000  -
ON,ON   POST /admin/user9                       Ulla:upw     admin/user9    no:127.       401  -
# Without user administration the form save shows the group page and writes nothing.
OFF,OFF GET  /users                             -            -              -             200  !Add_a_new_user
OFF,OFF GET  /admin/user3                       admin:secret -              -             200  >Show</A>
OFF,OFF GET  /admin/user3                       admin:secret -              -             200  !GOButton
OFF,OFF POST /admin/users                       admin:secret admin/user3    -             200  Group_Name
TABLE

# The new user saved above with empty names created nothing.
if [ "$("$bin/qorusers" list "$gw" | wc -l)" != 10 ]; then
  echo "FAIL: the directory changed:"; "$bin/qorusers" list "$gw"; fails=$((fails + 1))
fi

# Logs, a signature and a list by curl, with user changes on.
mkdir -p "$gw/sign" "$work/outside"
printf 'Regards <FIRSTNAME>\r\n' >"$gw/sign/_default.sig"
printf 'secret of the machine\r\n' >"$work/outside/evil.log"
printf 'MIME@INET {a@x.test}\r\n<script>alert(1)</script>\r\n' >"$gw/SALES.SUB"
start ON ON
base=http://127.0.0.1:$port
enc() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="/"))' "$1"; }
expect() {   # what code body-text curl-args...
  local what=$1 code=$2 text=$3; shift 3
  local got
  got=$(curl -s -o "$work/body" -w '%{http_code}' --max-time 20 "$@")
  count=$((count + 1))
  if [ "$got" != "$code" ] || { [ "${text:0:1}" = "!" ] && grep -qF -- "${text:1}" "$work/body"; } ||
     { [ "${text:0:1}" != "!" ] && ! grep -qF -- "$text" "$work/body"; }; then
    fails=$((fails + 1)); echo "FAIL: $what: want $code '$text', got $got:"; head -c 400 "$work/body"; echo
  fi
}
# A log the tables list is served; any other .LOG is not, however it is named.
expect "listed log" 200 "Program started" -u admin:secret "$base/admin/surv/logfile/$(enc "$gw/GATES\\SITEDESK_LOG")"
for p in "$work/outside/evil_log" "$gw/GATES/../../outside/evil_log" "$gw/GATES\\..\\..\\outside\\evil_log" \
         "$work/outside/evil.log"; do
  expect "refused $p" 200 "!secret of the machine" --path-as-is -u admin:secret "$base/admin/surv/logfile/$(enc "$p")"
  grep -qF "Error reading file" "$work/body" || { fails=$((fails + 1)); echo "FAIL: $p: no error page"; }
done
grep -q "Trying to open an illegal file : " "$gw/GATES/SITEDESK.LOG" || { fails=$((fails + 1)); echo "FAIL: no illegal-file line"; }
# Ulla creates her signature and saves a text with < & > and CR LF.
# A link followed from a page elsewhere (no Referer, or a foreign one) creates nothing.
sig=$gw/sign/SelfUll1.TXT
expect "create signature, no Referer" 403 "403 Forbidden" -u Ulla:upw "$base/admin/user9/createsign.html?"
expect "create signature, foreign Referer" 403 "403 Forbidden" -u Ulla:upw -e "http://127.0.0.2:$port/admin/user9" \
  "$base/admin/user9/createsign.html?"
[ ! -e "$sig" ] || { fails=$((fails + 1)); echo "FAIL: a forged creation wrote $sig"; }
expect "create signature" 302 "/admin/user9/editsign.html" -u Ulla:upw -e "$base/admin/user9" \
  "$base/admin/user9/createsign.html?"
printf 'Regards Ulla\r\n' | cmp -s - "$sig" || { fails=$((fails + 1)); echo "FAIL: template not filled:"; od -c "$sig"; }
expect "save signature" 302 "/group" -u Ulla:upw -e "$base/admin/user9/editsign.html" \
  --data-binary 'TEXT=a+%3C+b+%26+c+%3E+d%0D%0Asecond&SAVE=SAVE' "$base/admin/user9/editsign"
printf 'a < b & c > d\r\nsecond' | cmp -s - "$sig" || { fails=$((fails + 1)); echo "FAIL: signature bytes:"; od -c "$sig" | head; }
expect "signature shown" 200 "<pre>a &lt; b &amp; c &gt; d" "$base/sign/user9"
expect "editor escaped" 200 ">a &lt; b &amp; c &gt; d" -u Ulla:upw "$base/admin/user9/editsign.html"
# A member line with a script shows as text; two edits at once both land.
expect "script member" 200 "<OPTION>&lt;script&gt;alert(1)&lt;/script&gt;" -u Sales:lpw "$base/admin/user10"
grep -qF "<script>" "$work/body" && { fails=$((fails + 1)); echo "FAIL: a member line ran as markup"; }
post_list() { curl -s -o /dev/null --max-time 20 -u Sales:lpw -e "$base/admin/user10" --data-binary "$1" "$base/admin/user10"; }
posts=()
for i in $(seq 8); do post_list "FormName=AddInterNet&iname=m$i%40x.test&Character_conversion=MIME" & posts+=($!); done
post_list 'FormName=ListServerEditForm&oldvalue=MIME%40INET+%7Ba%40x.test%7D&EditName=MIME%40INET+%7Bedited%40x.test%7D&OK=OK' &
posts+=($!)
wait "${posts[@]}"   # not the server
for i in $(seq 8); do grep -qF "MIME@INTERNET {m$i@x.test}" "$gw/SALES.SUB" || { fails=$((fails + 1)); echo "FAIL: member m$i lost"; }; done
grep -qF "{edited@x.test}" "$gw/SALES.SUB" && ! grep -qF "{a@x.test}" "$gw/SALES.SUB" ||
  { fails=$((fails + 1)); echo "FAIL: the edit was lost:"; cat "$gw/SALES.SUB"; }

# A request line, headers and body of raw bytes: an absolute URL is routed
# as its path.
start ON OFF
got=$(curl -s -o "$work/body" -w '%{http_code}' --request-target "http://example.test/users" "http://127.0.0.1:$port/")
grep -q "Add a new user" "$work/body" && [ "$got" = 200 ] || { echo "FAIL: absolute URL: $got"; fails=$((fails + 1)); }

echo "table and pages done ($SECONDS s)"
# A client that asks for the page of 100,000 users and never reads frees
# its slot within TimeOut.
big=$work/big
"$bin/qorusers" gen "$big" --users 100000 >/dev/null || exit 1
kill "$pid"; wait "$pid" 2>/dev/null
printf '[WWWService]\r\nPORT=%s\r\nLOGIN=admin\r\nPW=secret\r\nTIMEOUT=3\r\n' "$port" >"$big/QOR3.INI"
QOR_SITEDESK_BIND=127.0.0.1 "$bin/sitedesk" "$big" <"$work/keys" >"$work/console.txt" 2>&1 &
pid=$!
for _ in $(seq 400); do grep -q "Program started" "$big/GATES/SITEDESK.LOG" 2>/dev/null && break; sleep 0.05; done
python3 - "$port" "$big/GATES/SITEDESK.LOG" <<'PY' || fails=$((fails + 1))
import socket, sys, time
port, log = int(sys.argv[1]), sys.argv[2]
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect(("127.0.0.1", port))
s.sendall(b"GET /users HTTP/1.0\r\n\r\n")
start = time.time()
# TimeOut is 3 s; the page may first fill the socket's buffers.
while time.time() - start < 30:
    if b"Send Failed, error: 10060" in open(log, "rb").read():
        break
    time.sleep(0.1)
else:
    print("FAIL: the slot of a client that never reads was not freed")
    sys.exit(1)
PY
# The line is in the file a moment before the thread is through.
freed=0
for _ in $(seq 20); do
  : >"$work/console.txt"
  printf u >&3
  sleep 0.2
  grep -q "Used threads" "$work/console.txt" && ! grep -q "   Thread" "$work/console.txt" && { freed=1; break; }
done
[ $freed = 1 ] || { echo "FAIL: a slot is still busy"; cat "$work/console.txt"; fails=$((fails + 1)); }
got=$(curl -s -o /dev/null -w '%{http_code}' --max-time 20 "http://127.0.0.1:$port/users")
[ "$got" = 200 ] || { echo "FAIL: /users after the stalled client: $got"; fails=$((fails + 1)); }

echo "$count cases, $fails failed ($SECONDS s)"
[ $fails = 0 ]
