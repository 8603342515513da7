// TccMailSetup's logic: the cc:Mail data and program directories, the
// gateway's own post office and its password, the post offices and the
// address rules of section ccMail.
#pragma once

#include "admin/setup/lan/lan_setup.h"

namespace qor::admin::setup {

class CcMailSetup : public LanSetup {
 public:
  CcMailSetup(core::GatewayState& state, SetupPrompts& prompts) : LanSetup(state, prompts, LanModule::kCcMail) {}

  // The General page's fields.
  std::string dataDir, programDir, postOffice, password;

 protected:
  void LoadPage(int page) override;
  void WriteOk() override;
  std::vector<std::string> StoredDirectories() override;
};

// TMHS_Setup's logic: the MHS API directory, the hosts and the address
// rules of section MHS.
class MhsSetup : public LanSetup {
 public:
  MhsSetup(core::GatewayState& state, SetupPrompts& prompts) : LanSetup(state, prompts, LanModule::kMhs) {}

  std::string apiDir;

 protected:
  void LoadPage(int page) override;
  void WriteOk() override;
  std::vector<std::string> StoredDirectories() override;
};

}  // namespace qor::admin::setup
