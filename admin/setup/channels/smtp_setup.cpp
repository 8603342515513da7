/*
 * Backs the setup dialog of the mail channels: it fills page structs from a channel's setting
 * record and the ini file, and on OK writes them back to both. Open settles which record slot and
 * ini section are worked on, and LoadPage then fills a page at most once, so later edits are not
 * overwritten. Ok first checks the values, then runs the Save steps in a fixed order, stopping at
 * the first failure. The steps share the record returned by Rec and the section name in
 * sectionName_, so each builds on what earlier ones left there. Steps for pages that may never
 * have been shown consult loaded_ before touching stored values.
 */
#include "admin/setup/channels/smtp_setup.h"

#include "admin/forms/io_error.h"
#include "admin/setup/channels/envelope_rewrite.h"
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

// Cuts a joined list of ini values at carriage returns. Empty input gives an empty list, and a
// return at the very end adds no empty entry, but two in a row do: "a\r\rb" gives "a", "" and "b".
std::vector<std::string> SplitValues(const std::string& all) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t end = all.find('\r', pos);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// Unlike SplitValues this drops empty pieces, so runs of blanks count as one separator: "a  b "
// gives "a" and "b".
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) words.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

void RefuseField(std::string_view field, std::string_view why, std::string_view caption) {
  ui::MessageBox("\"" + std::string(field) + "\" " + std::string(why), caption, ui::Icon::kStop);
}

}  // namespace

// Compares value with the text before the first blank of each entry, case-sensitively and in full.
// "SE" finds "SE  (ISO-646)" at index 1, and "MIME7" gives 8, not the 0 of "MIME". An entry
// without a blank is compared whole, because find then returns npos and substr takes everything.
int ConversionIndex(std::string_view value) {
  for (std::size_t i = 0; i < kConversions.size(); ++i) {
    std::string_view entry = kConversions[i];
    if (entry.substr(0, entry.find(' ')) == value) return static_cast<int>(i);
  }
  return -1;
}

// The reverse of ConversionIndex. An index outside the list, including the -1 for "not found",
// gives an empty string.
std::string ConversionValue(int index) {
  if (index < 0 || index >= static_cast<int>(kConversions.size())) return {};
  std::string_view entry = kConversions[static_cast<std::size_t>(index)];
  return std::string(entry.substr(0, entry.find(' ')));
}

int DeliveryIndex(std::string_view value) {
  for (std::size_t i = 0; i < kDeliveryValues.size(); ++i)
    if (kDeliveryValues[i] == value) return static_cast<int>(i);
  return -1;
}

FingerLabels FingerLabelsFor(bool etrn) {
  if (etrn) return {"Mail Host:", "ETRN Command:", "IP Port:"};
  return {"Finger Host:", "Finger Command:", "Finger Port:"};
}

// "SALES {a b}" becomes "SALES". Without a brace the whole value is used, and only trailing blanks
// and tabs are cut, not leading ones.
std::string BareGateName(std::string_view value) {
  return std::string(platform::text::TrimTrailingSpacesAndTabs(value.substr(0, value.find('{'))));
}

// Gate "SALES" with domains "a" and "b" gives "SALES {a b}", and with no domains "SALES {*}".
// gateName must arrive without braces, or a second group would be added behind the first.
std::string VpnGateNameValue(std::string_view gateName, const std::vector<std::string>& domains) {
  std::string value(gateName);
  if (domains.empty()) return value + " {*}";
  value += " {";
  for (std::size_t i = 0; i < domains.size(); ++i) value += (i ? " " : "") + domains[i];
  return value + "}";
}

// With an empty cnv, gate "INTERNET" and domain "a", the result is "-@INTERNET {QDSMAIL@a}".
// DirSyncDomainOf takes the domain out of this form again, so the two must change together.
std::string DirSyncRecipientValue(std::string_view cnv, std::string_view gateName, std::string_view domain) {
  return std::string(cnv.empty() ? "-" : cnv) + "@" + std::string(gateName) + " {QDSMAIL@" + std::string(domain) +
         "}";
}

// Takes the text inside the braces and then what follows its first "@": "-@INTERNET {QDSMAIL@a}"
// gives "a". A value without "{" comes back unchanged, and one without "@" inside the braces gives
// the whole inner text.
std::string DirSyncDomainOf(std::string_view value) {
  const std::size_t open = value.find('{');
  if (open == std::string_view::npos) return std::string(value);
  std::string_view inner = value.substr(open + 1);
  inner = inner.substr(0, inner.find('}'));
  const std::size_t at = inner.find('@');
  return std::string(at == std::string_view::npos ? inner : inner.substr(at + 1));
}

