#include "admin/console/maintenance.h"

#include <algorithm>
#include <map>
#include <utility>

#include "admin/console/startup.h"
#include "admin/console/tree_model.h"
#include "core/check_file.h"
#include "core/file_utils.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace fs = platform::fs;
namespace ui = platform::ui;
using core::DirectoryFileKind;

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A directory of the settings file exists unless its probe name reports a
// missing path.
bool DirectoryThere(const core::GatewayState& g, const std::string& dir) {
  return core::CheckFile(g, fs::Join(dir, "$$$.$$$"), false, true) != fs::kPathNotFound;
}

// Reads every record of a file of the file layer (the memory copy in memory
// mode). Throws IoError.
template <typename Record>
std::vector<Record> ReadAll(core::RecordFile<Record>& file, const char* what) {
  std::vector<Record> records(static_cast<std::size_t>(std::max(file.Size(), 0)));
  file.Seek(0);
  for (std::size_t n = 0; n < records.size(); ++n)
    core::ThrowIfIoError(file.Read(records[n]), std::string("Read of ") + what);
  return records;
}

// One address file while the compress builds its successor: the old records,
// those taken as a primary address (they count as zero afterwards), the
// records of each owner in file order, and the new records.
struct AddressCopy {
  const char* name;
  std::vector<core::AddressRecord> old;
  std::vector<bool> taken;
  std::map<std::int32_t, std::vector<std::int32_t>> byOwner;
  std::vector<core::AddressRecord> out;

  void Load(core::AddressRecordFile& file, UpgradeProgress& progress) {
    old = ReadAll(file, name);
    taken.assign(old.size(), false);
    for (std::size_t n = 0; n < old.size(); ++n) {
      progress.Step();
      if (n > 0 && old[n].Owner() > 0) byOwner[old[n].Owner()].push_back(static_cast<std::int32_t>(n));
    }
    out.assign(1, core::AddressRecord{});
  }

  // The user once numbered `owner` is now `number`: its primary record
  // first, then its other records. Returns the new primary record number.
  std::int32_t Copy(std::int32_t owner, std::int32_t number, std::int32_t primary) {
    std::int32_t newPrimary = primary;
    if (primary > 0) {
      if (static_cast<std::size_t>(primary) >= old.size())
        throw core::IoError(core::kReadPastEnd, std::string("Read of ") + name + " record " + std::to_string(primary) +
                                                    ": " + fs::DosCodeText(core::kReadPastEnd));
      core::AddressRecord r = old[static_cast<std::size_t>(primary)];
      if (taken[static_cast<std::size_t>(primary)]) r.Zero();
      taken[static_cast<std::size_t>(primary)] = true;
      r.SetOwner(number);
      newPrimary = static_cast<std::int32_t>(out.size());
      out.push_back(r);
    }
    auto it = byOwner.find(owner);
    if (it != byOwner.end())
      for (std::int32_t n : it->second) {
        if (taken[static_cast<std::size_t>(n)]) continue;
        core::AddressRecord r = old[static_cast<std::size_t>(n)];
        r.SetOwner(number);
        out.push_back(r);
      }
    return newPrimary;
  }

  // Slots without a usable address stay as zeros, so no number moves.
  void ClearUnusable(UpgradeProgress& progress) {
    for (std::size_t n = 0; n < old.size(); ++n) progress.Step();
    for (std::size_t n = 1; n < out.size(); ++n) {
      std::string address = out[n].Address();
      if (core::NormalisedKey(address).empty() || out[n].Owner() == 0 || address.find('@') == std::string::npos)
        out[n].Zero();
    }
  }
};

template <typename Record>
std::string Bytes(const std::vector<Record>& records) {
  std::string bytes;
  bytes.reserve(records.size() * Record::kSize);
  for (const Record& r : records) bytes.append(reinterpret_cast<const char*>(r.Data()), Record::kSize);
  return bytes;
}

// The three work files: created at the start, held so that nobody else
// touches them, written whole, then renamed into place.
struct WorkFiles {
  struct Entry {
    std::string work, live, backup;
    fs::File file;
    bool created = false;
  };
  std::vector<Entry> files;

  ~WorkFiles() {
    // Whatever was not renamed into place is ours and goes.
    for (Entry& e : files) {
      e.file.Close();
      if (e.created) fs::Remove(e.work);
    }
  }

