// What the kill tests of the LAN connectors share: a connector run as a
// process group of its own, killed with SIGKILL and started again, and the
// counts that show every message went once.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"

namespace qor::connectors::lan::testing {

// A program in a process group of its own; the whole group is ended, with
// a deadline, when the object goes, which is before the scratch folder it
// works in.
class GroupProcess {
 public:
  GroupProcess() = default;
  ~GroupProcess() { Stop(); }
  GroupProcess(const GroupProcess&) = delete;
  GroupProcess& operator=(const GroupProcess&) = delete;

  // command: a shell command line, run as "exec <command>".
  void Start(const std::string& command, const std::vector<std::pair<std::string, std::string>>& env) {
    platform::kernel::ChildSetup setup;
    setup.environment = env;
    setup.ownProcessGroup = true;
    pid_ = platform::kernel::StartProcess({"sh", "-c", "exec " + command}, setup);
    ASSERT_GT(pid_, 0) << command;
  }
  // SIGKILL to the whole group, the leader reaped.
  void Kill() {
    if (pid_ <= 0) return;
    EXPECT_TRUE(platform::kernel::EndProcessGroup(pid_, 20000));
    pid_ = -1;
  }
  // The stop signal; the group is killed when the program has not ended
  // within the deadline. The exit code, -1 when it had to be killed.
  int Stop(int deadlineMs = 20000) {
    if (pid_ <= 0) return -1;
    platform::kernel::AskProcessToStop(pid_);
    int code = -1;
    const bool ended = platform::kernel::WaitProcess(pid_, deadlineMs, &code);
    platform::kernel::EndProcessGroup(pid_, 10000);
    pid_ = -1;
    return ended ? code : -1;
  }

 private:
  int pid_ = -1;
};

inline bool WaitUntil(const std::function<bool()>& done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Every file of the folders last changed two minutes earlier: the pause
// between a killed run and the next start.
inline void AgeFiles(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    for (const platform::fs::DirEntry& e : platform::fs::FindFiles(folder, "*"))
      if (!e.is_directory) platform::fs::SetFileTime(platform::fs::Join(folder, e.name), e.mtime - 120);
}

// How often each of the subjects prefix000..prefix(n-1) occurs as "marker
// subject" in text; a failure for each one missing or there more than twice,
// and for more repeats than kills (each kill may repeat the one in flight).
inline void ExpectEachOnce(const std::string& text, const std::string& marker, const std::string& prefix, int n,
                           int kills) {
  int repeats = 0;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", i);
    // Three digits: no subject is the start of another.
    const std::string needle = marker + prefix + name;
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    EXPECT_GE(count, 1) << prefix << name << " lost";
    EXPECT_LE(count, 2) << prefix << name;
    if (count > 1) repeats += count - 1;
  }
  EXPECT_LE(repeats, kills) << "only the message in flight at a kill may go twice";
}

inline std::string Subject(const std::string& prefix, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d", i);
  return prefix + name;
}

}  // namespace qor::connectors::lan::testing
