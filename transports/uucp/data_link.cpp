/*
 * Runs the caller's side of a UUCP conversation over TCP: connect, login chat, opening handshake,
 * raw buffers for the transfer, closing handshake. Receiving goes through WaitReadable and sending
 * through SendBytes, and both take their time limit from WaitBudgetMs, which also honours a
 * deadline set around a whole step. A dialogue step that times out or gets a wrong answer returns
 * 0, while socket errors, cancels and oversized input throw CDataLinkError. Cancel shares the
 * socket with the running session, so opening, shutting down and closing it happen under
 * socketMu_.
 */
#include "transports/uucp/data_link.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/clock/clock.h"
#include "transports/common/ras_share.h"
#include "platform/text/text.h"
#include "transports/uucp/chat.h"

namespace qor::transports::uucp {

namespace net = platform::net;

namespace {

// Marks the start of a handshake string; octal 020, as the log text in ReceiveHandShakeStr writes
// it.
constexpr char kDle = 0x10;

// Texts for the codes that are not socket errors.
std::string SystemText(int code) {
  switch (code) {
    case 0: return "The UUCP host did not answer in time";
    case kLinkInputTooLong: return "The UUCP host sent more than the buffer holds";
    case kLinkFileTooLarge: return "The UUCP host sent a file larger than MaxFileSize";
    case kLinkFinalHandshakeEarly: return "The UUCP host ended the conversation in the middle of a transfer";
    case kLinkCancelled: return "The operation was canceled by the user";
    case kLinkHostNotFound: return "No such host is known";
    default: return "Unknown error " + std::to_string(code);
  }
}

}  // namespace

std::string WinsockErrorText(int code) {
  switch (code) {
    case 10036: return "WSA:Outstanding blocking call";
    case 10048: return "WSA:Address already in use!";
    case 10050: return "WSA:Network is down!";
    case 10051: return "WSA:Network is unreachable!";
    case 10052: return "WSA:Network dropped connection on reset!";
    case 10053: return "WSA:Connection aborted!";
    case 10054: return "WSA:Connection reset by peer!";
    case 10057: return "WSA:Socket closed by peer!";
    case 10060: return "WSA:Connection timed out!";
    case 10061: return "WSA:Connection refused!";
    case 10064: return "WSA:Remote host is down!";
    case 10065: return "WSA:No route to host!";
    case 10093: return "WSA:Nothing initialized";
    default: return "Socket error.";
  }
}

// Codes 10000 to 10999 are looked up as Winsock errors, the rest as the link's own codes. Code 0
// gives "Error=0: The UUCP host did not answer in time."
std::string CDataLinkError::ErrorText() const {
  std::string text = code_ >= 10000 && code_ <= 10999 ? WinsockErrorText(code_)
                                                      : SystemText(code_);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Error=%d: ", code_);
  return buffer + text + ".";
}

// ---- CDataLink ---------------------------------------------------------------

int CDataLink::CheckShere(const std::string& text, std::string* hostName) {
  // "Shere=gate" gives the head "SHERE" and the host "gate". Without "=", find returns npos, so
  // the head is the whole text and the host name stays empty.
  std::size_t eq = text.find('=');
  std::string head = platform::text::UpperAscii(platform::text::TrimBlanks(text.substr(0, eq)));
  if (head != "SHERE") {
    log_.LogMessage(0, "Didn't get Shere! aborting UUCP session.");
    return 0;
  }
  *hostName = eq == std::string::npos ? std::string() : text.substr(eq + 1);
  return 1;
}

// Accepts an answer that begins with exactly "ROK" and reads the options behind it; the known
// refusals differ in their log text but return 0 alike.
int CDataLink::CheckROK(const std::string& text) {
  if (!text.starts_with("ROK")) {
    if (text.starts_with("RLCK") || text.starts_with("RCB"))
      log_.LogMessage(0, "Got RLCK, the machines are already talking, aborting this UUCP session.");
    else if (text.starts_with("RBADSEQ"))
      log_.LogMessage(0, "Got RBADSEQ, (Bad sequence number)! Aborting UUCP session.");
    else if (text.starts_with("RLOGIN"))
      log_.LogMessage(0, "Got RLOGIN, You are probably using wrong login name.");
    else if (text.starts_with("RYou are unknown to me"))
      log_.LogMessage(0, "Got 'RYou are unknown to me', You are probably using wrong login name.");
    else
      log_.LogMessage(0, "Got unknowed string, when expecting ROK.");
    return 0;
  }
  log_.LogMessage(1, "Found ROK");
  // Upper-cased so that options match in either case: "ROK -r" leaves "-R" after the blanks are
  // dropped and sets restart_.
  std::string rest = platform::text::UpperAscii(text.substr(3));
  auto dropSpaces = [&] { rest.erase(0, rest.size() - platform::text::TrimLeadingSpaces(rest).size()); };
  dropSpaces();
  while (!rest.empty()) {
    if (rest.starts_with("-R")) {
      restart_ = 1;
      log_.LogMessage(1, "[ROK]Found '-R'");
      rest.erase(0, 2);
    } else if (rest.starts_with("-ULIMIT")) {
      log_.LogMessage(1, "[ROK]Found '-ULIMIT'");
      rest.erase(0, 7);
    } else if (rest.starts_with("-XLEVEL")) {
      log_.LogMessage(1, "[ROK]Found '-xLEVEL'");
      rest.erase(0, 7);
    } else {
      log_.LogMessage(1, "[ROK]Found empty unknowned.");
      // Takes away one character, so the loop comes to an end on unknown text. The value in
      // "-ULIMIT=5" goes this way too, first "=" and then "5".
      rest.erase(0, 1);
    }
    dropSpaces();
  }
  return 1;
}

// ---- CTcpDataLink --------------------------------------------------------------

CTcpDataLink::CTcpDataLink(const UucpSettings& settings, UucpLogger& log)
    : CDataLink(settings, log) {}

CTcpDataLink::~CTcpDataLink() { CloseSocket(); }

// Meant to run beside the session's thread. The flag is set before the shutdown, so that a wait
// woken by it finds the cancel and reports that, not a socket error. The socket is shut down but
// not closed, since the session may still be using it.
void CTcpDataLink::Cancel() {
  cancelled_ = true;
  std::lock_guard<std::mutex> lock(socketMu_);
  if (socket_.IsOpen()) socket_.Shutdown();
}

void CTcpDataLink::CloseSocket() {
  std::lock_guard<std::mutex> lock(socketMu_);
  socket_.Close();
}

void CTcpDataLink::TouchIdle() {
  if (settings_.dialUp && dialUp_ != nullptr) dialUp_->TouchIdle();
}

void CTcpDataLink::ThrowIfCancelled() {
  if (cancelled_) throw CDataLinkError(kLinkCancelled);
}

// A cancel goes first, because the shutdown it causes also shows up as a socket error. A last
// error of 0 becomes kNotConnected, as code 0 would be reported as a host that did not answer in
// time.
void CTcpDataLink::ThrowSocketError() {
  ThrowIfCancelled();
  int code = net::LastError();
  throw CDataLinkError(code == 0 ? net::kNotConnected : code);
}

// Returns 1 once the script has been played through and 0 when a text it waits for does not come;
// failing to resolve or connect throws.
int CTcpDataLink::Logon() {
  std::vector<ExpectSendPair> pairs;
  try {
    std::size_t dropped = 0;
    pairs = ParseChatScript(settings_.systems,
                            {settings_.userId1, settings_.pw1, settings_.userId2, settings_.pw2},
                            &dropped);
    if (dropped)
      log_.LogMessage(0, "The login script holds more than %zu pairs; %zu pairs are not used.",
                      kMaxChatPairs, dropped);
  } catch (const std::exception&) {
    return 0;
  }

  ThrowIfCancelled();
  std::optional<std::uint32_t> ip = net::Resolve(settings_.tel);
  if (!ip) throw CDataLinkError(kLinkHostNotFound);
  net::Address remote{*ip, static_cast<std::uint16_t>(settings_.ipPort)};
  // Connect in short slices so that a cancel is seen while the host is silent.
  std::int64_t deadline = platform::clock::MonotonicMillis() + std::int64_t{settings_.ipTimeOut} * 1000;
  for (;;) {
    ThrowIfCancelled();
    TouchIdle();
    std::int64_t left = deadline - platform::clock::MonotonicMillis();
    int err = 0;
    // The slice is what is left, held between 1 and 1000 ms. With 2500 ms left and a silent host
    // the tries last about 1000, 1000 and 500 ms. An error other than a timeout, such as a
    // refusal, ends the loop at once.
    net::Socket s = net::Connect(remote, std::clamp<std::int64_t>(left, 1, 1000), &err);
    if (s.IsOpen()) {
      // Stored under the lock, so Cancel sees either no socket or the finished one.
      std::lock_guard<std::mutex> lock(socketMu_);
      socket_ = std::move(s);
      break;
    }
    if (err != net::kTimedOut || platform::clock::MonotonicMillis() >= deadline)
      throw CDataLinkError(err ? err : net::kTimedOut);
  }
  // A cancel that came before the socket was stored had nothing to shut down; it is noticed here.
  ThrowIfCancelled();

  // The whole chat gets IpTimeOut for each text it waits for, not for each
  // byte: a host that drips its prompt cannot keep the call.
  std::int64_t waits = 0;
  // Counts the texts the loop below will wait for; an empty first one is skipped there. The script
  // "" "" ogin: $u1 word: $p1 has two waits, so with an ipTimeOut of 30 the chat may take 60
  // seconds.
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (i != 0 || !pairs[i].expect.empty()) ++waits;
  ScopedDeadline chat(*this,
                      platform::clock::MonotonicMillis() +
                          std::max<std::int64_t>(waits, 1) * settings_.ipTimeOut * 1000,
                      "the login chat");
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const ExpectSendPair& p = pairs[i];
    // Skips the whole pair, its send text included: the chat then begins by listening for the
    // second pair.
    if (i == 0 && p.expect.empty()) continue;
    if (!WaitForString(p.expect)) {
      log_.LogMessage(0, "Error when waiting for '%s'", p.expect.c_str());
      return 0;
    }
    if (!SendStr(p.send + "\r\n", p.secret)) {
      log_.LogMessage(0, "Error when trying to send '%s'", p.secret ? "********" : p.send.c_str());
      return 0;
    }
  }
  log_.LogMessage(1, "We should now be logged in.");
  return 1;
}

