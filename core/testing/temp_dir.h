// A unique temporary directory for one test, removed with its contents at
// the end, and small file helpers for fixtures.
#pragma once

#include <string>
#include <string_view>

#include "platform/testing/scratch_dir.h"

namespace qor::core::testing {

// The platform's one scratch directory of tests, under the core's names.
class TempDir {
 public:
  const std::string& Path() const { return dir_.path(); }
  // Path + "/" + name.
  std::string File(std::string_view name) const;

 private:
  platform::fs::testing::ScratchDir dir_;
};

// A path inside the source tree ("tests/fixtures/..."), found from this
// file's own path, so tests need no environment to find their fixtures.
std::string SourcePath(std::string_view relative);
// SourcePath("core/testdata").
std::string TestDataDir();

// Whole-file helpers that fail the test on error.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, std::string_view data);

// Restores the current directory at the end of a test.
class CurrentDirGuard {
 public:
  CurrentDirGuard();
  ~CurrentDirGuard();
  CurrentDirGuard(const CurrentDirGuard&) = delete;
  CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

 private:
  std::string saved_;
};

}  // namespace qor::core::testing