  void Create() {
    for (Entry& e : files) {
      int rc = fs::Open(e.work, fs::Access::kWrite, fs::Share::kDenyAll, fs::Disposition::kCreateAlways, &e.file);
      core::ThrowIfIoError(rc, "Create of " + e.work);
      e.created = true;
      // The new PRIV.DB holds the web passwords: its owner's alone.
      if (fs::BaseName(e.live) == "PRIV.DB") core::ThrowIfIoError(fs::SetOwnerOnly(e.work), "Create of " + e.work);
    }
  }

  void Write(std::size_t i, const std::string& bytes) {
    Entry& e = files[i];
    int rc = e.file.Write(bytes);
    if (rc == 0) rc = e.file.Sync();
    core::ThrowIfIoError(rc, "Write to " + e.work);
  }

  // Every live file is taken for writing first (a program that holds one
  // refuses the whole commit), then each work file replaces its live file.
  // A rename that fails after others went through puts those back from the
  // backup copies.
  void Commit() {
    std::vector<fs::File> held(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      int rc = fs::Open(files[i].live, fs::Access::kReadWrite, fs::Share::kDenyWrite, fs::Disposition::kOpenExisting,
                        &held[i]);
      core::ThrowIfIoError(rc, "Open of " + files[i].live);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
      int rc = fs::RenameReplace(files[i].work, files[i].live);
      if (rc == 0) {
        files[i].created = false;
        continue;
      }
      std::string trouble;
      for (std::size_t j = 0; j < i; ++j) {
        bool back = false;
        try {
          back = core::CopyFileBlocks(files[j].backup, files[j].live);
        } catch (const core::IoError&) {
        }
        if (!back) trouble += "; " + files[j].live + " could not be put back from " + files[j].backup;
      }
      throw core::IoError(rc, "Rename of " + files[i].work + " to " + files[i].live + ": " + fs::DosCodeText(rc) +
                                  trouble);
    }
    for (fs::File& f : held) f.Close();
    fs::SyncDirectory(fs::DirName(files[0].live));
  }
};

}  // namespace

bool EmptyQueues(AdminState& state) {
  core::GatewayState& g = state.gateway;
  if (ui::MessageBox("All files in the QOR queue will be deleted. Continue?", "Empty Queue", ui::Icon::kQuestion,
                     ui::Buttons::kOkCancel) != ui::kIdOk)
    return false;
  core::DeleteMatchingFiles(g, g.GatesPath("FILES\\*.*"));
  std::string text;
  if (core::CheckFile(g, g.IniPath(), true, false) != 0 || fs::ReadFile(g.IniPath(), &text) != 0) {
    ui::MessageBox("All files has not been deleted!", "Queue is not empty", ui::Icon::kWarning);
    return false;
  }
  for (const std::string& line : platform::text::SplitLines(text)) {
    const std::string key = core::NormalisedKey(line);
    bool module = StartsWith(key, "DIR=");
    bool api = StartsWith(key, "APIDIR=");
    if (!module && !api) continue;
    const std::string dir = key.substr(key.find('=') + 1);
    // An empty value names no module; taken as written it would be the
    // gateway directory itself.
    if (dir.empty() || !DirectoryThere(g, dir)) continue;
    if (module) {
      core::DeleteMatchingFiles(g, fs::Join(dir, "*.IDX"));
      core::DeleteMatchingFiles(g, fs::Join(dir, "IN\\*.*"));
      core::DeleteMatchingFiles(g, fs::Join(dir, "OUT\\*.*"));
    } else {
      for (const char* folder : {"API_OUT", "ATT_OUT", "API_IN", "ATT_IN"})
        core::DeleteMatchingFiles(g, fs::Join(dir, std::string(folder) + "\\*.*"));
    }
  }
  ui::MessageBox("All files in the QOR queue has been deleted!", "QOR Administrator", ui::Icon::kInformation);
  return true;
}

std::vector<HeaderSection> DuplicateHeader() { return {{"Duplicates", 200}, {"Last Name", 80}, {"First Name", 2500}}; }

