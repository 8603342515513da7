/*
 * Moves the UUCP settings between their record, one struct per dialog page and the files on disk.
 * Open fixes the modem or IP form and loads the General page; LoadPage fills each other page once,
 * when it is first needed, and marks it in loaded_. The same marks steer Ok, which stores only
 * loaded pages, because the struct of an unloaded one holds no settings. Ok checks first, then
 * runs the save steps in order and stops at the first failure, leaving earlier keys written.
 * Changed provider scripts live in a working copy until Ok writes them.
 */
#include "admin/setup/channels/uucp_setup.h"

#include "admin/forms/io_error.h"
#include "admin/setup/channels/smtp_setup.h"
#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/gateway_state.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup::channels {

namespace fs = platform::fs;
namespace ui = platform::ui;
using core::kDefaultIniFile;

namespace {

void IoBox(const std::string& path, int code) {
  ShowFileError(path, code);
}

}  // namespace

// The text before the first colon; a line without one is returned whole, since find then gives
// npos.
std::string NameOfLine(std::string_view line) { return std::string(line.substr(0, line.find(':'))); }

// Cuts at the first colon only, so colons inside the script survive: "P:ogin: joe" gives "ogin:
// joe". At most 255 characters are taken, and a line without a colon has an empty script.
std::string ScriptOfLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return std::string(line.substr(colon + 1, 255));
}

// The middle one of the fields parted by colons: "M1:ATZ:x" gives "ATZ". Both colons are required,
// so "M1:ATZ" gives an empty string.
std::string InitOfModemLine(std::string_view line) {
  const std::size_t first = line.find(':');
  if (first == std::string_view::npos) return {};
  const std::size_t second = line.find(':', first + 1);
  if (second == std::string_view::npos) return {};
  return std::string(line.substr(first + 1, second - first - 1));
}

// Turns the stored port into a list index counted from 0, "COM3" into 2; SaveComm adds the 1
// again. An empty or unknown port, COM7 for example, falls back to index 0, which is COM1.
int PortIndexOf(std::string_view storedPort) {
  const std::string norm = core::NormalisedKey(storedPort);
  for (int n = 1; n <= 6; ++n)
    if (norm == "COM" + std::to_string(n)) return n - 1;
  return 0;
}

// The two saved flags are the mode flags that Cancel puts back; they matter only when fromChooser
// is set.
UucpSetup::UucpSetup(core::GatewayState& state, bool fromChooser, bool savedModemFlag, bool savedIpFlag, int hourMode)
    : state_(state),
      fromChooser_(fromChooser),
      savedModemFlag_(savedModemFlag),
      savedIpFlag_(savedIpFlag),
      hourMode_(hourMode) {}

// A reference into the live state, not a copy: what is assigned through it is at once visible to
// other users of the records.
core::UucpSettingsRec& UucpSetup::Rec() { return state_.Records.UucpSettings; }

std::string UucpSetup::SideFile(std::string_view name) const { return state_.Path(name); }

void UucpSetup::Open() {
  ui::BusyCursor busy;
  // Forgets the pages of an earlier Open, so that each one is read again from the record.
  loaded_.fill(false);
  core::UucpSettingsRec& r = Rec();
  // The default goes into the record only; the file gets it from SaveBeforePages.
  if (r.Dir.empty()) r.Dir = state_.GatewayDir + "\\GATES\\UUCP";
  // With neither flag set (a channel inactive at start) the modem form is
  // taken throughout.
  ipForm_ = state_.Records.UucpIpMode;
  if (ipForm_) {
    // Arms the single copy that EnterSmtpMailServer makes.
    mailServerUnset_ = true;
    // SaveBeforePages writes the record's port even when the Communication page was not visited,
    // so it needs a value from the start.
    if (r.IPPort.empty()) r.IPPort = "540";
  }
  LoadPage(kUucpGeneral);
  // The working copy of the provider scripts.
  std::string text;
  const std::string path = SideFile("PROVIDER.INS");
  // False when the file fails its check or cannot be read. Saving the login script page then
  // leaves PROVIDER.INS alone, so that merely showing the page does not replace the file with an
  // empty one.
  haveProviders_ = core::CheckFile(state_, path, false, false) == 0 && fs::ReadFile(path, &text) == 0;
  providerLines_ = haveProviders_ ? platform::text::SplitLines(text) : std::vector<std::string>{};
}