SmtpSetup::SmtpSetup(core::GatewayState& state, int channelIndex, int hourMode)
    : state_(state), channelIndex_(channelIndex), requestedIndex_(channelIndex), hourMode_(hourMode) {}

// Needs a channelIndex_ of 0 or more. The constructor may store -1 or -2, which would index far
// outside the records, so Open has to turn them into 0 first.
core::ChannelSettingsRec& SmtpSetup::Rec() {
  return state_.Records.ChannelSettings[static_cast<std::size_t>(channelIndex_)];
}

// Reads slot 0 whichever channel is open, since the POP3 account file lives in the [SMTP]
// directory.
std::string SmtpSetup::SmtpDir() const { return state_.Records.ChannelSettings[0].Dir; }

std::string SmtpSetup::Caption() const {
  return IsVpn() ? "Intranet/VPN Channel Setup" : "Internet SMTP Setup";
}

bool SmtpSetup::PageVisible(int page) const {
  // Tests the index as requested, because Open maps both -1 and -2 to slot 0 and channelIndex_ can
  // no longer tell them apart.
  if (page == kPop3Page) return requestedIndex_ == -2;
  return page >= 0 && page < kSmtpPageCount;
}

// Replaces channelIndex_ with the real slot, so it is meant to run once per object: a second call
// after opening [SMTP] would find 0 there and take it as a request for a new Intranet/VPN channel.
bool SmtpSetup::Open() {
  ui::BusyCursor busy;
  isNewChannel_ = false;
  loaded_.fill(false);
  auto& records = state_.Records;
  if (channelIndex_ < 0) {
    channelIndex_ = 0;
    Rec().Active = true;
    // A channel opened on a gateway that never had one gets the directory
    // the new-channel command would give it, not the root.
    if (Rec().Dir.empty()) Rec().Dir = state_.GatewayDir + "\\GATES\\SMTP";
  } else {
    if (channelIndex_ == 0) {
      // Slot 0 belongs to [SMTP], so 0 can stand for "no free slot". A slot counts as free when
      // its ChannelName is empty, and the lowest free one is taken.
      int slot = 0;
      for (int i = 1; i <= records.ChannelRecordCount; ++i)
        if (records.ChannelSettings[static_cast<std::size_t>(i)].ChannelName.empty()) {
          slot = i;
          break;
        }
      if (slot == 0) {
        ui::MessageBox("Every Intranet/VPN channel slot of this run is in use.\r"
                       "Restart QOR Admin to add another channel.",
                       "Intranet/VPN Channel Setup", ui::Icon::kStop);
        return false;
      }
      isNewChannel_ = true;
      channelIndex_ = slot;
      core::ChannelSettingsRec& r = Rec();
      // Clears whatever an earlier user of the slot left. The name set next is what marks the slot
      // as taken, and Cancel undoes that by clearing the record again.
      r = core::ChannelSettingsRec{};
      r.ChannelName = "Untitled";
      r.Active = true;
      r.Weekend = "17";
      r.Dir = state_.GatewayDir + "\\GATES\\VPN_" + std::to_string(slot);
    }
    // A slot number beyond the records in use is refused without a box.
    if (channelIndex_ > records.ChannelRecordCount) return false;
    // Remembers the name the section has in the ini file, so that SaveSection can tell a rename
    // from an unchanged name.
    openedName_ = Rec().ChannelName.substr(0, kMaxDisplayName);
  }
  // [SMTP]'s record holds the last GateName line as read at start.
  startGateName_ = records.ChannelSettings[0].GateName;
  // Must come first: LoadGeneral sets sectionName_ and refreshes the record's GateName, and
  // LoadDomains reads both.
  LoadPage(kGeneralPage);
  // A new channel has nothing stored yet, so its visible pages are loaded at once; their defaults
  // then reach the ini file even if the administrator never opens those pages.
  if (isNewChannel_) {
    for (int p = 0; p < kSmtpPageCount; ++p)
      if (PageVisible(p)) LoadPage(p);
  } else {
    // SaveDomains and SaveAdvanced write without asking loaded_, as SaveGeneral does. If these
    // pages were not filled here, OK would replace the stored values with empty ones.
    LoadPage(kDomainsPage);
    LoadPage(kAdvancedPage);
  }
  return true;
}

