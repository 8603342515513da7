// A Notes connector's directory for tests: settings, identity tables, IN and
// OUT, PO.MAP, and a Notes message store beside it ($QOR_VIM_STORE).
#pragma once

#include <string>
#include <vector>

#include "connectors/lan/ccvimlnk/testing/cc_gateway.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/scratch_dir.h"

namespace qor::connectors::lan::testing {

class LnGateway {
 public:
  // extra: further lines of the [NOTES] section; storeInit: more vimstore init options.
  explicit LnGateway(int interval, const std::string& extra = "", const std::vector<std::string>& storeInit = {});
  ~LnGateway();
  const std::string& Dir() const { return dir_; }
  const std::string& StorePath() const { return store_; }
  void Put(const std::string& nameInDir, const std::string& contents) const;
  std::string Get(const std::string& nameInDir) const;
  bool Has(const std::string& nameInDir) const;
  std::string VimStore(const std::vector<std::string>& args) const;
  std::vector<std::string> Files(const std::string& sub, const std::string& pattern) const;
  // The inbound message files, whole, in name order.
  std::vector<std::string> Inbound() const;

 private:
  platform::fs::testing::ScratchDir root_;
  std::string dir_;
  std::string store_;
  std::optional<platform::testing::ScopedEnv> runtimeEnv_, storeEnv_;
};

}  // namespace qor::connectors::lan::testing
