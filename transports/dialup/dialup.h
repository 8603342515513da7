// dialup: brings a dial-up connection up, reuses one that is up, or hangs
// the line up ("h"), and leaves its verdict in dialup.ok or dialup.err in
// its current directory. Its own dials are serialised by "QOR_RAS_DIALUP".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ras/ras.h"

namespace qor::transports::dialup {

constexpr std::size_t kMaxField = 256;

struct DialUpCommand {
  bool hangUp = false;
  std::string entry, user, password;
  bool userWithoutPassword = false;
};

// "h" alone is the hang-up request; else entry, user and password, words
// separated by single blanks.
DialUpCommand ParseDialUpCommandLine(std::string_view line);

struct DialUpOptions {
  std::string resultDir;             // where dialup.ok / dialup.err go ("" = current)
  std::int64_t mutexWaitMs = 60000;
  std::int64_t dialWaitMs = 120000;  // a dial that never answers is given up
};

// One run; returns the process exit code.
int RunDialUp(std::string_view commandLine, platform::ras::Library& ras, const DialUpOptions& options);

}  // namespace qor::transports::dialup