void SmtpSetup::LoadPage(int page) {
  if (page < 0 || page >= kSmtpPageCount || loaded_[static_cast<std::size_t>(page)] || !PageVisible(page)) return;
  // Set before the loader runs, so a page is filled once and edits survive when the administrator
  // leaves it and returns. The Save steps also read this flag to learn whether the page holds
  // values worth writing.
  loaded_[static_cast<std::size_t>(page)] = true;
  switch (page) {
    case kGeneralPage: LoadGeneral(); break;
    case kDomainsPage: LoadDomains(); break;
    case kPop3Page: LoadPop3(); break;
    case kSchedulerPage: LoadScheduler(); break;
    case kDialerPage: LoadDialer(); break;
    case kFingerPage: LoadFinger(); break;
    case kAdvancedPage: LoadAdvanced(); break;
    case kFilteringPage: LoadFiltering(); break;
    case kTrackingPage: LoadTracking(); break;
    default: break;
  }
}

void SmtpSetup::LoadGeneral() {
  core::ChannelSettingsRec& r = Rec();
  if (r.LocalIP.empty()) r.LocalIP = "0.0.0.0";
  general.domain = r.Domain;
  general.localIp = r.LocalIP;
  general.localHost = r.LocalHost;
  general.mailServer = r.MailServIP;
  // The baseline that PointQueuedMailAtNewServer compares with. It is normalised, so a change of
  // spelling that normalises to the same text does not count as a new server.
  loadedMailServer_ = core::NormalisedKey(r.MailServIP);
  newMailServer_.clear();
  general.nameServerOn = !r.NameServer.empty();
  general.nameServer = r.NameServer;
  if (!IsVpn()) {
    sectionName_ = "SMTP";
    general.gateNames.clear();
    // GateName may stand on several lines of [SMTP], each giving one list entry. Domains in braces
    // are cut off and values left empty are skipped.
    for (const std::string& v : SplitValues(core::IniReadAllValues(state_, "SMTP", "GateName", kDefaultIniFile))) {
      std::string name = BareGateName(v);
      if (!name.empty()) general.gateNames.push_back(name);
    }
    if (general.gateNames.empty()) general.gateNames.push_back("INTERNET");
    return;
  }
  // Default port for both directions, distinct for each slot: slot 3 gets 10003. Only a port still
  // empty in the record takes it.
  const std::string slot = std::to_string(10000 + channelIndex_);
  if (r.SndIPPort.empty()) r.SndIPPort = slot;
  if (r.SrvIPPort.empty()) r.SrvIPPort = slot;
  general.listenPort = r.SrvIPPort;
  general.sendPort = r.SndIPPort;
  sectionName_ = "NETWORK:" + r.ChannelName;
  general.displayName = r.ChannelName;
  // Keeps the full value, braces included, in the record because LoadDomains parses the domain
  // list out of it. A new channel has no section of its own to read yet.
  if (!isNewChannel_) r.GateName = core::IniReadValue(state_, sectionName_, "GateName", kDefaultIniFile);
  general.connectionGateName = BareGateName(r.GateName);
  // SaveGeneral has a different fallback, "VPN_" and the slot number, for a name the administrator
  // empties afterwards.
  if (general.connectionGateName.empty()) general.connectionGateName = r.ChannelName;
}

void SmtpSetup::LoadDomains() {
  core::ChannelSettingsRec& r = Rec();
  if (r.DirSyncCnv.empty()) r.DirSyncCnv = "-";
  domains = DomainsPage{};
  if (!isNewChannel_)
    for (const std::string& v :
         SplitValues(core::IniReadAllValues(state_, sectionName_, "DirSyncRecipient", kDefaultIniFile)))
      domains.dirSyncDomains.push_back(DirSyncDomainOf(v));
  if (IsVpn()) {
    // Reads the destination domains back out of the GateName that LoadGeneral stored. "SALES {a
    // b}" gives two entries, while "{*}" leaves the list empty, which VpnGateNameValue turns into
    // "{*}" again on saving.
    const std::size_t open = r.GateName.find('{');
    if (open != std::string::npos) {
      std::string inner = r.GateName.substr(open + 1);
      inner = std::string(platform::text::TrimTrailingSpacesAndTabs(std::string_view(inner).substr(0, inner.find('}'))));
      if (!inner.empty() && inner.front() != '*') domains.destinationDomains = Words(inner);
    }
  }
}

