/*
 * Loads, edits and stores the MCI Mail settings: the keys of [MCIMail] and one [MCI:number]
 * section per account. Show starts a round and loads General; the other pages load when
 * PageShowing first sees them, and Ok uses the same flags to leave unloaded accounts alone. The
 * account on screen lives in fields and returns to accounts_ through StoreShownAccount before
 * another is shown or anything is checked. Each entry's section remembers its name in the file,
 * which lets WriteAccounts tell removed, renamed and new accounts apart.
 */
#include "admin/setup/modem/mci_setup.h"

#include <algorithm>

#include "core/gateway_state.h"
#include "admin/setup/channels/uucp_setup.h"
#include "admin/setup/common/settings_values.h"
#include "admin/setup/prefs/report_user.h"
#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/normalise.h"
#include "core/settings_records.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace fs = platform::fs;
namespace ui = platform::ui;
using core::kDefaultIniFile;

namespace {

constexpr std::string_view kSection = "MCIMail";
constexpr std::string_view kCaption = "MCI Mail Setup";

// Takes the first of several alternatives divided by slashes: "9600/2400" gives "9600". Without a
// slash, find returns npos and the whole text is kept.
std::string FirstField(std::string_view list) { return std::string(list.substr(0, list.find('/'))); }

template <std::size_t N>
int IndexOf(const std::array<std::string_view, N>& items, std::string_view value, int fallback) {
  for (std::size_t i = 0; i < N; ++i)
    if (items[i] == value) return static_cast<int>(i);
  return fallback;
}

// The account type as the module reads it (normalised); -1 for none of the three.
int TypeIndex(std::string_view accountType) {
  return IndexOf(kMciAccountTypes, core::NormalisedKey(accountType), -1);
}

// The entry is named by the port's fourth character ("COM2", "COM2:", and
// "COM12" gives COM 1), blanks dropped as the module drops them; anything
// else shows the first entry.
int PortIndex(std::string_view stored) {
  const std::string port = core::NormalisedKey(FirstField(stored));
  return port.size() > 3 && port[3] >= '1' && port[3] <= '6' ? port[3] - '1' : 0;
}

// The form in which section names are compared here, so that spellings the normalising makes equal
// count as one section.
std::string SectionKey(std::string_view account) { return core::NormalisedKey("MCI:" + std::string(account)); }

std::string Trimmed(std::string_view s) { return std::string(platform::text::TrimControlsAndSpaces(s)); }

}  // namespace

// Hyphens go before the cut to seven characters, so "123-4567" gives "1234567" and so does
// "123-45678". Different typed texts can thus end as one name, which CheckAccounts looks for.
std::string MciSectionAccount(std::string_view typed) {
  std::string out;
  for (char c : typed)
    if (c != '-') out += c;
  if (out.size() > 7) out.resize(7);
  return out;
}

MciSetup::MciSetup(core::GatewayState& state)
    : state_(state), hourMode_(state.Records.AdminSettings.Hour == 12 ? 12 : 24) {}

void MciSetup::Show() {
  ui::BusyCursor busy;
  // Clearing the flags makes every page load afresh on its next visit and count as unvisited for
  // Ok until then.
  flags_.Clear();
  PageShowing(kMciGeneral);
}

bool MciSetup::PageShowing(int page) {
  if (!flags_.FirstShowing(page)) return false;
  ui::BusyCursor busy;
  switch (page) {
    case kMciGeneral: LoadGeneral(); break;
    case kMciAccounts: LoadAccounts(); break;
    case kMciScheduler: LoadScheduler(); break;
    default: break;
  }
  return true;
}

