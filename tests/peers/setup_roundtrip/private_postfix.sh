# Sourced by a case body of tests/peers/smtpsend/netns_case.sh (its
# until_true and tcp_up helpers): a Postfix of its own inside the private
# network namespace, relaying example.net, with the dialogue of every
# loopback client in its log. Needs root (its daemons run as postfix).
# private_postfix <dir> <ip>: a Postfix of its own on ip:25 (loopback of the
# namespace only), with its queue, logs and flush service under dir.
private_postfix() {
  local pfx=$1 ip=$2
  mkdir -p "$pfx/etc" "$pfx/data" "$pfx/queue"
  chmod 755 "$pfx" "$pfx/etc"
  cat > "$pfx/etc/main.cf" <<CF
compatibility_level = 3.6
queue_directory = $pfx/queue
data_directory = $pfx/data
mail_owner = postfix
setgid_group = postdrop
inet_interfaces = loopback-only
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
mydestination =
relay_domains = example.net
fast_flush_domains = example.net
default_transport = discard
smtpd_helo_required = yes
debug_peer_list = 127.0.0.0/8
maillog_file = $pfx/maillog
maillog_file_prefixes = $pfx
smtputf8_enable = no
biff = no
CF
  cat > "$pfx/etc/master.cf" <<CF
$ip:25    inet n - n - - smtpd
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
CF
  ( cd "$pfx/queue" &&
    for d in active bounce corrupt defer deferred flush hold incoming private saved trace; do
      mkdir -p "$d"; chown postfix:root "$d"; chmod 700 "$d"
    done &&
    mkdir -p maildrop public pid &&
    chown postfix:postdrop maildrop public && chmod 730 maildrop && chmod 710 public &&
    chown postfix "$pfx/data" )
  /usr/sbin/postfix -c "$pfx/etc" start || { echo "Postfix did not start"; exit 98; }
  until_true 20 tcp_up "$ip" 25 || { echo "Postfix on $ip does not listen"; exit 98; }
}
