/*
 * Carries out the work common to the LAN setup dialogs, between the forms' fields and the module's
 * section of the settings file. Show clears the page flags and loads page 0, ShowPage loads
 * another page once, and the list commands change a working list in memory. The file is written
 * through WriteOk, which Ok calls and OkClick reaches after its directory questions. The page
 * flags also decide at OK whether the address rules are written at all.
 */
#include "admin/setup/lan/lan_setup.h"

#include "core/gateway_state.h"
#include "admin/setup/common/settings_values.h"
#include "admin/setup/common/setup_prompts.h"
#include "core/file_utils.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace {

AddressRuleOptions RuleOptions(const LanModuleInfo& info) {
  AddressRuleOptions o;
  o.loginItem = info.loginItem;
  o.exampleWord = info.exampleWord;
  o.exchange = info.module == LanModule::kExchange;
  return o;
}

}  // namespace

std::string GatewaySubdirectory(const std::string& gatewayDir, std::string_view tail) {
  return gatewayDir + std::string(tail);
}

// The size test keeps a lone "/" and lets an empty string through unchanged.
std::string WithoutTrailingSeparators(std::string_view directory) {
  std::string s(directory);
  while (s.size() > 1 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

std::string NormalisedDirectory(std::string_view field) {
  std::string value(field);
  core::NormaliseKey(value);
  return WithoutTrailingSeparators(value);
}

LanSetup::LanSetup(core::GatewayState& state, SetupPrompts& prompts, LanModule module)
    : state_(state),
      prompts_(prompts),
      info_(ModuleInfo(module)),
      flags_(static_cast<int>(info_.pages.size())),
      rules_(RuleOptions(info_)) {}

core::GatewayState& LanSetup::Gateway() { return state_; }
core::SettingRecords& LanSetup::Records() { return state_.Records; }
std::string LanSetup::GatewayDir() const { return state_.GatewayDir; }

void LanSetup::Show() {
  platform::ui::BusyCursor busy;
  // Without the clearing, showing the same object again would skip loading page 0.
  flags_.Clear();
  ShowPage(0);
}

bool LanSetup::ShowPage(int page) {
  if (!flags_.FirstShowing(page)) return false;
  LoadPage(page);
  return true;
}

bool LanSetup::AddPostOffice() {
  // A proposal is made just for an empty list; otherwise the prompt starts blank.
  std::string proposed = list_.Lines().empty() ? ProposedPostOffice() : std::string();
  return list_.Add(prompts_, info_.texts, proposed);
}

bool LanSetup::EditPostOffice() { return list_.Edit(prompts_, info_.texts); }
bool LanSetup::DeletePostOffice() { return list_.Delete(info_.texts); }

bool LanSetup::ChooseDirectory(const std::string& title, std::string& field) {
  return ChooseDirectory(title, field, field);
}

bool LanSetup::ChooseDirectory(const std::string& title, std::string& field, const std::string& start) {
  // The chooser may move the current directory; relative names of the
  // system must resolve against the gateway directory again afterwards.
  const std::string gateway = state_.GatewayDir;
  // The chooser works on a copy, so cancelling leaves field alone, and field and start may be the
  // same string.
  std::string directory = start;
  bool chosen = prompts_.ChooseDirectory(title, directory, info_.helpContext);
  state_.GatewayDir = gateway;
  if (chosen) field = directory;
  return chosen;
}

// Every question comes before the first write, so a No leaves the settings file untouched. Empty
// directories are not asked about.
int LanSetup::OkClick() {
  for (const std::string& dir : StoredDirectories()) {
    if (dir.empty() || platform::fs::IsDirectory(Gateway().Path(dir))) continue;
    if (platform::ui::MessageBox(dir + " does not exist. Keep it?", info_.caption, platform::ui::Icon::kWarning,
                                 platform::ui::Buttons::kYesNo) != platform::ui::kIdYes)
      return 0;
  }
  return Ok();
}

int LanSetup::Ok() {
  platform::ui::BusyCursor busy;
  WriteOk();
  return 1;
}

int LanSetup::Write(std::string_view key, std::string_view value) {
  return core::IniWriteValue(Gateway(), Section(), key, value, core::kDefaultIniFile);
}

int LanSetup::WritePassword(std::string_view key, std::string_view value) {
  return setup::WritePassword(Gateway(), Section(), key, value);
}

int LanSetup::Delete(std::string_view key) {
  return core::IniDeleteKey(Gateway(), Section(), key, core::kDefaultIniFile);
}

int LanSetup::Append(std::string_view key, std::string_view value) {
  return core::IniAppendValue(Gateway(), Section(), key, value, core::kDefaultIniFile);
}

std::string LanSetup::Read(std::string_view key) {
  return core::IniReadValue(Gateway(), Section(), key, core::kDefaultIniFile);
}

// False writes nothing, so a stored value stays as it is.
void LanSetup::WriteDirSync(bool dirSync) {
  if (dirSync) Write("DirSync", "ON");
}

void LanSetup::MakeQueueDirectories(std::string_view dir) {
  core::MakeQueueDirectories(Gateway(), dir);
}

void LanSetup::WritePostOffices() { list_.Write(Gateway(), Section()); }

// The GateName comes from the settings file, so changes still in the working list do not reach the
// example.
void LanSetup::LoadRules(const std::string& primary, const std::string& secondary, bool ae) {
  rules_.Load(primary, secondary, ae, Read("GateName"));
}

void LanSetup::WriteRules(std::string& primary, std::string& secondary, bool& ae, bool deleteEmptySecondary) {
  const int page = AddressesPage();
  // An address page that was not shown has no loaded rules; returning here keeps the stored rules
  // and the caller's values.
  if (page < 0 || !PageShown(page)) return;
  primary = rules_.PrimaryRule();
  secondary = rules_.SecondaryRule();
  Write("PrimaryInternetName", primary);
  if (secondary.empty() && deleteEmptySecondary) {
    Delete("SecondaryInternetName");
  } else {
    Write("SecondaryInternetName", secondary);
  }
  ae = rules_.ae;
  Write("AE", ae ? "ON" : "OFF");
}

}  // namespace qor::admin::setup