void MciSetup::LoadGeneral() {
  core::MCIMailRec& r = state_.Records.MciMailSettings;
  // The defaults go into the shared record and not just onto the page. Ok later creates the queue
  // directories from this Dir and writes it to the file.
  if (r.Dir.empty()) r.Dir = state_.GatewayDir + "\\GATES\\MCIMAIL";
  core::NormaliseKey(r.ScriptFile);
  if (r.ScriptFile.empty()) r.ScriptFile = "USA.SCR";
  if (r.GateName.empty()) r.GateName = "MCIMAIL";

  general = MciGeneralPage{};
  general.tel = r.Tel;
  // The paging module's scripts begin with SMS; they are no MCI Mail dialogue.
  for (const fs::DirEntry& e : fs::FindFiles(state_.Path("."), "*.SCR")) {
    if (e.is_directory) continue;
    std::string name = core::NormalisedKey(e.name);
    if (!name.starts_with("SMS")) general.scripts.push_back(name);
  }
  // A list of alternatives selects its first script.
  const std::string script = FirstField(r.ScriptFile);
  for (std::size_t i = 0; i < general.scripts.size(); ++i)
    if (general.scripts[i] == r.ScriptFile || general.scripts[i] == script) {
      general.script = static_cast<int>(i);
      break;
    }
  general.port = PortIndex(r.Port);
  // The last argument is the entry shown when the stored text is empty or not in the table: index
  // 2 for the baud rate, 1 for the data bits and 0 for the stop bits.
  general.baud = IndexOf(channels::kBaudRates, FirstField(r.Baud), 2);
  general.dataBits = IndexOf(kMciDataBits, FirstField(r.DataBits), 1);
  general.stopBits = IndexOf(kMciStopBits, FirstField(r.StopBits), 0);
  const char parity = r.Parity.empty() ? 'N' : r.Parity[0];
  // The numbers are positions in kMciParities, which Ok uses to turn the choice back into a
  // letter. An empty value or another letter shows the third entry.
  general.parity = parity == 'E' ? 0 : parity == 'O' ? 1 : 2;
  general.gateName = r.GateName;
}

// Reads the settings file in one pass. entry points to the account whose section is being read and
// is null elsewhere, so keys of other sections are skipped. A file that cannot be checked or read
// leaves the list empty.
void MciSetup::LoadAccounts() {
  accounts_.clear();
  listTexts_.clear();
  loadedSections_.clear();
  shown_ = -1;
  fields = MciAccountFields{};
  const std::string file = state_.IniPath();
  std::string text;
  if (core::CheckFile(state_, file, true, false) == 0 && fs::ReadFile(fs::NativePath(file), &text) == 0) {
    MciAccountEntry* entry = nullptr;
    // Marks which of the four keys the current section has already given: the first occurrence
    // counts and later duplicates are ignored.
    bool seen[4] = {};
    for (const std::string& line : core::SplitSettingsLines(text)) {
      const std::string norm = core::NormalisedKey(line);
      if (core::IsSectionHeader(line)) {
        // Reset before the tests, so a section of another kind, or one beyond the account limit,
        // does not add its keys to the previous account.
        entry = nullptr;
        if (!core::IsSectionHeaderWithPrefix(line, "MCI:") ||
            accounts_.size() >= static_cast<std::size_t>(kMciMaxAccounts))
          continue;
        const std::string header = core::SectionNameOfHeader(line);
        MciAccountEntry e;
        e.section = Trimmed(header.substr(header.find(':') + 1));
        e.account = e.section;
        accounts_.push_back(std::move(e));
        // The pointer goes into a vector that may move its elements when it grows. It stays usable
        // because each further account passes through a header, which sets it again after the
        // push.
        entry = &accounts_.back();
        std::fill(std::begin(seen), std::end(seen), false);
        continue;
      }
      // The module and the writers end a section at its first empty line.
      if (norm.empty()) entry = nullptr;
      if (!entry) continue;
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = core::NormalisedKey(line.substr(0, eq));
      std::string* fieldsOf[] = {&entry->pw, &entry->userName, &entry->accountType, &entry->prefUser};
      const char* keys[] = {"PW", "USERNAME", "ACCOUNTTYPE", "PREFUSER"};
      for (int k = 0; k < 4; ++k)
        if (key == keys[k] && !seen[k]) {
          *fieldsOf[k] = line.substr(eq + 1);
          seen[k] = true;
        }
    }
  }
  // loadedSections_ keeps the names found in the file even after an account is deleted from the
  // list; WriteAccounts compares against it to find what to remove.
  for (const MciAccountEntry& e : accounts_) {
    listTexts_.push_back(e.account);
    loadedSections_.push_back(e.section);
  }
  if (!accounts_.empty()) SelectAccount(0);
}

