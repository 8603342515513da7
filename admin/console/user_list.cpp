/*
 * Turns user records into sorted display rows for the list and the column values that go into
 * them. LoadUserList first reads the whole group file into a table of flags, because a user may
 * leave a setting to the group, and then walks the user file once, choosing, formatting and keying
 * each user. UserColumnValue looks up addresses and group accounts in files the caller has opened.
 * Values stay in the OEM code page until a row is complete; rows and keys are ANSI. RowFields
 * takes a row apart again, and Pager counts how many rows have been handed out.
 */
#include "admin/console/user_list.h"

#include <algorithm>
#include <map>

#include "admin/forms/io_error.h"
#include "admin/console/tree_model.h"
#include "core/check_file.h"
#include "core/dos_time.h"
#include "core/io_error.h"
#include "core/user_directory.h"
#include "platform/codepage/codepage.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using core::DirectoryFileKind;

namespace {

struct GroupFlags {
  std::int16_t gateway = 0, translator = 0, pagehand = 0, encryption = 0;
};

// Any group number: a user whose group is missing counts as in an inactive
// group without add-ons.
using GroupTable = std::map<std::int32_t, GroupFlags>;

GroupFlags FlagsOf(const GroupTable& t, std::int32_t group) {
  auto it = t.find(group);
  return it == t.end() ? GroupFlags{} : it->second;
}

// A user's own 1 switches the add-on on, -1 leaves it to the group, and any other value means off.
// The group's value must then be exactly 1: a translator value of -1 in a group with 1 gives true,
// in a group with -1 false.
bool AddOnOn(const core::UserRecord& u, int mode, const GroupTable& groups) {
  std::int16_t own = mode == 1 ? u.TranslatorActive() : mode == 2 ? u.EncryptionActive() : u.PagehandActive();
  if (own == 1) return true;
  if (own != -1) return false;
  GroupFlags g = FlagsOf(groups, u.GroupNo());
  return (mode == 1 ? g.translator : mode == 2 ? g.encryption : g.pagehand) == 1;
}

// Own 0 is inactive, the group marker asks the group, where any value but 0 counts as active, and
// every other own value is active.
bool UserActive(const core::UserRecord& u, const GroupTable& groups) {
  if (u.GatewayActive() == 0) return false;
  if (u.GatewayActive() == core::kGroupValue8) return FlagsOf(groups, u.GroupNo()).gateway != 0;
  return true;
}

// A number of 0 or less means there is no address. A failed seek or read gives an empty text too,
// so one bad number leaves a blank column and does not stop the list.
std::string AddressText(core::AddressRecordFile& file, std::int32_t n) {
  if (n <= 0) return {};
  try {
    file.Seek(n);
  } catch (const core::IoError&) {
    return {};
  }
  core::AddressRecord a;
  if (file.Read(a) != 0) return {};
  return a.Address();
}

// Whole units, rounded toward zero: 1023 gives "0" and 2047 gives "1".
std::string Div1024(std::int64_t v) { return std::to_string(v / 1024); }

}  // namespace

// One column's value, in the OEM code page as the record holds it.
std::string UserColumnValue(std::int32_t type, const core::UserRecord& u, bool active, int hourMode,
                        core::AddressRecordFile& internet, core::AddressRecordFile& gateway,
                        core::UserRecordFile& groupFile) {
  switch (type) {
    case 1: return u.FirstName();
    case 2: return u.LastName();
    case 3: return AddressText(gateway, u.PrimaryGatewayAddress());
    case 4: return AddressText(internet, u.PrimaryInternetAddress());
    case 5: return active ? "Active" : "Inactive";
    case 6: return std::to_string(u.MessagesSent());
    // The first term is widened so that the sum is made in 64 bits. It is divided only after
    // adding, so the total can exceed the sum of the single columns: 600 and 600 give 1 here but 0
    // and 0 there.
    case 7:
      return Div1024(std::int64_t(u.InternetUsage()) + u.MciMailUsage() + u.MciFaxUsage() + u.MciTelexUsage() +
                     u.MciPostalUsage() + u.MciCourierUsage() + u.LocalUsage());
    case 8: return Div1024(u.InternetUsage());
    case 9: return Div1024(u.MciMailUsage());
    case 10: {
      std::int32_t account = u.MciAccount();
      // -1 takes the account from the group record. The account is set to 0 first, so a group that
      // cannot be read shows "None".
      if (account == -1) {
        account = 0;
        core::UserRecord g;
        try {
          groupFile.Seek(u.GroupNo());
          if (groupFile.Read(g) == 0) account = g.MciAccount();
        } catch (const core::IoError&) {
        }
      }
      return account == 0 ? "None" : std::to_string(account);
    }
    case 11: return Div1024(u.MciFaxUsage());
    case 12: return Div1024(u.MciTelexUsage());
    case 13: return Div1024(u.MciPostalUsage());
    case 14: return Div1024(u.MciCourierUsage());
    case 15: return Div1024(u.LocalUsage());
    case 16:
      return core::FormatDosDateTime(static_cast<core::DosDateTime>(u.StatisticsStart()), hourMode, false, true);
    // An unknown type gives an empty value; its "==" is still added to the row, so later columns
    // keep their places.
    default: return {};
  }
}