void SmtpSetup::LoadPop3() {
  const std::string dir = SmtpDir();
  core::MakeQueueDirectories(state_, dir);
  const std::string path = dir + "\\READER.PWD";
  // When the check does not return 0, an empty account file is put in place and the page starts
  // without accounts. A failure to create it is shown but does not stop the page from opening.
  if (core::CheckFile(state_, path, false, true) != 0) {
    if (int code = core::ReplaceFileOwnerOnly(path, ""); code != 0)
      ShowFileError(path, code);
    pop3.Load("");
    return;
  }
  std::string text;
  if (int code = fs::ReadFile(path, &text); code != 0)
    ShowFileError(path, code);
  pop3.Load(text);
}

void SmtpSetup::LoadScheduler() {
  // The record's FingerInt serves as the night interval of the schedule page; SaveScheduler stores
  // the page's nightInt back into it.
  const core::ChannelSettingsRec& r = Rec();
  scheduler = LoadSchedulePage({r.OfficeStart, r.OfficeEnd, r.OfficeInt, r.FingerInt, r.ImmediateSend, r.Weekend},
                               hourMode_);
}

void SmtpSetup::LoadDialer() {
  const core::ChannelSettingsRec& r = Rec();
  dialer = LoadDialerPage({r.DialUp, r.ReDialTitle, r.PAP});
}

void SmtpSetup::LoadFinger() {
  const core::ChannelSettingsRec& r = Rec();
  finger = FingerPage{};
  finger.host = r.FingerHost;
  // Matching the normalised text finds ETRN however its letters are cased. The page shows only
  // what follows the first blank, so "etrn alpha" gives "alpha" and "etrn" alone gives an empty
  // command. SaveFinger puts the word back.
  if (core::NormalisedKey(r.FingerCmd).starts_with("ETRN")) {
    finger.etrn = true;
    const std::size_t blank = r.FingerCmd.find(' ');
    finger.command = blank == std::string::npos ? std::string() : r.FingerCmd.substr(blank + 1);
  } else {
    finger.command = r.FingerCmd;
  }
  // Port 25 is the SMTP port, where ETRN is spoken, and 79 is the finger port. They apply only
  // when no port is stored.
  finger.port = !r.FingerPort.empty() ? r.FingerPort : finger.etrn ? "25" : "79";
}

void SmtpSetup::LoadAdvanced() {
  core::ChannelSettingsRec& r = Rec();
  // The defaults go into the record as well as the page, so both agree before anything is edited.
  if (r.SenderThreads.empty()) r.SenderThreads = "4";
  if (r.ServerThreads.empty()) r.ServerThreads = "32";
  if (r.TimeOut.empty()) r.TimeOut = "60";
  if (r.DefaultOCV.empty()) r.DefaultOCV = "MIME";
  if (r.DelivFail.empty()) r.DelivFail = "ON";
  advanced.senderThreads = r.SenderThreads;
  advanced.serverThreads = r.ServerThreads;
  advanced.timeOut = r.TimeOut;
  // Gives -1 for a stored value the list does not offer. SaveAdvanced relies on that to leave such
  // a value alone.
  advanced.conversion = ConversionIndex(r.DefaultOCV);
  advanced.encrypt = r.Encrypt;
  advanced.deliveryFailure = DeliveryIndex(r.DelivFail);
  advanced.bounceMsg = r.BounceMsg;
  advanced.autoSender = r.AutoAdd.find("SENDER") != std::string::npos;
  advanced.autoRecipient = r.AutoAdd.find("RECIPIENT") != std::string::npos;
}

void SmtpSetup::LoadFiltering() { filtering.Load(state_, Rec().Dir); }

void SmtpSetup::LoadTracking() {
  core::ChannelSettingsRec& r = Rec();
  tracking = LoadTrackingPage(r.ExtendedLog);
  // From here the record holds the directory in the form the page shows; SaveTracking adds "\L"
  // behind it when it writes.
  if (tracking.on) r.ExtendedLog = tracking.dir;
}

// The hints fill only empty fields, and switching off clears nothing, so typed entries survive
// switching off and on again.
void SmtpSetup::SwitchDialer(bool on) {
  dialer.use = on;
  if (on) {
    if (dialer.connection.empty()) dialer.connection = std::string(kConnectionHint);
    if (dialer.title.empty()) dialer.title = std::string(kRedialTitleHint);
  }
}

// The port is replaced on each switch, even one typed by hand, because the two services listen on
// different ports.
void SmtpSetup::SwitchEtrn(bool on) {
  finger.etrn = on;
  finger.port = on ? "25" : "79";
}