// Does nothing for an index out of range, a page the current form hides or a page loaded before.
// The last case matters when the user returns to a page: loading it again would throw away what
// was typed there.
void UucpSetup::LoadPage(int page) {
  if (page < 0 || page >= kUucpPageCount || loaded_[static_cast<std::size_t>(page)] || !PageVisible(page)) return;
  loaded_[static_cast<std::size_t>(page)] = true;
  const core::UucpSettingsRec& r = Rec();
  switch (page) {
    case kUucpGeneral: LoadGeneral(); break;
    case kUucpCommunication: LoadComm(); break;
    case kUucpScheduler:
      scheduler = LoadSchedulePage({r.OfficeStart, r.OfficeEnd, r.OfficeInt, r.Int, r.ImmediateSend, r.Weekend},
                                   hourMode_);
      break;
    case kUucpLoginScript: LoadScript(); break;
    case kUucpDialer: dialer = LoadDialerPage({r.DialUp, r.ReDialTitle, r.PAP}); break;
    case kUucpTracking:
      tracking = LoadTrackingPage(r.ExtendedLog);
      if (tracking.on) Rec().ExtendedLog = tracking.dir;
      break;
    case kUucpAdvanced:
      // An empty conversion counts as MIME. It is set in the record first because r refers to that
      // same record, and the next line reads the index from it.
      if (Rec().DefaultOCV.empty()) Rec().DefaultOCV = "MIME";
      advanced.conversion = ConversionIndex(r.DefaultOCV);
      advanced.encrypt = r.Encrypt;
      advanced.deliveryFailure = DeliveryIndex(r.DelivFail);
      advanced.bounceMsg = r.BounceMsg;
      break;
    default: break;
  }
}

void UucpSetup::LoadGeneral() {
  const core::UucpSettingsRec& r = Rec();
  general.domain = r.Domain;
  general.nodeName = r.NodeName;
  general.user1 = r.UserID1;
  general.user2 = r.UserID2;
  general.password1 = r.PW1;
  general.password2 = r.PW2;
  general.tel = r.Tel;
  general.machine = r.Machine;
  general.gateNames.clear();
  // Gate names come from the file, not from the record, as one string with '\r' between the
  // values. "A\rB" yields A and B: the last piece has no '\r', so its end is the end of the
  // string, and pos then moves past the size and ends the loop.
  const std::string all = core::IniReadAllValues(state_, "UUCP", "GateName", kDefaultIniFile);
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t end = all.find('\r', pos);
    if (end == std::string::npos) end = all.size();
    std::string v = all.substr(pos, end - pos);
    pos = end + 1;
    // The normalised form only serves to drop blank values; the name is kept as it was written.
    if (!core::NormalisedKey(v).empty()) general.gateNames.push_back(v);
  }
  // The list is never left empty, and a save writes this default out like any other name.
  if (general.gateNames.empty()) general.gateNames.push_back("INTERNET");
}

void UucpSetup::LoadComm() {
  const core::UucpSettingsRec& r = Rec();
  comm = UucpCommPage{};
  if (ipForm_) {
    comm.ipPort = r.IPPort;
    comm.useSmtp = r.Sender == "SMTP";
    // The check mark has no key of its own. A non-empty NameServer means on, which is why SaveComm
    // deletes the key when the mark is off.
    comm.nameServerOn = !r.NameServer.empty();
    comm.nameServer = r.NameServer;
    comm.smtpMailServer = r.MailServIP;
    // The IP form has no modem line, so MODEM.INS is not read and the modem fields keep their
    // initial values.
    return;
  }
  comm.port = PortIndexOf(r.Port);
  for (std::size_t i = 0; i < kBaudRates.size(); ++i)
    if (kBaudRates[i] == r.Baud) comm.baud = static_cast<int>(i);
  std::string text;
  const std::string path = SideFile("MODEM.INS");
  haveModems_ = fs::Exists(path) && fs::ReadFile(path, &text) == 0;
  modemLines_ = haveModems_ ? platform::text::SplitLines(text) : std::vector<std::string>{};
  for (const std::string& l : modemLines_) comm.modems.push_back(NameOfLine(l));
  // The stored name need only be the beginning of a listed one, and the first match wins: a stored
  // "Fast" selects "Fast 14" if that comes before "Fast 28".
  for (std::size_t i = 0; i < comm.modems.size(); ++i)
    if (comm.modems[i].starts_with(r.Modem)) {
      comm.modem = static_cast<int>(i);
      break;
    }
  if (!r.Init.empty()) comm.init = r.Init;
  else if (!comm.modems.empty()) comm.modem = 0;
  ModemChosen(comm.modem);
}

