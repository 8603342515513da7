/*
 * Plays the host side of a UUCP call for tests. FakeHost listens on a loopback port and runs the
 * test's script on its own thread for a single connection. The script talks through HostConn,
 * whose readers are all built on ReadExactly, so each takes just the bytes of its own unit and
 * leaves the rest for the next call. Notes and the done flag carry results back to the test
 * thread.
 */
#include "transports/uucp/testing/fake_host.h"

#include <chrono>

namespace qor::transports::uucp::testing {

namespace net = platform::net;

// Limit for a single wait, not a whole read: each arriving piece starts it again.
constexpr std::int64_t kWaitMs = 20000;

bool HostConn::SendRaw(const std::string& bytes) { return s_.SendAll(bytes) == 0; }

bool HostConn::SendHandshake(const std::string& text) {
  std::string w;
  w += '\x10';
  w += text;
  w += '\0';
  return SendRaw(w);
}

bool HostConn::ReadExactly(std::size_t n, std::string* out) {
  out->clear();
  while (out->size() < n) {
    if (s_.WaitReadable(kWaitMs) <= 0) return false;
    char buf[4096];
    // A stream may deliver fewer bytes than asked, hence the loop. The cap keeps bytes of the next
    // unit out of this one.
    long got = s_.Receive(buf, std::min(sizeof buf, n - out->size()));
    if (got <= 0) return false;
    out->append(buf, static_cast<std::size_t>(got));
  }
  return true;
}

bool HostConn::ReadHandshake(std::string* text) {
  text->clear();
  std::string c;
  do {
    if (!ReadExactly(1, &c)) return false;
  } while (c[0] != '\x10');
  for (;;) {
    if (!ReadExactly(1, &c)) return false;
    // A newline ends the text as well as NUL does.
    if (c[0] == '\0' || c[0] == '\n') return true;
    *text += c;
  }
}

bool HostConn::SendCommand(const std::string& text) {
  std::string w = text;
  // Rounds up with at least one NUL: 10 characters fill 512 bytes, 511 also 512, but 512 take
  // 1024.
  w.resize((text.size() / 512 + 1) * 512, '\0');
  return SendRaw(w);
}

bool HostConn::ReadCommand(std::string* text) {
  std::string block;
  if (!ReadExactly(512, &block)) return false;
  *text = block.substr(0, block.find('\0'));
  return true;
}

// The length goes first, high byte first: 300 is sent as 0, 0, 1, 44. Empty data sends just a zero
// length, which ReadFile takes as the end of the file.
bool HostConn::SendBlock(const std::string& data) {
  std::string w(4, '\0');
  std::uint32_t n = static_cast<std::uint32_t>(data.size());
  w[0] = static_cast<char>(n >> 24);
  w[1] = static_cast<char>(n >> 16);
  w[2] = static_cast<char>(n >> 8);
  w[3] = static_cast<char>(n);
  return SendRaw(w + data);
}

bool HostConn::ReadFile(std::string* data) {
  data->clear();
  for (;;) {
    std::string head;
    if (!ReadExactly(4, &head)) return false;
    // The casts to unsigned char stop bytes from 0x80 up from being sign-extended into the higher
    // ones.
    std::uint32_t n = (std::uint32_t{static_cast<unsigned char>(head[0])} << 24) |
                      (std::uint32_t{static_cast<unsigned char>(head[1])} << 16) |
                      (std::uint32_t{static_cast<unsigned char>(head[2])} << 8) |
                      std::uint32_t{static_cast<unsigned char>(head[3])};
    if (n == 0) return true;
    std::string part;
    if (!ReadExactly(n, &part)) return false;
    *data += part;
  }
}

bool HostConn::ReadUntil(const std::string& what, std::string* got) {
  std::string text, c;
  for (;;) {
    if (!ReadExactly(1, &c)) return false;
    text += c;
    if (text.size() >= what.size() && text.compare(text.size() - what.size(), what.size(), what) == 0)
      break;
  }
  if (got) *got = text;
  return true;
}

// The steps must keep this order, as each read waits for the caller's answer. On failure the text
// names the step that broke.
std::string HostConn::Accept(const std::string& rok, const std::string& protocols) {
  if (!SendHandshake("Shere=fakehost")) return "send Shere";
  std::string s;
  if (!ReadHandshake(&s)) return "read S";
  if (s.rfind("S", 0) != 0) return "bad S: " + s;
  if (!SendHandshake(rok) || !SendHandshake(protocols)) return "send ROK";
  std::string u;
  if (!ReadHandshake(&u)) return "read U";
  if (u != "Ut") return "bad U: " + u;
  return {};
}

FakeHost::FakeHost(Script script) : script_(std::move(script)) {
  int err = 0;
  // Port 0 lets the system choose a free one. Listening starts before the thread does, so a test
  // can connect as soon as the constructor returns.
  listener_ = net::Listen(net::Address{0x7f000001, 0}, 4, &err);
  port_ = listener_.Local().port;
  thread_ = std::thread([this] {
    net::Address peer;
    int e = 0;
    net::Socket s = net::Accept(listener_, &peer, &e);
    if (s.IsOpen()) {
      HostConn conn(s);
      script_(conn);
      // Let the other side see the end of the conversation before the close.
      s.WaitReadable(200);
    }
    done_ = true;
  });
}

FakeHost::~FakeHost() {
  // Must precede the join, as the thread may still be waiting in Accept for a call that never
  // came.
  listener_.Shutdown();
  if (thread_.joinable()) thread_.join();
}

bool FakeHost::Wait(std::int64_t ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done_ && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done_;
}

// Locked because the script runs on the host's thread while the test reads the notes from its own.
void FakeHost::Note(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  notes_.push_back(text);
}

std::vector<std::string> FakeHost::Notes() {
  std::lock_guard<std::mutex> lock(mu_);
  return notes_;
}

}  // namespace qor::transports::uucp::testing
