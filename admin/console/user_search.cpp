#include "admin/console/user_search.h"

#include <algorithm>
#include <optional>

#include "admin/console/admin_state.h"
#include "admin/console/tree_model.h"
#include "core/check_file.h"
#include "core/file_mode.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/user_directory.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using core::DirectoryFileKind;

namespace {

bool OpenTest(core::GatewayState& g, DirectoryFileKind kind) {
  return core::CheckFile(g, core::DirectoryFileName(g, kind), true, false) == 0;
}

// The next record of a sequential read: false at the end; any other failure
// (the open refused after the test, a broken read) throws.
template <typename File, typename Record>
bool Next(File& f, Record& r) {
  int rc = f.Read(r);
  if (rc == 0) return true;
  // The memory copy's end has the code of a refused file: only there is it the end.
  if (rc == core::kReadPastEnd || (rc == core::kMemoryReadPastEnd && f.InMemory())) return false;
  core::ThrowIfIoError(rc, "Read of " + f.Name());
  return false;
}

// Record n, or false when the file holds no such record.
template <typename File, typename Record>
bool ReadAt(File& f, std::int32_t n, Record& r) {
  if (n < 0) return false;
  f.Seek(n);
  return Next(f, r);
}

// Opens file variables for a scope and closes them at its end.
class OpenFiles {
 public:
  explicit OpenFiles(std::initializer_list<core::RecordFileBase*> files) : files_(files) {
    for (core::RecordFileBase* f : files_) {
      f->Assign();
      f->Reset();
    }
  }
  ~OpenFiles() {
    for (core::RecordFileBase* f : files_) {
      try {
        f->Close();
      } catch (const core::IoError&) {
      }
    }
  }
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

 private:
  std::vector<core::RecordFileBase*> files_;
};

void ShowIoError(const core::IoError& e) {
  ui::MessageBox(e.what(), "I/O error #" + std::to_string(e.Code()), ui::Icon::kStop);
}

std::string AddressText(const core::AddressRecord& a) {
  std::string t = a.Address();
  return t.substr(0, t.find('\0'));
}

// Inactive: the user's own value 0, or the group marker while the group's is 0.
bool UserActive(const core::UserRecord& u, int groupGatewayActive) {
  if (u.GatewayActive() == 0) return false;
  if (u.GatewayActive() == core::kGroupValue8) return groupGatewayActive != 0;
  return true;
}

bool HasPrefix(const std::string& text, const std::string& key) {
  return text.compare(0, key.size(), key) == 0;
}

// Sorted insertion behind equal keys, so the rows keep the order of the scan
// among themselves.
void InsertSorted(std::vector<UserListRow>& rows, UserListRow row) {
  auto at = std::upper_bound(rows.begin(), rows.end(), row, [](const UserListRow& a, const UserListRow& b) {
    return CaseBlindLess(a.key, b.key);
  });
  rows.insert(at, std::move(row));
}

// The order of a sorted list box: case-blind by the text.
template <typename Rows, typename Text>
void SortBy(Rows& rows, Text text) {
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const auto& a, const auto& b) { return CaseBlindLess(text(a), text(b)); });
}

}  // namespace

std::string SearchKeyOf(const std::string& ansiText) {
  std::string key = ansiText;
  core::AnsiToOemText(key);
  core::NormaliseKey(key);
  return key;
}

std::string SearchKeyLine(const std::string& row, std::int32_t user, std::int32_t primaryInternet,
                          std::int32_t primaryGateway) {
  return row + "\t" + std::to_string(user) + "\t\t" + std::to_string(primaryInternet) + "\t\t\t" +
         std::to_string(primaryGateway);
}

std::string SearchStatusText(std::size_t count) { return " " + std::to_string(count) + " User(s) Found."; }

