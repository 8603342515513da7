// Runtime directory, named mutexes and mappings, and in-process events.
#include "platform/kernel/kernel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/clock/clock.h"
#include "platform/kernel/object_file.h"

namespace qor::platform::kernel {

namespace {

// How often a timed wait on a named mutex looks again.
constexpr std::int64_t kPollMs = 5;

// Creates each leading part in turn. For /a/b the search starts after the first slash, so it makes
// /a and then /a/b. An existing entry is accepted on the way, and the final stat finds out whether
// the result really is a directory.
bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string part;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    part = path.substr(0, pos);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value becomes part of file names that processes share. If two programs computed it
// differently, they would open different files for the same long name.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// An unset variable gives no value, a variable set to nothing gives an empty string. The copy
// supplies the terminating zero that getenv needs and a string_view may lack.
std::optional<std::string> GetEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

int ProcessId() { return static_cast<int>(::getpid()); }

// The first setting that is not empty wins. QOR_RUNTIME_DIR is used as it is, XDG_RUNTIME_DIR gets
// /qor added, and without either user 1000 gets /tmp/qor-1000.
std::string RuntimeDirectory() {
  std::string dir;
  if (auto v = GetEnv("QOR_RUNTIME_DIR"); v && !v->empty()) {
    dir = *v;
  } else if (auto x = GetEnv("XDG_RUNTIME_DIR"); x && !x->empty()) {
    dir = *x + "/qor";
  } else {
    dir = "/tmp/qor-" + std::to_string(::getuid());
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // A failure is not reported here. PrivateRuntimeDirectory examines the directory before object
  // files or sockets are placed in it.
  MakeDirectories(dir);
  return dir;
}

// Turns a free-form name into one file name. Slash, dot and percent are escaped too, so a name
// cannot leave the directory, and Q/1 under mutex becomes mutex.Q%2F1. Letter case is kept, so Abc
// and abc are different objects.
std::string ObjectFileName(std::string_view prefix, std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out(prefix);
  out += '.';
  // The bytes are taken as unsigned, so that those above 127 give a valid index into kHex.
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // Keep names well inside NAME_MAX and socket path limits; the hash keeps
  // long names apart.
  if (out.size() > 80) {
    std::uint64_t h = Fnv1a(name);
    std::string tail = "~";
    for (int i = 15; i >= 0; --i) tail += kHex[(h >> (i * 4)) & 15];
    // 60 characters, the tilde and 16 hex digits make 77. The hash covers the whole name before
    // escaping, so names that differ only after the cut still get different tails.
    out = out.substr(0, 60) + tail;
  }
  return out;
}

namespace detail {

bool PrivateRuntimeDirectory(std::string* dir) {
  *dir = RuntimeDirectory();
  struct stat st{};
  // Looks at the entry itself without following a link, so that a link can be noticed at all.
  if (::lstat(dir->c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    // A configured directory may be a link; the shared /tmp fallback may not,
    // since anyone could have planted it there.
    if (GetEnv("QOR_RUNTIME_DIR").value_or("").empty() &&
        GetEnv("XDG_RUNTIME_DIR").value_or("").empty())
      return false;
    // Follows the accepted link, so the type and owner checks below apply to its target.
    if (::stat(dir->c_str(), &st) != 0) return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  return true;
}

// Opens the file behind a named object, creating it if needed. The caller closes the descriptor.
// The file's existence means nothing, as it stays behind after use: the state of an object lies in
// the locks on it.
int OpenObjectFile(std::string_view prefix, std::string_view name) {
  std::string dir;
  if (!PrivateRuntimeDirectory(&dir)) {
    errno = EACCES;
    return -1;
  }
  std::string path = dir + "/" + ObjectFileName(prefix, name);
  int fd;
  do {
    // O_NOFOLLOW makes the open fail if the file name itself is a link, and O_CLOEXEC keeps the
    // locks from living on in a program started with exec.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {

// One byte at offset; l_pid stays 0 as OFD locks require.
struct flock OneByte(short type, std::int64_t offset) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  // The byte need not exist: locks may lie past the end of the file, so an empty lock file is
  // enough.
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  return fl;
}

}  // namespace

bool LockByte(int fd, short type, std::int64_t offset, bool wait) {
  struct flock fl = OneByte(type, offset);
  for (;;) {
    // These locks belong to the open file, not to the process. Two objects in one process
    // therefore exclude each other, and closing some other descriptor of the same file does not
    // drop the lock, as it would with plain fcntl locks.
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void UnlockByte(int fd, std::int64_t offset) {
  struct flock fl = OneByte(F_UNLCK, offset);
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

// Asks whether a write lock would be possible, so a read lock held elsewhere counts too. Locks
// taken through fd itself do not count, and a failed query reads as not locked.
bool ByteLockedByOthers(int fd, std::int64_t offset) {
  struct flock fl = OneByte(F_WRLCK, offset);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace detail

using namespace detail;

// ---- NamedMutex ----------------------------------------------------------------

NamedMutex::~NamedMutex() { Close(); }

// Opens or creates the mutex and drops one opened earlier. If A opens first, existed is false and
// A may start as owner. If B opens while A is there, existed is true and B does not own it,
// whatever initiallyOwned says.
bool NamedMutex::Open(std::string_view name, bool initiallyOwned, bool* existed) {
  Close();
  if (existed != nullptr) *existed = false;
  int fd = OpenObjectFile("mutex", name);
  if (fd < 0) return false;
  // Under the open guard, "is anybody else here" and "now I am here" are one
  // step, so exactly one of several simultaneous openers is the creator.
  if (!LockByte(fd, F_WRLCK, kOpenGuardByte, true)) {
    ::close(fd);
    return false;
  }
  bool others = ByteLockedByOthers(fd, kPresenceByte);
  // A read lock can be shared, so every opener can hold this byte at once, and it stays held as
  // long as the descriptor is open.
  bool ok = LockByte(fd, F_RDLCK, kPresenceByte, false);
  bool owned = false;
  if (ok && initiallyOwned && !others) {
    // Nobody else has the file open, so nobody holds the lock byte.
    owned = LockByte(fd, F_WRLCK, kLockByte, false);
  }
  // Only released once the presence byte is locked. Earlier, a second opener could also find
  // nobody there and take itself for the creator.
  UnlockByte(fd, kOpenGuardByte);
  if (!ok) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  if (owned) {
    std::lock_guard<std::mutex> g(mu_);
    owner_ = std::this_thread::get_id();
    depth_ = 1;
    held_ = true;
  }
  if (existed != nullptr) *existed = others;
  return true;
}

bool NamedMutex::TakeLock() { return LockByte(fd_, F_WRLCK, kLockByte, false); }

// Works on two levels. The file lock keeps other objects and processes out, but all threads using
// this object share its descriptor and would pass it, so held_ and owner_ keep them apart under
// mu_. The owning thread may wait again and only raises depth_.
WaitResult NamedMutex::Wait(std::int64_t timeoutMs) {
  if (fd_ < 0) return WaitResult::kFailed;
  const auto self = std::this_thread::get_id();
  auto& clk = clock::Current();
  const std::int64_t deadline = timeoutMs < 0 ? -1 : clk.MonotonicMillis() + timeoutMs;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(mu_);
      if (held_ && owner_ == self) {
        ++depth_;
        return WaitResult::kObtained;
      }
      if (!held_) {
        if (TakeLock()) {
          owner_ = self;
          depth_ = 1;
          held_ = true;
          return WaitResult::kObtained;
        }
        // These two values mean that somebody else holds the byte. Any other error would not go
        // away by waiting.
        if (errno != EAGAIN && errno != EACCES) return WaitResult::kFailed;
      }
    }
    std::int64_t step = kPollMs;
    if (deadline >= 0) {
      std::int64_t left = deadline - clk.MonotonicMillis();
      if (left <= 0) return WaitResult::kTimeout;
      // The last step is shortened to the time left: 12 ms are waited as 5, 5 and 2. A timeout of
      // 0 makes one attempt and returns.
      step = std::min(step, left);
    }
    // Sleeps with mu_ free, otherwise the owner could not get into Release.
    clk.Sleep(step);
    std::this_thread::yield();   // a manual clock's sleep returns at once
  }
}

bool NamedMutex::TryLock() { return Wait(0) == WaitResult::kObtained; }

// Each successful Wait needs its own Release, and only the last one frees the file lock. Without a
// held lock the call does nothing.
void NamedMutex::Release() {
  std::lock_guard<std::mutex> g(mu_);
  if (!held_) return;
  if (--depth_ > 0) return;
  UnlockByte(fd_, kLockByte);
  held_ = false;
  owner_ = std::thread::id();
}

void NamedMutex::Close() {
  if (fd_ < 0) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    // Gives up the lock however often it was taken.
    if (held_) UnlockByte(fd_, kLockByte);
    held_ = false;
    depth_ = 0;
    owner_ = std::thread::id();
  }
  ::close(fd_);   // drops the presence lock too
  fd_ = -1;
}

// ---- NamedMapping --------------------------------------------------------------

NamedMapping::~NamedMapping() { Close(); }

// Maps shared memory under a name, with the file as its storage. The guard byte stays locked from
// the check for other holders until the mapping stands, so that no second opener can empty or
// resize the file in between.
bool NamedMapping::Open(std::string_view name, std::size_t size, bool* existed) {
  Close();
  if (existed != nullptr) *existed = false;
  if (size == 0) return false;
  int fd = OpenObjectFile("map", name);
  if (fd < 0) return false;
  if (!LockByte(fd, F_WRLCK, kOpenGuardByte, true)) {
    ::close(fd);
    return false;
  }
  // Closing the descriptor also drops the presence lock, so each failure after the guard leaves no
  // trace of this opener.
  auto fail = [&]() {
    UnlockByte(fd, kOpenGuardByte);
    ::close(fd);
    return false;
  };
  bool others = ByteLockedByOthers(fd, kPresenceByte);
  // Left over from holders that are all gone: start from zeros. Nobody can
  // have it mapped, so truncating cannot fault anyone.
  if (!others && ::ftruncate(fd, 0) != 0) return fail();
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail();
  // The file only grows. If one holder mapped 4096 bytes and the next asks for 8192, it is
  // extended with zeros and the first mapping stays valid. Shrinking it would fault holders that
  // touch the lost pages.
  if (static_cast<std::size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)
    return fail();
  if (!LockByte(fd, F_RDLCK, kPresenceByte, false)) return fail();
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return fail();
  UnlockByte(fd, kOpenGuardByte);
  // The descriptor is kept although the mapping does not need it, because it carries the presence
  // lock.
  fd_ = fd;
  data_ = static_cast<std::uint8_t*>(p);
  size_ = size;
  if (existed != nullptr) *existed = others;
  return true;
}

void NamedMapping::Close() {
  // Unmaps before closing. The other way round the presence lock would go first, and a new opener
  // could truncate the file under a live mapping.
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---- Event ---------------------------------------------------------------------

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {}

void Event::Set() {
  {
    std::lock_guard<std::mutex> g(mu_);
    set_ = true;
  }
  // Wakes all waiters, and each checks set_ again under the lock. Without manual reset the first
  // one through clears it and the others go on waiting.
  cv_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> g(mu_);
  set_ = false;
}

// Only looks, and unlike Wait does not use up an event that resets itself.
bool Event::IsSet() {
  std::lock_guard<std::mutex> g(mu_);
  return set_;
}

// A negative timeout waits without limit; otherwise the deadline follows the current clock, which
// a test may replace.
bool Event::Wait(std::int64_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mu_);
  bool got;
  if (timeoutMs < 0) {
    cv_.wait(lock, [this] { return set_; });
    got = true;
  } else {
    auto& clk = clock::Current();
    got = clk.WaitUntil(cv_, lock, clk.MonotonicMillis() + timeoutMs, [this] { return set_; });
  }
  // Done under the same lock as the check, so one Set lets one waiter through. Two Sets before a
  // Wait count as one.
  if (got && !manual_) set_ = false;
  return got;
}

}  // namespace qor::platform::kernel
