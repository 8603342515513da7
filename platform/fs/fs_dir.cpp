// Directory entries, moves, attributes and file times.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fs/fs.h"
#include "platform/fs/fs_internal.h"
#include "platform/text/text.h"

namespace qor::platform::fs {

namespace {

constexpr const char* kArchiveXattr = "user.qor.archive";
// While true, the three archive calls pass over the extended attribute, so a stamp already stored
// there is neither read nor removed.
std::atomic<bool> g_stampFilesOnly{false};

// Case-blind, and names that differ only in case in a fixed order, so that a
// listing comes out the same every time.
bool LessNoCaseThenByCase(const std::string& a, const std::string& b) {
  if (text::LessNoCase(a, b)) return true;
  // Names equal but for case pass both tests and fall to byte order, so "A.TXT" comes before
  // "a.txt".
  if (text::LessNoCase(b, a)) return false;
  return a < b;
}

std::string JoinNative(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string AttrDirOf(const std::string& nativePath) {
  return JoinNative(detail::NativeDir(nativePath), detail::kAttrDirName);
}

std::string StampFileOf(const std::string& nativePath) {
  return JoinNative(AttrDirOf(nativePath), detail::NativeBase(nativePath));
}

// What the file looks like now: modification time to the nanosecond and size.
std::string ArchiveStamp(const struct stat& st) {
  // Stamps are only compared for equality, so the nanoseconds need no padding: 5 s, 70 ns and 12
  // bytes give "5.70 12". Changing the format makes every stored stamp differ, and its file read
  // as changed.
  return std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(static_cast<long long>(st.st_size));
}

// A stamp file lives by name, so it names the inode it speaks of, and then
// either the stamp taken when the attribute was cleared or "set". Where one
// names the file's inode it overrides the extended attribute, which a user
// cannot change on a file that is read-only to him.
std::string StampFileOwner(const struct stat& st) {
  // The closing space matters to the prefix test in IsArchive: without it inode 12 would also
  // match a stamp for inode 123.
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
         std::to_string(static_cast<unsigned long long>(st.st_ino)) + " ";
}

std::string StampFileText(const struct stat& st) { return StampFileOwner(st) + ArchiveStamp(st) + "\n"; }
// This text passes the owner test but never equals StampFileText, so IsArchive reports the
// attribute as set without asking the extended attribute.
std::string StampFileSetText(const struct stat& st) { return StampFileOwner(st) + "set\n"; }

// One read of at most 256 bytes is enough for a stamp, which is five decimal numbers with
// separators. An empty file succeeds with an empty text.
bool ReadSmallFile(const std::string& path, std::string* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[256];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n < 0) return false;
  out->assign(buf, static_cast<std::size_t>(n));
  return true;
}

int WriteStampFile(const std::string& nativePath, const std::string& text) {
  const std::string attrDir = AttrDirOf(nativePath);
  if (::mkdir(attrDir.c_str(), 0777) != 0 && errno != EEXIST) return detail::Fail(errno);
  const std::string stamp = StampFileOf(nativePath);
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep two writers of one stamp on separate temporary files; the rename
  // then puts a whole stamp in place, so a reader never meets half of one.
  const std::string temp = stamp + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return detail::Fail(errno);
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int err = ok ? 0 : (errno ? errno : ENOSPC);
  if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), stamp.c_str()) != 0) {
    const int e = err ? err : errno;
    ::unlink(temp.c_str());
    return detail::Fail(e);
  }
  return kOk;
}

// Errors that mean the extended attribute cannot be kept on this file, by this user or for lack of
// room; ClearArchive then turns to a stamp file and reports any other error.
bool XattrUnusable(int err) {
  return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM || err == EACCES || err == ENOSPC ||
         err == E2BIG || err == EDQUOT;
}

// Follows symbolic links, so callers see the target's data. *path is filled in even on failure,
// and an empty path counts as ENOENT.
int StatPath(std::string_view name, std::string* path, struct stat* st) {
  *path = NativePath(name);
  if (path->empty() || ::stat(path->c_str(), st) != 0) return detail::Fail(path->empty() ? ENOENT : errno, *path);
  return kOk;
}

// Removes our private entries of a directory so that it can go.
void DropPrivateEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (detail::IsPrivateName(e->d_name)) names.emplace_back(e->d_name);
  }
  closedir(d);
  // Names are collected first so that no entry is deleted while readdir is still walking the
  // folder.
  for (const std::string& n : names) {
    if (n == detail::kAttrDirName) {
      detail::DropAttrDir(dir);
    } else {
      ::unlink(JoinNative(dir, n).c_str());
    }
  }
}

}  // namespace

