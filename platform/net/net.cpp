// IPv4 sockets over the BSD socket calls, with errno turned into the socket
// error numbers the system logs.
#include "platform/net/net.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace qor::platform::net {

namespace {

// One value for each thread, so a failure on one thread does not overwrite the error another is
// about to read. Some calls, such as SendBytes, set it back to 0 on success.
thread_local int t_lastError = 0;

int Fail(int err) {
  t_lastError = SocketErrorFromErrno(err);
  return t_lastError;
}

// Used by calls that return a Socket or an optional. The code must already be a socket error
// number, not an errno; err may be null.
void Report(int* err, int code) {
  t_lastError = code;
  if (err != nullptr) *err = code;
}

// Address holds host byte order and the kernel wants network order, so both fields are swapped
// here and swapped back in FromSockaddr.
sockaddr_in ToSockaddr(const Address& a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(a.ip);
  sa.sin_port = htons(a.port);
  return sa;
}

Address FromSockaddr(const sockaddr_in& sa) {
  Address a;
  a.ip = ntohl(sa.sin_addr.s_addr);
  a.port = ntohs(sa.sin_port);
  return a;
}

std::int64_t SteadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// poll()'s time-out for the time left until a deadline of SteadyMillis();
// -1 (no deadline) waits for ever.
int PollWaitUntil(std::int64_t deadline) {
  if (deadline < 0) return -1;
  // A deadline already past gives 0, which lets poll look once without waiting; a negative number
  // would make it wait for ever.
  const std::int64_t left = std::max<std::int64_t>(0, deadline - SteadyMillis());
  return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

// poll() on one descriptor, restarted after signals with the time left.
// Returns poll's result and the events seen.
int PollOne(int fd, short events, std::int64_t timeoutMs, short* revents) {
  // The deadline is fixed once, before the loop. Restarting with the full timeoutMs after each
  // signal could stretch the wait without end.
  const std::int64_t deadline = timeoutMs < 0 ? -1 : SteadyMillis() + timeoutMs;
  for (;;) {
    const int wait = PollWaitUntil(deadline);
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (revents != nullptr) *revents = p.revents;
    return r;
  }
}

bool SetNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

// Several errno values share one number, so the translation cannot be turned back: EPIPE and
// ECONNRESET both become 10054. An errno not listed here becomes kInvalid.
int SocketErrorFromErrno(int err) {
  switch (err) {
    case 0: return kNoError;
    case EINTR: return kInterrupted;
    case EBADF:
    case ENOTSOCK: return kBadSocket;
    case EINVAL:
    case EFAULT: return kInvalid;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return kTooManySockets;
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ; equal ones would make a duplicate case label.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return kWouldBlock;
    case EINPROGRESS:
    case EALREADY: return kInProgress;
    case EAFNOSUPPORT:
    case EPFNOSUPPORT: return kAfNotSupported;
    case EADDRINUSE: return kAddrInUse;
    case EADDRNOTAVAIL: return kAddrNotAvail;
    case ENETDOWN: return kNetDown;
    case ENETUNREACH: return kNetUnreachable;
    case ENETRESET: return kNetReset;
    case ECONNABORTED: return kConnAborted;
    case ECONNRESET:
    case EPIPE: return kConnReset;
    case ENOTCONN: return kNotConnected;
    case ETIMEDOUT: return kTimedOut;
    case ECONNREFUSED: return kConnRefused;
    case EHOSTDOWN: return kHostDown;
    case EHOSTUNREACH: return kHostUnreachable;
    default: return kInvalid;
  }
}

int LastError() { return t_lastError; }

std::string Address::IpText() const {
  return std::to_string((ip >> 24) & 255) + "." + std::to_string((ip >> 16) & 255) + "." +
         std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255);
}

std::optional<std::uint32_t> ParseIPv4(std::string_view text) {
  std::uint32_t ip = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    std::size_t start = pos;
    unsigned value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    if (pos == start || value > 255) return std::nullopt;
    // A digit left over after three ends the parse: 1234.1.1.1 stops at 123 with the 4 still
    // unread.
    if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return std::nullopt;
    ip = (ip << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return ip;
}

// ---- Socket --------------------------------------------------------------------

Socket::~Socket() { Close(); }

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {
  shut_ = other.shut_.exchange(false);
}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    shut_ = other.shut_.exchange(false);
  }
  return *this;
}

// Setting fd_ to -1 makes a second Close do nothing, and keeps it from closing a number the kernel
// has since given to another file.
void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  shut_ = false;
}

void Socket::ShutdownRead() {
  if (fd_ < 0) return;
  // Wakes a reader with the end of input; what is still to be sent goes.
  ::shutdown(fd_, SHUT_RD);
}

