// Opens with share modes, the File object and whole-file writes.
//
// Share modes among our own opens are kept with open-file-description locks on
// four marker bytes far past any real end of file. Each open holds a shared
// lock on the marker of every access it has and every access it denies; an
// open first asks (F_OFD_GETLK) whether another open denies what it wants or
// has what it would deny. A flock gate on the file makes ask-and-take one step
// against other openers. OFD locks belong to the open file description, so a
// second descriptor of the same file closing elsewhere does not drop them, and
// the kernel drops them when the holder dies.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/fs/fs_internal.h"

namespace qor::platform::fs {

namespace {

constexpr off_t kMarkerBase = static_cast<off_t>(0x7fff000000000000LL);
constexpr off_t kMarkOpenRead = kMarkerBase + 0;
constexpr off_t kMarkOpenWrite = kMarkerBase + 1;
constexpr off_t kMarkDenyRead = kMarkerBase + 2;
constexpr off_t kMarkDenyWrite = kMarkerBase + 3;

bool Reads(Access a) { return a != Access::kWrite; }
bool Writes(Access a) { return a != Access::kRead; }
bool DeniesRead(Share s) { return s == Share::kDenyRead || s == Share::kDenyAll; }
bool DeniesWrite(Share s) { return s == Share::kDenyWrite || s == Share::kDenyAll; }

// 1 when another open description holds a lock on the marker, 0 when none,
// -1 with errno on failure.
int MarkerTaken(int fd, off_t marker) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = marker;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return -1;
  return fl.l_type == F_UNLCK ? 0 : 1;
}

int TakeMarker(int fd, off_t marker, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = marker;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl);
}

// The gate is held only for the few calls of the protocol; a holder that
// keeps it longer is not one of ours, and the open is refused after a while.
bool EnterGate(int fd) {
  for (int attempt = 0; attempt < 20000; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// Returns a DOS code; on success the markers of this open are held.
int ApplyShareMode(int fd, Access access, Share share, bool fdReadable) {
  if (!EnterGate(fd)) return detail::Fail(EACCES);
  struct Check { bool wanted; off_t marker; };
  const Check checks[] = {
      {Reads(access), kMarkDenyRead},
      {Writes(access), kMarkDenyWrite},
      {DeniesRead(share), kMarkOpenRead},
      {DeniesWrite(share), kMarkOpenWrite},
  };
  int code = kOk;
  for (const Check& c : checks) {
    if (!c.wanted) continue;
    const int taken = MarkerTaken(fd, c.marker);
    if (taken != 0) {
      code = taken < 0 ? detail::Fail(errno) : detail::Fail(EACCES);
      break;
    }
  }
  if (code == kOk) {
    // A descriptor opened for writing only cannot hold a read lock; it holds
    // a write lock instead, which only makes such opens exclusive of each other.
    const short type = fdReadable ? F_RDLCK : F_WRLCK;
    const Check takes[] = {
        {Reads(access), kMarkOpenRead},
        {Writes(access), kMarkOpenWrite},
        {DeniesRead(share), kMarkDenyRead},
        {DeniesWrite(share), kMarkDenyWrite},
    };
    for (const Check& t : takes) {
      if (t.wanted && TakeMarker(fd, t.marker, type) != 0) {
        code = detail::Fail(errno == EAGAIN ? EACCES : errno);
        break;
      }
    }
  }
  flock(fd, LOCK_UN);
  return code;
}

int OpenNative(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), access_(other.access_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    access_ = other.access_;
    other.fd_ = -1;
  }
  return *this;
}

int File::Read(void* buf, std::size_t len, std::size_t* done) {
  if (done) *done = 0;
  if (fd_ < 0) return detail::Fail(EBADF);
  if (!Reads(access_)) return detail::Fail(EACCES);
  std::size_t total = 0;
  char* p = static_cast<char*>(buf);
  while (total < len) {
    const ssize_t n = ::read(fd_, p + total, len - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) *done = total;
      return detail::Fail(errno);
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  if (done) *done = total;
  return kOk;
}

namespace {
std::atomic<long> gFailFrom{0};
std::atomic<long> gWritesCounted{0};
}  // namespace

void FailWritesFrom(long n) {
  gWritesCounted = 0;
  gFailFrom = n;
}

long WritesCounted() { return gWritesCounted; }

int File::Write(const void* buf, std::size_t len) {
  if (fd_ < 0) return detail::Fail(EBADF);
  if (!Writes(access_)) return detail::Fail(EACCES);
  const long nth = ++gWritesCounted;
  if (gFailFrom > 0 && nth >= gFailFrom) return detail::Fail(EIO);
  const char* p = static_cast<const char*>(buf);
  std::size_t total = 0;
  while (total < len) {
    const ssize_t n = ::write(fd_, p + total, len - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return detail::Fail(errno);
    }
    if (n == 0) return detail::Fail(ENOSPC);
    total += static_cast<std::size_t>(n);
  }
  return kOk;
}

int File::Seek(std::int64_t offset) {
  if (fd_ < 0) return detail::Fail(EBADF);
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return detail::Fail(errno);
  return kOk;
}

int File::SeekEnd() {
  if (fd_ < 0) return detail::Fail(EBADF);
  if (::lseek(fd_, 0, SEEK_END) < 0) return detail::Fail(errno);
  return kOk;
}

int File::Tell(std::int64_t* pos) const {
  if (fd_ < 0) return detail::Fail(EBADF);
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return detail::Fail(errno);
  if (pos) *pos = at;
  return kOk;
}

int File::Size(std::int64_t* size) const {
  if (fd_ < 0) return detail::Fail(EBADF);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return detail::Fail(errno);
  if (size) *size = st.st_size;
  return kOk;
}

int File::Truncate(std::int64_t size) {
  if (fd_ < 0) return detail::Fail(EBADF);
  if (!Writes(access_)) return detail::Fail(EACCES);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return detail::Fail(errno);
  return kOk;
}

int File::Sync() {
  if (fd_ < 0) return detail::Fail(EBADF);
  if (::fsync(fd_) != 0) return detail::Fail(errno);
  return kOk;
}

int File::SyncData() {
  if (fd_ < 0) return detail::Fail(EBADF);
  if (::fdatasync(fd_) != 0) return detail::Fail(errno);
  return kOk;
}

int File::StartSync() {
  if (fd_ < 0) return detail::Fail(EBADF);
  // Only a hint: where the call is missing, the sync does it all.
  if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != ENOSYS &&
      errno != EINVAL && errno != ESPIPE) {
    return detail::Fail(errno);
  }
  return kOk;
}

int File::SetAppend() {
  if (fd_ < 0) return detail::Fail(EBADF);
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_APPEND) != 0) return detail::Fail(errno);
  return kOk;
}