void MciSetup::LoadScheduler() {
  const core::MCIMailRec& r = state_.Records.MciMailSettings;
  scheduler = LoadSchedulePage({r.OfficeStart, r.OfficeEnd, r.OfficeInt, r.Int, r.ImmediateSend, r.Weekend},
                               hourMode_);
}

// Leaves section alone: an account whose number was changed still knows its old name, and that
// difference is what makes WriteAccounts rename it.
void MciSetup::StoreShownAccount() {
  if (shown_ < 0 || shown_ >= static_cast<int>(accounts_.size())) return;
  MciAccountEntry& a = accounts_[static_cast<std::size_t>(shown_)];
  if (fields.type >= 0) a.accountType = std::string(kMciAccountTypes[static_cast<std::size_t>(fields.type)]);
  a.account = fields.account;
  a.prefUser = fields.prefUser;
  a.userName = fields.userName;
  a.pw = fields.pw;
}

void MciSetup::SelectAccount(int index) {
  if (index < 0 || index >= static_cast<int>(accounts_.size())) return;
  // Has to come before shown_ changes, or the fields of the old account would be stored in the new
  // one.
  StoreShownAccount();
  shown_ = index;
  const MciAccountEntry& a = accounts_[static_cast<std::size_t>(index)];
  // A type that is none of the three shows no choice, so that storing the
  // account keeps it instead of taking the previous account's type.
  fields.type = TypeIndex(a.accountType);
  fields.account = a.account;
  fields.prefUser = a.prefUser;
  fields.userName = a.userName;
  fields.pw = a.pw;
}

bool MciSetup::NewAccount() {
  if (accounts_.size() >= static_cast<std::size_t>(kMciMaxAccounts)) {
    ui::Beep();
    return false;
  }
  StoreShownAccount();
  MciAccountEntry e;
  e.accountType = "REMS";
  // A placeholder that CheckAccounts refuses until a number replaces it. The section stays empty,
  // which marks the account as having none in the file yet.
  e.account = std::string(kMciNewAccount);
  accounts_.push_back(e);
  listTexts_.push_back(e.account);
  shown_ = static_cast<int>(accounts_.size()) - 1;
  fields = MciAccountFields{0, e.account, {}, {}, {}};
  return true;
}

bool MciSetup::DeleteAccount() {
  if (shown_ < 0) return false;
  if (ui::MessageBox("Delete MCI Account?", "Delete", ui::Icon::kQuestion, ui::Buttons::kYesNo) != ui::kIdYes)
    return false;
  accounts_.erase(accounts_.begin() + shown_);
  listTexts_.erase(listTexts_.begin() + shown_);
  // With nothing shown, StoreShownAccount does nothing. Otherwise the deleted account's fields
  // would overwrite the one that moved up to its index. The section itself stays in the file until
  // Ok.
  shown_ = -1;
  fields = MciAccountFields{};
  return true;
}

// Changes the fields and the list text; the entry in accounts_ gets the number at the next
// StoreShownAccount. An emptied number shows "7 Digits" in the list, while the field stays empty.
void MciSetup::AccountNumberTyped(std::string_view text) {
  fields.account = std::string(text);
  if (shown_ >= 0) listTexts_[static_cast<std::size_t>(shown_)] = text.empty() ? "7 Digits" : std::string(text);
}

bool MciSetup::TakePreferredUser(std::int32_t user) {
  std::string address = ReportAddressOf(state_, user);
  if (address.empty()) {
    ui::MessageBox("Selected user doesn't have a QOR Address", "Error", ui::Icon::kWarning, ui::Buttons::kOk);
    return false;
  }
  fields.prefUser = address;
  return true;
}