bool Socket::NoDelay() const {
  int on = 0;
  socklen_t len = sizeof on;
  return fd_ >= 0 && ::getsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on != 0;
}

void Socket::Shutdown() {
  if (fd_ < 0) return;
  // Set before the system call, so a thread woken by it already finds shut_ true and reports
  // kInterrupted instead of an ordinary end of input. The descriptor stays open until Close.
  shut_ = true;
  // On Linux this also wakes accept() and poll() on a listening socket.
  ::shutdown(fd_, SHUT_RDWR);
}

int Socket::SendBytes(const void* data, std::size_t len) {
  if (fd_ < 0) return Fail(EBADF);
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    // send may take only part of the data; p and len move on by n until nothing is left.
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE.
    ssize_t n = ::send(fd_, p, len, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  t_lastError = 0;
  return 0;
}

long Socket::SendSome(const void* data, std::size_t len) {
  if (fd_ < 0) {
    Fail(EBADF);
    return -1;
  }
  for (;;) {
    // MSG_DONTWAIT makes this one call non-blocking without changing the descriptor's mode, so
    // Receive on the same socket still blocks.
    ssize_t n = ::send(fd_, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      t_lastError = 0;
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    // A full send buffer is no error here: 0 tells the caller to wait for room, as the timed
    // SendBytes does.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      t_lastError = 0;
      return 0;
    }
    Fail(errno);
    return -1;
  }
}

int Socket::SendBytes(const void* data, std::size_t len, std::int64_t timeoutMs) {
  const char* p = static_cast<const char*>(data);
  // One deadline covers the whole buffer, however many pieces it takes. A negative timeoutMs
  // counts as 0 here, not as no limit: what fits at once is sent, and if bytes are left the call
  // ends with kTimedOut.
  const std::int64_t deadline = SteadyMillis() + (timeoutMs < 0 ? 0 : timeoutMs);
  while (len > 0) {
    long n = SendSome(p, len);
    if (n < 0) return t_lastError;
    if (n == 0) {
      std::int64_t left = deadline - SteadyMillis();
      // Waits only when the send buffer is full. After a time-out part of the data may already
      // have gone, so the caller cannot simply send it all again.
      int w = left > 0 ? WaitWritable(left) : 0;
      if (w < 0) return t_lastError;
      if (w == 0) {
        t_lastError = kTimedOut;
        return kTimedOut;
      }
      continue;
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  t_lastError = 0;
  return 0;
}

long Socket::Receive(void* buf, std::size_t len) {
  if (fd_ < 0) {
    Fail(EBADF);
    return -1;
  }
  for (;;) {
    ssize_t n = ::recv(fd_, buf, len, 0);
    if (n >= 0) {
      // After Shutdown recv also returns 0, the same as for a peer that closed; shut_ tells the
      // two apart. ShutdownRead leaves shut_ alone, so its reader does get 0.
      if (n == 0 && shut_) {
        t_lastError = kInterrupted;
        return -1;
      }
      return static_cast<long>(n);
    }
    if (errno == EINTR && !shut_) continue;
    Fail(errno);
    return -1;
  }
}

// Behind WaitReadable and WaitWritable. shut is passed by reference and read before and after the
// poll, because another thread can set it while this one waits.
static int WaitFor(int fd, const std::atomic<bool>& shut, short events, std::int64_t timeoutMs) {
  if (fd < 0) {
    Fail(EBADF);
    return -1;
  }
  if (shut) {
    t_lastError = kInterrupted;
    return -1;
  }
  short rev = 0;
  int r = PollOne(fd, events, timeoutMs, &rev);
  if (r < 0) {
    Fail(errno);
    return -1;
  }
  if (shut) {
    t_lastError = kInterrupted;
    return -1;
  }
  if (r == 0) return 0;
  // poll reports a descriptor that is not open through POLLNVAL with a positive result, not
  // through errno.
  if (rev & POLLNVAL) {
    Fail(EBADF);
    return -1;
  }
  // Readable also covers a peer that closed or reset: the next call reports it.
  return 1;
}

int WaitAnyReadable(const std::vector<const Socket*>& sockets, std::int64_t timeoutMs, std::vector<bool>* ready) {
  std::vector<pollfd> fds(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) fds[i] = pollfd{sockets[i]->Fd(), POLLIN, 0};
  const std::int64_t deadline = timeoutMs < 0 ? -1 : SteadyMillis() + timeoutMs;
  int r;
  for (;;) {
    const int wait = PollWaitUntil(deadline);
    r = ::poll(fds.data(), fds.size(), wait);
    if (r >= 0 || errno != EINTR) break;
  }
  if (r < 0) {
    Fail(errno);
    return -1;
  }
  ready->assign(sockets.size(), false);
  // Any event counts, including POLLHUP and POLLERR, which poll reports unasked; the next read on
  // that socket then shows the reason.
  for (std::size_t i = 0; i < sockets.size(); ++i) (*ready)[i] = fds[i].revents != 0 || sockets[i]->WasShutDown();
  return r;
}

int Socket::WaitReadable(std::int64_t timeoutMs) { return WaitFor(fd_, shut_, POLLIN, timeoutMs); }
int Socket::WaitWritable(std::int64_t timeoutMs) { return WaitFor(fd_, shut_, POLLOUT, timeoutMs); }

int Socket::SetLinger(int seconds) {
  if (fd_ < 0) return Fail(EBADF);
  linger l{};
  // With 0 seconds lingering is on but has no time, so close drops unsent data and sends a reset.
  // A negative value turns lingering off.
  l.l_onoff = seconds >= 0 ? 1 : 0;
  l.l_linger = seconds >= 0 ? seconds : 0;
  if (::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return Fail(errno);
  return 0;
}

Address Socket::Peer() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  return FromSockaddr(sa);
}

Address Socket::Local() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  return FromSockaddr(sa);
}

// ---- TCP -----------------------------------------------------------------------

Socket Listen(const Address& local, int backlog, int* err) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Report(err, SocketErrorFromErrno(errno));
    return Socket();
  }
  // From here s owns fd, so each early return below closes it.
  Socket s(fd);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa = ToSockaddr(local);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, backlog < 0 ? SOMAXCONN : backlog) != 0) {
    Report(err, SocketErrorFromErrno(errno));
    return Socket();
  }
  Report(err, 0);
  return s;
}