void SmtpSetup::SwitchTracking(bool on) {
  tracking.on = on;
  if (on && tracking.dir.empty()) tracking.dir = DefaultTrackingDir(Rec().Dir);
}

void SmtpSetup::SwitchVpnNameServer(bool on) {
  general.nameServerOn = on;
  if (on && general.nameServer.empty()) general.nameServer = Rec().NameServer;
}

// While the channel is new, each change overwrites the connection gate name, including one typed
// separately before. An existing channel keeps its gate name, so renaming it does not alter that
// name.
void SmtpSetup::DisplayNameTyped(std::string_view text) {
  general.displayName = std::string(text);
  if (isNewChannel_) general.connectionGateName = std::string(text);
}

void SmtpSetup::Cancel() {
  // An empty record has an empty ChannelName, which is how Open recognises a free slot. After a
  // successful Ok the flag is off, so a later Cancel cannot wipe the saved channel.
  if (isNewChannel_) {
    Rec() = core::ChannelSettingsRec{};
    isNewChannel_ = false;
  }
}

// This and the next two helpers work on the section named by sectionName_, so LoadGeneral or
// SaveSection must have set it before they are called.
bool SmtpSetup::WriteKey(std::string_view key, std::string_view value) {
  return core::IniWriteValue(state_, sectionName_, key, value, kDefaultIniFile) == 0;
}

bool SmtpSetup::DeleteKey(std::string_view key) {
  return core::IniDeleteKey(state_, sectionName_, key, kDefaultIniFile) == 0;
}

// Used for keys that may occur several times. Callers delete the key first and then append each
// value, so the list is rebuilt rather than extended on each OK.
bool SmtpSetup::AppendKey(std::string_view key, std::string_view value) {
  return core::IniAppendValue(state_, sectionName_, key, value, kDefaultIniFile) == 0;
}

// Runs before anything is written, so a refused value leaves the ini file and the record as they
// were.
bool SmtpSetup::CheckValues() const {
  const std::string caption = Caption();
  if (IsVpn()) {
    const std::string& name = general.displayName;
    if (name.empty()) {
      RefuseField("Display Name:", "must not be empty.", caption);
      return false;
    }
    if (name.size() > kMaxDisplayName) {
      RefuseField("Display Name:", "may hold at most 40 characters.", caption);
      return false;
    }
    // The name becomes part of a section header, "[NETWORK:name]", where a bracket would break the
    // header.
    if (name.find_first_of("[]") != std::string::npos) {
      RefuseField("Display Name:", "must not hold \"[\" or \"]\".", caption);
      return false;
    }
    // Sections compare in normalised form, so names differing only in case
    // or blanks would share one section.
    const std::string norm = core::NormalisedKey(name);
    const auto& recs = state_.Records.ChannelSettings;
    for (int i = 1; i <= state_.Records.ChannelRecordCount; ++i) {
      // The channel's own record still holds its name and would otherwise be reported as a
      // duplicate of itself.
      if (i == channelIndex_) continue;
      const std::string& other = recs[static_cast<std::size_t>(i)].ChannelName;
      if (!other.empty() && core::NormalisedKey(other) == norm) {
        RefuseField("Display Name:", "is used by another Intranet/VPN channel.", caption);
        return false;
      }
    }
  }
  // A page that was never loaded holds no input to judge, and its Save step leaves the stored
  // values alone.
  if (loaded_[kDialerPage]) {
    std::string why;
    if (std::string field = DialerFieldRefused(dialer, &why); !field.empty()) {
      RefuseField(field, why, caption);
      return false;
    }
  }
  if (loaded_[kPop3Page] && !AccountCanBeLeft()) return false;
  return true;
}

bool SmtpSetup::AccountCanBeLeft() const {
  if (std::string field = pop3.FieldWithBlank(); !field.empty()) {
    RefuseField(field, "of a POP3 account must not hold blanks.", Caption());
    return false;
  }
  return true;
}

bool SmtpSetup::SelectAccount(int index) {
  // Choosing the account already shown leaves nothing, so it succeeds even while a field holds a
  // blank.
  if (index == pop3.Current()) return true;
  if (!AccountCanBeLeft()) return false;
  pop3.Select(index);
  return true;
}

bool SmtpSetup::AddDomainAccount() {
  if (!AccountCanBeLeft()) return false;
  pop3.AddDomainAccount();
  return true;
}

bool SmtpSetup::AddUserAccount(std::string_view displayText, std::string_view internetAddress) {
  if (!AccountCanBeLeft()) return false;
  pop3.AddUserAccount(displayText, internetAddress);
  return true;
}