bool File::IsStillAt(std::string_view name) const {
  if (fd_ < 0) return false;
  struct stat mine, named;
  if (::fstat(fd_, &mine) != 0 || ::stat(NativePath(name).c_str(), &named) != 0) return false;
  return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

int File::Close() {
  if (fd_ < 0) return kOk;
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is gone even when close reports an error; never retry.
  if (::close(fd) != 0 && errno != EINTR) return detail::Fail(errno);
  return kOk;
}

int File::ReadAll(std::string* out) {
  if (out) out->clear();
  if (fd_ < 0) return detail::Fail(EBADF);
  if (!Reads(access_)) return detail::Fail(EACCES);
  std::string data;
  char buf[65536];
  for (;;) {
    std::size_t n = 0;
    const int rc = Read(buf, sizeof buf, &n);
    if (rc != kOk) return rc;
    data.append(buf, n);
    if (n < sizeof buf) break;
  }
  if (out) *out = std::move(data);
  return kOk;
}

int Open(std::string_view name, Access access, Share share, Disposition disp, File* file) {
  if (!file) return detail::Fail(EINVAL);
  file->Close();
  const std::string path = NativePath(name);
  if (path.empty()) return detail::Fail(ENOENT, path);

  // Writing opens are read-write underneath (gated by access_) so that their
  // descriptor can hold shared marker locks; truncation waits for the share
  // check, so a refused open never empties a file someone else holds.
  const bool needWrite = Writes(access) || disp == Disposition::kCreateAlways;
  int flags = needWrite ? O_RDWR : O_RDONLY;
  switch (disp) {
    case Disposition::kOpenExisting: break;
    case Disposition::kCreateAlways:
    case Disposition::kOpenAlways: flags |= O_CREAT; break;
    case Disposition::kCreateNew: flags |= O_CREAT | O_EXCL; break;
  }

  bool readable = true;
  int fd = OpenNative(path, flags, 0666);
  if (fd < 0 && errno == EACCES && needWrite) {
    // A file we may write but not read.
    fd = OpenNative(path, (flags & ~O_ACCMODE) | O_WRONLY, 0666);
    readable = false;
    if (fd >= 0 && Reads(access)) {
      ::close(fd);
      return detail::Fail(EACCES);
    }
  }
  if (fd < 0) {
    const int err = errno;
    if (err == EISDIR) return detail::Fail(EACCES);
    return detail::Fail(err, path);
  }

  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return detail::Fail(err);
  }
  // Directories are not files here; and read-only holds for root as well.
  if (S_ISDIR(st.st_mode) || (needWrite && disp != Disposition::kCreateNew && S_ISREG(st.st_mode) &&
                              detail::ModeIsReadOnly(st.st_mode))) {
    ::close(fd);
    return detail::Fail(EACCES);
  }

  const int code = ApplyShareMode(fd, access, share, readable);
  if (code != kOk) {
    ::close(fd);
    return code;
  }
  if (disp == Disposition::kCreateAlways && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    return detail::Fail(err);
  }
  file->fd_ = fd;
  file->access_ = access;
  return kOk;
}

