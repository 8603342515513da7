/*
 * Collects the machine's description for the status report from text files below a root directory
 * and from the size of the gateway's file system. Gather reads the files through ReadOr, which
 * turns a failure into empty text, so a missing file costs only its own values and the rest are
 * still filled in. OperatingSystemText then joins three of the fields into one line.
 */
#include "admin/console/system_info.h"

#include <cstdint>
#include <sstream>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace qor::admin {

namespace fs = platform::fs;

namespace {

std::string ReadOr(const std::string& path) {
  std::string text;
  if (fs::ReadFile(path, &text) != 0) return {};
  return text;
}

// The value of "key=value" or "key: value" lines.
std::string ValueOf(const std::string& text, const std::string& key, char sep) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t at = line.find(sep);
    // The whole key must match, so "model" is not taken for "model name". The first matching line
    // wins, which for the processor means the first one listed.
    if (at == std::string::npos || platform::text::TrimBlanks(std::string_view(line).substr(0, at)) != key) continue;
    std::string v(platform::text::TrimBlanks(std::string_view(line).substr(at + 1)));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

// The path brings its own leading slash, so the default root must add none.
std::string Under(const std::string& root, const std::string& path) {
  return root == "/" ? path : root + path;
}

}  // namespace

SysInfo SysInfo::Gather(const std::string& gatewayDir, const std::string& root) {
  SysInfo s;
  s.OperatingSystem = ValueOf(ReadOr(Under(root, "/etc/os-release")), "PRETTY_NAME", '=');
  if (s.OperatingSystem.empty()) s.OperatingSystem = "Linux";

  // "6.1.0-18-amd64": version 6.1, build 0.
  std::string release(platform::text::TrimBlanks(ReadOr(Under(root, "/proc/sys/kernel/osrelease"))));
  std::size_t dot1 = release.find('.');
  std::size_t dot2 = dot1 == std::string::npos ? std::string::npos : release.find('.', dot1 + 1);
  if (dot2 != std::string::npos) {
    s.WinVersion = release.substr(0, dot2);
    // For "6.1.0-18-amd64" the dots are at 1 and 3 and the first non-digit behind them is at 5, so
    // Build is the one character "0".
    std::size_t end = release.find_first_not_of("0123456789", dot2 + 1);
    s.Build = release.substr(dot2 + 1, end == std::string::npos ? std::string::npos : end - dot2 - 1);
  } else {
    s.WinVersion = release;
  }
  if (s.Build.empty()) s.Build = "0";

  s.CPU = ValueOf(ReadOr(Under(root, "/proc/cpuinfo")), "model name", ':');

  std::string mem = ValueOf(ReadOr(Under(root, "/proc/meminfo")), "MemTotal", ':');
  // The leading zero gives stoll a digit even when the value starts with none, where it would
  // throw; it does not change a real number.
  if (!mem.empty()) s.TotalMemory = std::to_string(std::stoll("0" + mem.substr(0, mem.find(' ')))) + " KB";

  std::uint64_t freeBytes = 0, totalBytes = 0;
  if (!gatewayDir.empty() && fs::DiskFreeBytes(gatewayDir, &freeBytes, &totalBytes) == 0)
    s.DriveC = std::to_string(totalBytes / 1024 / 1024) + " MB";

  // The owner is the full name of the password entry of this process's user.
  std::string uid = ValueOf(ReadOr(Under(root, "/proc/self/status")), "Uid", ':');
  uid = uid.substr(0, uid.find_first_of(" \t"));
  std::istringstream passwd(ReadOr(Under(root, "/etc/passwd")));
  std::string line;
  // Without a user id the loop is skipped and Owner keeps its default.
  while (!uid.empty() && std::getline(passwd, line)) {
    std::vector<std::string> f;
    std::size_t start = 0, colon;
    // Empty fields are kept, so the id stays at index 2 and the full name at index 4.
    while ((colon = line.find(':', start)) != std::string::npos) {
      f.push_back(line.substr(start, colon - start));
      start = colon + 1;
    }
    f.push_back(line.substr(start));
    if (f.size() < 5 || f[2] != uid) continue;
    std::string gecos = f[4];
    std::string full = gecos.substr(0, gecos.find(','));
    // "Ann Lee,Room 1" gives "Ann Lee"; an empty name falls back to the login.
    s.Owner = full.empty() ? f[0] : full;
    break;
  }
  return s;
}

std::string OperatingSystemText(const SysInfo& info) {
  return info.OperatingSystem + " (" + info.WinVersion + "." + info.Build + ")";
}

}  // namespace qor::admin
