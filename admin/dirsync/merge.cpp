// The merge is where the user directory is most at risk: a list that was
// only half read, or an old list that could not be replaced, must never
// delete or duplicate users. So the new list is read whole before anything
// changes, an entry is matched by every gateway address it names, a user
// whom the new list still names is never deleted, and DIR_SYNC.TXT is
// replaced in one rename only after the merge went through.
#include "admin/dirsync/merge.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "admin/dirsync/dirsync.h"
#include "core/address_resolution.h"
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
// The bounded retry of a locked user directory file.
constexpr std::int64_t kLockedWaitMs = 10000;
constexpr std::int64_t kLockedPollMs = 20;

// The merge cannot go on without changing the directory unsafely (a user
// directory file stayed locked or failed): nothing more is changed and the
// old list stays.
struct MergeAborted {
  std::string why;
};

std::string From(const std::string& text, std::size_t column) {
  return column - 1 < text.size() ? text.substr(column - 1) : std::string();
}

// The value after the first ":" and one blank.
std::string AfterColon(const std::string& line) {
  std::size_t colon = line.find(':');
  if (colon == std::string::npos) return {};
  return colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
}

std::string Cut(std::string text, std::size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

std::string PostOffice(const std::string& address) {
  std::size_t at = address.find('@');
  return at == std::string::npos ? std::string() : address.substr(at + 1);
}

int OpenLocked(const std::string& path, fs::Share share, fs::File* file) {
  const std::int64_t deadline = platform::clock::MonotonicMillis() + kLockedWaitMs;
  for (;;) {
    int code = fs::Open(path, fs::Access::kReadWrite, share, fs::Disposition::kOpenExisting, file);
    if (code != fs::kAccessDenied) return code;
    if (platform::clock::MonotonicMillis() >= deadline) return code;
    platform::clock::Sleep(kLockedPollMs);
  }
}

// One record file of the user directory, opened exclusively.
class RecordStore {
 public:
  RecordStore(std::string path, std::size_t size) : path_(std::move(path)), size_(size) {}
  void Open() {
    int code = OpenLocked(path_, fs::Share::kDenyAll, &file_);
    if (code != 0) throw MergeAborted{"Error opening " + fs::BaseName(path_) + ": " + std::to_string(code)};
  }
  void Close() { file_.Close(); }
  std::int32_t Count() {
    std::int64_t bytes = 0;
    Check(file_.Size(&bytes), "Size");
    return static_cast<std::int32_t>(bytes / static_cast<std::int64_t>(size_));
  }
  void Read(std::int32_t n, std::uint8_t* data) {
    Check(file_.Seek(std::int64_t(n) * std::int64_t(size_)), "Seek");
    std::size_t done = 0;
    Check(file_.Read(data, size_, &done), "Read");
    if (done != size_) Check(fs::kDiskError, "Read");
  }
  void Write(std::int32_t n, const std::uint8_t* data) {
    Check(file_.Seek(std::int64_t(n) * std::int64_t(size_)), "Seek");
    Check(file_.Write(data, size_), "Write");
  }
  std::int32_t Append(const std::uint8_t* data) {
    std::int32_t n = Count();
    Write(n, data);
    return n;
  }

 private:
  void Check(int code, const char* what) {
    if (code != 0) throw MergeAborted{std::string(what) + " " + fs::BaseName(path_) + ": " + std::to_string(code)};
  }
  std::string path_;
  std::size_t size_;
  fs::File file_;
};

// An entry of the previous list: one per "QOR:" line.
struct OldEntry {
  std::string key;
  std::string address;   // as written
  bool seen = false;
};

// An entry of the new list: its first "QOR:" line and the lines up to its
// empty line (further "QOR:" lines among them name the same user).
struct NewEntry {
  std::string address;                 // from column 6
  std::vector<std::string> addresses;  // every gateway address, first first
  std::vector<std::string> lines;      // the lines after the first
};

std::vector<NewEntry> ParseNewList(const std::vector<std::string>& lines, int& newCount) {
  std::vector<NewEntry> entries;
  newCount = 0;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (!lines[i].starts_with("QOR:")) {
      ++i;
      continue;
    }
    NewEntry e;
    e.address = From(lines[i], 6);
    e.addresses.push_back(e.address);
    ++newCount;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
      e.lines.push_back(lines[i]);
      if (core::NormalisedKey(lines[i]).starts_with("QOR:")) {
        e.addresses.push_back(AfterColon(lines[i]));
        if (lines[i].starts_with("QOR:")) ++newCount;
      }
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string KeyOf(const std::string& address) { return core::NormalisedKey(address); }

class Merge {
 public:
  Merge(DirectorySync& run, std::string_view moduleName)
      : run_(run), state_(run.Gateway()), module_(moduleName),
        users_(state_.GatesPath("PRIV.DB"), UserRecord::kSize),
        gateways_(state_.GatesPath("PRIV.QOR"), AddressRecord::kSize),
        internets_(state_.GatesPath("PRIV.INT"), AddressRecord::kSize) {}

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
  void AddOrUpdate(const NewEntry& entry);
  void DeleteMissing();
  bool StillListed(std::int32_t user);
  bool OwnsGatewayAddress(std::int32_t user, const std::string& key);
  void GenerateInternetNames(UserRecord& user, const std::string& address, const std::string& shortName,
                             std::string& announced);
  std::int32_t AppendAddress(RecordStore& store, std::int32_t owner, const std::string& text);
  void ReplaceOldList();

  DirectorySync& run_;
  core::GatewayState& state_;
  std::string module_;
  RecordStore users_, gateways_, internets_;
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

bool Merge::ReadDefaultExport() {
  fs::File groups;
  int code = OpenLocked(state_.GatesPath("GROUP.DB"), fs::Share::kDenyAll, &groups);
  if (code != 0) {
    Log("Error opening GROUP.DB: " + std::to_string(code));
    return false;
  }
  UserRecord group;
  std::size_t done = 0;
  if (groups.Read(group.Data(), UserRecord::kSize, &done) != 0 || done != UserRecord::kSize) return false;
  return group.UserExport() == 1;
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
    e.address = AfterColon(line);
    oldByKey_.emplace(e.key, old_.size());
    old_.push_back(std::move(e));
  }
  return false;
}

std::int32_t Merge::AppendAddress(RecordStore& store, std::int32_t owner, const std::string& text) {
  AddressRecord rec;
  rec.SetOwner(owner);
  rec.SetAddress(Cut(text, kAddressMax));
  return store.Append(rec.Data());
}

bool Merge::OwnsGatewayAddress(std::int32_t user, const std::string& key) {
  AddressRecord rec;
  const std::int32_t count = gateways_.Count();
  for (std::int32_t n = 1; n < count; ++n) {
    gateways_.Read(n, rec.Data());
    if (rec.Owner() == user && KeyOf(rec.Address()) == key) return true;
  }
  return false;
}

void Merge::AddOrUpdate(const NewEntry& entry) {
  // Matched by every gateway address it names: an entry whose addresses
  // were all listed before has not changed.
  bool allListed = true;
  for (const std::string& a : entry.addresses) {
    auto range = oldByKey_.equal_range(KeyOf(a));
    if (range.first == range.second) allListed = false;
    for (auto it = range.first; it != range.second; ++it) old_[it->second].seen = true;
  }
  Log(entry.address);
  if (allListed) {
    Log("    no change");
    return;
  }
  Log("    new since last sync");

  // Looked up even on a first run: a list that could not replace the old
  // one must not add its users a second time.
  UserRecord found;
  std::string internet;
  std::int16_t status = core::kLookupNotFound;
  try {
    for (const std::string& a : entry.addresses) {
      std::string probe = a;
      internet.clear();
      status = core::FindUserByGatewayAddress(state_, probe, kAddressMax, found, internet, kAddressMax);
      if (status == core::kLookupFound || status == core::kLookupNoOtherAddress || status == core::kLookupUserInactive)
        break;
    }
  } catch (const core::IoError& e) {
    throw MergeAborted{std::string("Error reading the user directory: ") + e.what()};
  }
  const bool exists = status == core::kLookupFound || status == core::kLookupNoOtherAddress ||
                      status == core::kLookupUserInactive;
  if (!exists) Log("    not found in Users/Groups");
  else if (status == core::kLookupNoOtherAddress) Log("    present but without Internet name");
  else Log("    already present in Users/Groups");
  Report(entry.address);

  users_.Open();
  gateways_.Open();
  internets_.Open();
  UserRecord user;
  std::int32_t number = 0;
  int exportDecision = 0;
  if (exists) {
    number = found.Id();
    users_.Read(number, user.Data());
    exportDecision = user.UserExport();
    // Found by a further address: the first one becomes hers as well.
    if (!OwnsGatewayAddress(number, KeyOf(entry.address))) AppendAddress(gateways_, number, entry.address);
  } else {
    number = users_.Count();
    user.Zero();
    core::ClearUserRecord(user);
    user.SetId(number);
    user.SetPrimaryGatewayAddress(AppendAddress(gateways_, number, entry.address));
    exportDecision = defaultExport_ ? 1 : user.UserExport();
  }

  const bool takeInternet = !exists || user.PrimaryInternetAddress() < 1;
  std::string firstName, middle, groupName, shortName, announced = internet;
  bool haveFirst = false, haveGroup = false;
  for (const std::string& line : entry.lines) {
    const std::string norm = core::NormalisedKey(line);
    if (norm.starts_with("FIRSTNAME:")) {
      firstName = From(line, 12);
      haveFirst = true;
    } else if (norm.starts_with("MIDDLEINITIAL:")) middle = From(line, 16);
    else if (norm.starts_with("LASTNAME:")) user.SetLastName(Cut(From(line, 11), kNameMax));
    else if (norm.starts_with("SHORTNAME:")) shortName = From(line, 12);
    else if (norm.starts_with("GROUP:")) {
      groupName = norm.substr(6);
      haveGroup = true;
    } else if (norm.starts_with("ORGANIZATION:")) user.SetOrganization(Cut(From(line, 15), kNameMax));
    else if (norm.starts_with("QOR:")) {
      const std::string a = AfterColon(line);
      if (!exists || !OwnsGatewayAddress(number, KeyOf(a))) AppendAddress(gateways_, number, a);
    } else if (norm.starts_with("INT:")) {
      const std::string a = AfterColon(line);
      if (a.empty() || !takeInternet) continue;
      std::int32_t rec = AppendAddress(internets_, number, a);
      if (user.PrimaryInternetAddress() < 1) {
        user.SetPrimaryInternetAddress(rec);
        announced = Cut(a, kAddressMax);
      }
    }
  }
  if (haveFirst) {
    if (run_.module.middleInitial && !middle.empty()) firstName += " " + middle;
    user.SetFirstName(Cut(firstName, kNameMax));
  }
  if (user.PrimaryInternetAddress() < 1) GenerateInternetNames(user, entry.address, shortName, announced);

  if (!haveGroup && user.GroupNo() == 0) {
    groupName = core::NormalisedKey(PostOffice(entry.address));
    haveGroup = true;
  }
  UserRecord group;
  bool groupRead = false;
  if (haveGroup && !groupName.empty()) {
    fs::File groups;
    if (OpenLocked(state_.GatesPath("GROUP.DB"), fs::Share::kDenyAll, &groups) == 0) {
      std::string bytes;
      groups.ReadAll(&bytes);
      const std::int32_t count = static_cast<std::int32_t>(bytes.size() / UserRecord::kSize);
      std::int32_t match = -1;
      UserRecord g;
      for (std::int32_t n = 0; n < count; ++n) {
        std::copy_n(bytes.data() + std::size_t(n) * UserRecord::kSize, UserRecord::kSize, g.Data());
        if (n > 0 && g.Id() == 0) continue;
        if (core::NormalisedKey(g.FirstName()) == groupName) {
          match = n;
          group = g;
        }
      }
      if (match >= 0) {
        user.SetGroupNo(match);
        groupRead = true;
      } else if (user.GroupNo() == 0 && run_.groupCreate && count > 0) {
        std::copy_n(bytes.data(), UserRecord::kSize, g.Data());
        std::string name(platform::text::TrimBlanks(PostOffice(entry.address)));
        g.SetFirstName(Cut(name, kNameMax));
        g.SetId(count);
        if (groups.Seek(std::int64_t(count) * UserRecord::kSize) == 0 && groups.Write(g.Data(), UserRecord::kSize) == 0) {
          user.SetGroupNo(count);
          group = g;
          groupRead = true;
        }
      }
    }
  }
  if (exportDecision == core::kGroupValue8 && groupRead) exportDecision = group.UserExport();

  if (exportDecision == 1 && update_.Exists() && run_.exportUsers) {
    Announce("QOR: " + entry.address);
    Announce("FirstName: " + user.FirstName());
    Announce("LastName: " + user.LastName());
    Announce("Int: " + announced);
    Announce("");
  }
  if (!exists) user.SetUserExport(core::kGroupValue8);
  users_.Write(number, user.Data());
  users_.Close();
  gateways_.Close();
  internets_.Close();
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
        std::int32_t rec = AppendAddress(internets_, user.Id(), a);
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
  fs::File file;
  if (OpenLocked(state_.GatesPath("PRIV.QOR"), fs::Share::kDenyWrite, &file) != 0)
    throw MergeAborted{"Error opening PRIV.QOR"};
  std::string bytes;
  if (file.ReadAll(&bytes) != 0) throw MergeAborted{"Error reading PRIV.QOR"};
  AddressRecord rec;
  for (std::size_t off = AddressRecord::kSize; off + AddressRecord::kSize <= bytes.size(); off += AddressRecord::kSize) {
    std::copy_n(bytes.data() + off, AddressRecord::kSize, rec.Data());
    if (rec.Owner() == user && newKeys_.count(KeyOf(rec.Address())) > 0) return true;
  }
  return false;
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
    UserRecord user;
    std::string address = e.address, internet;
    std::int16_t status = core::kLookupNotFound;
    try {
      status = core::FindUserByGatewayAddress(state_, address, kAddressMax, user, internet, kAddressMax);
    } catch (const core::IoError& err) {
      throw MergeAborted{std::string("Error reading the user directory: ") + err.what()};
    }
    const bool exists = status == core::kLookupFound || status == core::kLookupNoOtherAddress ||
                        status == core::kLookupUserInactive;
    // The lookup leaves an inactive user's Internet address out; the other
    // systems need it to find the entry they are to delete.
    if (status == core::kLookupUserInactive && user.PrimaryInternetAddress() >= 1)
      core::ReadInternetAddressRecord(state_, user.PrimaryInternetAddress(), internet, kAddressMax);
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
    if (StillListed(user.Id())) {
      Log("    still listed under another address, user kept");
      continue;
    }
    try {
      core::DeleteUser(state_, user);
    } catch (const core::IoError& err) {
      throw MergeAborted{std::string("Error deleting a user: ") + err.what()};
    }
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

void Merge::Run() {
  int code = fs::Open(state_.GatesPath("QORWSYNC.LOG"), fs::Access::kWrite, fs::Share::kDenyWrite,
                      fs::Disposition::kCreateAlways, &reportFile_);
  const int recipients = PrepareDirectoryUpdate(run_, module_, update_);
  if (code != 0 || recipients < 0) {
    reportFile_.Close();
    DeleteDirectoryUpdate(run_, update_);
    Log("Directory sync of " + module_ + " completed");
    Log(std::string(50, '='));
    return;
  }
  defaultExport_ = ReadDefaultExport();
  Report("Directory sync of " + module_);
  Report("Added users:");
  Log("Checking users to be added:");
  std::string internetGate;
  core::ReadInternetGateName(state_, internetGate);

  bool merged = false;
  try {
    std::string text;
    fs::File list;
    const std::string newList = run_.ModuleFile("DIR_SYNC.NEW");
    code = fs::Open(newList, fs::Access::kRead, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting, &list);
    if (code == 0) code = list.ReadAll(&text);
    list.Close();
    if (code == 0) {
      firstRun_ = LoadOldList();
      int newCount = 0;
      const std::vector<NewEntry> entries = ParseNewList(SplitListLines(text), newCount);
      const std::int64_t oldCount = static_cast<std::int64_t>(old_.size());
      if (std::int64_t(newCount) * 100 < std::int64_t(run_.maxChange) * oldCount) {
        Log("Dir sync aborted because of too big difference");
        core::SendAdminNotice(state_, state_.Settings.GatewayAdminAddress, "Dir Sync aborted",
                              "While doing directory sync of " + module_ + ":\r" + std::to_string(newCount) +
                                  " users available compared to " + std::to_string(oldCount) + " users.\r" +
                                  "That is too big of a difference.");
        fs::Remove(newList);
        reportFile_.Close();
        DeleteDirectoryUpdate(run_, update_);
        return;
      }
      Log("Ratio New/Old: " + std::to_string(newCount) + "/" + std::to_string(oldCount));
      for (const NewEntry& e : entries)
        for (const std::string& a : e.addresses) newKeys_.insert(KeyOf(a));
      run_.ReadSettingsLines(settings_);
      for (const NewEntry& e : entries) AddOrUpdate(e);
      Report("Deleted users:");
      Log("Checking users to be deleted:");
      DeleteMissing();
      merged = true;
    }
  } catch (const MergeAborted& stop) {
    users_.Close();
    gateways_.Close();
    internets_.Close();
    Log(stop.why);
    Log("Dir sync stopped; DIR_SYNC.TXT keeps the previous list");
    DeleteDirectoryUpdate(run_, update_);
  }
  if (merged) ReplaceOldList();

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
  Log("Directory sync of " + module_ + " completed");
  Log(std::string(50, '='));
}

}  // namespace

void MergeDirectoryList(DirectorySync& run, std::string_view moduleName, std::string_view /*moduleDir*/) {
  Merge merge(run, moduleName);
  merge.Run();
}

}  // namespace qor::admin::dirsync