namespace detail {

void DropArchiveStamp(const std::string& nativePath) {
  // A file that never had a stamp costs one failing unlink: the store's
  // folder is looked at (under its parent's lock) only when a stamp went.
  if (::unlink(StampFileOf(nativePath).c_str()) != 0) return;
  ::rmdir(AttrDirOf(nativePath).c_str());   // only when that was the last one
}

// Runs after the file itself has moved. A rename or hard link keeps the inode, so the stamp's text
// still names the file under its new name.
void MoveArchiveStamp(const std::string& fromNative, const std::string& toNative) {
  const std::string from = StampFileOf(fromNative);
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    DropArchiveStamp(toNative);   // a stale stamp must not speak for the new file
    return;
  }
  ::mkdir(AttrDirOf(toNative).c_str(), 0777);
  // A stamp that cannot follow is deleted, or it would stay behind under a name its file has left.
  if (::rename(from.c_str(), StampFileOf(toNative).c_str()) != 0) ::unlink(from.c_str());
  ::rmdir(AttrDirOf(fromNative).c_str());
}

void DropAttrDir(const std::string& nativeDir) {
  const std::string attrDir = JoinNative(nativeDir, kAttrDirName);
  if (DIR* d = opendir(attrDir.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    closedir(d);
    for (const std::string& n : names) ::unlink(JoinNative(attrDir, n).c_str());
  }
  ::rmdir(attrDir.c_str());
}

}  // namespace detail

void UseArchiveStampFiles(bool on) { g_stampFilesOnly = on; }

// stat follows links, so a dangling link does not exist here, although Remove, which uses lstat,
// can delete it.
bool Exists(std::string_view name) {
  const std::string path = NativePath(name);
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(std::string_view name) {
  const std::string path = NativePath(name);
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Remove(std::string_view name) {
  const std::string path = NativePath(name);
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return detail::Fail(path.empty() ? ENOENT : errno, path);
  // A directory is not a file, and a read-only file must first be made writable.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && detail::ModeIsReadOnly(st.st_mode))) {
    return detail::Fail(EACCES);
  }
  if (::unlink(path.c_str()) != 0) return detail::Fail(errno, path);
  detail::DropArchiveStamp(path);
  return kOk;
}

namespace {

int RenameNoReplaceNative(const std::string& src, const std::string& dst) {
  struct stat st;
  if (src.empty() || ::lstat(src.c_str(), &st) != 0) return detail::Fail(src.empty() ? ENOENT : errno, src);
  if (dst.empty()) return detail::Fail(ENOENT, dst);
  // The kernel tests the target name and renames in one step, so no other process can slip a file
  // in between.
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    // Only EINVAL and ENOSYS lead on to the hard link, and never for a directory, which cannot be
    // hard linked.
    if ((err != EINVAL && err != ENOSYS) || S_ISDIR(st.st_mode)) return detail::Fail(err, dst);
    // No RENAME_NOREPLACE on this file system: a hard link fails on an
    // existing name just as atomically.
    if (::link(src.c_str(), dst.c_str()) != 0) return detail::Fail(errno, dst);
    // If the old name cannot go, the new one is taken back so that the file does not end up with
    // two names. errno is saved first because the second unlink may change it.
    if (::unlink(src.c_str()) != 0) {
      const int e = errno;
      ::unlink(dst.c_str());
      return detail::Fail(e, src);
    }
  }
  detail::MoveArchiveStamp(src, dst);
  return kOk;
}

}  // namespace

int RenameNoReplace(std::string_view from, std::string_view to) {
  return RenameNoReplaceNative(NativePath(from), NativePath(to));
}

int RenameNoReplaceExact(std::string_view from, std::string_view to) {
  const std::string dir = NativePath(DirName(to));
  const std::string base = BaseName(to);
  if (base.empty()) return detail::Fail(ENOENT, dir);
  return RenameNoReplaceNative(NativePath(from), dir.empty() ? base : JoinNative(dir, base));
}