std::string UserListData::StatusText() const {
  const int total = static_cast<int>(rows.size());
  return "Users in This Group:" + std::to_string(total) + "   Active:" + std::to_string(activeCount) +
         "   Inactive:" + std::to_string(total - activeCount);
}

std::string UserSortKey(int sortMode, const std::string& first, const std::string& last, const std::string& row) {
  if (sortMode == 0) return last + first;
  if (sortMode == 1) return first + last;
  return row;
}

bool LoadUserList(core::GatewayState& g, const UserListQuery& q, UserListData& data) {
  ui::BusyCursor busy;
  // Cleared before the first test, so an early false also leaves no old rows.
  data = {};
  if (!g.UserCacheOn) {
    for (DirectoryFileKind k : {DirectoryFileKind::kGroup, DirectoryFileKind::kUser,
                                DirectoryFileKind::kInternetAddress, DirectoryFileKind::kGatewayAddress})
      if (core::CheckFile(g, core::DirectoryFileName(g, k), true, false) != 0) return false;
  }
  core::UserDirectory& d = g.Users;
  core::UserRecordFile& users = d.UserFile;
  core::UserRecordFile& groupFile = d.GroupFile;
  core::AddressRecordFile& internet = d.InternetAddressFile;
  core::AddressRecordFile& gateway = d.GatewayAddressFile;
  const std::vector<ColumnEntry> columns = q.columns.Used();
  try {
    groupFile.Reset();
    users.Reset();
    internet.Reset();
    gateway.Reset();

    GroupTable groups;
    core::UserRecord r;
    // The key is the record's position counted from 0, which is what a user's GroupNo refers to.
    for (std::int32_t i = 0; groupFile.Read(r) == 0; ++i)
      groups[i] = {static_cast<std::int16_t>(r.GatewayActive()), r.TranslatorActive(), r.PagehandActive(),
                   r.EncryptionActive()};

    // Starting at record 1 keeps n equal to the record number. Records without an id are skipped
    // but still counted.
    users.Seek(1);
    for (std::int32_t n = 1; users.Read(r) == 0; ++n) {
      if (r.Id() <= 0) continue;
      bool listed = q.mode == 0 ? r.GroupNo() == q.currentGroup : AddOnOn(r, q.mode, groups);
      if (!listed) continue;
      bool active = UserActive(r, groups);
      std::string row;
      for (const ColumnEntry& c : columns)
        row += UserColumnValue(c.type, r, active, q.hourMode, internet, gateway, groupFile) + "==";
      UserListRow out;
      out.text = platform::codepage::OemToAnsi(row);
      out.active = active;
      // The key is made from ANSI text because the sort compares in code page 1252. Name keys are
      // cut to 70 characters; a key made from the row is kept whole.
      out.key = UserSortKey(q.sortMode, platform::codepage::OemToAnsi(r.FirstName()),
                            platform::codepage::OemToAnsi(r.LastName()), out.text)
                    .substr(0, q.sortMode == 2 ? std::string::npos : 70);
      out.number = n;
      out.primaryInternet = r.PrimaryInternetAddress();
      out.primaryGateway = r.PrimaryGatewayAddress();
      if (active) ++data.activeCount;
      data.rows.push_back(std::move(out));
    }
    groupFile.Close();
    users.Close();
    internet.Close();
    gateway.Close();
  } catch (const core::IoError& e) {
    // Rows gathered before the error are thrown away, so the caller never gets part of a list.
    ShowIoError(e);
    data = {};
    return false;
  }
  // Stable, so users with equal keys stay in the order of their records.
  std::stable_sort(data.rows.begin(), data.rows.end(),
                   [](const UserListRow& a, const UserListRow& b) { return platform::text::LessNoCaseCp1252(a.key, b.key); });
  return true;
}

// With 104 of 120 rows shown, More(50) would reach 155 and is cut to 120.
int Pager::More(int n) {
  if (n < 0) shown_ = total_;
  else shown_ = std::min(total_, shown_ + n + 1);
  return shown_;
}

// A value counts only once its "==" is found, so text after the last separator is dropped: "a==b"
// gives just "a".
std::vector<std::string> RowFields(const std::string& row) {
  std::vector<std::string> fields;
  std::size_t start = 0, sep;
  while (fields.size() < 21 && (sep = row.find("==", start)) != std::string::npos) {
    fields.push_back(row.substr(start, sep - start));
    start = sep + 2;
  }
  return fields;
}

}  // namespace qor::admin
