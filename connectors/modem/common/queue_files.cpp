/*
 * Puts whole files in place by way of a temporary name and clears away temporaries left behind.
 * The sweep and its dry check judge age alike, by modification time against the clock.
 */
#include "connectors/modem/common/queue_files.h"

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"

namespace qor::connectors::modem {

namespace fs = platform::fs;

int WriteThroughTemporary(const std::string& path, std::string_view data) {
  const std::string temp = path + kTemporaryExtension;
  fs::File file;
  int rc = fs::Open(temp, fs::Access::kWrite, fs::Share::kDenyWrite, fs::Disposition::kCreateAlways, &file);
  if (rc != fs::kOk) return rc;
  rc = file.Write(data);
  int closed = file.Close();
  // The close is made even after a failed write, but its code counts only when the write went
  // well, so the first error is the one returned.
  if (rc == fs::kOk) rc = closed;
  if (rc == fs::kOk) rc = fs::RenameReplace(temp, path);
  if (rc != fs::kOk) fs::Remove(temp);
  return rc;
}

bool HasStaleTemporaries(const std::string& dir, const std::string& pattern) {
  const std::int64_t now = platform::clock::Now();
  for (const fs::DirEntry& e : fs::FindFiles(dir, pattern))
    if (!e.is_directory && now - e.mtime > kStaleTemporarySeconds) return true;
  return false;
}

int SweepTemporaries(const std::string& dir, ModemLog& log, const std::string& pattern) {
  const std::int64_t now = platform::clock::Now();
  int removed = 0;
  for (const fs::DirEntry& e : fs::FindFiles(dir, pattern)) {
    // A file exactly 60 seconds old stays, one of 61 goes.
    if (e.is_directory || now - e.mtime <= kStaleTemporarySeconds) continue;
    const std::string path = fs::Join(dir, e.name);
    if (fs::Remove(path) == fs::kOk) {
      log.Write("Removed leftover file: " + fs::NativePath(path));
      ++removed;
    }
  }
  return removed;
}

}  // namespace qor::connectors::modem
