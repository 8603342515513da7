#include "core/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::core::testing {

namespace fs = platform::fs;

namespace {

void RemoveTree(const std::string& path) {
  for (const fs::DirEntry& e : fs::FindFiles(path, "*")) {
    std::string child = path + "/" + e.name;
    if (e.is_directory) {
      RemoveTree(child);
    } else {
      fs::SetReadOnly(child, false);
      fs::Remove(child);
    }
  }
  fs::RemoveDirectory(path);
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = fs::TempDirectory() + "/qor-core-" + std::to_string(platform::kernel::ProcessId()) + "-" +
            std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1));
    if (!fs::Exists(path_) && fs::MakeDirectory(path_) == 0) return;
  }
  ADD_FAILURE() << "cannot create a temporary directory";
}

TempDir::~TempDir() {
  if (!path_.empty()) RemoveTree(path_);
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string SourcePath(std::string_view relative) {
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
