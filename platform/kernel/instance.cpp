// One running copy per title, and short text messages to it over a Unix
// socket in the runtime directory.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/kernel/object_file.h"

namespace qor::platform::kernel {

namespace {

using namespace detail;

// Messages are short words; anything longer is cut.
constexpr std::size_t kMaxMessage = 1024;
// A sender that connects and then stalls must not hold up the listener.
constexpr int kReadTimeoutMs = 2000;

// Fills in the socket address for a title, and fails when the runtime directory is refused or the
// path is too long. A path as long as sun_path is refused too, since one byte must stay zero: the
// other functions read sun_path as a C string.
bool SocketAddress(std::string_view title, sockaddr_un* addr) {
  std::string dir;
  if (!PrivateRuntimeDirectory(&dir)) return false;
  std::string path = dir + "/" + ObjectFileName("instance", title) + ".sock";
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

std::string SocketPath(std::string_view title) {
  sockaddr_un addr{};
  if (!SocketAddress(title, &addr)) return {};
  return addr.sun_path;
}

// The suffix goes through the name encoding, so title QOR gives instance.QOR%2Elock, while its
// socket is instance.QOR.sock. The two files cannot collide.
int OpenLockFile(std::string_view title) {
  return OpenObjectFile("instance", std::string(title) + ".lock");
}

// Reads one message from an accepted connection: everything up to the
// sender's close, cut at kMaxMessage.
std::string ReadMessage(int fd) {
  std::string msg;
  char buf[256];
  // A timeout, an error and the sender's close all end the loop alike, and what has arrived by
  // then is the message. The last read may overshoot the limit by up to 255 bytes, hence the cut
  // after the loop.
  while (msg.size() < kMaxMessage) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, kReadTimeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    msg.append(buf, static_cast<std::size_t>(n));
  }
  if (msg.size() > kMaxMessage) msg.resize(kMaxMessage);
  return msg;
}

// The kernel records the peer's user when it connects, so the sender cannot state it itself. A
// failed query counts as another user.
bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

}  // namespace

SingleInstance::~SingleInstance() {
  // The listener goes first, while the title is still locked. With the lock gone, a new owner
  // could bind its socket and then lose the file to the unlink in Stop.
  Stop();
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

// Ownership is a lock on one byte of the lock file, held as long as lockFd_ stays open. The kernel
// drops it when the process dies, so a crash leaves no stale owner. A second call succeeds only
// for the title already held.
bool SingleInstance::Acquire(std::string_view title) {
  if (lockFd_ >= 0) return title == title_;
  int fd = OpenLockFile(title);
  if (fd < 0) return false;
  if (!LockByte(fd, F_WRLCK, kLockByte, false)) {
    ::close(fd);
    return false;
  }
  lockFd_ = fd;
  title_ = std::string(title);
  return true;
}

InstanceReply::~InstanceReply() {
  if (fd_ >= 0) ::close(fd_);
}

// Answers once: the descriptor is closed at the end, and later calls do nothing. The close also
// tells the asker that the answer is complete. Sending does not wait for room, so an asker that
// does not read cannot block the caller, but whatever does not fit is dropped.
void InstanceReply::Send(std::string_view answer) {
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < answer.size()) {
    ssize_t n = ::send(fd_, answer.data() + done, answer.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd_);
  fd_ = -1;
}

bool SingleInstance::Listen(std::function<void(const std::string& message)> handler) {
  // An empty handler is passed on as empty. Wrapped in the lambda below it would look callable and
  // throw on each message.
  if (!handler) return Listen(std::function<void(const std::string&, std::shared_ptr<InstanceReply>)>());
  return Listen([handler = std::move(handler)](const std::string& message, std::shared_ptr<InstanceReply>) {
    handler(message);
  });
}

bool SingleInstance::Listen(
    std::function<void(const std::string& message, std::shared_ptr<InstanceReply> reply)> handler) {
  // The title must be acquired first, and only one listener can run at a time.
  if (lockFd_ < 0 || listenFd_ >= 0) return false;
  sockaddr_un addr{};
  if (!SocketAddress(title_, &addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // We own the title, so a socket file left there is from a copy that died.
  ::unlink(addr.sun_path);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  // Both members are set before the thread starts, because the thread reads them at once.
  listenFd_ = fd;
  stop_ = false;
  thread_ = std::thread([this, handler = std::move(handler)]() {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      int r = ::poll(&p, 1, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || stop_) break;
      // The shutdown in Stop shows up here as a hang-up.
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
      int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        // These errors concern a single connection or a signal, so listening goes on.
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
        break;
      }
      if (!SameUser(c)) {
        ::close(c);
        continue;
      }
      std::string msg = ReadMessage(c);
      // From here the reply owns the connection, so each continue below also closes it.
      auto reply = std::make_shared<InstanceReply>(c);
      if (msg.empty() || stop_ || !handler) continue;
      try {
        // The handler runs on the listener thread, and further senders wait until it returns. It
        // may keep the reply and answer later, as the connection stays open until Send or until
        // the last copy is gone.
        handler(msg, std::move(reply));
      } catch (...) {
        // A failing handler loses its message, not the listener.
      }
    }
  });
  return true;
}

// Must be called from another thread than the listener, which is joined here. The descriptor is
// closed only after the join, since the thread still uses it, and the socket file is removed while
// the title is still owned.
void SingleInstance::Stop() {
  if (listenFd_ < 0) return;
  stop_ = true;
  // Wakes the poll of the listener thread.
  ::shutdown(listenFd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  std::string path = SocketPath(title_);
  if (!path.empty()) ::unlink(path.c_str());
  ::close(listenFd_);
  listenFd_ = -1;
}

namespace {

// A connected socket to the copy that owns the title; -1 when none listens.
int ConnectTo(std::string_view title) {
  sockaddr_un addr{};
  if (!SocketAddress(title, &addr)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  // A socket file whose listener has died refuses the connection and ends up here too.
  if (r != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end the
// process.
bool SendAll(int fd, std::string_view message) {
  std::size_t done = 0;
  while (done < message.size()) {
    ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Sends a message and waits for the answer, which ends when the other side closes. An empty answer
// counts as failure. Once connected, answer receives whatever arrived, even when the result is
// false. The time limit starts after the message has been sent.
bool RequestInstance(std::string_view title, std::string_view message, std::int64_t timeoutMs, std::string* answer) {
  int fd = ConnectTo(title);
  if (fd < 0) return false;
  // Half-closing ends the message for the listener; the answer comes back.
  bool ok = SendAll(fd, message) && ::shutdown(fd, SHUT_WR) == 0;
  std::string got;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (ok && got.size() < kMaxMessage) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 10.9 s to 12.1 s gives 2000 -
    // 800 = 1200 ms.
    std::int64_t elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeoutMs) {
      ok = false;
      break;
    }
    pollfd p{fd, POLLIN, 0};
    // Waiting in slices of at most a second keeps the value within int. A limit of 2500 ms is
    // waited out in about 1000, 1000 and 500.
    int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(timeoutMs - elapsed, 1000)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ok = false;
    if (r <= 0) continue;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (answer) *answer = got;
  return ok && !got.empty();
}

// Sends without asking for an answer, and the close marks the end of the message. True means that
// the bytes were handed to the socket, not that a handler has run.
bool SendToInstance(std::string_view title, std::string_view message) {
  sockaddr_un addr{};
  if (!SocketAddress(title, &addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < message.size()) {
    ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

// Only queries the lock and never takes it, so a copy starting at the same moment is not turned
// away. The file is opened anew, so a lock held by this very process counts as well.
bool InstanceRunning(std::string_view title) {
  int fd = OpenLockFile(title);
  if (fd < 0) return false;
  bool held = ByteLockedByOthers(fd, kLockByte);
  ::close(fd);
  return held;
}

}  // namespace qor::platform::kernel
