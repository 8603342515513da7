/*
 * Drives the master end of a pseudo-terminal while the code under test opens the slave by name.
 * Open has to succeed before the slave name is of use; Read and Write then work on the
 * non-blocking master with bounded waits. A master_ of -1 means closed, and both report that
 * instead of touching a descriptor.
 */
#include "platform/testing/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qor::platform::serial {

PtyPair::~PtyPair() { CloseMaster(); }

bool PtyPair::Open() {
  CloseMaster();
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return false;
  // The slave cannot be opened until access is granted and the lock released.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    CloseMaster();
    return false;
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    CloseMaster();
    return false;
  }
  slave_ = name;
  // Raw from the start, so that nothing is echoed before the port sets it.
  int s = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s >= 0) {
    struct termios t;
    if (tcgetattr(s, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(s, TCSANOW, &t);
    }
    close(s);
  }
  // Non-blocking, so that a full buffer gives Write an EAGAIN to count instead of a hang.
  int flags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
  return true;
}

PtyPair::ReadResult PtyPair::Read(std::string* out, int timeoutMs) {
  out->clear();
  if (master_ < 0) return ReadResult::kClosed;
  struct pollfd p = {master_, POLLIN, 0};
  int n = poll(&p, 1, timeoutMs);
  if (n == 0) return ReadResult::kTimeout;
  // An interrupted poll counts as a timeout, so a caller that loops simply tries again.
  if (n < 0) return errno == EINTR ? ReadResult::kTimeout : ReadResult::kClosed;
  char buf[512];
  ssize_t got = read(master_, buf, sizeof buf);
  if (got > 0) {
    out->assign(buf, static_cast<std::size_t>(got));
    return ReadResult::kData;
  }
  if (got < 0 && errno == EAGAIN) return ReadResult::kTimeout;
  // EIO: no process has the slave open.
  std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 10 ? timeoutMs : 10));
  return ReadResult::kNoPeer;
}

bool PtyPair::Write(std::string_view bytes) {
  std::size_t done = 0;
  int spins = 0;
  while (done < bytes.size() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // The count covers the whole call and is not reset by progress: at most 499 pauses of 2 ms,
    // about a second.
    if (n < 0 && errno == EAGAIN && ++spins < 500) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    return false;
  }
  return done == bytes.size();
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

}  // namespace qor::platform::serial