// Expects the shown account to be stored already. Names are tested in the shortened form they will
// have in the file, so "123-4567" and "1234567" count as the same account. The first refused
// account is selected, and its index stays in refused_.
bool MciSetup::CheckAccounts() {
  refused_ = -1;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    const std::string name = MciSectionAccount(Trimmed(accounts_[i].account));
    std::string refusal;
    if (name.empty()) {
      refusal = "Please enter the MCI Mail account number of every account.";
    } else if (name == kMciNewAccount) {
      refusal = "Please replace \"XXXXXXX\" by the MCI Mail account number.";
    } else if (name.find_first_of("*[]") != std::string::npos) {
      // "]" would end the section header early; "*" would make a later
      // removal of the section take every section that begins alike.
      refusal = "The MCI Mail account number " + name + " must not hold \"*\", \"[\" or \"]\".";
    } else {
      const std::string key = SectionKey(name);
      for (const std::string& n : names)
        if (SectionKey(n) == key) refusal = "The MCI Mail account " + name + " is entered twice.";
    }
    if (!refusal.empty()) {
      refused_ = static_cast<int>(i);
      SelectAccount(refused_);
      ui::MessageBox(refusal, kCaption, ui::Icon::kWarning, ui::Buttons::kOk);
      return false;
    }
    names.push_back(name);
  }
  return true;
}

bool MciSetup::WriteKey(std::string_view key, std::string_view value) {
  return core::IniWriteValue(state_, kSection, key, value, kDefaultIniFile) == 0;
}

// Removes, renames and then writes, since a removed account's name may be wanted by a remaining
// one. The first failure returns false and leaves earlier steps in the file. section is updated
// right after each rename, so it still tells what the file holds.
bool MciSetup::WriteAccounts() {
  const core::GatewayState& g = state_;
  std::vector<std::string> finals;
  for (MciAccountEntry& a : accounts_) {
    a.account = MciSectionAccount(Trimmed(a.account));
    finals.push_back(a.account);
  }
  // Sections kept under some name (compared as the file compares them).
  auto kept = [&](const std::string& key) {
    return std::any_of(accounts_.begin(), accounts_.end(),
                       [&](const MciAccountEntry& a) { return !a.section.empty() && SectionKey(a.section) == key; });
  };
  // 1. Removed accounts only. A name holding "*" would delete by pattern:
  // such a section is first renamed to a plain name of its own.
  int spare = 0;
  for (const std::string& s : loadedSections_) {
    if (kept(SectionKey(s))) continue;
    std::string name = s;
    if (name.find('*') != std::string::npos) {
      name = "~" + std::to_string(++spare) + "~removed";
      if (core::IniRenameSection(g, "MCI:" + s, "MCI:" + name, kDefaultIniFile) != 0) return false;
    }
    if (core::IniDeleteSection(g, "MCI:" + name, kDefaultIniFile) != 0) return false;
  }
  // 2. Renames. A name still held by another section waits until that one
  // has moved; a ring of swapped numbers goes through a name of its own.
  std::vector<std::size_t> pending;
  // New accounts have no section to rename, and names that compare equal need no move.
  for (std::size_t i = 0; i < accounts_.size(); ++i)
    if (!accounts_[i].section.empty() && SectionKey(accounts_[i].section) != SectionKey(finals[i])) pending.push_back(i);
  auto held = [&](const std::string& key, std::size_t except) {
    for (std::size_t j = 0; j < accounts_.size(); ++j)
      if (j != except && !accounts_[j].section.empty() && SectionKey(accounts_[j].section) == key) return true;
    return false;
  };
  // If A goes from 1111111 to 2222222 and B from 2222222 to 3333333, B moves first. If they swap,
  // neither name is free: A is parked as "~1~2222222", B takes 1111111, and A then takes 2222222.
  while (!pending.empty()) {
    auto next = std::find_if(pending.begin(), pending.end(),
                             [&](std::size_t i) { return !held(SectionKey(finals[i]), i); });
    std::size_t i = next == pending.end() ? pending.front() : *next;
    std::string to = finals[i];
    if (next == pending.end()) {
      // Counts on until the parking name is neither held by another account nor wanted as a final
      // name.
      do to = "~" + std::to_string(++spare) + "~" + finals[i];
      while (held(SectionKey(to), i) || std::any_of(finals.begin(), finals.end(), [&](const std::string& f) {
               return SectionKey(f) == SectionKey(to);
             }));
    }
    if (core::IniRenameSection(g, "MCI:" + accounts_[i].section, "MCI:" + to, kDefaultIniFile) != 0) return false;
    accounts_[i].section = to;
    // A parked account stays in the list, as it has yet to reach its final name.
    if (next != pending.end()) pending.erase(next);
  }
  // 3. The four keys in place; a new account's section comes at the end.
  for (MciAccountEntry& a : accounts_) {
    const std::string section = "MCI:" + a.account;
    if (core::IniWriteValue(g, section, "PrefUser", a.prefUser, kDefaultIniFile) != 0 ||
        core::IniWriteValue(g, section, "UserName", a.userName, kDefaultIniFile) != 0 ||
        WritePassword(g, section, "PW", a.pw) != 0 ||
        core::IniWriteValue(g, section, "AccountType", a.accountType, kDefaultIniFile) != 0)
      return false;
    // From here a new account counts as present in the file, so a second pass would rename its
    // section rather than add another.
    a.section = a.account;
  }
  if (!MoveAccountsBehindTheModule()) return false;
  loadedSections_.clear();
  for (const MciAccountEntry& a : accounts_) loadedSections_.push_back(a.section);
  core::SettingRecords& records = state_.Records;
  records.MciAccountCount = static_cast<int>(accounts_.size());
  // Emptied first so that slots beyond the new count keep nothing from accounts that were removed.
  records.MciMailSettings.Accounts = {};
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    core::MciAccountsRec& r = records.MciMailSettings.Accounts[i];
    r.PW = accounts_[i].pw;
    r.UserName = accounts_[i].userName;
    r.AccountType = accounts_[i].accountType;
    r.AccountName = accounts_[i].account;
    r.PrefUser = accounts_[i].prefUser;
  }
  return true;
}

