/*
 * Loads, edits and stores the MS Mail settings behind the form. LoadPage fills the public members
 * from the settings record or, for the channels, straight from the repeated "Channel" key; the
 * form changes those members, and WriteOk writes them to both the record and the settings. The
 * post office name can be proposed from the mail system's own file, which is looked up under the
 * current mailData.
 */
#include "admin/setup/lan/msmail_setup.h"

#include "core/gateway_state.h"
#include "admin/setup/common/settings_values.h"
#include "admin/setup/common/setup_prompts.h"
#include "core/check_file.h"
#include "core/module_ini.h"
#include "core/normalise.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace ui = platform::ui;

std::string MailDataRootRule(std::string_view text) {
  std::string s(text);
  // The backslash is added before the root test, so "C:" and "C:\" both end as "C:\". Stripping a
  // root would leave "C:", which means the drive's current directory.
  if (s.size() == 2 && s[1] == ':') s += '\\';
  const bool root = s.size() == 3 && s[1] == ':' && s[2] == '\\';
  return root ? s : WithoutTrailingSeparators(s);
}

std::string MasterGlbPostOffice(std::string_view bytes) {
  auto field = [&bytes](std::size_t offset) {
    // substr throws when the offset lies past the end, so a file too short for a field gives an
    // empty name. With "ACME" at 70 and "SALES" at 81 the result is "ACME-SALES".
    if (offset >= bytes.size()) return std::string();
    std::string_view f = bytes.substr(offset, 10);
    return std::string(f.substr(0, f.find('\0')));
  };
  return field(70) + "-" + field(81);
}

std::vector<std::string> FfapiGateNames(const core::GatewayState& state) {
  std::vector<std::string> names;
  const std::string file = state.IniPath();
  // A file that fails the check or cannot be read gives an empty list, not an error.
  if (core::CheckFile(state, file, true, false) != 0) return names;
  std::string text;
  if (platform::fs::ReadFile(platform::fs::NativePath(file), &text) != 0) return names;
  bool inMsMail = false;
  for (const std::string& line : core::SplitSettingsLines(text)) {
    if (core::IsSectionHeader(line)) {
      // The flag holds until the next header; lines before the first header count as outside
      // MSMail.
      inMsMail = core::IsSectionHeaderOf(line, "MSMail");
      continue;
    }
    std::size_t eq = line.find('=');
    if (inMsMail || eq == std::string::npos || core::NormalisedKey(line.substr(0, eq)) != "GATENAME")
      continue;
    std::string value = line.substr(eq + 1);
    // "QOR-CCMAIL {1}" becomes "QOR-CCMAIL"; without a brace, find gives npos and the whole value
    // stays.
    value = value.substr(0, value.find('{'));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    names.push_back(value);
  }
  return names;
}

void MsMailSetup::ApplyNameOrder() { Rules().splitAtLastBlank = lastNameFirst; }

void MsMailSetup::LoadPage(int page) {
  core::MsMailSettingsRec& rec = Records().MsMailSettings;
  if (page == 0) {
    // The default directory lives only in the record until WriteOk stores it, and WriteOk creates
    // the queue directories from it.
    if (rec.Dir.empty()) rec.Dir = GatewaySubdirectory(GatewayDir(), "\\GATES\\MSMAIL");
    mailData = MailDataRootRule(rec.MailData);
    admin = core::NormalisedKey(rec.Admin);
    if (admin.empty()) admin = "ADMIN";
    // The password as stored: its case and blanks are part of it.
    password = rec.PW;
    lastNameFirst = rec.LastName == "1";
    ApplyNameOrder();
    LoadPostOffices();
  } else if (page == 1) {
    // Cleared first because the loop only sets flags and appends; loading the page again would
    // otherwise double the channels.
    mhs = smtp = mci = qorAddressing = false;
    channels.clear();
    for (const std::string& value : ReadKeyValues(Gateway(), Section(), "Channel")) {
      std::string v = core::NormalisedKey(value);
      if (v == "MHS") mhs = true;
      if (v == "SMTP") smtp = true;
      if (v == "MCI") mci = true;
      // A "-" marks a LAN channel. The values MHS and QOR-CCMAIL tick MHS and QOR Addressing and
      // put one entry in the list.
      if (v.find('-') != std::string::npos) {
        qorAddressing = true;
        channels.push_back(v);
      }
    }
    selectedChannel = -1;
  } else if (page == AddressesPage()) {
    Rules().sampleName = SampleName(rec.LastName == "1");
    ApplyNameOrder();
    LoadRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE);
  }
}