int RenameReplace(std::string_view from, std::string_view to) {
  const std::string src = NativePath(from);
  const std::string dst = NativePath(to);
  struct stat st;
  if (src.empty() || ::lstat(src.c_str(), &st) != 0) return detail::Fail(src.empty() ? ENOENT : errno, src);
  if (dst.empty()) return detail::Fail(ENOENT, dst);
  struct stat target;
  // rename asks for write permission on the folder, not on the target, so the read-only rule that
  // Remove keeps must be checked here.
  if (::lstat(dst.c_str(), &target) == 0 && S_ISREG(target.st_mode) && detail::ModeIsReadOnly(target.st_mode)) {
    return detail::Fail(EACCES);
  }
  if (::rename(src.c_str(), dst.c_str()) != 0) return detail::Fail(errno, dst);
  detail::MoveArchiveStamp(src, dst);
  return kOk;
}

// False also when either name cannot be looked up, so false does not prove two file systems.
bool SameFileSystem(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  return ::stat(NativePath(a).c_str(), &sa) == 0 && ::stat(NativePath(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev;
}

int SpreadSubdirectories(std::string_view dir) {
  const std::string path = NativePath(dir);
  if (path.empty()) return detail::Fail(ENOENT, path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return detail::Fail(errno, path);
  int flags = 0;
  int rc = kOk;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    rc = detail::Fail(errno, path);
  } else if ((flags & FS_TOPDIR_FL) == 0) {
    // FS_IOC_SETFLAGS replaces the whole set, so the bit is added to the flags just read. A folder
    // that already has it is not written at all.
    flags |= FS_TOPDIR_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) rc = detail::Fail(errno, path);
  }
  ::close(fd);
  return rc;
}

int MakeDirectory(std::string_view name) {
  const std::string path = NativePath(name);
  if (path.empty()) return detail::Fail(ENOENT, path);
  if (::mkdir(path.c_str(), 0777) == 0) return kOk;
  const int err = errno;
  struct stat st;
  // An existing folder, or a link to one, counts as made; anything else by that name is an error.
  if (err == EEXIST) return (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? kOk : detail::Fail(EEXIST);
  return detail::Fail(err, path);
}

int MakeDirectories(std::string_view name) {
  const std::string path = NativePath(name);
  if (path.empty()) return detail::Fail(ENOENT, path);
  // Starting at 1 avoids an empty prefix for a leading slash, and pos == size takes the last
  // component: "/a/b" makes "/a" at 2 and "/a/b" at 4. Folders made before a failure stay.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    const int err = errno;
    struct stat st;
    // Whatever mkdir reported, a prefix that is already a folder will do, for example a parent in
    // which the user may not create anything.
    if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return detail::Fail(err == EEXIST ? ENOTDIR : err, prefix);
  }
  return kOk;
}

int RemoveDirectory(std::string_view name) {
  const std::string path = NativePath(name);
  if (path.empty()) return detail::Fail(ENOENT, path);
  if (::rmdir(path.c_str()) == 0) return kOk;
  int err = errno;
  if (err == ENOTEMPTY || err == EEXIST) {
    // Empty but for our own attribute store or leftover temporary files.
    DIR* d = opendir(path.c_str());
    bool onlyPrivate = d != nullptr;
    while (d && onlyPrivate) {
      dirent* e = readdir(d);
      if (!e) break;
      const std::string n = e->d_name;
      if (n != "." && n != ".." && !detail::IsPrivateName(n)) onlyPrivate = false;
    }
    if (d) closedir(d);
    if (onlyPrivate) {
      DropPrivateEntries(path);
      if (::rmdir(path.c_str()) == 0) return kOk;
      err = errno;
    }
  }
  return detail::Fail(err, path);
}

int CurrentDirectory(std::string* out) {
  std::string buf(4096, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) {
      buf.resize(std::strlen(buf.c_str()));
      if (out) *out = std::move(buf);
      return kOk;
    }
    if (errno != ERANGE) return detail::Fail(errno);
    // ERANGE means the path did not fit: 4096 bytes become 8192, and so on until getcwd succeeds
    // or fails otherwise.
    buf.resize(buf.size() * 2);
  }
}

int ChangeDirectory(std::string_view name) {
  const std::string path = NativePath(name);
  if (path.empty() || ::chdir(path.c_str()) != 0) {
    // A missing directory is a missing path, whatever its parent.
    const int err = path.empty() ? ENOENT : errno;
    detail::SetLastErrno(err);
    return err == ENOENT ? kPathNotFound : DosCodeFromErrno(err);
  }
  return kOk;
}

