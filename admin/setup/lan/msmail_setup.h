// TMSMailSetup's logic: the MS Mail data directory and administrator
// account, the order of names, the access channels (MHS, SMTP, MCI Mail and
// the LAN-to-LAN address channels) and the post offices of section MSMail,
// with the first post office proposed from the MS Mail post office's own
// \GLB\MASTER.GLB.
#pragma once

#include <vector>

#include "admin/setup/lan/lan_setup.h"

namespace qor::admin::setup {

// The data directory under the root rule: "C:" gets its "\", a longer path
// loses its trailing backslashes, a drive root ("C:\") stays.
std::string MailDataRootRule(std::string_view text);
// Network name "-" post office name from a MASTER.GLB's bytes (ten bytes at
// offsets 70 and 81, each cut before its first zero byte).
std::string MasterGlbPostOffice(std::string_view bytes);
// The check list of the channel form TFFAPI_Form: the gate names of every
// section but MSMail, cut before "{" without trailing blanks.
std::vector<std::string> FfapiGateNames(const core::GatewayState& state);

class MsMailSetup : public LanSetup {
 public:
  MsMailSetup(core::GatewayState& state, SetupPrompts& prompts) : LanSetup(state, prompts, LanModule::kMsMail) {}

  // General.
  std::string mailData, admin, password;
  bool lastNameFirst = false;
  // "Access Channels".
  bool mhs = false, smtp = false, mci = false, qorAddressing = false;
  std::vector<std::string> channels;
  int selectedChannel = -1;

  // "&Add...": false when the administrator was started with a "-A" switch
  // (the form shows TFFAPI_Form instead, and nothing comes of it); else asks
  // until the text holds "-" or the administrator cancels.
  // The command line's -A switch, as the dispatcher hands it.
  bool adminSwitchOn = false;
  bool AdminSwitchOn() const { return adminSwitchOn; }
  bool AddChannel();
  // "&Delete": at once, without a question.
  bool DeleteChannel();
  // The sample name follows the name order.
  void ApplyNameOrder();

 protected:
  void LoadPage(int page) override;
  void WriteOk() override;
  std::vector<std::string> StoredDirectories() override;
  std::string ProposedPostOffice() override;
};

}  // namespace qor::admin::setup
