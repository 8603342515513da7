// A cc:Mail connector's directory for tests: settings, identity tables, IN
// and OUT, and a message store of the cc:Mail flavour beside it.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::lan::testing {

class CcGateway {
 public:
  // extra: further lines of the [CCMAIL] section.
  explicit CcGateway(int interval, const std::string& extra = "");
  ~CcGateway();
  const std::string& Dir() const { return dir_; }
  const std::string& StorePath() const { return store_; }
  std::string Root() const { return root_.Path(); }
  void Put(const std::string& nameInDir, const std::string& contents) const;
  std::string Get(const std::string& nameInDir) const;
  bool Has(const std::string& nameInDir) const;
  // Runs vimstore with these arguments; its output, and the test fails on a
  // bad exit code.
  std::string VimStore(const std::vector<std::string>& args) const;
  std::vector<std::string> Files(const std::string& sub, const std::string& pattern) const;

 private:
  platform::fs::testing::ScratchDir root_;
  std::string dir_;
  std::string store_;
  std::optional<platform::testing::ScopedEnv> runtimeEnv_;
};

std::string BinPath(const std::string& program);
// Runs vimstore with these arguments, its output through outFile; the test
// fails on a bad exit code.
std::string RunVimStore(const std::vector<std::string>& args, const std::string& outFile);
// The names in dir matching pattern, sorted.
std::vector<std::string> SortedFiles(const std::string& dir, const std::string& pattern);

}  // namespace qor::connectors::lan::testing
