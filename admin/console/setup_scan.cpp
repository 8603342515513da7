/*
 * Checks the loaded setting records module by module and collects a row for each finding. One Scan
 * object is passed through the module functions; it holds the current prefix, item kind and stop
 * flag, so a function names its module before it reports. Some empty defaults are written to the
 * settings file on the way, and these repairs add no row. The modules run in a fixed order, which
 * matters where the SMTP and UUCP gate names are filled in from each other.
 */
#include "admin/console/setup_scan.h"

#include <algorithm>

#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "core/text_helpers.h"
#include "core/user_directory.h"
#include "platform/display/display_path.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace fs = platform::fs;
using core::kDefaultIniFile;

namespace {

// Any failure code counts as missing, not just file-not-found.
bool Missing(const core::GatewayState& g, const std::string& name) { return core::CheckFile(g, name, false, true) != 0; }

std::string WithoutTrailingBackslashes(std::string s) {
  core::StripTrailingChar(s, '\\');
  return s;
}

// Holds references to the caller's state and rows, so both must outlive it. Module() sets the
// context that later findings carry until the next Module() call.
class Scan {
 public:
  Scan(AdminState& s, std::vector<ScanRow>& rows) : s_(s), r_(s.Records()), rows_(rows) {}

  void Module(std::string prefix, int kind, int stopFlag) {
    prefix_ = std::move(prefix);
    kind_ = kind;
    stopFlag_ = stopFlag;
  }
  void Error(int check, const std::string& text, bool stop = true) { Add(kSeverityError, check, text, stop); }
  void Warning(int check, const std::string& text, bool stop = false) { Add(kSeverityWarning, check, text, stop); }
  // The probe's message as a warning when it fails.
  bool Probe(int check, const std::string& dir) {
    std::string message;
    // True lets a caller go on to look inside the directory. A failure adds a single warning and
    // leaves the stop flag alone.
    if (core::CheckDirectoryAccess(s_.gateway, dir, message) == 0) return true;
    Warning(check, message);
    return false;
  }
  int Found() const { return static_cast<int>(rows_.size()); }

  AdminState& s_;
  core::SettingRecords& r_;

