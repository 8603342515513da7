#include "core/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::core::testing {

namespace fs = platform::fs;

std::string SourcePath(std::string_view relative) {
  // Every test runs with QOR_SOURCE_DIR set; __FILE__ is only a fallback, since
  // a compiler cache may have made it relative to the build folder.
  if (auto root = platform::kernel::GetEnv("QOR_SOURCE_DIR"); root && !root->empty())
    return *root + "/" + std::string(relative);
  std::string here = __FILE__;   // .../core/testing/temp_dir.cpp
  for (int i = 0; i < 3; ++i) {
    auto slash = here.find_last_of('/');
    here = slash == std::string::npos ? std::string(".") : here.substr(0, slash);
  }
  return here + "/" + std::string(relative);
}

std::string TestDataDir() { return SourcePath("core/testdata"); }

std::string ReadText(const std::string& path) {
  std::string text;
  EXPECT_EQ(fs::ReadFile(path, &text), 0) << path;
  return text;
}

void WriteText(const std::string& path, std::string_view data) {
  EXPECT_EQ(fs::WriteFileAtomic(path, data), 0) << path;
}

CurrentDirGuard::CurrentDirGuard() { fs::CurrentDirectory(&saved_); }
CurrentDirGuard::~CurrentDirGuard() {
  if (!saved_.empty()) fs::ChangeDirectory(saved_);
}

}  // namespace qor::core::testing