// Gives 1 with a byte in *c, 0 on a timeout and -1 when the peer has closed; socket errors and
// cancels throw. The two texts serve the log.
int CTcpDataLink::ReceiveByte(char* c, const char* expectedForLog, const std::string& soFar) {
  int w = WaitReadable(true, true, true);
  if (w < 0) {
    log_.LogMessage(0, "Got socket error, when waiting for '%s', received sofar:'%s'", expectedForLog,
                    soFar.c_str());
    ThrowSocketError();
  }
  if (w == 0) return 0;
  long n = socket_.Receive(c, 1);
  if (n < 0) ThrowSocketError();
  if (n == 0) return -1;
  return 1;
}

int CTcpDataLink::WaitForString(const std::string& expected) {
  log_.LogMessage(1, "Waiting for string '%s'", expected.c_str());
  TouchIdle();
  std::string soFar;
  for (;;) {
    char c = 0;
    int r = ReceiveByte(&c, expected.c_str(), soFar);
    if (r == 0) {
      log_.LogMessage(0, "Got timeout, when waiting for '%s', received sofar:'%s'", expected.c_str(),
                      soFar.c_str());
      return 0;
    }
    if (r < 0) return 0;
    log_.LogMessage(3, "Received %c", c);
    soFar += c;
    // Compares the tail of what has come, so "word:" is found at the end of "Password:". An empty
    // expected text matches after the first byte, which is why Logon counts a wait for it.
    if (soFar.size() >= expected.size() &&
        soFar.compare(soFar.size() - expected.size(), expected.size(), expected) == 0)
      return 1;
    if (soFar.size() > kMaxHandshakeText) {
      log_.LogMessage(0, "Got too much text, when waiting for '%s'.", expected.c_str());
      throw CDataLinkError(kLinkInputTooLong);
    }
  }
}