bool SmtpSetup::Ok() {
  if (!CheckValues()) return false;
  ui::BusyCursor busy;
  // Restricts an existing ini file before the dial-up line with its password goes in. SaveDialer
  // does it once more after writing, which also covers a file first created by this OK.
  if (loaded_[kDialerPage] && dialer.use && dialer.pap && fs::Exists(state_.IniPath()))
    fs::SetOwnerOnly(state_.IniPath());
  // Has to come before the other steps: it settles the section name, after any rename, that their
  // writes go to.
  if (!SaveSection()) return false;
  core::MakeQueueDirectories(state_, Rec().Dir);
  // The order matters. SaveGeneral puts the new mail server and the bare gate name into the
  // record; the envelope step then reads the server, and SaveDomains adds the braces to the gate
  // name and writes it.
  if (!SaveGeneral() || !PointQueuedMailAtNewServer() || !SaveDomains()) return false;
  if (!SavePop3() || !SaveScheduler() || !SaveDialer() || !SaveFinger() || !SaveAdvanced()) return false;
  if (loaded_[kFilteringPage] && filtering.Save(Rec().Dir) != 0) return false;
  if (!SaveTracking()) return false;
  // Written last, so this OK stores the channel's Active state only after the steps before it have
  // succeeded.
  if (!WriteKey("Active", Rec().Active ? "ON" : "OFF")) return false;
  isNewChannel_ = false;
  return true;
}

// The section, its directory and reverse lookup.
bool SmtpSetup::SaveSection() {
  core::ChannelSettingsRec& r = Rec();
  if (!IsVpn()) {
    sectionName_ = "SMTP";
    if (!WriteKey("Dir", r.Dir)) return false;
    // Only a missing choice is filled in: ON for [SMTP], OFF for an Intranet/VPN channel.
    if (r.DoReverseLookup.empty()) {
      r.DoReverseLookup = "ON";
      if (!WriteKey("DoReverseLookup", "ON")) return false;
    }
  } else {
    r.ChannelName = general.displayName;
    // A new channel's section exists once its first key is written; a name
    // changed after that (OK again after a failure) renames it too.
    if (r.ChannelName != openedName_ && (!isNewChannel_ || sectionWritten_)) {
      if (core::IniRenameSection(state_, "NETWORK:" + openedName_, "NETWORK:" + r.ChannelName, kDefaultIniFile) != 0)
        return false;
      // Moved on only after the rename succeeded, so another OK after a failure still knows the
      // old section name and tries again.
      openedName_ = r.ChannelName;
    }
    sectionName_ = "NETWORK:" + r.ChannelName;
    if (!WriteKey("Display", r.ChannelName)) return false;
    sectionWritten_ = true;
    openedName_ = r.ChannelName;
    if (!WriteKey("Dir", r.Dir)) return false;
    if (r.DoReverseLookup.empty()) {
      r.DoReverseLookup = "OFF";
      if (!WriteKey("DoReverseLookup", "OFF")) return false;
    }
  }
  return true;
}

// General page.
bool SmtpSetup::SaveGeneral() {
  core::ChannelSettingsRec& r = Rec();
  r.Domain = general.domain;
  r.LocalIP = general.localIp;
  r.LocalHost = general.localHost;
  r.MailServIP = general.mailServer;
  r.IPPort.clear();
  if (IsVpn()) {
    // The key is removed here and comes back in SaveDomains with its domains. Until then the
    // record holds the bare name, which also keeps a repeated OK from adding a second pair of
    // braces.
    if (!DeleteKey("GateName")) return false;
    r.GateName = general.connectionGateName.empty() ? "VPN_" + std::to_string(channelIndex_)
                                                    : general.connectionGateName;
    r.SrvIPPort = general.listenPort;
    r.SndIPPort = general.sendPort;
    if (!WriteKey("Domain", r.Domain) || !WriteKey("LocalIP", r.LocalIP) || !WriteKey("LocalHost", r.LocalHost) ||
        !DeleteKey("IPPort") || !WriteKey("SrvIPPort", r.SrvIPPort) || !WriteKey("MailServIP", r.MailServIP) ||
        !WriteKey("SndIPPort", r.SndIPPort))
      return false;
    // A name server whose normalised text is empty counts as switched off, and its key is deleted
    // instead of being stored empty.
    const bool nameServer = general.nameServerOn && !core::NormalisedKey(general.nameServer).empty();
    r.NameServer = nameServer ? general.nameServer : std::string();
    if (!(nameServer ? WriteKey("NameServer", r.NameServer) : DeleteKey("NameServer"))) return false;
  } else {
    if (!WriteKey("Domain", r.Domain) || !WriteKey("MailServIP", r.MailServIP)) return false;
    if (general.nameServerOn) {
      r.NameServer = general.nameServer;
      if (!WriteKey("NameServer", r.NameServer)) return false;
    } else {
      r.NameServer.clear();
      general.nameServer.clear();
      if (!DeleteKey("NameServer")) return false;
    }
    // The Internet channel has no port fields; both directions always use the standard SMTP port.
    r.SndIPPort = "25";
    r.SrvIPPort = "25";
    if (!WriteKey("LocalIP", r.LocalIP) || !WriteKey("LocalHost", r.LocalHost) || !DeleteKey("IPPort") ||
        !WriteKey("SndIPPort", "25") || !WriteKey("SrvIPPort", "25"))
      return false;
  }
  return true;
}