// Makes the modem current and takes its init string from the MODEM.INS lines. An index outside the
// list is still stored, but comm.init stays as it is, and SaveComm then writes an empty modem
// name.
void UucpSetup::ModemChosen(int index) {
  comm.modem = index;
  if (!haveModems_ || index < 0 || index >= static_cast<int>(comm.modems.size())) return;
  const std::string& name = comm.modems[static_cast<std::size_t>(index)];
  for (const std::string& l : modemLines_)
    if (l.starts_with(name)) comm.init = InitOfModemLine(l);
}

// Offers general.tel as the mail server, once per Open. Clearing the flag lets a user empty the
// field afterwards without having it filled again. A field that already has text is left alone and
// keeps the flag set.
void UucpSetup::EnterSmtpMailServer() {
  if (comm.smtpMailServer.empty() && mailServerUnset_) {
    comm.smtpMailServer = general.tel;
    mailServerUnset_ = false;
  }
}

void UucpSetup::LoadScript() {
  const core::UucpSettingsRec& r = Rec();
  providerName_ = r.Provider;
  login = UucpScriptPage{};
  const std::string stored = core::NormalisedKey(r.Provider);
  for (const std::string& l : providerLines_) {
    login.providers.push_back(NameOfLine(l));
    // Names are compared in normalised form, and the test for a negative index keeps the first
    // match when several lines fit.
    if (login.provider < 0 && core::NormalisedKey(login.providers.back()) == stored)
      login.provider = static_cast<int>(login.providers.size()) - 1;
  }
  login.script = r.Systems;
  if (haveProviders_ && login.provider >= 0) {
    providerName_ = login.providers[static_cast<std::size_t>(login.provider)];
    // The script in the record wins as long as the provider's name is spelled exactly as in the
    // list, so changes made for this gateway are kept. If the spelling differs or no script is
    // stored, the provider's own script is taken.
    if (providerName_ != r.Provider || r.Systems.empty())
      for (const std::string& l : providerLines_)
        if (NameOfLine(l) == providerName_) login.script = ScriptOfLine(l);
  }
}

// Choosing a provider replaces the script, including additions not yet saved under a name. An
// index outside the list changes nothing.
void UucpSetup::ProviderChosen(int index) {
  if (index < 0 || index >= static_cast<int>(login.providers.size())) return;
  login.provider = index;
  providerName_ = login.providers[static_cast<std::size_t>(index)];
  for (const std::string& l : providerLines_)
    if (NameOfLine(l) == providerName_) login.script = ScriptOfLine(l);
}

// Appends the parts with a blank before each: the script "A" with "ogin:" and "joe" becomes "A
// ogin: joe". An empty part adds neither text nor blank.
void UucpSetup::AddToScript(std::string_view hostSends, std::string_view qorSends) {
  if (!hostSends.empty()) login.script += " " + std::string(hostSends);
  if (!qorSends.empty()) login.script += " " + std::string(qorSends);
}

bool UucpSetup::ScriptHasOpening() const { return login.script.starts_with(kEmptyOpening); }

void UucpSetup::SaveScript(std::string_view name, bool insertOpening) {
  providerName_ = std::string(name);
  // The check keeps the opening from being added twice when a script is saved again.
  if (insertOpening && !ScriptHasOpening()) login.script = std::string(kEmptyOpening) + login.script;
  // From here on there is something to write, so Ok also creates the file where none could be read
  // before.
  haveProviders_ = true;
  const std::string line = providerName_ + ":" + login.script;
  // Only the provider's own lines: a name that merely begins another
  // provider's leaves that one alone.
  bool replaced = false;
  for (std::string& l : providerLines_)
    if (NameOfLine(l) == providerName_) {
      l = line;
      replaced = true;
    }
  if (replaced) return;
  // Both lists grow together, which keeps an index into login.providers valid for providerLines_
  // as well.
  providerLines_.push_back(line);
  login.providers.push_back(providerName_);
  login.provider = static_cast<int>(login.providers.size()) - 1;
}