// Returns 1 or throws from SendBytes. With secret set the text stays out of the log.
int CTcpDataLink::SendStr(const std::string& text, bool secret) {
  if (!secret) log_.LogMessage(3, "[SendStr]Sending:%s:", text.c_str());
  TouchIdle();
  ThrowIfCancelled();
  SendBytes(text.data(), text.size());
  return 1;
}

int CTcpDataLink::SendHandShakeStr(const std::string& text) {
  log_.LogMessage(3, "[SendHandShakeStr]Sending:%s:", text.c_str());
  TouchIdle();
  ThrowIfCancelled();
  // The frame is DLE, the text, NUL: "Ut" goes out as the four bytes 0x10, "U", "t", 0x00.
  std::string wire;
  wire += kDle;
  wire += text;
  wire += '\0';
  SendBytes(wire.data(), wire.size());
  return 1;
}

// Passes over bytes until a DLE, then gathers the text up to a NUL or line feed, which is not
// stored. Returns 0 on a timeout or a closed connection. With skip, a first byte other than DLE is
// taken as the start of a leftover command block.
int CTcpDataLink::ReceiveHandShakeStr(std::string* text, bool skip) {
  text->clear();
  TouchIdle();
  // One limit for the whole string, as each single byte would otherwise start the wait afresh.
  ScopedDeadline whole(*this, platform::clock::MonotonicMillis() + std::int64_t{settings_.ipTimeOut} * 1000,
                       "a handshake string");
  bool waitingDle = true;
  std::string before;
  for (;;) {
    char c = 0;
    int r = ReceiveByte(&c, waitingDle ? "DLE" : "NUL", waitingDle ? before : *text);
    if (r == 0) {
      log_.LogMessage(0, "Got timeout, received so-far:'%s'", before.c_str());
      return 0;
    }
    if (r > 0 && skip && waitingDle && c != kDle) {
      // The rest of the peer's last 512-byte command block.
      char discard[511];
      // With the byte already read, 511 more complete the 512. One receive may bring fewer; what
      // is left then falls to the DLE search below.
      if (WaitReadable(true, false, true) > 0) {
        long n = socket_.Receive(discard, sizeof discard);
        if (n < 0) ThrowSocketError();
        if (n == 0) r = -1;
      }
      if (r > 0) r = ReceiveByte(&c, "DLE", before);
      if (r == 0) {
        log_.LogMessage(0, "Got timeout, received so-far:'%s'", before.c_str());
        return 0;
      }
      // The block is skipped once; from here on stray bytes are gathered in before and count
      // towards its limit.
      skip = false;
    }
    if (r < 0) {
      log_.LogMessage(0, "Connection closed. Receied '%s', when wanting DLE.", before.c_str());
      return 0;
    }
    if (waitingDle) {
      if (c != kDle) {
        log_.LogMessage(1, "Got %c (%3d), when expected DLE (020), when doing initial handshake.", c,
                        static_cast<unsigned char>(c));
        before += c;
        if (before.size() > kMaxHandshakeText) throw CDataLinkError(kLinkInputTooLong);
      } else {
        waitingDle = false;
      }
      continue;
    }
    if (c == '\0' || c == '\n') return 1;
    *text += c;
    if (text->size() > kMaxHandshakeText) throw CDataLinkError(kLinkInputTooLong);
  }
}