bool SearchUsers(core::GatewayState& g, const UserSearchQuery& q, UserListData& results) {
  ui::BusyCursor busy;
  results = {};
  const std::string key = SearchKeyOf(q.text);
  for (DirectoryFileKind k : {DirectoryFileKind::kGroup, DirectoryFileKind::kUser,
                              DirectoryFileKind::kInternetAddress, DirectoryFileKind::kGatewayAddress})
    if (!OpenTest(g, k)) return false;
  core::UserDirectory& d = g.Users;
  const auto option = static_cast<SearchOption>(q.option);
  try {
    OpenFiles open({&d.GroupFile, &d.UserFile, &d.InternetAddressFile, &d.GatewayAddressFile});
    core::UserRecord group, user;
    std::int32_t groupId = -1;
    int groupActive = 0;
    if (q.currentGroupOnly) {
      if (ReadAt(d.GroupFile, q.currentGroup, group)) {
        groupId = group.Id();
        groupActive = group.GatewayActive();
      }
    }

    // A match: the user is passed over outside the current group; otherwise
    // its row (by the option) and key line go into the sorted results.
    auto take = [&](std::int32_t number, const core::UserRecord& u, const std::string& address) {
      int active = groupActive;
      if (q.currentGroupOnly) {
        if (u.GroupNo() != groupId) return;
      } else {
        // A user whose group is missing counts as in an inactive group.
        active = ReadAt(d.GroupFile, u.GroupNo(), group) ? group.GatewayActive() : 0;
      }
      std::string row;
      switch (option) {
        case SearchOption::kLastName: row = u.LastName() + "==" + u.FirstName() + "=="; break;
        case SearchOption::kFirstName: row = u.FirstName() + "==" + u.LastName() + "=="; break;
        default: row = address + "==" + u.LastName() + "==" + u.FirstName() + "=="; break;
      }
      core::OemToAnsiText(row);
      UserListRow out;
      out.key = SearchKeyLine(row, number, u.PrimaryInternetAddress(), u.PrimaryGatewayAddress());
      out.text = std::move(row);
      out.active = UserActive(u, active);
      out.number = number;
      out.primaryInternet = u.PrimaryInternetAddress();
      out.primaryGateway = u.PrimaryGatewayAddress();
      if (out.active) ++results.activeCount;
      InsertSorted(results.rows, std::move(out));
    };

    if (option == SearchOption::kLastName || option == SearchOption::kFirstName) {
      d.UserFile.Seek(1);
      for (std::int32_t n = 1; Next(d.UserFile, user); ++n) {
        if (user.Id() <= 0) continue;
        std::string text = option == SearchOption::kLastName ? user.LastName() : user.FirstName();
        if (HasPrefix(core::NormalisedKey(text), key)) take(n, user, {});
      }
    } else if (option == SearchOption::kInternetAddress || option == SearchOption::kGatewayAddress ||
               option == SearchOption::kPostOffice) {
      core::AddressRecordFile& file =
          option == SearchOption::kInternetAddress ? d.InternetAddressFile : d.GatewayAddressFile;
      core::AddressRecord a;
      while (Next(file, a)) {
        if (a.Owner() <= 0) continue;
        const std::string address = AddressText(a);
        std::string text = core::NormalisedKey(address);
        if (option == SearchOption::kPostOffice) {
          std::size_t at = text.find('@');
          if (at != std::string::npos) text.erase(0, at + 1);
        }
        if (!HasPrefix(text, key)) continue;
        if (!ReadAt(d.UserFile, a.Owner(), user) || user.Id() <= 0) continue;
        take(a.Owner(), user, address);
      }
    }
  } catch (const core::IoError& e) {
    ShowIoError(e);
    results = {};
    return false;
  }
  return true;
}

bool UserPicker::Groups(std::vector<GroupItem>& out) {
  out.clear();
  core::UserRecordFile& f = s_.gateway.Users.GroupFile;
  try {
    std::optional<OpenFiles> open;
    {
      // Others may go on writing while the list is read.
      core::FileModeScope readOnly(core::kModeRead);
      open.emplace(std::initializer_list<core::RecordFileBase*>{&f});
    }
    core::UserRecord r;
    for (std::int32_t n = 0; Next(f, r); ++n) {
      if (n != 0 && r.Id() <= 0) continue;
      core::RecordFromOem(r);
      out.push_back({r.FirstName(), n, r.GatewayActive() != 0});
    }
  } catch (const core::IoError& e) {
    ShowIoError(e);
    out.clear();
    return false;
  }
  SortBy(out, [](const GroupItem& i) -> const std::string& { return i.name; });
  return true;
}

bool UserPicker::Users(const GroupItem& group, std::vector<PickerRow>& out) {
  out.clear();
  if (mode_ != kSelectByName && mode_ != kSelectByInternet && mode_ != kSelectByGateway) return true;
  core::UserDirectory& d = s_.gateway.Users;
  const int groupActive = group.active ? 1 : 0;
  try {
    core::UserRecord u;
    if (mode_ == kSelectByName) {
      OpenFiles open({&d.UserFile});
      d.UserFile.Seek(1);
      for (std::int32_t n = 1; Next(d.UserFile, u); ++n) {
        if (u.Id() <= 0 || u.GroupNo() != group.record) continue;
        core::RecordFromOem(u);
        out.push_back({u.LastName() + " " + u.FirstName(), n, UserActive(u, groupActive)});
      }
    } else {
      core::AddressRecordFile& file = mode_ == kSelectByInternet ? d.InternetAddressFile : d.GatewayAddressFile;
      OpenFiles open({&d.UserFile, &file});
      core::AddressRecord a;
      file.Seek(1);
      while (Next(file, a)) {
        // A free slot belongs to nobody (record 0 of PRIV.DB is the system's).
        if (a.Owner() <= 0) continue;
        if (!ReadAt(d.UserFile, a.Owner(), u) || u.Id() <= 0 || u.GroupNo() != group.record) continue;
        out.push_back({AddressText(a), a.Owner(), UserActive(u, groupActive)});
      }
    }
  } catch (const core::IoError& e) {
    ShowIoError(e);
    out.clear();
    return false;
  }
  SortBy(out, [](const PickerRow& r) -> const std::string& { return r.text; });
  return true;
}

int UserPicker::Confirm(const PickerRow& row, const GroupItem& group) {
  core::GatewayState& g = s_.gateway;
  if (!OpenTest(g, DirectoryFileKind::kUser)) return -1;
  core::UserRecord u;
  try {
    OpenFiles open({&g.Users.UserFile});
    if (!ReadAt(g.Users.UserFile, row.record, u)) return -1;
  } catch (const core::IoError& e) {
    ShowIoError(e);
    return -1;
  }
  if (!UserActive(u, group.active ? 1 : 0) &&
      ui::MessageBox("You have selected an inactive user!\rContinue?", "Warning", ui::Icon::kWarning,
                     ui::Buttons::kYesNo) != ui::kIdYes)
    return -1;
  return 1;
}

}  // namespace qor::admin