namespace {

// Commands and replies are small writes: Nagle's algorithm against the peer's
// delayed acknowledgement would stall every exchange.
void SetNoDelay(int fd) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

Socket Accept(Socket& listener, Address* peer, int* err) {
  if (!listener.IsOpen()) {
    Report(err, kBadSocket);
    return Socket();
  }
  // A listener shut down before the call is no listener any more; a call
  // that the shutdown woke reports the interruption.
  if (listener.WasShutDown()) {
    Report(err, kInvalid);
    return Socket();
  }
  for (;;) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd = ::accept4(listener.Fd(), reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (fd >= 0) {
      SetNoDelay(fd);
      if (peer != nullptr) *peer = FromSockaddr(sa);
      Report(err, 0);
      return Socket(fd);
    }
    int e = errno;
    // On Linux a shutdown makes accept4 fail with EINVAL; checking the flag first turns that into
    // kInterrupted rather than kInvalid.
    if (listener.WasShutDown()) {
      Report(err, kInterrupted);
      return Socket();
    }
    // A connection that went away before we took it is not the listener's
    // failure.
    if (e == EINTR || e == ECONNABORTED || e == EPROTO) continue;
    Report(err, SocketErrorFromErrno(e));
    return Socket();
  }
}

Socket Connect(const Address& remote, std::int64_t timeoutMs, int* err) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Report(err, SocketErrorFromErrno(errno));
    return Socket();
  }
  Socket s(fd);
  // A blocking connect could wait far longer than timeoutMs. In non-blocking mode it returns with
  // EINPROGRESS and PollOne can bound the wait.
  if (!SetNonBlocking(fd, true)) {
    Report(err, SocketErrorFromErrno(errno));
    return Socket();
  }
  SetNoDelay(fd);
  sockaddr_in sa = ToSockaddr(remote);
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (r != 0 && errno != EINPROGRESS && errno != EINTR) {
    Report(err, SocketErrorFromErrno(errno));
    return Socket();
  }
  // An interrupted connect goes on in the background, so EINTR is waited out in the same way as
  // EINPROGRESS.
  if (r != 0) {
    short rev = 0;
    int p = PollOne(fd, POLLOUT, timeoutMs, &rev);
    if (p < 0) {
      Report(err, SocketErrorFromErrno(errno));
      return Socket();
    }
    if (p == 0) {
      Report(err, kTimedOut);
      return Socket();
    }
    // Writable means only that the attempt is over. SO_ERROR says how it ended: 0 for connected,
    // ECONNREFUSED for a port with no listener.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
    if (soError != 0) {
      Report(err, SocketErrorFromErrno(soError));
      return Socket();
    }
  }
  // Back to blocking mode, since Receive and the SendBytes without a time limit count on it; they
  // would otherwise fail with kWouldBlock.
  if (!SetNonBlocking(fd, false)) {
    Report(err, SocketErrorFromErrno(errno));
    return Socket();
  }
  Report(err, 0);
  return s;
}

// ---- UDP -----------------------------------------------------------------------

Socket OpenUdp(int* err) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Report(err, SocketErrorFromErrno(errno));
    return Socket();
  }
  Report(err, 0);
  return Socket(fd);
}

