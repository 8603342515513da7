// Result codes, gateway names and wildcards.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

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

// The entry of dir (native, "" = current directory) whose name equals name
// without regard to case; the byte-wise smallest when several do.
std::optional<std::string> FindNoCase(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view candidate(e->d_name);
    if (EqualsNoCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  closedir(d);
  return best;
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
  std::string_view rest = gatewayName;
  std::string out;
  if (rest.size() >= 2 && rest[1] == ':' && UpperAscii(rest[0]) >= 'A' && UpperAscii(rest[0]) <= 'Z') {
    // The root is configured, not a gateway name: taken as it is.
    out = DriveRoot(rest[0]);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    rest.remove_prefix(2);
    if (out.empty()) out = "/";
  } else if (!rest.empty() && IsSep(rest[0])) {
    out = "/";
  }

  bool resolving = true;   // false once a component is missing
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSep(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    if (j == i) break;
    std::string comp(rest.substr(i, j - i));
    i = j;

    const std::string parent = out;
    std::string candidate = out;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    if (resolving && comp != "." && comp != "..") {
      struct stat st;
      candidate += comp;
      if (lstat(candidate.c_str(), &st) != 0) {
        if (auto found = FindNoCase(parent, comp)) {
          candidate.resize(candidate.size() - comp.size());
          candidate += *found;
        } else {
          resolving = false;
        }
      }
    } else {
      candidate += comp;
    }
    out = std::move(candidate);
  }
  return out;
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