 private:
  void Add(int severity, int check, const std::string& text, bool stop) {
    rows_.push_back({kind_, severity, check, prefix_ + text});
    // Flags are only raised here, never lowered, and a module with stop flag 0 has none. Errors
    // raise the flag unless told otherwise; warnings do so only on request.
    if (stop && stopFlag_ > 0) s_.moduleStopFlags[static_cast<std::size_t>(stopFlag_)] = true;
  }
  std::vector<ScanRow>& rows_;
  std::string prefix_;
  int kind_ = kNoItem;
  int stopFlag_ = 0;
};

std::string GateName(const core::GatewayState& g, const char* section) {
  return core::IniReadValue(g, section, "GateName", kDefaultIniFile);
}

// A LAN section without a primary Internet-name rule gets "QOR".
template <typename Rec>
void PrimaryNameFixUp(const core::GatewayState& g, Rec& rec, const char* section) {
  // An existing primary rule is left as it is. Otherwise the file and the record are changed
  // together, and a secondary rule left without its primary is dropped from both.
  if (!rec.PrimaryInternetName.empty()) return;
  core::IniWriteValue(g, section, "PrimaryInternetName", "QOR", kDefaultIniFile);
  rec.PrimaryInternetName = "QOR";
  rec.SecondaryInternetName.clear();
  core::IniDeleteKey(g, section, "SecondaryInternetName", kDefaultIniFile);
}

// Wants exactly two exclamation marks, side by side: "A!!B" passes, while "A!B!C" and "A!!B!C" do
// not.
bool ProperServerName(const std::string& text) {
  return text.find("!!") != std::string::npos && core::CountChar('!', text) == 2;
}

void CcMail(Scan& sc) {
  auto& c = sc.r_.CcMailSettings;
  sc.Module("cc:Mail: ", kCcMailItem, 3);
  if (c.ccDir.empty()) sc.Error(1, "Data directory has not entered.");
  else sc.Probe(1, c.ccDir);
  if (c.Prg.empty()) sc.Error(2, "Program directory has not entered.");
  else if (sc.Probe(2, c.Prg) && Missing(sc.s_.gateway, fs::Join(c.Prg, "VIM.DLL")))
    sc.Warning(2, "Program directory was not correct.");
  if (c.QOR.empty()) sc.Error(3, "A cc:Mail QOR post office has not been entered.");
  if (c.PW.empty()) sc.Error(4, "A password for the cc:Mail QOR post office has not been entered.");
  if (GateName(sc.s_.gateway, "ccMail").empty()) sc.Error(5, "A cc:Mail post office has not been entered.");
  PrimaryNameFixUp(sc.s_.gateway, c, "ccMail");
}

void Notes(Scan& sc) {
  auto& n = sc.r_.NotesSettings;
  sc.Module("Lotus Notes: ", kNotesItem, 4);
  if (n.Prg.empty()) sc.Error(2, "The client/server program directory not entered.");
  std::string qor = core::NormalisedKey(n.QOR);
  if (qor.find("QRO.") != std::string::npos || qor.find(".NFS") != std::string::npos)
    sc.Warning(2, n.QOR + " is probably misspelled.");
  // The stricter format checks apply only when the MailBox key is found in the Notes section. An
  // empty router database is an error in both branches, so it is reported once either way.
  if (core::NormalisedKey(core::IniFindSectionOfKey(sc.s_.gateway, "MailBox", kDefaultIniFile)) == "NOTES") {
    if (n.QOR.empty())
      sc.Error(2, "A Lotus Notes \"Foreign domain router database\" has not been entered.");
    else if (!ProperServerName(n.QOR))
      sc.Warning(2, "-The Lotus Notes \"Foreign domain router database\" was not properly entered.");
    // An empty mailbox name fails this test too and gets the same warning.
    if (!ProperServerName(n.MailBox))
      sc.Warning(2, "-The Lotus Notes \"Mailbox\" name was not properly entered.");
    if (!n.MailBoxNew.empty() && Missing(sc.s_.gateway, fs::Join(n.MailBoxNew, "MAILBOX.NEW")))
      sc.Warning(2, "-The MAILBOX.NEW could not be found.");
  } else if (n.QOR.empty()) {
    sc.Error(2, "A Lotus Notes \"Foreign domain router database\" has not been entered.");
  }
  if (n.Int < 1) core::IniWriteValue(sc.s_.gateway, "Notes", "Int", "2", kDefaultIniFile);
  if (GateName(sc.s_.gateway, "Notes").empty()) sc.Error(5, "A Lotus Notes domain has not been entered.");
  PrimaryNameFixUp(sc.s_.gateway, n, "Notes");
}

void MsMail(Scan& sc) {
  auto& m = sc.r_.MsMailSettings;
  sc.Module("MS Mail: ", kMsMailItem, 5);
  if (m.Int < 1) core::IniWriteValue(sc.s_.gateway, "MSMail", "Int", "2", kDefaultIniFile);
  std::string data = WithoutTrailingBackslashes(m.MailData);
  if (data.empty()) sc.Error(5, "The MS Mail MAILDATA directory has not been entered.");
  else if (Missing(sc.s_.gateway, fs::Join(data, "GLB\\MASTER.GLB")))
    sc.Warning(5, "The MS Mail MAILDATA directory is not correct.", true);
  else sc.Probe(5, fs::Join(data, "GLB"));
  if (m.Admin.empty()) sc.Error(5, "The MS Mail Administrator mailbox has not been entered.");
  if (m.PW.empty()) sc.Error(5, "The MS Mail Administrator password has not been entered.");
  if (core::IniReadValue(sc.s_.gateway, "MSMail", "Channel", kDefaultIniFile).empty())
    sc.Error(5, "An access channel has not been selected.");
  if (GateName(sc.s_.gateway, "MSMail").empty()) sc.Error(5, "An MS Mail post office has not been entered.");
  PrimaryNameFixUp(sc.s_.gateway, m, "MSMail");
}

void Exchange(Scan& sc) {
  auto& e = sc.r_.ExchangeSettings;
  sc.Module("MS Exchange: ", kExchangeItem, 22);
  // The shortened path is stored back in the record, so the checks below and later users of the
  // record see it without the trailing backslash. A path of one backslash becomes empty and is
  // reported as not entered.
  e.Dir = WithoutTrailingBackslashes(e.Dir);
  if (e.Dir.empty()) {
    sc.Error(5, "An MS Exchange API directory has not been entered.");
  } else {
    if (Missing(sc.s_.gateway, fs::Join(e.Dir, "EXLINK.EXE"))) sc.Warning(5, "EXLINK.EXE does not exist in " + platform::display::DisplayPath(sc.s_.gateway.Path(e.Dir)));
    // Both folders are probed whatever the first gives, so each can add its own warning.
    sc.Probe(5, fs::Join(e.Dir, "IN"));
    sc.Probe(5, fs::Join(e.Dir, "OUT"));
  }
  if (GateName(sc.s_.gateway, "Exchange").empty()) sc.Error(5, "An MS Exchange site has not been entered.");
  PrimaryNameFixUp(sc.s_.gateway, e, "Exchange");
}

void Mhs(Scan& sc) {
  auto& m = sc.r_.MhsSettings;
  sc.Module("MHS: ", kMhsItem, 26);
  if (WithoutTrailingBackslashes(m.Dir).empty()) sc.Error(5, "-The MHS API directory has not been entered");
  if (GateName(sc.s_.gateway, "MHS").empty()) sc.Error(5, "An MHS host has not been entered.");
  PrimaryNameFixUp(sc.s_.gateway, m, "MHS");
}

void GroupWise(Scan& sc) {
  auto& g = sc.r_.GroupWiseSettings;
  sc.Module("GroupWise: ", kGroupWiseItem, 6);
  if (g.Domain.empty()) sc.Error(5, "-A GroupWise domain name has not been entered.");
  else if (g.Domain.find_first_of(".:") != std::string::npos)
    sc.Warning(5, "-The GroupWise domain name has an invalid character.");
  if (g.APIName.empty()) sc.Error(5, "-A GroupWise API gateway name has not been entered.");
  std::string api = WithoutTrailingBackslashes(g.APIDir);
  if (api.empty()) sc.Error(5, "-The GroupWise API directory has not been entered");
  else if (core::CheckFile(sc.s_.gateway, fs::Join(api, "API_OUT\\KVX.TMP"), false, false) == fs::kPathNotFound)
    sc.Warning(5, "-The GroupWise API directory does not exist or is not a complete directory.");
  else sc.Probe(5, fs::Join(api, "API_OUT"));
  if (GateName(sc.s_.gateway, "GroupWise").empty()) sc.Error(5, "A GroupWise post office has not been entered.");
  PrimaryNameFixUp(sc.s_.gateway, g, "GroupWise");
}

void MciMail(Scan& sc) {
  auto& m = sc.r_.MciMailSettings;
  sc.Module("MCI Mail: ", kMciMailItem, 2);
  if (GateName(sc.s_.gateway, "MCIMail").empty()) core::IniWriteValue(sc.s_.gateway, "MCIMail", "GateName", "MCIMAIL", kDefaultIniFile);
  if (m.Tel.empty()) sc.Error(1, "Telephone number was not entered.");
  if (m.ScriptFile.empty()) sc.Error(1, "Modem script file is not selected.");
  bool any = false;
  // Accounts are numbered from 1 and the count is included. Slots without a name are skipped, and
  // one account can give several warnings.
  for (int i = 1; i <= sc.r_.MciAccountCount; ++i) {
    const core::MciAccountsRec& a = m.Account(i);
    if (a.AccountName.empty()) continue;
    any = true;
    const std::string& name = a.AccountName;
    // Account names are seven characters long: "1000011" passes and "12" is warned about.
    if (name.size() != 7) sc.Warning(1, "Account " + name + " is not correct.");
    if (a.PrefUser.empty()) sc.Warning(1, "Account " + name + " does not have a preferred user selected.");
    if (a.UserName.empty()) sc.Warning(1, "Account " + name + " does not have a user name (login name).");
    if (a.PW.empty()) sc.Warning(1, "Account " + name + " does not have a password.");
  }
  // An account with faults still counts as entered. This error passes false, so having no accounts
  // does not stop the module by itself; a missing telephone number or script does.
  if (!any) sc.Error(1, "No MCI Mail account information has been entered.", false);
}

void DomainChecks(Scan& sc, int check, const std::string& domain) {
  if (domain.empty()) sc.Warning(check, "Internet domain name is not entered.");
  else if (domain.find('@') != std::string::npos || domain.find('.') == std::string::npos)
    sc.Warning(check, "Internet domain name is not correct.");
}

void Channels(Scan& sc) {
  core::SettingRecords& r = sc.r_;
  // Every active record is checked: a freed or inactive slot does not hide
  // the channels behind it.
  for (int i = 0; i <= r.ChannelRecordCount && i < static_cast<int>(r.ChannelSettings.size()); ++i) {
    const core::ChannelSettingsRec& c = r.ChannelSettings[static_cast<std::size_t>(i)];
    if (!c.Active) continue;
    // Slot 0 is the SMTP channel and later slots are intranet channels under their own names.
    // Neither has a stop flag.
    if (i == 0) sc.Module("SMTP: ", kSmtpItem, 0);
    else sc.Module(c.ChannelName + ": ", kIntranetItem, 0);
    if (i == 0 && GateName(sc.s_.gateway, "SMTP").empty()) {
      // Only one of the two gates may be called INTERNET. SMTP takes the name unless UUCP already
      // has it.
      bool uucpInternet = core::NormalisedKey(GateName(sc.s_.gateway, "UUCP")) == "INTERNET";
      core::IniWriteValue(sc.s_.gateway, "SMTP", "GateName", uucpInternet ? "SMTP" : "INTERNET", kDefaultIniFile);
    }
    DomainChecks(sc, i, c.Domain);
    if (c.MailServIP.empty()) sc.Error(i, "A mail server IP number has not been entered.");
    else if (c.MailServIP == c.LocalIP)
      sc.Warning(i, "The mail server IP and the local IP number can not be the same.");
    if (c.LocalIP.empty()) sc.Error(i, "A local IP number has not been entered.");
    if (c.LocalHost.empty()) sc.Warning(i, "Local host name has not been entered.");
  }
}

void Uucp(Scan& sc) {
  core::SettingRecords& r = sc.r_;
  const core::UucpSettingsRec& u = r.UucpSettings;
  // An inactive UUCP gate is neither checked nor given a default gate name.
  if (!u.Active) return;
  sc.Module("UUCP: ", kUucpItem, 0);
  DomainChecks(sc, 1, u.Domain);
  if (u.NodeName.empty()) sc.Error(1, "A node name has not been entered.");
  if (u.UserID1.empty()) sc.Error(1, "A user ID has not been entered.");
  if (u.PW1.empty()) sc.Error(1, "A password has not been entered.");
  // Tel holds the telephone number in modem mode and the mail server otherwise, so the message
  // follows the mode.
  if (u.Tel.empty())
    sc.Error(1, r.UucpModemMode ? "A telephone number has not been entered." : "A mail server has not been entered.");
  if (u.Machine.empty()) sc.Error(1, "The host name has not been entered.");
  if (u.Systems.empty()) sc.Error(1, "A UUCP login script has not been selected");
  if (GateName(sc.s_.gateway, "UUCP").empty()) {
    // Channels() has run by now. With both names empty at the start and SMTP active, SMTP has just
    // been written as INTERNET, so UUCP becomes UUCP.
    bool smtpInternet = core::NormalisedKey(GateName(sc.s_.gateway, "SMTP")) == "INTERNET";
    core::IniWriteValue(sc.s_.gateway, "UUCP", "GateName", smtpInternet ? "UUCP" : "INTERNET", kDefaultIniFile);
  }
  if (core::NormalisedKey(u.Init).empty() && r.UucpModemMode)
    sc.Error(1, "The modem's init. string has not been selected.");
}

void Encryption(Scan& sc) {
  const std::string& dir = sc.s_.commandLine.gatewayDir;
  sc.Module("Encryption: ", kNoItem, 0);
  // A missing program has no dialog that repairs it, so this row carries kNoItem. The module is
  // then set again so that the identity error opens the corporate key item.
  if (Missing(sc.s_.gateway, fs::Join(dir, "PGP\\PGP.EXE"))) sc.Warning(0, "PGP.EXE can not be found in " + platform::display::DisplayPath(fs::Join(dir, "PGP")) + ".");
  sc.Module("Encryption: ", kCorporateKeyItem, 0);
  const EncryptRec& e = sc.s_.encryptIdentity;
  if (e.corporateId.empty() || e.passPhrase.empty())
    sc.Error(0, "A corporate ID or a password has not been entered.");
}

void Preferences(Scan& sc) {
  if (!sc.s_.checkAdminOn) return;
  sc.Module("Preferences: ", kPreferencesItem, 0);
  std::string admin = core::NormalisedKey(sc.r_.AdminSettings.QORAdmin);
  if (admin.empty()) {
    sc.Error(1, "Admin of QOR has not been entered.");
    return;
  }
  // The early returns keep an empty or malformed address from being looked up as well, so one
  // mistake gives one row.
  if (admin.find('@') == std::string::npos) {
    sc.Error(1, "Admin of QOR has not been entered correctly.");
    return;
  }
  std::string status;
  core::UserRecord user, group;
  int found = core::FindAdministratorUser(sc.s_.gateway, sc.r_, status, user, group);
  // Only 0 (not found) and 2 (not activated) are reported; any other result adds no row.
  if (found == 0) sc.Error(1, "Admin of QOR could not be found.");
  else if (found == 2) sc.Error(1, "Admin of QOR is not activated.");
}

}  // namespace