bool MsMailSetup::AddChannel() {
  if (AdminSwitchOn()) return false;
  std::string text;
  while (Prompts().InputText("QOR Address Channel", "Enter a QOR Address Channel:", text, 0, Info().helpContext)) {
    text = SingleLine(text);
    // LoadPage recognises a channel by the same "-", so an entry without it would not come back on
    // the next load. Rejected text is passed to the next prompt for correction.
    if (text.find('-') != std::string::npos) {
      channels.push_back(text);
      selectedChannel = static_cast<int>(channels.size()) - 1;
      return true;
    }
    ui::MessageBox("A proper QOR Address Channel should have\ra Network name and a Post office name.\rExample:  QOR-CCMAIL",
                   "Error", ui::Icon::kWarning);
  }
  return false;
}

bool MsMailSetup::DeleteChannel() {
  if (selectedChannel < 0 || selectedChannel >= static_cast<int>(channels.size())) return false;
  channels.erase(channels.begin() + selectedChannel);
  // The old index would now point at the following channel or past the end.
  selectedChannel = -1;
  return true;
}

std::string MsMailSetup::ProposedPostOffice() {
  const std::string file = mailData + "\\GLB\\MASTER.GLB";
  if (core::CheckFile(Gateway(), Gateway().Path(file), false, false) != 0) return {};
  std::string bytes;
  if (platform::fs::ReadFile(platform::fs::NativePath(Gateway().Path(file)), &bytes) != 0) return {};
  return MasterGlbPostOffice(bytes);
}

std::vector<std::string> MsMailSetup::StoredDirectories() {
  // Same conversion as for MailData in WriteOk, so this is the directory as it gets stored.
  return {MailDataRootRule(core::NormalisedKey(mailData))};
}

void MsMailSetup::WriteOk() {
  core::MsMailSettingsRec& rec = Records().MsMailSettings;
  if (rec.Int == 0) {
    rec.Int = 1;
    Write("Int", "1");
  }
  WriteDirSync(rec.DirSync);
  MakeQueueDirectories(rec.Dir);
  Write("Dir", rec.Dir);

  Write("MailData", rec.MailData = MailDataRootRule(core::NormalisedKey(mailData)));
  Write("Admin", rec.Admin = core::NormalisedKey(admin));
  WritePassword("PW", rec.PW = password);
  // The digits are positions: last name first stores LastName 1 and FirstName 2. LoadPage reads
  // the order back from LastName alone.
  Write("FirstName", rec.FirstName = lastNameFirst ? "2" : "1");
  Write("LastName", rec.LastName = lastNameFirst ? "1" : "2");
  WritePostOffices();

  // Without this guard, a page that was never loaded would replace the stored channels with the
  // empty defaults.
  if (PageShown(1)) {
    // "Channel" is a repeated key, so the old lines go before the new ones are appended.
    Delete("Channel");
    if (mhs) Append("Channel", "MHS");
    if (smtp) Append("Channel", "SMTP");
    if (mci) Append("Channel", "MCI");
    if (qorAddressing)
      for (const std::string& channel : channels) Append("Channel", channel);
  }

  WriteRules(rec.PrimaryInternetName, rec.SecondaryInternetName, rec.AE, false);
  core::CopyConversionTables(Gateway(), rec.Dir);
}

}  // namespace qor::admin::setup