bool MciSetup::MoveAccountsBehindTheModule() {
  // The module's settings file takes only the account sections that follow
  // [MCIMail]; one that stands before it (a hand-edited file, or accounts
  // older than the section) is moved behind it: copied whole to a spare name
  // at the end, and only once the copy is there is the old one deleted.
  const core::GatewayState& g = state_;
  const std::string file = g.IniPath();
  for (const MciAccountEntry& a : accounts_) {
    std::string text;
    // Read again for each account, because moving the one before has shifted the lines. If the
    // file cannot be read, the move is given up without failing OK, as the keys are already
    // written.
    if (fs::ReadFile(fs::NativePath(file), &text) != 0) return true;
    const std::vector<std::string> lines = core::SplitSettingsLines(text);
    const std::string section = "MCI:" + a.account;
    const std::size_t module = core::FindSection(lines, "MCIMail").header;
    const std::size_t at = core::FindSection(lines, section).header;
    // A header index equal to the number of lines means the section was not found. Without
    // [MCIMail] there is nothing to move behind, and an account section that is not found also
    // counts as lying behind it.
    if (module == lines.size() || at > module) continue;
    std::string spare;
    // Tries "MCI:~1~1234567", then "MCI:~2~1234567" and so on, until the text occurs nowhere in
    // the file, so the copy cannot meet an existing section.
    for (int n = 1; spare.empty() || text.find(spare) != std::string::npos; ++n)
      spare = "MCI:~" + std::to_string(n) + "~" + a.account;
    // The copy finds its header as written: give it that spelling first.
    if (core::IniRenameSection(g, section, section, kDefaultIniFile) != 0) return false;
    // Without its copy the section stays where it is.
    if (!core::IniCopySection(g, file, file, section, spare) || core::IniCountSections(g, spare, kDefaultIniFile) != 1)
      continue;
    // The account is briefly present under the spare name alone; the rename gives it back its
    // number at the new position.
    if (core::IniDeleteSection(g, section, kDefaultIniFile) != 0 ||
        core::IniRenameSection(g, spare, section, kDefaultIniFile) != 0)
      return false;
  }
  return true;
}

