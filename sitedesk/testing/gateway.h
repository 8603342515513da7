// Gateway directories for tests, made by the qorusers tool of the build.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace qor::sitedesk::testing {

inline std::string BinDir() {
  const char* dir = std::getenv("QOR_BIN_DIR");
  return dir != nullptr ? dir : "build/bin";
}

// Runs a program of the build with arguments; its exit code (-1 when it
// did not start or end within 30 s).
inline int RunTool(const std::string& name, std::vector<std::string> args) {
  args.insert(args.begin(), BinDir() + "/" + name);
  platform::kernel::ProcessResult r = platform::kernel::RunProcess(args, 30000);
  return r.started && !r.timedOut ? r.exitCode : -1;
}

}  // namespace qor::sitedesk::testing
