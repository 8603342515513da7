// Helpers of the tests above the platform: the platform's scratch directory,
// fixtures found in the source tree, whole-file reads and writes, and the
// current directory put back.
#pragma once

#include <string>
#include <string_view>

#include "platform/testing/scratch_dir.h"

namespace qor::core::testing {

using platform::fs::testing::ScratchDir;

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