Socket BindUdp(const Address& local, int* err) {
  Socket s = OpenUdp(err);
  if (!s.IsOpen()) return s;
  sockaddr_in sa = ToSockaddr(local);
  if (::bind(s.Fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    Report(err, SocketErrorFromErrno(errno));
    return Socket();
  }
  Report(err, 0);
  return s;
}

int SendTo(Socket& s, const Address& to, const void* data, std::size_t len) {
  if (!s.IsOpen()) return Fail(EBADF);
  sockaddr_in sa = ToSockaddr(to);
  for (;;) {
    ssize_t n = ::sendto(s.Fd(), data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (n >= 0) break;
    if (errno == EINTR) continue;
    return Fail(errno);
  }
  t_lastError = 0;
  return 0;
}

int ConnectDatagram(Socket& s, const Address& to) {
  if (!s.IsOpen()) return Fail(EBADF);
  sockaddr_in sa = ToSockaddr(to);
  if (::connect(s.Fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return Fail(errno);
  t_lastError = 0;
  return 0;
}

// A return of 0 can also be an empty datagram; *timedOut tells it from a time-out. A datagram
// longer than len is cut, and the rest is lost.
long ReceiveFrom(Socket& s, void* buf, std::size_t len, Address* from, std::int64_t timeoutMs,
                 bool* timedOut) {
  if (timedOut != nullptr) *timedOut = false;
  if (!s.IsOpen()) {
    Fail(EBADF);
    return -1;
  }
  const std::int64_t deadline = timeoutMs < 0 ? -1 : SteadyMillis() + timeoutMs;
  for (;;) {
    std::int64_t left = deadline < 0 ? -1 : deadline - SteadyMillis();
    // A past deadline must not go negative, which WaitReadable takes as no limit.
    if (deadline >= 0 && left < 0) left = 0;
    int w = s.WaitReadable(left);
    if (w < 0) return -1;
    if (w == 0) {
      if (timedOut != nullptr) *timedOut = true;
      t_lastError = kTimedOut;
      return 0;
    }
    sockaddr_in sa{};
    socklen_t slen = sizeof sa;
    // Linux can report a socket readable and then drop the datagram for a bad checksum. A blocking
    // call would then outlast the deadline; this one gets EAGAIN and the loop waits again.
    ssize_t n = ::recvfrom(s.Fd(), buf, len, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &slen);
    if (n >= 0) {
      if (from != nullptr) *from = FromSockaddr(sa);
      t_lastError = 0;
      return static_cast<long>(n);
    }
    // ICMP errors of an earlier send surface here; a wait for an answer goes on.
    if (errno == EINTR || errno == EAGAIN || errno == ECONNREFUSED) continue;
    Fail(errno);
    return -1;
  }
}

// ---- names ---------------------------------------------------------------------

std::optional<std::uint32_t> Resolve(std::string_view host) {
  int err = 0;
  return Resolve(host, &err);
}

std::optional<std::uint32_t> Resolve(std::string_view host, int* err) {
  if (host.empty()) {
    Report(err, kHostNotFound);
    return std::nullopt;
  }
  if (auto ip = ParseIPv4(host)) {
    Report(err, 0);
    return ip;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  // getaddrinfo needs a zero-terminated string, which a string_view does not promise.
  std::string name(host);
  int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &res);
  if (rc != 0 || res == nullptr) {
    int code = kHostNotFound;
    switch (rc) {
      case EAI_AGAIN: code = kTryAgain; break;
      case EAI_FAIL: code = kNoRecovery; break;
#ifdef EAI_NODATA
      case EAI_NODATA: code = kNoData; break;
#endif
      case EAI_NONAME: code = kHostNotFound; break;
      case EAI_SYSTEM: code = SocketErrorFromErrno(errno); break;
      // Success without a result also lands here, as rc 0, and counts as host not found.
      default: code = rc == 0 ? kHostNotFound : kNoRecovery; break;
    }
    Report(err, code);
    return std::nullopt;
  }
  // Takes the first address of the list. The hints ask for AF_INET, so the cast to sockaddr_in
  // holds; the number is copied out before the list is freed.
  std::uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(res);
  Report(err, 0);
  return ip;
}

std::optional<std::string> ReverseLookup(std::uint32_t ip) {
  sockaddr_in sa = ToSockaddr(Address{ip, 0});
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes the lookup fail when there is no name; without it the dotted address would
  // come back as if it were one.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0) {
    t_lastError = kHostNotFound;
    return std::nullopt;
  }
  return std::string(host);
}

std::string LocalHostName() {
  // The buffer starts zeroed and its last byte is not offered to gethostname, so a cut-off name
  // still ends in a zero.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

}  // namespace qor::platform::net