int ReadFile(std::string_view name, std::string* out) {
  if (out) out->clear();
  File f;
  const int rc = Open(name, Access::kRead, Share::kDenyNone, Disposition::kOpenExisting, &f);
  if (rc != kOk) return rc;
  const int rrc = f.ReadAll(out);
  const int crc = f.Close();
  return rrc != kOk ? rrc : crc;
}

namespace {

std::string TempNameFor(const std::string& dir, const std::string& base) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}() ^
                                   (static_cast<std::uint64_t>(::getpid()) << 32)};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  std::uint64_t r = rng() ^ counter.fetch_add(1);
  for (int i = 0; i < 10; ++i) {
    suffix += kDigits[r % 36];
    r /= 36;
  }
  std::string out = dir == "/" ? "/" : dir + "/";
  out += detail::kPrivatePrefix;
  out += "tmp-";
  out += base.substr(0, 64);
  out += '-';
  out += suffix;
  return out;
}

}  // namespace

namespace {
enum class Durable { kNow, kAtSyncFileSystem };
int WriteFileAtomicWith(std::string_view name, std::string_view data, bool ownerOnly,
                        Durable durable = Durable::kNow);
}  // namespace

int WriteFileAtomic(std::string_view name, std::string_view data) {
  return WriteFileAtomicWith(name, data, false);
}

int WriteFileAtomicOwnerOnly(std::string_view name, std::string_view data) {
  return WriteFileAtomicWith(name, data, true);
}

int WriteFileAtomicUnsynced(std::string_view name, std::string_view data) {
  return WriteFileAtomicWith(name, data, false, Durable::kAtSyncFileSystem);
}

int SyncFileSystem(std::string_view name) {
  const std::string path = name.empty() ? std::string(".") : NativePath(name);
  const int fd = OpenNative(path.empty() ? std::string(".") : path, O_RDONLY, 0);
  if (fd < 0) return detail::Fail(errno, path);
  const int rc = ::syncfs(fd);
  const int err = errno;
  ::close(fd);
  return rc == 0 ? kOk : detail::Fail(err);
}

namespace {
int WriteFileAtomicWith(std::string_view name, std::string_view data, bool ownerOnly, Durable durable) {
  const std::string path = NativePath(name);
  if (path.empty()) return detail::Fail(ENOENT, path);
  const std::string dir = detail::NativeDir(path);
  const std::string base = detail::NativeBase(path);

  struct stat target;
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && (S_ISDIR(target.st_mode) || detail::ModeIsReadOnly(target.st_mode))) {
    return detail::Fail(EACCES);
  }

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempNameFor(dir, base);
    fd = OpenNative(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno != EEXIST) return detail::Fail(errno, temp);
  }
  if (fd < 0) return detail::Fail(EEXIST);

  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return detail::Fail(err);
  };
  // A replaced file keeps its permissions; a file of secrets is narrowed
  // before any byte reaches it.
  if (ownerOnly) {
    if (::fchmod(fd, 0600) != 0) return fail(errno);
  } else if (exists && ::fchmod(fd, target.st_mode & 07777) != 0) {
    return fail(errno);
  }
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) return fail(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  if (durable == Durable::kNow && ::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return detail::Fail(err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return detail::Fail(err, path);
  }
  // The new file is a new inode; any archive stamp of the old one is stale.
  detail::DropArchiveStamp(path);
  return durable == Durable::kNow ? detail::SyncNativeDirectory(dir) : kOk;
}
}  // namespace

int GetPermissions(std::string_view name, unsigned* mode) {
  const std::string path = NativePath(name);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return detail::Fail(path.empty() ? ENOENT : errno, path);
  *mode = static_cast<unsigned>(st.st_mode & 07777);
  return kOk;
}

int SetPermissions(std::string_view name, unsigned mode) {
  const std::string path = NativePath(name);
  if (path.empty()) return detail::Fail(ENOENT, path);
  if (::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0) return detail::Fail(errno, path);
  return kOk;
}

int SyncDirectory(std::string_view dir) {
  const std::string path = dir.empty() ? std::string(".") : NativePath(dir);
  return detail::SyncNativeDirectory(path.empty() ? std::string(".") : path);
}

int detail::SyncNativeDirectory(const std::string& path) {
  const int fd = OpenNative(path, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return detail::Fail(errno, path + "/.");
  int code = kOk;
  // Some file systems cannot sync a directory; that is not a failure here.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) code = detail::Fail(errno);
  ::close(fd);
  return code;
}

}  // namespace qor::platform::fs
