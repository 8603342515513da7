// A second process that holds a file open with a share mode (tools/fileops),
// for tests of waits on locked files.
#pragma once

#include <string>

namespace qor::core::testing {

// $QOR_BIN_DIR/name: a program of this build.
std::string BuildProgram(const std::string& name);

class FileHolder {
 public:
  // Starts the holder and waits until it holds path (or gave up).
  FileHolder(const std::string& path, int mode, long long millis);
  ~FileHolder();   // releases the file
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  bool Held() const { return held_; }
  // What the holder reported ("held", "failed 5", or "" when it never did).
  const std::string& Report() const { return report_; }
  // Asks the holder to let go and waits until it has ended, so the file is
  // free when this returns.
  void Release();

 private:
  int pid_ = -1;
  std::string ready_;
  std::string report_;
  bool held_ = false;
};

}  // namespace qor::core::testing