std::string TempDirectory() {
  for (const char* var : {"TMP", "TMPDIR"}) {
    const char* v = std::getenv(var);
    // A variable set to an empty text counts as unset, and TMP wins over TMPDIR.
    if (v && *v) return v;
  }
  return "/tmp";
}

namespace {

// withTimes: size and time of every entry (a stat each); else only what the
// listing itself tells, with a stat only where it cannot say what an entry is.
std::vector<DirEntry> ListDirectory(std::string_view dir, std::string_view pattern, int* err, bool withTimes) {
  std::vector<DirEntry> out;
  std::string path = dir.empty() ? std::string(".") : NativePath(dir);
  if (path.empty()) path = ".";
  DIR* d = opendir(path.c_str());
  if (!d) {
    const int e = errno;
    detail::SetLastErrno(e);
    if (err) *err = (e == ENOENT || e == ENOTDIR) ? kPathNotFound : DosCodeFromErrno(e);
    return out;
  }
  const int dfd = dirfd(d);
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == ".." || detail::IsPrivateName(n)) continue;
    if (!WildcardMatch(pattern, n)) continue;
    DirEntry entry;
    entry.name = n;
    // A link must be followed to know whether it leads to a folder, and some file systems give
    // DT_UNKNOWN; both go to the stat below.
    if (!withTimes && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
      entry.is_directory = e->d_type == DT_DIR;
    } else {
      struct stat st;
      // The second call describes a dangling link itself. If both fail, as when the file has just
      // been deleted, the entry is still listed, with size and time 0.
      if (::fstatat(dfd, n.c_str(), &st, 0) == 0 || ::fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.is_directory = S_ISDIR(st.st_mode);
        if (withTimes) {
          entry.size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
          entry.mtime = st.st_mtim.tv_sec;
        }
      }
    }
    out.push_back(std::move(entry));
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return LessNoCaseThenByCase(a.name, b.name); });
  if (err) *err = kOk;
  return out;
}

}  // namespace

std::vector<DirEntry> FindFiles(std::string_view dir, std::string_view pattern, int* err) {
  return ListDirectory(dir, pattern, err, true);
}

std::vector<DirEntry> FindNames(std::string_view dir, std::string_view pattern, int* err) {
  return ListDirectory(dir, pattern, err, false);
}

int GetFileSize(std::string_view name, std::int64_t* size) {
  std::string path;
  struct stat st;
  const int rc = StatPath(name, &path, &st);
  if (rc == kOk && size) *size = st.st_size;
  return rc;
}

int GetFileTime(std::string_view name, std::int64_t* mtime) {
  std::string path;
  struct stat st;
  const int rc = StatPath(name, &path, &st);
  if (rc == kOk && mtime) *mtime = st.st_mtim.tv_sec;
  return rc;
}

