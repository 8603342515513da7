// Result codes, gateway names and wildcards.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>
#include <ctime>

#include "platform/fs/fs.h"
#include "platform/fs/fs_internal.h"
#include "platform/text/text.h"

namespace qor::platform::fs {

// Names compare case-blind in ASCII only; other bytes stay as they are.
using text::EqualsNoCase;
using text::UpperAscii;

namespace {

thread_local int t_lastErrno = 0;

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Drive roots: explicitly set, or taken from $QOR_DRIVE_<L> on first use.
struct DriveTable {
  std::mutex mu;
  std::array<std::optional<std::string>, 26> roots;
};

DriveTable& Drives() {
  static DriveTable table;
  return table;
}

std::string DriveRoot(char drive) {
  const int index = UpperAscii(drive) - 'A';
  DriveTable& t = Drives();
  std::lock_guard<std::mutex> lock(t.mu);
  auto& slot = t.roots[static_cast<std::size_t>(index)];
  if (!slot) {
    const std::string var = std::string("QOR_DRIVE_") + UpperAscii(drive);
    const char* env = std::getenv(var.c_str());
    slot = (env && *env) ? std::string(env) : std::string("/");
  }
  return *slot;
}

// What a listing of one directory taught: for each upper-cased name the
// byte-wise smallest spelling on disk. Good while the directory's identity and
// change times are as they were when it was listed.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  timespec ctime{};
  std::unordered_map<std::string, std::string> byUpper;
};

struct ListingCache {
  std::mutex mu;
  std::unordered_map<std::string, Listing> dirs;
};

ListingCache& Listings() {
  static ListingCache cache;
  return cache;
}

std::atomic<std::uint64_t> g_listings{0};

constexpr std::size_t kMaxCachedDirs = 256;
// Directory times move in ticks of the kernel's coarse clock: a listing taken
// within this much of the directory's last change may miss a change made in
// the same tick, so it is not kept.
constexpr std::int64_t kRacyNanos = 50'000'000;

std::int64_t Nanos(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::optional<std::string> Lookup(const Listing& l, const std::string& name) {
  auto it = l.byUpper.find(UpperAscii(name));
  if (it == l.byUpper.end()) return std::nullopt;
  return it->second;
}

// The entry of dir (native, "" = current directory) whose name equals name
// without regard to case; the byte-wise smallest when several do. dirStat is
// the directory's own stat: while it matches a kept listing, the directory is
// not read again.
std::optional<std::string> FindNoCase(const std::string& dir, const std::string& name,
                                      const struct stat& dirStat) {
  const std::string key = dir.empty() ? "." : dir;
  ListingCache& cache = Listings();
  {
    std::lock_guard<std::mutex> lock(cache.mu);
    auto it = cache.dirs.find(key);
    if (it != cache.dirs.end()) {
      const Listing& l = it->second;
      if (l.dev == dirStat.st_dev && l.ino == dirStat.st_ino && SameTime(l.mtime, dirStat.st_mtim) &&
          SameTime(l.ctime, dirStat.st_ctim)) {
        return Lookup(l, name);
      }
      cache.dirs.erase(it);
    }
  }
  timespec listedAt{};
  clock_gettime(CLOCK_REALTIME, &listedAt);
  DIR* d = opendir(key.c_str());
  if (!d) return std::nullopt;
  ++g_listings;
  Listing l;
  l.dev = dirStat.st_dev;
  l.ino = dirStat.st_ino;
  l.mtime = dirStat.st_mtim;
  l.ctime = dirStat.st_ctim;
  while (dirent* e = readdir(d)) {
    std::string_view candidate(e->d_name);
    if (candidate == "." || candidate == "..") continue;
    auto [it, fresh] = l.byUpper.try_emplace(UpperAscii(candidate), candidate);
    if (!fresh && candidate < it->second) it->second = std::string(candidate);
  }
  closedir(d);
  std::optional<std::string> found = Lookup(l, name);
  struct stat after;
  const bool unchanged = stat(key.c_str(), &after) == 0 && SameTime(after.st_mtim, dirStat.st_mtim) &&
                         SameTime(after.st_ctim, dirStat.st_ctim);
  if (unchanged && Nanos(listedAt) - std::max(Nanos(l.mtime), Nanos(l.ctime)) > kRacyNanos) {
    std::lock_guard<std::mutex> lock(cache.mu);
    if (cache.dirs.size() >= kMaxCachedDirs) cache.dirs.clear();
    cache.dirs.insert_or_assign(key, std::move(l));
  }
  return found;
}

bool MatchFrom(std::string_view p, std::string_view n) {
  // Iterative glob with one backtrack point: linear enough for file names.
  std::size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && (p[pi] == '?' || UpperAscii(p[pi]) == UpperAscii(n[ni]))) {
      ++pi;
      ++ni;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

namespace detail {

std::uint64_t DirectoryListings() { return g_listings.load(); }

void SetLastErrno(int err) { t_lastErrno = err; }

int Fail(int err, const std::string& nativePath) {
  t_lastErrno = err;
  if (err == ENOENT && !nativePath.empty()) {
    struct stat st;
    const std::string dir = NativeDir(nativePath);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    return kFileNotFound;
  }
  return DosCodeFromErrno(err);
}

std::string NativeDir(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NativeBase(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsPrivateName(const std::string& name) {
  return name.compare(0, std::strlen(kPrivatePrefix), kPrivatePrefix) == 0;
}

mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

}  // namespace detail

int DosCodeFromErrno(int err) {
  switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EISDIR:
    case ENOTEMPTY:
    case EAGAIN: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case EEXIST: return kFileExists;
    default: return kDiskError;
  }
}

int LastErrno() { return t_lastErrno; }

std::string ErrnoText(int err) {
  char buf[256];
  buf[0] = '\0';
  // GNU strerror_r returns its text (maybe not in buf); XSI returns an int.
  auto result = strerror_r(err, buf, sizeof buf);
  if constexpr (std::is_same_v<decltype(result), char*>) {
    return result ? std::string(result) : std::string();
  } else {
    return result == 0 ? std::string(buf) : "Unknown error " + std::to_string(err);
  }
}

std::string DosCodeText(int code) {
  switch (code) {
    case kOk: return "No error";
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Path not found";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "Access denied";
    case kInvalidHandle: return "Invalid handle";
    case kFileExists: return "File exists";
    case kDiskError: return "Disk error";
    default: return "Error " + std::to_string(code);
  }
}

void SetDriveRoot(char drive, std::string root) {
  const char u = UpperAscii(drive);
  if (u < 'A' || u > 'Z') return;
  DriveTable& t = Drives();
  std::lock_guard<std::mutex> lock(t.mu);
  t.roots[static_cast<std::size_t>(u - 'A')] = std::move(root);
}

std::string NativePath(std::string_view gatewayName) {
  // A name of our own making is used as it is (see OwnName).
  if (!gatewayName.empty() && gatewayName[0] == kOwnNameMark) return std::string(gatewayName.substr(1));
  std::string_view rest = gatewayName;
  std::string root;
  if (rest.size() >= 2 && rest[1] == ':' && UpperAscii(rest[0]) >= 'A' && UpperAscii(rest[0]) <= 'Z') {
    // The root is configured, not a gateway name: taken as it is.
    root = DriveRoot(rest[0]);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    rest.remove_prefix(2);
    if (root.empty()) root = "/";
  } else if (!rest.empty() && IsSep(rest[0])) {
    root = "/";
  }
  std::vector<std::string_view> comps;
  for (std::size_t i = 0; i < rest.size();) {
    while (i < rest.size() && IsSep(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    if (j > i) comps.push_back(rest.substr(i, j - i));
    i = j;
  }
  auto joined = [&](std::size_t n) {
    std::string out = root;
    for (std::size_t k = 0; k < n; ++k) {
      if (!out.empty() && out.back() != '/') out += '/';
      out += comps[k];
    }
    return out;
  };

  // The spelling as given exists: nothing to search.
  struct stat st;
  std::string exact = joined(comps.size());
  if (comps.empty() || lstat(exact.c_str(), &st) == 0) return exact;
  auto special = [](std::string_view c) { return c == "." || c == ".."; };
  // The usual miss: a name about to be made in a directory that exists.
  if (!special(comps.back())) {
    std::string parent = joined(comps.size() - 1);
    struct stat pst;
    if (stat(parent.empty() ? "." : parent.c_str(), &pst) == 0 && S_ISDIR(pst.st_mode)) {
      std::string name(comps.back());
      if (std::optional<std::string> found = FindNoCase(parent, name, pst)) name = *found;
      if (!parent.empty() && parent.back() != '/') parent += '/';
      return parent + name;
    }
  }

  // Walk from the root, each missing component searched case-blind.
  std::string out = root;
  bool resolving = true;   // false once a component is missing
  for (std::string_view c : comps) {
    const std::string parent = out;
    std::string candidate = out;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate += c;
    if (resolving && !special(c) && lstat(candidate.c_str(), &st) != 0) {
      struct stat pst;
      std::optional<std::string> found;
      if (stat(parent.empty() ? "." : parent.c_str(), &pst) == 0) found = FindNoCase(parent, std::string(c), pst);
      if (found) {
        candidate.resize(candidate.size() - c.size());
        candidate += *found;
      } else {
        resolving = false;
      }
    }
    out = std::move(candidate);
  }
  return out;
}

std::string OwnName(std::string_view dir, std::string_view name) {
  std::string path = NativePath(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  return kOwnNameMark + path + std::string(name);
}

std::string Join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  const char last = out.back();
  if (!IsSep(last) && last != ':') out += '\\';
  while (!name.empty() && IsSep(name.front()) && IsSep(out.back())) name.remove_prefix(1);
  out += name;
  return out;
}

bool IsAbsoluteName(std::string_view name) {
  return (!name.empty() && IsSep(name[0])) || (name.size() >= 2 && name[1] == ':');
}

std::string Resolve(std::string_view base, std::string_view name) {
  if (base.empty() || IsAbsoluteName(name)) return std::string(name);
  return Join(base, name);
}

std::string BaseName(std::string_view name) {
  const auto pos = name.find_last_of("\\/:");
  return std::string(pos == std::string_view::npos ? name : name.substr(pos + 1));
}

std::string DirName(std::string_view name) {
  const auto pos = name.find_last_of("\\/:");
  if (pos == std::string_view::npos) return {};
  if (name[pos] == ':') return std::string(name.substr(0, pos + 1));   // "C:X" -> "C:"
  if (pos == 0) return std::string(name.substr(0, 1));                  // "\X" -> "\"
  return std::string(name.substr(0, pos));
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty() || pattern == "*.*" || pattern == "*") return true;
  // "NAME." means a name without an extension.
  if (pattern.size() >= 2 && pattern.back() == '.' && pattern[pattern.size() - 2] != '.') {
    if (name.find('.') != std::string_view::npos) return false;
    return MatchFrom(pattern.substr(0, pattern.size() - 1), name);
  }
  if (MatchFrom(pattern, name)) return true;
  // "QOR.*" also takes "QOR", as in DOS.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

}  // namespace qor::platform::fs