// Plays the opening in the order the peer expects: its Shere, our name, its ROK, its protocol
// list, our choice. For a node named gate the second step sends "Sgate -R". The answer "UN" tells
// the peer that no protocol fits.
int CTcpDataLink::InitialHandShake(char* protocol) {
  std::string text;
  if (!ReceiveHandShakeStr(&text, false)) {
    log_.LogMessage(0, "Error receiving 'SHere' string, closing UUCP session.");
    return 0;
  }
  log_.LogMessage(0, "Received:%s:", text.c_str());
  std::string host;
  if (!CheckShere(text, &host)) return 0;
  log_.LogMessage(2, "[SHere]ok");
  if (!SendHandShakeStr("S" + settings_.nodeName + " -R")) {
    log_.LogMessage(0, "Error sending 'Shostname' string, closing UUCP session.");
    return 0;
  }
  if (!ReceiveHandShakeStr(&text, false)) {
    log_.LogMessage(0, "Error receiving 'ROK' string, closing UUCP session.");
    return 0;
  }
  log_.LogMessage(3, "[ROK]Received:%s:", text.c_str());
  if (!CheckROK(text)) return 0;
  if (!ReceiveHandShakeStr(&text, false)) {
    log_.LogMessage(0, "Error receiving '-Pprotocols' closing UUCP session.");
    return 0;
  }
  log_.LogMessage(1, "[Pprotocols]Received:%s:", text.c_str());
  *protocol = 't';
  if (text.find('t') == std::string::npos) {
    log_.LogMessage(0, "No common UUCP protocol, ABORTING!");
    SendHandShakeStr("UN");
    return 0;
  }
  if (!SendHandShakeStr("Ut")) return 0;
  log_.LogMessage(1, "Initial handshake preformed successfully.");
  return 1;
}