bool FindDuplicateAddresses(core::GatewayState& g, UpgradeProgress& progress, UserListData& out) {
  out = {};
  if (!g.UserCacheOn)
    for (DirectoryFileKind kind : {DirectoryFileKind::kInternetAddress, DirectoryFileKind::kUser,
                                   DirectoryFileKind::kGroup})
      if (core::CheckFile(g, core::DirectoryFileName(g, kind), true, false) != 0) return false;
  ui::BusyCursor busy;
  core::UserDirectory& d = g.Users;
  core::AddressRecordFile internet(d.State(), d.Table(DirectoryFileKind::kInternetAddress));
  core::UserRecordFile users(d.State(), d.Table(DirectoryFileKind::kUser));
  core::UserRecordFile groups(d.State(), d.Table(DirectoryFileKind::kGroup));
  internet.Assign();
  users.Assign();
  groups.Assign();
  try {
    internet.Reset();
    users.Reset();
    groups.Reset();
    const std::vector<core::AddressRecord> records = ReadAll(internet, "PRIV.INT");
    progress.Start(2 * static_cast<int>(records.size()) - 2);
    // How many live records hold each address, in lower case.
    std::map<std::string, int> count;
    auto lower = [](std::string s) {
      core::LowerNational(s);
      return s;
    };
    for (const core::AddressRecord& r : records) {
      progress.Step();
      if (r.Owner() > 0) ++count[lower(r.Address())];
    }
    std::vector<std::pair<std::string, UserListRow>> keyed;
    for (const core::AddressRecord& r : records) {
      progress.Step();
      if (r.Owner() <= 0 || count[lower(r.Address())] < 2) continue;
      core::UserRecord u;
      try {
        users.Seek(r.Owner());
      } catch (const core::IoError&) {
        continue;
      }
      if (users.Read(u) != 0 || u.Id() <= 0) continue;
      bool active = u.GatewayActive() != 0;
      if (u.GatewayActive() == core::kGroupValue8) {
        core::UserRecord grp;
        bool read = false;
        try {
          groups.Seek(u.GroupNo());
          read = groups.Read(grp) == 0;
        } catch (const core::IoError&) {
        }
        active = read && grp.GatewayActive() != 0;
      }
      UserListRow row;
      row.text = r.Address() + "==" + u.LastName() + "==" + u.FirstName() + "==";
      core::OemToAnsiText(row.text);
      row.active = active;
      row.number = u.Id();
      row.primaryInternet = u.PrimaryInternetAddress();
      row.primaryGateway = u.PrimaryGatewayAddress();
      row.key = row.text + "\t" + std::to_string(u.Id()) + "\t\t" + std::to_string(row.primaryInternet) + "\t\t\t" +
                std::to_string(row.primaryGateway);
      keyed.emplace_back(row.key, std::move(row));
    }
    // The key list is sorted as the lists sort (case-blind); equal keys keep
    // their file order, so an address one user holds twice shows twice.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return platform::text::LessNoCaseCp1252(a.first, b.first); });
    for (auto& [key, row] : keyed) {
      if (row.active) ++out.activeCount;
      out.rows.push_back(std::move(row));
    }
  } catch (const core::IoError& e) {
    progress.Finish();
    ShowIoError(e.Code(), e.what());
    out = {};
    return false;
  }
  groups.Close();
  users.Close();
  internet.Close();
  progress.Finish();
  return true;
}

std::string DuplicateStatus(const UserListData& list) {
  return std::to_string(list.rows.size() / 2) + " duplicate(s) found.";
}