// True on success, so that the save steps can chain calls with || and stop at the first key that
// fails.
bool UucpSetup::WriteKey(std::string_view key, std::string_view value) {
  return core::IniWriteValue(state_, "UUCP", key, value, kDefaultIniFile) == 0;
}

bool UucpSetup::DeleteKey(std::string_view key) {
  return core::IniDeleteKey(state_, "UUCP", key, kDefaultIniFile) == 0;
}

bool UucpSetup::CheckValues() const {
  // An unloaded dialer struct holds no settings and will not be saved, so there is nothing to
  // check. An empty field name from DialerFieldRefused means that the page is accepted.
  if (loaded_[kUucpDialer]) {
    std::string why;
    if (std::string field = DialerFieldRefused(dialer, &why); !field.empty()) {
      ui::MessageBox("\"" + field + "\" " + why, Caption(), ui::Icon::kStop);
      return false;
    }
  }
  return true;
}

// Restores the mode flags as they were handed to the constructor. Opened any other way, the dialog
// has no flags to put back.
void UucpSetup::Cancel() {
  if (!fromChooser_) return;
  state_.Records.UucpModemMode = savedModemFlag_;
  state_.Records.UucpIpMode = savedIpFlag_;
}

bool UucpSetup::Ok() {
  if (!CheckValues()) return false;
  ui::BusyCursor busy;
  // The logins' and the dial-up passwords stay in clear for the UUCP
  // program, so the file that holds them is its owner's only.
  const bool secrets = (loaded_[kUucpGeneral] && (!general.password1.empty() || !general.password2.empty())) ||
                       (loaded_[kUucpDialer] && dialer.use && dialer.pap);
  // The file is restricted before the first key is written, so a password does not lie in it even
  // briefly while others can read it. The second call after the writes covers a settings file that
  // did not exist yet at this point.
  if (secrets && fs::Exists(state_.IniPath())) fs::SetOwnerOnly(state_.IniPath());
  // The order counts: SaveBeforePages gives Int a value that SaveScheduler relies on. The first
  // step to fail ends the chain, and Ok can be called again since the page structs keep their
  // contents.
  if (!SaveBeforePages() || !SaveGeneral() || !SaveComm() || !SaveScheduler() || !SaveScript() || !SaveDialer() ||
      !SaveTracking() || !SaveAdvanced())
    return false;
  if (secrets) fs::SetOwnerOnly(state_.IniPath());
  return true;
}

// Before the pages: the interval, the queue, the directory, Active and the IP port.
bool UucpSetup::SaveBeforePages() {
  core::UucpSettingsRec& r = Rec();
  if (r.Int.empty()) {
    r.Int = "60";
    if (!WriteKey("Int", "60")) return false;
  }
  core::MakeQueueDirectories(state_, r.Dir);
  if (!WriteKey("Dir", r.Dir)) return false;
  r.Active = true;
  if (!WriteKey("Active", "ON")) return false;
  if (ipForm_) {
    // This writes the record's port for the case that the Communication page was not visited; if
    // it was, SaveComm later writes the port from the page.
    if (!WriteKey("IPPort", r.IPPort)) return false;
  } else {
    // The modem form clears the port in both record and file, so none is left over from an earlier
    // use of the IP form.
    r.IPPort.clear();
    if (!DeleteKey("IPPort")) return false;
  }
  return true;
}