std::string ScanRowKeyLine(const ScanRow& row) {
  // Split at the tabs, kind is field 0, severity field 1, check field 3 and the text field 6; the
  // fields between are empty.
  return std::to_string(row.kind) + "\t" + std::to_string(row.severity) + "\t\t" +
         std::to_string(row.check) + "\t\t\t" + row.text;
}

bool ScanSetup(AdminState& state, std::vector<ScanRow>& rows, const StatusLine& status) {
  // Leaves before anything is cleared, so the rows and the stop flags of an earlier scan stay.
  if (!state.Records().AdminSettings.Scanning) return true;
  platform::ui::BusyCursor busy;
  if (status) status("Scanning the Setup...");
  // The destructor empties the status line on every way out, an exception included.
  struct ClearStatus {
    const StatusLine& status;
    ~ClearStatus() {
      if (status) status("");
    }
  } clear{status};
  // The scan only raises flags, so old ones must be cleared first or a repaired module would stay
  // stopped.
  state.moduleStopFlags = {};
  rows.clear();
  Scan sc(state, rows);
  CcMail(sc);
  Notes(sc);
  MsMail(sc);
  Exchange(sc);
  Mhs(sc);
  GroupWise(sc);
  MciMail(sc);
  // Has to come before Uucp(), which reads the SMTP gate name that this may have written.
  Channels(sc);
  Uucp(sc);
  Encryption(sc);
  Preferences(sc);
  // Warnings count as findings too, so one warning is enough for false.
  return sc.Found() == 0;
}

}  // namespace qor::admin
