// The merge is where the user directory is most at risk: a list that was
// only half read, or an old list that could not be replaced, must never
// delete or duplicate users. So the new list is read whole before anything
// changes, an entry is matched by every gateway address it names, a user
// whom the new list still names is never deleted, and DIR_SYNC.TXT is
// replaced in one rename only after the merge went through.
#include "admin/dirsync/merge.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "admin/dirsync/answer_files.h"
#include "admin/dirsync/dirsync.h"
#include "core/address_resolution.h"
#include "core/directory_save.h"
#include "core/gateway_settings.h"
#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/message_queue.h"
#include "core/normalise.h"
#include "core/session_log.h"
#include "core/user_record.h"
#include "platform/clock/clock.h"
#include "platform/text/text.h"

namespace qor::admin::dirsync {

namespace fs = platform::fs;
using core::AddressRecord;
using core::UserRecord;

namespace {

constexpr std::size_t kNameMax = 35;
constexpr std::size_t kAddressMax = 251;

// The merge cannot go on without changing the directory unsafely (a user
// directory file stayed locked or failed): nothing more is changed and the
// old list stays.
struct MergeAborted {
  std::string why;
};

std::string Cut(std::string text, std::size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

std::string PostOffice(const std::string& address) {
  std::size_t at = address.find('@');
  return at == std::string::npos ? std::string() : address.substr(at + 1);
}

// An entry of the previous list: one per "QOR:" line.
struct OldEntry {
  std::string key;
  std::string address;   // as written
  bool seen = false;
};

using NewEntry = DirSyncEntry;

std::vector<NewEntry> ParseNewList(const AnswerText& text, int& newCount) { return ParseDirSyncList(text, newCount); }

std::string KeyOf(const std::string& address) { return core::NormalisedKey(address); }

// What the lookup of a gateway address finds, from the merge's own index.
struct Found {
  std::int16_t status = core::kLookupNotFound;
  std::int32_t user = 0;
  std::string internet;   // the primary Internet address
};

bool Exists(const Found& found) {
  return found.status == core::kLookupFound || found.status == core::kLookupNoOtherAddress ||
         found.status == core::kLookupUserInactive;
}

// What an entry's lines name besides what they set in the user at once.
struct EntryNames {
  std::string firstName, groupName, shortName;
  bool haveFirst = false, haveGroup = false;
};

class Merge {
 public:
  Merge(DirectorySync& run, std::string_view moduleName)
      : run_(run), state_(run.Gateway()), module_(moduleName) {}

  void Run();

 private:
  void Log(std::string_view text) { run_.Log(text); }
  void Report(const std::string& line) {
    report_.push_back(line);
    if (reportFile_.IsOpen()) reportFile_.Write(line + "\r\n");
  }
  void Announce(const std::string& line) {
    if (update_.Exists()) update_.lines.push_back("900 " + line);
  }
  bool ReadDefaultExport();
  bool LoadOldList();
  void OpenDirectory();
  Found Lookup(const std::string& address);
  void AddOrUpdate(const NewEntry& entry);
  // The steps of AddOrUpdate. MarkListed marks the old entries of the
  // addresses seen; true when every one was listed before.
  bool MarkListed(const std::vector<std::string>& addresses);
  Found FindUserOf(const NewEntry& entry);
  // The user found, or a new one claimed: its number.
  std::int32_t TakeUser(const NewEntry& entry, const Found& found, UserRecord& user, int& exportDecision);
  EntryNames ApplyEntryLines(const NewEntry& entry, std::int32_t number, bool exists, UserRecord& user,
                             std::string& announced);
  bool AssignGroup(const NewEntry& entry, EntryNames& names, UserRecord& user, UserRecord* group);
  void DeleteMissing();
  void DeleteUser(std::int32_t user);
  bool StillListed(std::int32_t user);
  bool OwnsGatewayAddress(std::int32_t user, const std::string& key);
  void GenerateInternetNames(UserRecord& user, const std::string& address, const std::string& shortName,
                             std::string& announced);
  std::int32_t AppendAddress(core::DirectoryFileKind kind, std::int32_t owner, const std::string& text);
  std::string AddressText(core::DirectoryFileKind kind, std::int32_t n);
  void ReplaceOldList();
  // The steps of Run.
  enum class ListOutcome { kMerged, kNotMerged, kAborted };
  bool Start();
  ListOutcome MergeNewList();
  void MergeEntries(const std::vector<NewEntry>& entries);
  void Abort(const std::string& newList, const std::string& why, const std::string& notice);
  void Stopped(const std::string& why);
  void Finish();
  void LogCompleted();

  DirectorySync& run_;
  core::GatewayState& state_;
  std::string module_;
  // The whole merge is one save of the user directory: its write lock for
  // the run, nothing written unless the merge went through, then written in
  // the order that no crash can turn into crossed users.
  std::optional<core::DirectorySave> save_;
  // The gateway addresses by lookup key (every record of that key, in file
  // order) and the addresses by owner: built once per run, kept up to date
  // by the merge's own changes.
  std::unordered_map<std::string, std::vector<std::int32_t>> byKey_;
  std::unordered_map<std::int32_t, std::vector<std::int32_t>> gatewayOf_, internetOf_;
  fs::File reportFile_;
  std::vector<std::string> report_;
  DirectoryUpdate update_;
  bool defaultExport_ = false;
  bool firstRun_ = false;
  std::vector<OldEntry> old_;
  std::unordered_multimap<std::string, std::size_t> oldByKey_;
  std::unordered_set<std::string> newKeys_;
  std::vector<std::string> settings_;
};

bool Merge::ReadDefaultExport() { return save_->Group(0).UserExport() == 1; }

void Merge::OpenDirectory() {
  try {
    save_.emplace(state_);
  } catch (const core::DirectorySaveError& e) {
    throw MergeAborted{e.what()};
  }
  using core::DirectoryFileKind;
  for (DirectoryFileKind kind : {DirectoryFileKind::kGatewayAddress, DirectoryFileKind::kInternetAddress}) {
    const std::vector<std::uint8_t> bytes = save_->Bytes(kind);
    const std::int32_t count = std::int32_t(bytes.size() / AddressRecord::kSize);
    AddressRecord rec;
    for (std::int32_t n = 1; n < count; ++n) {
      std::copy_n(bytes.data() + std::size_t(n) * AddressRecord::kSize, AddressRecord::kSize, rec.Data());
      if (rec.Owner() == 0) continue;
      if (kind == DirectoryFileKind::kGatewayAddress) {
        byKey_[core::GatewayAddressKey(rec.Address())].push_back(n);
        gatewayOf_[rec.Owner()].push_back(n);
      } else {
        internetOf_[rec.Owner()].push_back(n);
      }
    }
  }
}

std::string Merge::AddressText(core::DirectoryFileKind kind, std::int32_t n) {
  if (n < 1 || n >= save_->Count(kind)) return {};
  return Cut(save_->Address(kind, n).Address(), kAddressMax);
}

// As FindUserByGatewayAddress, from the index and the save.
Found Merge::Lookup(const std::string& address) {
  Found f;
  auto it = byKey_.find(core::GatewayAddressKey(address));
  if (it == byKey_.end()) return f;
  std::int32_t owner = 0;
  for (std::int32_t n : it->second) {
    owner = save_->Address(core::DirectoryFileKind::kGatewayAddress, n).Owner();
    if (owner != 0) break;
  }
  if (owner <= 0 || owner >= save_->Count(core::DirectoryFileKind::kUser)) return f;
  const UserRecord user = save_->User(owner);
  f.user = owner;
  if (user.Id() == 0) {
    f.status = core::kLookupUserDeleted;
    return f;
  }
  std::uint8_t active = user.GatewayActive();
  if (active == core::kGroupValue8) {
    const std::int32_t g = user.GroupNo();
    active = g >= 0 && g < save_->Count(core::DirectoryFileKind::kGroup) ? save_->Group(g).GatewayActive() : 0;
  }
  if (active != 1) {
    f.status = core::kLookupUserInactive;
    return f;
  }
  if (user.PrimaryInternetAddress() < 1) {
    f.status = core::kLookupNoOtherAddress;
    return f;
  }
  f.internet = AddressText(core::DirectoryFileKind::kInternetAddress, user.PrimaryInternetAddress());
  f.status = core::kLookupFound;
  return f;
}

bool Merge::LoadOldList() {
  std::string text;
  int code = fs::ReadFile(run_.ModuleFile("DIR_SYNC.TXT"), &text);
  if (code == fs::kFileNotFound) return true;
  if (code != 0) throw MergeAborted{"Error reading DIR_SYNC.TXT: " + std::to_string(code)};
  for (const std::string& line : SplitListLines(text)) {
    const std::string norm = core::NormalisedKey(line);
    if (!norm.starts_with("QOR:")) continue;
    OldEntry e;
    e.key = norm.substr(4);
    e.address = EntryValueAfterColon(line);
    oldByKey_.emplace(e.key, old_.size());
    old_.push_back(std::move(e));
  }
  return false;
}

std::int32_t Merge::AppendAddress(core::DirectoryFileKind kind, std::int32_t owner, const std::string& text) {
  AddressRecord rec;
  rec.SetOwner(owner);
  rec.SetAddress(Cut(text, kAddressMax));
  const std::int32_t n = save_->AppendAddress(kind, rec);
  if (kind == core::DirectoryFileKind::kGatewayAddress) {
    byKey_[core::GatewayAddressKey(rec.Address())].push_back(n);
    gatewayOf_[owner].push_back(n);
  } else {
    internetOf_[owner].push_back(n);
  }
  return n;
}

bool Merge::OwnsGatewayAddress(std::int32_t user, const std::string& key) {
  auto it = gatewayOf_.find(user);
  if (it == gatewayOf_.end()) return false;
  for (std::int32_t n : it->second) {
    const AddressRecord rec = save_->Address(core::DirectoryFileKind::kGatewayAddress, n);
    if (rec.Owner() == user && KeyOf(rec.Address()) == key) return true;
  }
  return false;
}

bool Merge::MarkListed(const std::vector<std::string>& addresses) {
  bool allListed = true;
  for (const std::string& a : addresses) {
    auto range = oldByKey_.equal_range(KeyOf(a));
    if (range.first == range.second) allListed = false;
    for (auto it = range.first; it != range.second; ++it) old_[it->second].seen = true;
  }
  return allListed;
}

// Looked up even on a first run: a list that could not replace the old one
// must not add its users a second time.
Found Merge::FindUserOf(const NewEntry& entry) {
  Found found;
  for (const std::string& a : entry.addresses) {
    found = Lookup(a);
    if (Exists(found)) break;
  }
  if (!Exists(found)) Log("    not found in Users/Groups");
  else if (found.status == core::kLookupNoOtherAddress) Log("    present but without Internet name");
  else Log("    already present in Users/Groups");
  Report(entry.address);
  return found;
}

std::int32_t Merge::TakeUser(const NewEntry& entry, const Found& found, UserRecord& user, int& exportDecision) {
  using core::DirectoryFileKind;
  if (Exists(found)) {
    user = save_->User(found.user);
    exportDecision = user.UserExport();
    // Found by a further address: the first one becomes hers as well.
    if (!OwnsGatewayAddress(found.user, KeyOf(entry.address)))
      AppendAddress(DirectoryFileKind::kGatewayAddress, found.user, entry.address);
    return found.user;
  }
  // Claimed before any address names the new number.
  const std::int32_t number = save_->ClaimUser();
  user.Zero();
  core::ClearUserRecord(user);
  user.SetId(number);
  user.SetPrimaryGatewayAddress(AppendAddress(DirectoryFileKind::kGatewayAddress, number, entry.address));
  exportDecision = defaultExport_ ? 1 : user.UserExport();
  return number;
}

EntryNames Merge::ApplyEntryLines(const NewEntry& entry, std::int32_t number, bool exists, UserRecord& user,
                                  std::string& announced) {
  using core::DirectoryFileKind;
  const bool takeInternet = !exists || user.PrimaryInternetAddress() < 1;
  EntryNames names;
  std::string middle;
  for (const std::string& line : entry.lines) {
    const std::string norm = core::NormalisedKey(line);
    if (norm.starts_with("FIRSTNAME:")) {
      names.firstName = EntryValueFrom(line, 12);
      names.haveFirst = true;
    } else if (norm.starts_with("MIDDLEINITIAL:")) middle = EntryValueFrom(line, 16);
    else if (norm.starts_with("LASTNAME:")) user.SetLastName(Cut(EntryValueFrom(line, 11), kNameMax));
    else if (norm.starts_with("SHORTNAME:")) names.shortName = EntryValueFrom(line, 12);
    else if (norm.starts_with("GROUP:")) {
      names.groupName = norm.substr(6);
      names.haveGroup = true;
    } else if (norm.starts_with("ORGANIZATION:")) user.SetOrganization(Cut(EntryValueFrom(line, 15), kNameMax));
    else if (norm.starts_with("QOR:")) {
      const std::string a = EntryValueAfterColon(line);
      if (!IsGatewayAddress(a)) continue;
      if (!exists || !OwnsGatewayAddress(number, KeyOf(a))) AppendAddress(DirectoryFileKind::kGatewayAddress, number, a);
    } else if (norm.starts_with("INT:")) {
      const std::string a = EntryValueAfterColon(line);
      if (a.empty() || !takeInternet) continue;
      std::int32_t rec = AppendAddress(DirectoryFileKind::kInternetAddress, number, a);
      if (user.PrimaryInternetAddress() < 1) {
        user.SetPrimaryInternetAddress(rec);
        announced = Cut(a, kAddressMax);
      }
    }
  }
  if (names.haveFirst) {
    if (run_.module.middleInitial && !middle.empty()) names.firstName += " " + middle;
    user.SetFirstName(Cut(names.firstName, kNameMax));
  }
  return names;
}

// The group the entry names, else (for a user without one) its post
// office's, made when the settings allow it. True when *group was read.
bool Merge::AssignGroup(const NewEntry& entry, EntryNames& names, UserRecord& user, UserRecord* group) {
  using core::DirectoryFileKind;
  if (!names.haveGroup && user.GroupNo() == 0) {
    names.groupName = core::NormalisedKey(PostOffice(entry.address));
    names.haveGroup = true;
  }
  if (!names.haveGroup || names.groupName.empty()) return false;
  const std::int32_t count = save_->Count(DirectoryFileKind::kGroup);
  std::int32_t match = -1;
  for (std::int32_t n = 0; n < count; ++n) {
    const UserRecord g = save_->Group(n);
    if (n > 0 && g.Id() == 0) continue;
    if (core::NormalisedKey(g.FirstName()) == names.groupName) {
      match = n;
      *group = g;
    }
  }
  if (match >= 0) {
    user.SetGroupNo(match);
    return true;
  }
  if (user.GroupNo() != 0 || !run_.groupCreate || count <= 0) return false;
  UserRecord g = save_->Group(0);
  std::string name(platform::text::TrimBlanks(PostOffice(entry.address)));
  g.SetFirstName(Cut(name, kNameMax));
  g.SetId(count);
  save_->PutGroup(count, g);
  user.SetGroupNo(count);
  *group = g;
  return true;
}

void Merge::AddOrUpdate(const NewEntry& entry) {
  // Matched by every gateway address it names: an entry whose addresses
  // were all listed before has not changed.
  const bool allListed = MarkListed(entry.addresses);
  Log(entry.address);
  if (allListed) {
    Log("    no change");
    return;
  }
  Log("    new since last sync");
  const Found found = FindUserOf(entry);
  const bool exists = Exists(found);
  UserRecord user;
  int exportDecision = 0;
  const std::int32_t number = TakeUser(entry, found, user, exportDecision);
  std::string announced = found.internet;
  EntryNames names = ApplyEntryLines(entry, number, exists, user, announced);
  if (user.PrimaryInternetAddress() < 1) GenerateInternetNames(user, entry.address, names.shortName, announced);
  UserRecord group;
  const bool groupRead = AssignGroup(entry, names, user, &group);
  if (exportDecision == core::kGroupValue8 && groupRead) exportDecision = group.UserExport();

  if (exportDecision == 1 && update_.Exists() && run_.exportUsers) {
    Announce("QOR: " + entry.address);
    Announce("FirstName: " + user.FirstName());
    Announce("LastName: " + user.LastName());
    Announce("Int: " + announced);
    Announce("");
  }
  if (!exists) user.SetUserExport(core::kGroupValue8);
  save_->PutUser(number, user);
}

void Merge::GenerateInternetNames(UserRecord& user, const std::string& address, const std::string& shortName,
                                  std::string& announced) {
  const ModuleSyncSettings& m = run_.module;
  const std::string office = core::NormalisedKey(PostOffice(address));
  const std::string localPart = address.substr(0, address.find('@'));
  for (const std::string& line : settings_) {
    const std::string norm = core::NormalisedKey(line);
    if (!norm.starts_with("GATENAME=")) continue;
    std::string gate = norm.substr(9);
    gate = gate.substr(0, gate.find('{'));
    if (gate != office) continue;
    std::vector<std::string> domains;
    std::size_t open = line.find('{');
    if (open == std::string::npos) {
      domains.push_back(state_.InternetDomain);
    } else {
      std::size_t close = line.find('}', open);
      std::string inner = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      std::size_t p = 0;
      while (p < inner.size()) {
        std::size_t q = inner.find(' ', p);
        if (q == std::string::npos) q = inner.size();
        if (q > p) domains.push_back(inner.substr(p, q - p));
        p = q + 1;
      }
    }
    char delimiter = '.';
    // The rule "EXCHANGE" stands for the addresses Exchange gave: no name is
    // built from it.
    auto build = [&](const std::string& rule) {
      return rule == "EXCHANGE" ? std::string()
                                : BuildInternetName(rule, user.FirstName(), user.LastName(), shortName, localPart,
                                                    delimiter);
    };
    std::string primary = build(m.primaryRule);
    const char primaryDelimiter = delimiter;
    std::string secondary = build(m.secondaryRule);
    const char secondaryDelimiter = delimiter;
    if (!primary.empty()) primary = FinishInternetName(primary, primaryDelimiter, m.primaryPricew, m.ae);
    if (!secondary.empty()) secondary = FinishInternetName(secondary, secondaryDelimiter, m.secondaryPricew, m.ae);
    for (const std::string& domain : domains) {
      auto add = [&](const std::string& name, bool mayBePrimary) {
        if (name.empty()) return;
        std::string a = domain.find('@') != std::string::npos ? name + domain : name + "@" + domain;
        std::int32_t rec = AppendAddress(core::DirectoryFileKind::kInternetAddress, user.Id(), a);
        Report(" > " + a);
        if (mayBePrimary) {
          if (user.PrimaryInternetAddress() < 1) user.SetPrimaryInternetAddress(rec);
          announced = Cut(a, kAddressMax);
        }
      };
      add(primary, true);
      add(secondary, false);
    }
  }
}

bool Merge::StillListed(std::int32_t user) {
  auto it = gatewayOf_.find(user);
  if (it == gatewayOf_.end()) return false;
  for (std::int32_t n : it->second) {
    const AddressRecord rec = save_->Address(core::DirectoryFileKind::kGatewayAddress, n);
    if (rec.Owner() == user && newKeys_.count(KeyOf(rec.Address())) > 0) return true;
  }
  return false;
}

// As the core's DeleteUser: every address of the user freed (its text
// stays), the record marked deleted; written with the rest of the save.
void Merge::DeleteUser(std::int32_t user) {
  using core::DirectoryFileKind;
  for (auto [kind, owned] : {std::pair{DirectoryFileKind::kGatewayAddress, &gatewayOf_},
                             std::pair{DirectoryFileKind::kInternetAddress, &internetOf_}}) {
    auto it = owned->find(user);
    if (it == owned->end()) continue;
    for (std::int32_t n : it->second) {
      AddressRecord rec = save_->Address(kind, n);
      if (rec.Owner() != user) continue;
      rec.SetOwner(0);
      save_->PutAddress(kind, n, rec);
    }
    owned->erase(it);
  }
  UserRecord r = save_->User(user);
  r.SetId(0);
  save_->PutUser(user, r);
}

void Merge::DeleteMissing() {
  for (OldEntry& e : old_) {
    if (e.seen) continue;
    // An address listed twice in the old list is deleted once.
    e.seen = true;
    auto range = oldByKey_.equal_range(e.key);
    for (auto it = range.first; it != range.second; ++it) old_[it->second].seen = true;
    Log("Delete: " + e.address);
    Report(e.address);
    const Found found = Lookup(e.address);
    const std::int16_t status = found.status;
    std::string internet = found.internet;
    const bool exists = status == core::kLookupFound || status == core::kLookupNoOtherAddress ||
                        status == core::kLookupUserInactive;
    // The lookup leaves an inactive user's Internet address out; the other
    // systems need it to find the entry they are to delete.
    if (status == core::kLookupUserInactive)
      internet = AddressText(core::DirectoryFileKind::kInternetAddress, save_->User(found.user).PrimaryInternetAddress());
    if (update_.Exists()) {
      Announce("Delete: " + e.address);
      if ((status == core::kLookupFound || status == core::kLookupUserInactive) && !internet.empty())
        Announce("Int: " + internet);
      Announce("");
    }
    if (!exists) {
      Log("    user not found in users/groups");
      continue;
    }
    if (StillListed(found.user)) {
      Log("    still listed under another address, user kept");
      continue;
    }
    DeleteUser(found.user);
  }
}

void Merge::ReplaceOldList() {
  const std::string newList = run_.ModuleFile("DIR_SYNC.NEW");
  const std::string oldList = run_.ModuleFile("DIR_SYNC.TXT");
  // Another program holding the old list would see it change under it.
  fs::File hold;
  int code = fs::Open(oldList, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kOpenExisting, &hold);
  if (code == 0 || code == fs::kFileNotFound) code = fs::RenameReplace(newList, oldList);
  if (code != 0) {
    Log("DIR_SYNC.TXT could not be replaced (error " + std::to_string(code) + "); the previous list stays");
    return;
  }
  fs::SyncDirectory(fs::DirName(oldList));
}

// The report and the update mail opened; false (the run logged as ended)
// when either cannot be.
bool Merge::Start() {
  int code = fs::Open(state_.GatesPath("QORWSYNC.LOG"), fs::Access::kWrite, fs::Share::kDenyWrite,
                      fs::Disposition::kCreateAlways, &reportFile_);
  const int recipients = PrepareDirectoryUpdate(run_, module_, update_);
  if (code != 0 || recipients < 0) {
    reportFile_.Close();
    DeleteDirectoryUpdate(run_, update_);
    LogCompleted();
    return false;
  }
  Report("Directory sync of " + module_);
  Report("Added users:");
  Log("Checking users to be added:");
  std::string internetGate;
  core::ReadInternetGateName(state_, internetGate);
  return true;
}

void Merge::LogCompleted() {
  Log("Directory sync of " + module_ + " completed");
  Log(std::string(50, '='));
}

// The run ends here: the new list goes, the report and the update mail too.
void Merge::Abort(const std::string& newList, const std::string& why, const std::string& notice) {
  Log(why);
  core::SendAdminNotice(state_, state_.Settings.GatewayAdminAddress, "Dir Sync aborted",
                        "While doing directory sync of " + module_ + ":\r" + notice);
  fs::Remove(newList);
  reportFile_.Close();
  DeleteDirectoryUpdate(run_, update_);
}

Merge::ListOutcome Merge::MergeNewList() {
  std::string text;
  fs::File list;
  const std::string newList = run_.ModuleFile("DIR_SYNC.NEW");
  int code = fs::Open(newList, fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &list);
  if (code == 0) code = list.ReadAll(&text);
  list.Close();
  if (code != 0) return ListOutcome::kNotMerged;
  const AnswerText answer = ReadAnswerText(text, true);
  if (!answer.complete) {
    // A writer that crashed or filled the disk: merging the part it wrote
    // would delete everybody behind the cut.
    const std::string why = "DIR_SYNC.NEW is not complete (" + std::to_string(text.size()) + " bytes, " +
                            IncompleteReason(text) + ")";
    Abort(newList, why + "; the list is not merged and DIR_SYNC.TXT keeps the previous one",
          why + ".\r" + "The list was not merged.");
    return ListOutcome::kAborted;
  }
  firstRun_ = LoadOldList();
  int newCount = 0;
  const std::vector<NewEntry> entries = ParseNewList(answer, newCount);
  const std::int64_t oldCount = static_cast<std::int64_t>(old_.size());
  if (std::int64_t(newCount) * 100 < std::int64_t(run_.maxChange) * oldCount) {
    Abort(newList, "Dir sync aborted because of too big difference",
          std::to_string(newCount) + " users available compared to " + std::to_string(oldCount) + " users.\r" +
              "That is too big of a difference.");
    return ListOutcome::kAborted;
  }
  Log("Ratio New/Old: " + std::to_string(newCount) + "/" + std::to_string(oldCount));
  MergeEntries(entries);
  Report("Deleted users:");
  Log("Checking users to be deleted:");
  DeleteMissing();
  save_->Commit();
  return ListOutcome::kMerged;
}

void Merge::MergeEntries(const std::vector<NewEntry>& entries) {
  for (const NewEntry& e : entries)
    for (const std::string& a : e.addresses) newKeys_.insert(KeyOf(a));
  run_.ReadSettingsLines(settings_);
  OpenDirectory();
  defaultExport_ = ReadDefaultExport();
  for (const NewEntry& e : entries) {
    if (e.fault.empty()) {
      AddOrUpdate(e);
      continue;
    }
    // Never turned into a user; a user it still names is not deleted.
    MarkListed(e.addresses);
    Log("Entry in line " + std::to_string(e.line) + " passed over: " + e.fault);
    Report("Passed over, line " + std::to_string(e.line) + ": " + e.fault);
  }
}

// The report to its reader and the update mail to the connector.
void Merge::Finish() {
  reportFile_.Close();
  if (!run_.syncAdmin.empty()) {
    SendDirSyncReport(run_, module_, report_);
    fs::Remove(state_.GatesPath("QORWSYNC.LOG"));
  } else {
    Log("Dir sync report disabled with SyncAdmin=");
  }
  if (update_.Exists()) {
    const std::string name = update_.name;
    CloseDirectoryUpdate(run_, update_);
    core::SubmitMessage(state_, name);
  }
  LogCompleted();
}

void Merge::Run() {
  if (!Start()) return;
  ListOutcome outcome = ListOutcome::kNotMerged;
  try {
    outcome = MergeNewList();
  } catch (const core::IoError& error) {
    Stopped(error.what());
  } catch (const MergeAborted& stop) {
    Stopped(stop.why);
  }
  if (outcome == ListOutcome::kAborted) return;
  if (outcome == ListOutcome::kMerged) ReplaceOldList();
  Finish();
}

void Merge::Stopped(const std::string& why) {
  save_.reset();
  Log(why);
  Log("Dir sync stopped; DIR_SYNC.TXT keeps the previous list");
  DeleteDirectoryUpdate(run_, update_);
}

}  // namespace

void MergeDirectoryList(DirectorySync& run, std::string_view moduleName, std::string_view /*moduleDir*/) {
  Merge merge(run, moduleName);
  merge.Run();
}

}  // namespace qor::admin::dirsync