// A mail server changed since the dialog opened: the queued envelopes follow.
bool SmtpSetup::PointQueuedMailAtNewServer() {
  core::ChannelSettingsRec& r = Rec();
  newMailServer_ = core::NormalisedKey(r.MailServIP);
  // An emptied mail server field leaves the queue alone, since there would be no host to send to.
  if (!newMailServer_.empty() && newMailServer_ != loadedMailServer_) {
    if (RewriteQueuedEnvelopes(r.Dir + "\\OUT", newMailServer_) != 0) return false;
    // Set only after the rewrite succeeded: a failed one is repeated on the next OK, a finished
    // one is not.
    loadedMailServer_ = newMailServer_;
  }
  return true;
}

// Internet Domains page.
bool SmtpSetup::SaveDomains() {
  core::ChannelSettingsRec& r = Rec();
  if (!DeleteKey("DirSyncRecipient")) return false;
  // For [SMTP] this is the gate name read at start, not the list being edited on the General page.
  const std::string gate = IsVpn() ? BareGateName(r.GateName) : BareGateName(startGateName_);
  for (const std::string& d : domains.dirSyncDomains)
    if (!AppendKey("DirSyncRecipient", DirSyncRecipientValue(r.DirSyncCnv, gate, d))) return false;
  if (IsVpn()) {
    // Needs the bare name that SaveGeneral has just stored in the record.
    r.GateName = VpnGateNameValue(r.GateName, domains.destinationDomains);
    if (!WriteKey("GateName", r.GateName)) return false;
  }
  return true;
}

// POP3 accounts, when their page was shown.
bool SmtpSetup::SavePop3() {
  if (loaded_[kPop3Page]) {
    const std::string path = SmtpDir() + "\\READER.PWD";
    if (int code = core::ReplaceFileOwnerOnly(path, pop3.FileText()); code != 0) {
      ShowFileError(path, code);
      return false;
    }
  }
  return true;
}

// Scheduler: the page, or the hours an unvisited page leaves missing.
bool SmtpSetup::SaveScheduler() {
  core::ChannelSettingsRec& r = Rec();
  if (loaded_[kSchedulerPage]) {
    const ScheduleValues v = SaveSchedulePage(scheduler);
    r.OfficeStart = v.officeStart;
    r.OfficeEnd = v.officeEnd;
    r.OfficeInt = v.officeInt;
    r.FingerInt = v.nightInt;
    r.ImmediateSend = v.immediateSend;
    r.Weekend = v.weekend;
    // The night interval is stored under two keys, Int and FingerInt, which have to stay equal.
    if (!WriteKey("OfficeStart", v.officeStart) || !WriteKey("OfficeEnd", v.officeEnd) ||
        !WriteKey("OfficeInt", v.officeInt) || !WriteKey("Int", v.nightInt) || !WriteKey("FingerInt", v.nightInt) ||
        !WriteKey("ImmediateSend", v.immediateSend) || !WriteKey("Weekend", v.weekend))
      return false;
  } else {
    // Taken before the call below, which gets a pointer to FingerInt and may fill it; afterwards
    // one could no longer tell that it was missing and that Int needs its value too.
    const bool noNight = r.FingerInt.empty();
    const auto write = [this](std::string_view k, std::string_view v) { return WriteKey(k, v); };
    if (!FillMissingScheduleValues({{&r.OfficeStart, "OfficeStart", "8"},
                                    {&r.OfficeEnd, "OfficeEnd", "18"},
                                    {&r.OfficeInt, "OfficeInt", "15"},
                                    {&r.FingerInt, "FingerInt", "120"},
                                    {&r.ImmediateSend, "ImmediateSend", "1"}},
                                   write))
      return false;
    if (noNight && !WriteKey("Int", "120")) return false;
  }
  return true;
}

