/*
 * Starts the fileops program as a second process and talks to it through a ready file: the
 * constructor polls until the child has written its report there, and removing that file is the
 * signal to let go. Release sets the process id to -1, so a later call, such as the destructor's,
 * does nothing.
 */
#include "core/testing/file_holder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::core::testing {

namespace fs = platform::fs;

std::string BuildProgram(const std::string& name) {
  auto dir = platform::kernel::GetEnv("QOR_BIN_DIR");
  return (dir ? *dir : std::string(".")) + "/" + name;
}

FileHolder::FileHolder(const std::string& path, int mode, long long millis) {
  // The process id keeps parallel test programs apart and the counter keeps the holders of one
  // program apart, so their ready files do not collide.
  static std::atomic<unsigned> counter{0};
  ready_ = path + ".held-" + std::to_string(platform::kernel::ProcessId()) + "-" +
           std::to_string(counter.fetch_add(1));
  pid_ = platform::kernel::StartProcess(
      {BuildProgram("fileops"), "hold", path, std::to_string(mode), std::to_string(millis), ready_});
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start " << BuildProgram("fileops");
    return;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    std::string text;
    // An empty file counts as not yet written, so polling goes on.
    if (fs::ReadFile(ready_, &text) == 0 && !text.empty()) {
      report_ = text;
      held_ = text == "held";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the holder of " << path << " did not report";
}

void FileHolder::Release() {
  if (pid_ < 0) return;
  fs::Remove(ready_);
  // The holder polls for its ready file every 10 ms; one that does not end
  // in time is killed rather than left to outlive the test.
  if (!platform::kernel::WaitProcess(pid_, 10000)) platform::kernel::KillProcess(pid_);
  pid_ = -1;
  held_ = false;
}

FileHolder::~FileHolder() { Release(); }

}  // namespace qor::core::testing