void CTcpDataLink::FinalHandShake() {
  // Closes the socket on each way out, also when ReceiveHandShakeStr throws.
  struct Closer {
    CTcpDataLink* link;
    ~Closer() { link->CloseSocket(); }
  } closer{this};
  bool sent = false;
  try {
    sent = SendHandShakeStr("OOOOOO") != 0;
  } catch (const CDataLinkError&) {
    sent = false;
  }
  if (!sent) {
    log_.LogMessage(3, "[FinalHandShake] Could not send final handshake, closing socket anyway.");
    return;
  }
  std::string reply;
  // The return value is not needed: a reply that did not come leaves the text empty or cut short,
  // and the comparison below logs it.
  ReceiveHandShakeStr(&reply, true);
  if (reply != "OOOOOO" && reply != "OOOOOOO")
    log_.LogMessage(3, "[FinalHandShake] didn't receive right finalhandshake:%s", reply.c_str());
}

// The longest the next wait may last: ipTimeOut, or the rest of the deadline if that is shorter.
// With 30 seconds and 5000 ms left it gives 5000. A deadline_ of 0 means none is set; a result of
// 0 means the time is up, and callers treat it as a timeout.
std::int64_t CTcpDataLink::WaitBudgetMs() {
  std::int64_t wait = std::int64_t{settings_.ipTimeOut} * 1000;
  if (deadline_ == 0) return wait;
  std::int64_t left = deadline_ - platform::clock::MonotonicMillis();
  if (left > 0) return std::min(wait, left);
  NoteTimeOut();
  return 0;
}

// Logs a passed deadline once, remembering it in deadlineLogged_, since several waits may run into
// the same one. Does nothing when ipTimeOut ended the wait before the deadline.
void CTcpDataLink::NoteTimeOut() {
  if (deadline_ == 0 || deadlineLogged_ == deadline_ ||
      platform::clock::MonotonicMillis() < deadline_)
    return;
  deadlineLogged_ = deadline_;
  log_.LogMessage(0, "The UUCP host is too slow: the time for %s is over.", deadlineWhat_);
}

// Negative for an error or a cancel, 0 for a timeout, positive when there is something to read.
// Without withTimeout it just looks and returns at once.
int CTcpDataLink::WaitReadable(bool /*readable*/, bool /*exceptions*/, bool withTimeout) {
  TouchIdle();
  if (cancelled_) return -1;
  if (!withTimeout) return socket_.WaitReadable(0);
  std::int64_t wait = WaitBudgetMs();
  if (wait == 0) return 0;
  int w = socket_.WaitReadable(wait);
  if (w == 0) NoteTimeOut();
  return w;
}

void CTcpDataLink::SendBytes(const void* data, std::size_t length) {
  ThrowIfCancelled();
  // A host that stops reading must not hold the call: the send is bounded
  // like every receive.
  std::int64_t wait = WaitBudgetMs();
  int rc = wait == 0 ? net::kTimedOut : socket_.SendBytes(data, length, wait);
  if (rc == net::kTimedOut) {
    NoteTimeOut();
    log_.LogMessage(0, "[SendBuffer] Timeout.");
    // A cancel during the wait is reported as such and not as a timeout.
    ThrowIfCancelled();
    throw CDataLinkError(net::kTimedOut);
  }
  if (rc != 0) ThrowSocketError();
}

std::size_t CTcpDataLink::SendBuffer(const void* buffer, std::size_t length) {
  TouchIdle();
  SendBytes(buffer, length);
  return length;
}

// Fills the buffer to length or throws; a peer that closes first gives 0, even if part of the data
// has arrived.
std::size_t CTcpDataLink::ReceiveBuffer(void* buffer, std::size_t length) {
  TouchIdle();
  char* out = static_cast<char*>(buffer);
  std::size_t got = 0;
  while (got < length) {
    int w = WaitReadable(true, false, true);
    if (w == 0) {
      log_.LogMessage(0, "[ReceiveBuffer] Timeout.");
      ThrowIfCancelled();
      throw CDataLinkError(net::kTimedOut);
    }
    if (w < 0) {
      log_.LogMessage(0, "[ReceiveBuffer] Socket error in select.");
      ThrowSocketError();
    }
    long n = socket_.Receive(out + got, length - got);
    if (n < 0) ThrowSocketError();
    if (n == 0) return 0;
    got += static_cast<std::size_t>(n);
    // Tested on the start of the buffer after each receive, as soon as the 7 bytes of DLE and six
    // "O" can be there, so a peer that hangs up early is noticed without waiting for the full
    // length.
    if (got >= 7 && out[0] == kDle && std::string_view(out + 1, 6) == "OOOOOO") {
      log_.LogMessage(0, "Received FinalHandshake string, at wrong time!!!");
      throw CDataLinkError(kLinkFinalHandshakeEarly);
    }
  }
  return got;
}

}  // namespace qor::transports::uucp