// Stores everything in numbered steps and stops at the first write that fails, returning false;
// what was written before stays written. The account check comes ahead of all writing, so a
// refused number leaves the file untouched.
bool MciSetup::Ok() {
  // Accounts not visited in this round were not loaded, so they are neither checked nor written;
  // their sections and records stay as they are.
  if (flags_.Shown(kMciAccounts)) {
    StoreShownAccount();
    if (!CheckAccounts()) return false;
  }
  ui::BusyCursor busy;
  core::MCIMailRec& r = state_.Records.MciMailSettings;
  // 1. The queues, then Dir.
  core::MakeQueueDirectories(state_, r.Dir);
  if (!WriteKey("Dir", r.Dir)) return false;
  // 2. General.
  r.Tel = general.tel;
  // With no script chosen an empty ScriptFile is written, which LoadGeneral turns into USA.SCR at
  // the next loading.
  r.ScriptFile = general.script >= 0 && general.script < static_cast<int>(general.scripts.size())
                     ? general.scripts[static_cast<std::size_t>(general.script)]
                     : std::string();
  // The choice counts from 0 and the port name from 1, so 1 gives "COM2". Clamping turns a missing
  // choice of -1 into the first entry and keeps the indexes below inside their tables.
  r.Port = "COM" + std::to_string(std::clamp(general.port, 0, 5) + 1);
  r.Baud = std::string(channels::kBaudRates[static_cast<std::size_t>(std::clamp(general.baud, 0, 6))]);
  r.DataBits = std::string(kMciDataBits[static_cast<std::size_t>(std::clamp(general.dataBits, 0, 1))]);
  r.StopBits = std::string(kMciStopBits[static_cast<std::size_t>(std::clamp(general.stopBits, 0, 1))]);
  r.Parity = std::string(1, kMciParities[static_cast<std::size_t>(std::clamp(general.parity, 0, 2))][0]);
  r.GateName = general.gateName;
  if (!WriteKey("Tel", r.Tel) || !WriteKey("ScriptFile", r.ScriptFile) || !WriteKey("Port", r.Port) ||
      !WriteKey("Baud", r.Baud) || !WriteKey("DataBits", r.DataBits) || !WriteKey("StopBits", r.StopBits) ||
      !WriteKey("Parity", r.Parity) || !WriteKey("GateName", r.GateName))
    return false;
  // 3. Accounts.
  if (flags_.Shown(kMciAccounts) && !WriteAccounts()) return false;
  // 4. Scheduler. Unvisited, the module still needs its hours and intervals
  // (without Int it would call at every tick).
  if (flags_.Shown(kMciScheduler)) {
    ScheduleValues v = SaveSchedulePage(scheduler);
    v.immediateSend = OrDefault(scheduler.messages, "3");
    // Handed on so that the schedule values go to [MCIMail] through WriteKey like the other
    // settings.
    const auto write = [this](std::string_view k, std::string_view value) { return WriteKey(k, value); };
    if (!StoreScheduleValues(v, r, write)) return false;
  } else {
    struct Default {
      std::string* field;
      const char* key;
      const char* value;
    } defaults[] = {{&r.OfficeStart, "OfficeStart", "8"},
                    {&r.OfficeEnd, "Officeend", "18"},
                    {&r.OfficeInt, "OfficeInt", "15"},
                    {&r.Int, "Int", "120"}};
    for (const Default& d : defaults) {
      // A value that is already set is kept. An empty one gets its default in both the record and
      // the file, for example Int becomes "120".
      if (!d.field->empty()) continue;
      *d.field = d.value;
      if (!WriteKey(d.key, d.value)) return false;
    }
  }
  return true;
}

}  // namespace qor::admin::setup