// General, when its page was shown.
bool UucpSetup::SaveGeneral() {
  core::UucpSettingsRec& r = Rec();
  if (loaded_[kUucpGeneral]) {
    r.Domain = general.domain;
    r.NodeName = general.nodeName;
    r.UserID1 = general.user1;
    r.UserID2 = general.user2;
    r.PW1 = general.password1;
    r.PW2 = general.password2;
    r.Tel = general.tel;
    r.Machine = general.machine;
    if (!WriteKey("Domain", r.Domain) || !WriteKey("NodeName", r.NodeName) || !WriteKey("UserID1", r.UserID1) ||
        !WriteKey("UserID2", r.UserID2) || !WriteKey("PW1", r.PW1) || !WriteKey("PW2", r.PW2) ||
        !WriteKey("Tel", r.Tel) || !WriteKey("Machine", r.Machine))
      return false;
    // GateName is a key that repeats, once per gate. The old entries are removed first and the
    // list is then appended in order; without the deletion each save would add the names again.
    if (core::IniDeleteKey(state_, "UUCP", "GateName", kDefaultIniFile) != 0) return false;
    for (const std::string& g : general.gateNames)
      if (core::IniAppendValue(state_, "UUCP", "GateName", g, kDefaultIniFile) != 0) return false;
  }
  return true;
}

// Communication, when its page was shown: the modem line or the IP line.
bool UucpSetup::SaveComm() {
  core::UucpSettingsRec& r = Rec();
  if (loaded_[kUucpCommunication]) {
    if (!ipForm_) {
      // The reverse of PortIndexOf: index 2 becomes COM3.
      r.Port = "COM" + std::to_string(comm.port + 1);
      // With no rate chosen the index is negative, and the third entry of kBaudRates is used.
      r.Baud = std::string(kBaudRates[static_cast<std::size_t>(comm.baud < 0 ? 2 : comm.baud)]);
      r.Modem = comm.modem >= 0 && comm.modem < static_cast<int>(comm.modems.size())
                    ? comm.modems[static_cast<std::size_t>(comm.modem)]
                    : std::string();
      r.Init = comm.init;
      if (!WriteKey("Port", r.Port) || !WriteKey("Baud", r.Baud) || !WriteKey("Modem", r.Modem) ||
          !WriteKey("Init", r.Init))
        return false;
    } else {
      // An emptied field means the default port, the same one Open fills in.
      r.IPPort = comm.ipPort.empty() ? "540" : comm.ipPort;
      if (!WriteKey("IPPort", r.IPPort)) return false;
      if (comm.useSmtp) {
        r.Sender = "SMTP";
        if (!WriteKey("Sender", "SMTP")) return false;
        if (comm.nameServerOn) {
          r.NameServer = comm.nameServer;
          if (!WriteKey("NameServer", r.NameServer)) return false;
        } else {
          // Switching the name server off also clears the text on the page, so page, record and
          // file agree.
          r.NameServer.clear();
          comm.nameServer.clear();
          if (!DeleteKey("NameServer")) return false;
        }
        r.MailServIP = comm.smtpMailServer;
        if (!WriteKey("MailServIP", r.MailServIP)) return false;
      } else {
        // Name server and mail server belong to sending by SMTP. Without it, all three values
        // leave the record and the file together, and LoadComm then shows the option as off.
        r.Sender.clear();
        r.NameServer.clear();
        r.MailServIP.clear();
        if (!DeleteKey("Sender") || !DeleteKey("NameServer") || !DeleteKey("MailServIP")) return false;
      }
    }
  }
  return true;
}

// Scheduler: the page, or the hours an unvisited page leaves missing.
bool UucpSetup::SaveScheduler() {
  core::UucpSettingsRec& r = Rec();
  if (loaded_[kUucpScheduler]) {
    const auto write = [this](std::string_view k, std::string_view v) { return WriteKey(k, v); };
    if (!StoreScheduleValues(SaveSchedulePage(scheduler), r, write)) return false;
  } else {
    // Int was given its value before the pages.
    const auto write = [this](std::string_view k, std::string_view v) { return WriteKey(k, v); };
    // Only values that are still empty get the default: a stored OfficeStart of 9 stays, an empty
    // one becomes 8. The pointers let the record take the default along with the file.
    if (!FillMissingScheduleValues({{&r.OfficeStart, "OfficeStart", "8"},
                                    {&r.OfficeEnd, "Officeend", "18"},
                                    {&r.OfficeInt, "OfficeInt", "15"},
                                    {&r.ImmediateSend, "ImmediateSend", "1"}},
                                   write))
      return false;
  }
  return true;
}