// Dial-up, when its page was shown.
bool SmtpSetup::SaveDialer() {
  core::ChannelSettingsRec& r = Rec();
  if (loaded_[kDialerPage]) {
    const auto write = [this](std::string_view k, std::string_view v) { return WriteKey(k, v); };
    const auto remove = [this](std::string_view k) { return DeleteKey(k); };
    if (!StoreDialerPage(dialer, state_.GatewayDir, r, write, remove)) return false;
    // The line carries the dial-up password in clear for the transports.
    if (r.PAP && dialer.use) fs::SetOwnerOnly(state_.IniPath());
  }
  return true;
}

// Finger and ETRN, when their page was shown.
bool SmtpSetup::SaveFinger() {
  core::ChannelSettingsRec& r = Rec();
  if (loaded_[kFingerPage]) {
    r.FingerHost = finger.host;
    if (!(finger.host.empty() ? DeleteKey("FingerHost") : WriteKey("FingerHost", finger.host))) return false;
    // Puts back the word LoadFinger cut off: "alpha" with ETRN on is stored as "etrn alpha".
    // Without a command nothing is stored, so the ETRN choice is then not remembered.
    r.FingerCmd = finger.command.empty() ? std::string() : (finger.etrn ? "etrn " : "") + finger.command;
    if (!(r.FingerCmd.empty() ? DeleteKey("FingerCmd") : WriteKey("FingerCmd", r.FingerCmd))) return false;
    // A port means something only with a host or a command; when both are empty the key goes as
    // well.
    const bool used = !finger.host.empty() || !finger.command.empty();
    r.FingerPort = used ? finger.port : std::string();
    if (!(used ? WriteKey("FingerPort", finger.port) : DeleteKey("FingerPort"))) return false;
  }
  return true;
}

// Advanced page.
bool SmtpSetup::SaveAdvanced() {
  core::ChannelSettingsRec& r = Rec();
  r.SenderThreads = advanced.senderThreads;
  r.ServerThreads = advanced.serverThreads;
  r.TimeOut = advanced.timeOut;
  // A stored conversion or delivery choice the lists do not offer is kept.
  if (advanced.conversion >= 0) r.DefaultOCV = ConversionValue(advanced.conversion);
  if (advanced.deliveryFailure >= 0)
    r.DelivFail = std::string(kDeliveryValues[static_cast<std::size_t>(advanced.deliveryFailure)]);
  r.Encrypt = advanced.encrypt;
  r.BounceMsg = advanced.bounceMsg;
  if (!WriteKey("SenderThreads", r.SenderThreads) || !WriteKey("ServerThreads", r.ServerThreads) ||
      !WriteKey("TimeOut", r.TimeOut) || !WriteKey("DefaultOCV", r.DefaultOCV) ||
      !(r.Encrypt ? WriteKey("Encrypt", "ON") : DeleteKey("Encrypt")) || !WriteKey("DelivFail", r.DelivFail) ||
      !WriteKey("BounceMsg", r.BounceMsg ? "ON" : "OFF"))
    return false;
  if (IsVpn()) {
    // Gives "SENDER", "RECIPIENT", "SENDER,RECIPIENT" or an empty value. LoadAdvanced looks for
    // the two words anywhere in the text, so neither may become part of the other.
    std::string add;
    if (advanced.autoSender) add = "SENDER";
    if (advanced.autoRecipient) add += add.empty() ? "RECIPIENT" : ",RECIPIENT";
    r.AutoAdd = add;
    if (!WriteKey("AutoAdd", add)) return false;
  } else {
    // The gate names edited on the General page are written here, one line for each, after the old
    // lines are gone.
    if (!DeleteKey("GateName")) return false;
    for (const std::string& g : general.gateNames)
      if (!AppendKey("GateName", g)) return false;
  }
  return true;
}

// Tracking, when its page was shown.
bool SmtpSetup::SaveTracking() {
  core::ChannelSettingsRec& r = Rec();
  if (loaded_[kTrackingPage]) {
    if (tracking.on) {
      if (!tracking.dir.empty() && core::ForceDirectory(tracking.dir, true)) {
        // Directory "C:\LOG" is stored as "C:\LOG\L". This is reached only once ForceDirectory has
        // reported success for the directory.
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

}  // namespace qor::admin::setup::channels
