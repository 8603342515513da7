// The frame every LAN module setup dialog's logic shares: the pages loaded
// on first showing, the post-office working list and its commands, the
// address rule page, the directory choosers, and the OK that writes the
// module's section (each module adds its own rows). No window here: the
// forms set the public fields and call these operations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "admin/setup/common/page_flags.h"
#include "admin/setup/common/post_office_list.h"
#include "admin/setup/lan/address_rule.h"
#include "admin/setup/lan/lan_modules.h"
#include "core/gateway_state.h"

namespace qor::core {
class GatewayState;
class SettingRecords;
}

namespace qor::admin {
}

namespace qor::admin::setup {

class SetupPrompts;

class LanSetup {
 public:
  LanSetup(core::GatewayState& state, SetupPrompts& prompts, LanModule module);
  virtual ~LanSetup() = default;
  LanSetup(const LanSetup&) = delete;
  LanSetup& operator=(const LanSetup&) = delete;

  const LanModuleInfo& Info() const { return info_; }

  // The dialog is shown: every page flag cleared, General loaded.
  void Show();
  // A page is selected: loaded on its first showing (true then).
  bool ShowPage(int page);
  bool PageShown(int page) const { return flags_.Shown(page); }
  int AddressesPage() const { return PageIndex(info_, kAddressesPage); }

  PostOfficeList& PostOffices() { return list_; }
  AddressRulePage& Rules() { return rules_; }

  // The list commands; true when the list changed.
  bool AddPostOffice();
  bool EditPostOffice();
  bool DeletePostOffice();
  bool MovePostOfficeUp() { return list_.MoveUp(); }
  bool MovePostOfficeDown() { return list_.MoveDown(); }

  // A "..." chooser: starts from start (the field's text), puts the chosen
  // directory into field on OK; the gateway directory is the current one
  // again afterwards, whatever the outcome.
  bool ChooseDirectory(const std::string& title, std::string& field);
  bool ChooseDirectory(const std::string& title, std::string& field, const std::string& start);

  // Writes the section as the shown pages say (busy cursor); 1.
  int Ok();
  // "&OK" of the dialog: each directory the module would store that does
  // not exist is shown with "<dir> does not exist. Keep it?"; No keeps the
  // dialog open (0). Otherwise Ok().
  int OkClick();

 protected:
  virtual void LoadPage(int page) = 0;
  virtual void WriteOk() = 0;
  // The line Add starts with (MS Mail proposes one).
  virtual std::string ProposedPostOffice() { return {}; }
  // The directories OK stores as their fields give them (normalised, so a
  // blank typed in one is gone) and that the module then looks in.
  virtual std::vector<std::string> StoredDirectories() { return {}; }

  core::GatewayState& Gateway();
  core::SettingRecords& Records();
  core::GatewayState& State() { return state_; }
  SetupPrompts& Prompts() { return prompts_; }
  const std::string& Section() const { return info_.section; }
  std::string GatewayDir() const;

  // One key of the module's section each.
  int Write(std::string_view key, std::string_view value);
  int WritePassword(std::string_view key, std::string_view value);
  int Delete(std::string_view key);
  int Append(std::string_view key, std::string_view value);
  std::string Read(std::string_view key);

  // "DirSync" "ON" while the record's dir-sync flag is set.
  void WriteDirSync(bool dirSync);
  // Dir\IN and Dir\OUT, each with its box when it cannot be made.
  void MakeQueueDirectories(std::string_view dir);
  // The post-office list of the section, afresh.
  void LoadPostOffices() { list_.Load(Gateway(), Section()); }
  void WritePostOffices();
  // The address page from the record's rules and AE flag.
  void LoadRules(const std::string& primary, const std::string& secondary, bool ae);
  // The rules and AE into the section and the record (when the page was
  // shown). An empty secondary rule is written empty, or deleted.
  void WriteRules(std::string& primary, std::string& secondary, bool& ae, bool deleteEmptySecondary);

 private:
  core::GatewayState& state_;
  SetupPrompts& prompts_;
  const LanModuleInfo& info_;
  PageFlags flags_;
  PostOfficeList list_;
  AddressRulePage rules_;
};

// The directory of the gateway followed by a tail ("\GATES\CCMAIL").
std::string GatewaySubdirectory(const std::string& gatewayDir, std::string_view tail);
// A directory without the separators that end it, "\\" or "/" (the
// chooser gives "/srv/mhs/"); a lone separator, the root, stays.
std::string WithoutTrailingSeparators(std::string_view directory);
// The value of a directory field as the modules' sections hold it: through
// NormaliseKey, trailing separators removed.
std::string NormalisedDirectory(std::string_view field);

}  // namespace qor::admin::setup