namespace {

// The work file, the live file and the backup of PRIV.DB, PRIV.QOR and
// PRIV.INT, in that order.
void NameCompressFiles(WorkFiles& work, const core::GatewayState& g, const std::string& number) {
  const std::pair<const char*, const char*> names[] = {
      {"PRIVDB.$$$", "PRIV.DB"}, {"PRIVQOR.$$$", "PRIV.QOR"}, {"PRIVINT.$$$", "PRIV.INT"}};
  const char* backups[] = {"PRIV_DB.", "PRIV_QOR.", "PRIV_INT."};
  work.files.resize(3);
  for (std::size_t i = 0; i < 3; ++i) {
    work.files[i].work = g.GatesPath(names[i].first);
    work.files[i].live = g.GatesPath(names[i].second);
    work.files[i].backup = g.GatesPath(backups[i] + number);
  }
}

// Record 0 as it is, then the live users numbered from 1 in file order,
// each with its addresses copied after it. Throws IoError.
std::vector<core::UserRecord> CompactUsers(core::UserRecordFile& users, std::int32_t userCount, AddressCopy& qor,
                                           AddressCopy& inet, UpgradeProgress& progress) {
  std::vector<core::UserRecord> newUsers(1);
  users.Seek(0);
  core::ThrowIfIoError(users.Read(newUsers[0]), "Read of PRIV.DB");
  progress.Step();
  for (std::int32_t i = 1; i < userCount; ++i) {
    progress.Step();
    core::UserRecord u;
    users.Seek(i);
    core::ThrowIfIoError(users.Read(u), "Read of PRIV.DB");
    if (u.Id() <= 0) continue;
    const auto n = static_cast<std::int32_t>(newUsers.size());
    u.SetId(n);
    u.SetPrimaryGatewayAddress(qor.Copy(i, n, u.PrimaryGatewayAddress()));
    u.SetPrimaryInternetAddress(inet.Copy(i, n, u.PrimaryInternetAddress()));
    newUsers.push_back(u);
  }
  return newUsers;
}

std::string CompressReport(std::int32_t oldRecords, std::int32_t newRecords) {
  return "Old Database Records: " + std::to_string(oldRecords) + "\rNew Database Records: " +
         std::to_string(newRecords) + "\rDeleted Records: " + std::to_string(oldRecords - newRecords);
}

// The three files read and their compressed successors written into the
// work files. Returns the report of the record counts. Throws IoError.
std::string WriteCompressedFiles(WorkFiles& work, core::UserDirectory& d, UpgradeProgress& progress) {
  core::UserRecordFile users(d.State(), d.Table(DirectoryFileKind::kUser));
  core::AddressRecordFile qorFile(d.State(), d.Table(DirectoryFileKind::kGatewayAddress));
  core::AddressRecordFile intFile(d.State(), d.Table(DirectoryFileKind::kInternetAddress));
  users.Assign();
  qorFile.Assign();
  intFile.Assign();
  users.Reset();
  qorFile.Reset();
  intFile.Reset();
  const std::int32_t userCount = users.Size();
  AddressCopy qor{"PRIV.QOR", {}, {}, {}, {}};
  AddressCopy inet{"PRIV.INT", {}, {}, {}, {}};
  progress.Start(2 * qorFile.Size() + userCount + 2 * intFile.Size());
  qor.Load(qorFile, progress);
  inet.Load(intFile, progress);

  const std::vector<core::UserRecord> newUsers = CompactUsers(users, userCount, qor, inet, progress);
  users.Close();
  qorFile.Close();
  intFile.Close();
  qor.ClearUnusable(progress);
  inet.ClearUnusable(progress);

  const std::string text = CompressReport(userCount - 1, static_cast<std::int32_t>(newUsers.size()) - 1);
  work.Write(0, Bytes(newUsers));
  work.Write(1, Bytes(qor.out));
  work.Write(2, Bytes(inet.out));
  return text;
}

}  // namespace

CompressOutcome CompressUserDatabase(AdminState& state, UpgradeProgress& progress, std::string* report) {
  core::GatewayState& g = state.gateway;
  std::string number;
  try {
    number = core::BackupUserDatabase(g, false);
  } catch (const core::IoError& e) {
    ShowIoError(e.Code(), e.what());
    return CompressOutcome::kFailed;
  }
  if (ui::MessageBox("Backup Files has been named:\rPRIV_DB." + number + "\rPRIV_QOR." + number + "\rPRIV_INT." +
                         number + "\r\rContinue?",
                     "Compress Database", ui::Icon::kInformation, ui::Buttons::kYesNo) != ui::kIdYes)
    return CompressOutcome::kCancelled;

  progress.Status("Compressing User Database...");
  for (DirectoryFileKind kind : {DirectoryFileKind::kUser, DirectoryFileKind::kGatewayAddress,
                                 DirectoryFileKind::kInternetAddress})
    if (core::CheckFile(g, core::DirectoryFileName(g, kind), true, false) != 0) {
      progress.Status("");
      return CompressOutcome::kRefused;
    }

  std::string text;
  try {
    WorkFiles work;
    NameCompressFiles(work, g, number);
    work.Create();
    text = WriteCompressedFiles(work, g.Users, progress);
    work.Commit();
  } catch (const core::IoError& e) {
    progress.Finish();
    progress.Status("");
    ShowIoError(e.Code(), e.what());
    return CompressOutcome::kFailed;
  }
  progress.Finish();
  try {
    core::RefreshUserCache(g);
  } catch (const core::IoError& e) {
    ShowIoError(e.Code(), e.what());
  }
  progress.Status("");
  if (report) *report = text;
  ui::MessageBox(text, "The database has been compressed!", ui::Icon::kInformation);
  return CompressOutcome::kDone;
}

}  // namespace qor::admin