int GetFileTimeNanos(std::string_view name, std::int64_t* mtimeNanos) {
  std::string path;
  struct stat st;
  const int rc = StatPath(name, &path, &st);
  if (rc == kOk && mtimeNanos) {
    *mtimeNanos = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return rc;
}

int SetFileTime(std::string_view name, std::int64_t mtime) {
  const std::string path = NativePath(name);
  struct timespec times[2];
  times[0].tv_sec = 0;
  // The access time stays as it is. A changed modification time no longer fits a stored archive
  // stamp, so the file then reads as changed.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(mtime);
  times[1].tv_nsec = 0;
  if (path.empty() || ::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    return detail::Fail(path.empty() ? ENOENT : errno, path);
  }
  return kOk;
}

int IsReadOnly(std::string_view name, bool* readOnly) {
  std::string path;
  struct stat st;
  const int rc = StatPath(name, &path, &st);
  if (rc == kOk && readOnly) *readOnly = detail::ModeIsReadOnly(st.st_mode);
  return rc;
}

int SetReadOnly(std::string_view name, bool readOnly) {
  std::string path;
  struct stat st;
  const int rc = StatPath(name, &path, &st);
  if (rc != kOk) return rc;
  mode_t mode = st.st_mode & 07777;
  if (readOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    if (!detail::ModeIsReadOnly(mode)) return kOk;
    // Writable for whoever may read it, as far as the umask allows; the owner always.
    mode_t add = S_IWUSR;
    if (mode & S_IRGRP) add |= S_IWGRP;
    if (mode & S_IROTH) add |= S_IWOTH;
    // For 0444 the candidates are 0222; a umask of 022 leaves 0200, giving 0644, while 002 leaves
    // 0220, giving 0664. The last term keeps the owner's bit under any umask.
    mode |= (add & ~detail::CurrentUmask()) | S_IWUSR;
  }
  // chmod is for the owner or root, so skipping a needless one lets others succeed when the mode
  // already fits.
  if (mode == (st.st_mode & 07777)) return kOk;
  if (::chmod(path.c_str(), mode) != 0) return detail::Fail(errno, path);
  return kOk;
}

int SetOwnerOnly(std::string_view name) {
  std::string path;
  struct stat st;
  const int rc = StatPath(name, &path, &st);
  if (rc != kOk) return rc;
  // 07700 keeps the owner's rights and the three special bits: 0644 becomes 0600 and 0755 becomes
  // 0700.
  const mode_t mode = st.st_mode & 07700;
  if (mode == (st.st_mode & 07777)) return kOk;
  if (::chmod(path.c_str(), mode) != 0) return detail::Fail(errno, path);
  return kOk;
}

int IsArchive(std::string_view name, bool* archive) {
  std::string path;
  struct stat st;
  const int rc = StatPath(name, &path, &st);
  if (rc != kOk) return rc;
  // With no usable stamp in either store the attribute counts as set, as for a new file.
  bool cleared = false;
  std::string text;
  // A stamp for another inode, left by an earlier file of this name, is passed over and the
  // extended attribute decides.
  if (ReadSmallFile(StampFileOf(path), &text) && text.rfind(StampFileOwner(st), 0) == 0) {
    cleared = text == StampFileText(st);
  } else if (!g_stampFilesOnly) {
    char buf[128];
    const ssize_t n = ::getxattr(path.c_str(), kArchiveXattr, buf, sizeof buf);
    // Cleared at "100.5 20", a file grown to 25 bytes gives at least "100.5 25"; the texts differ
    // and the attribute is set again without anyone writing it.
    cleared = n > 0 && std::string(buf, static_cast<std::size_t>(n)) == ArchiveStamp(st);
  }
  if (archive) *archive = !cleared;
  return kOk;
}

int ClearArchive(std::string_view name) {
  std::string path;
  struct stat st;
  const int rc = StatPath(name, &path, &st);
  if (rc != kOk) return rc;
  if (!g_stampFilesOnly) {
    const std::string stamp = ArchiveStamp(st);
    // Setting an extended attribute does not alter the modification time, so the stamp taken
    // beforehand still fits.
    if (::setxattr(path.c_str(), kArchiveXattr, stamp.data(), stamp.size(), 0) == 0) {
      // An older stamp file for this inode would outvote the attribute just written.
      detail::DropArchiveStamp(path);
      return kOk;
    }
    if (!XattrUnusable(errno)) return detail::Fail(errno, path);
  }
  return WriteStampFile(path, StampFileText(st));
}

int SetArchive(std::string_view name) {
  std::string path;
  struct stat st;
  const int rc = StatPath(name, &path, &st);
  if (rc != kOk) return rc;
  // ENODATA means nothing was there to remove. Any other failure matters only when the attribute
  // can still be read, since it could keep reporting the file as cleared.
  if (!g_stampFilesOnly && ::removexattr(path.c_str(), kArchiveXattr) != 0 && errno != ENODATA &&
      ::getxattr(path.c_str(), kArchiveXattr, nullptr, 0) >= 0) {
    // The stamp stays where we may not remove it; a stamp file outvotes it.
    return WriteStampFile(path, StampFileSetText(st));
  }
  detail::DropArchiveStamp(path);
  return kOk;
}

int DiskFreeBytes(std::string_view name, std::uint64_t* freeBytes, std::uint64_t* totalBytes) {
  std::string path = name.empty() ? std::string(".") : NativePath(name);
  if (path.empty()) path = ".";
  struct statvfs vfs;
  // A name that does not exist yet is measured on the directory it would go in.
  while (::statvfs(path.c_str(), &vfs) != 0) {
    const int err = errno;
    if (err != ENOENT || path == "/" || path == ".") return detail::Fail(err, path);
    // Climbs one folder at a time: "/data/new/x" is tried as "/data/new", then "/data". The test
    // above stops at "/" and ".", so the loop ends.
    path = detail::NativeDir(path);
  }
  // f_bavail leaves out blocks reserved for root, so the result can be less than the file system's
  // unused room; f_frsize is the unit of both counts.
  if (freeBytes) *freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (totalBytes) *totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return kOk;
}

}  // namespace qor::platform::fs