// Login script, when its page was shown: the provider scripts and SYSTEMS, each whole.
bool UucpSetup::SaveScript() {
  core::UucpSettingsRec& r = Rec();
  if (loaded_[kUucpLoginScript]) {
    if (haveProviders_) {
      std::string text;
      // The working copy is written as a whole, every line with its CRLF, so lines that were not
      // edited go back as well.
      for (const std::string& l : providerLines_) text += l + "\r\n";
      const std::string path = SideFile("PROVIDER.INS");
      // A failure here ends the step before Provider, Systems and SYSTEMS are touched, so they do
      // not name a script that the provider file lacks.
      if (int code = core::ReplaceFileChecked(path, text); code != 0) {
        IoBox(path, code);
        return false;
      }
    }
    r.Provider = login.provider >= 0 && login.provider < static_cast<int>(login.providers.size())
                     ? login.providers[static_cast<std::size_t>(login.provider)]
                     : std::string();
    // SYSTEMS gets exactly this text and one line end. Trailing blanks and tabs are cut, while
    // leading ones stay part of the script.
    r.Systems = std::string(platform::text::TrimTrailingSpacesAndTabs(login.script));
    if (!WriteKey("Provider", r.Provider) || !WriteKey("Systems", r.Systems)) return false;
    const std::string path = SideFile("SYSTEMS");
    if (int code = core::ReplaceFileChecked(path, r.Systems + "\r\n"); code != 0) {
      IoBox(path, code);
      return false;
    }
  }
  return true;
}

// Dial-up, when its page was shown.
bool UucpSetup::SaveDialer() {
  core::UucpSettingsRec& r = Rec();
  if (loaded_[kUucpDialer]) {
    // The page is stored by a function that does not know the section, so it gets callbacks bound
    // to UUCP. It needs both, since storing the page can drop keys as well as write them.
    const auto write = [this](std::string_view k, std::string_view v) { return WriteKey(k, v); };
    const auto remove = [this](std::string_view k) { return DeleteKey(k); };
    if (!StoreDialerPage(dialer, state_.GatewayDir, r, write, remove)) return false;
  }
  return true;
}

// Tracking, when its page was shown.
bool UucpSetup::SaveTracking() {
  core::UucpSettingsRec& r = Rec();
  if (loaded_[kUucpTracking]) {
    if (tracking.on) {
      // The key is written only once the directory is there. The stored value is the directory
      // plus "\\L": C:\LOG on the page becomes C:\LOG\L in the file.
      if (!tracking.dir.empty() && core::ForceDirectory(tracking.dir, true)) {
        r.ExtendedLog = tracking.dir + "\\L";
        if (!WriteKey("ExtendedLog", r.ExtendedLog)) return false;
      }
      if (tracking.dir.empty()) r.ExtendedLog.clear();
    } else {
      r.ExtendedLog.clear();
      if (!DeleteKey("ExtendedLog")) return false;
    }
  }
  return true;
}

// Advanced, when its page was shown.
bool UucpSetup::SaveAdvanced() {
  core::UucpSettingsRec& r = Rec();
  if (loaded_[kUucpAdvanced]) {
    // A negative index means that the stored conversion was not one the list knows; the record
    // keeps its text, and that is written back unchanged.
    if (advanced.conversion >= 0) r.DefaultOCV = ConversionValue(advanced.conversion);
    r.Encrypt = advanced.encrypt;
    // With nothing selected, the delivery failure setting is written as ON.
    r.DelivFail = advanced.deliveryFailure >= 0
                      ? std::string(kDeliveryValues[static_cast<std::size_t>(advanced.deliveryFailure)])
                      : "ON";
    r.BounceMsg = advanced.bounceMsg;
    // The two switches are stored differently: Encrypt is off when its key is missing, while
    // BounceMsg is always written as ON or OFF.
    if (!WriteKey("DefaultOCV", r.DefaultOCV) || !(r.Encrypt ? WriteKey("Encrypt", "ON") : DeleteKey("Encrypt")) ||
        !WriteKey("DelivFail", r.DelivFail) || !WriteKey("BounceMsg", r.BounceMsg ? "ON" : "OFF"))
      return false;
  }
  return true;
}

}  // namespace qor::admin::setup::channels
