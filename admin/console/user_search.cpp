/*
 * Finds the users whose name or address begins with a typed text and builds the sorted list rows
 * for them. The typed text and each candidate are brought to the same compare form, so a match is
 * a plain prefix test. SearchUsers first tests the four directory files, then holds them open
 * together while it scans the user file for names or one address file for addresses. Each match
 * goes through one lambda, which applies the group filter, builds the row and inserts it in order.
 * A failure at either stage leaves the results empty, so a caller does not get a partial list.
 */
#include "admin/console/user_search.h"

#include <algorithm>
#include <optional>

#include "admin/console/admin_state.h"
#include "admin/console/tree_model.h"
#include "admin/forms/io_error.h"
#include "admin/forms/record_reads.h"
#include "core/check_file.h"
#include "core/file_mode.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/user_directory.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
using core::DirectoryFileKind;

namespace {

// A text shorter than the key does not match, and an empty key matches everything, so an empty
// search lists all users the other conditions let through.
bool HasPrefix(const std::string& text, const std::string& key) {
  return text.compare(0, key.size(), key) == 0;
}

// Sorted insertion behind equal keys, so the rows keep the order of the scan
// among themselves.
void InsertSorted(std::vector<UserListRow>& rows, UserListRow row) {
  // The binary search relies on the rows already being in this order, so rows must enter the list
  // only through here.
  auto at = std::upper_bound(rows.begin(), rows.end(), row, [](const UserListRow& a, const UserListRow& b) {
    return platform::text::LessNoCaseCp1252(a.key, b.key);
  });
  rows.insert(at, std::move(row));
}

}  // namespace

std::string SearchKeyOf(const std::string& ansiText) {
  std::string key = ansiText;
  // Conversion comes first because the directory's texts are in the OEM code page and are
  // normalised in it.
  core::AnsiToOemText(key);
  core::NormaliseKey(key);
  return key;
}

std::string SearchKeyLine(const std::string& row, std::int32_t user, std::int32_t primaryInternet,
                          std::int32_t primaryGateway) {
  // For user 12 with addresses 5 and 7 the line is the row, TAB, 12, two TABs, 5, three TABs, 7.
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
    // If the current group cannot be read this stays -1, and users with any other group number are
    // passed over.
    std::int32_t groupId = -1;
    int groupActive = 0;
    if (q.currentGroupOnly) {
      if (RecordAt(d.GroupFile, q.currentGroup, group)) {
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
        active = RecordAt(d.GroupFile, u.GroupNo(), group) ? group.GatewayActive() : 0;
      }
      std::string row;
      switch (option) {
        case SearchOption::kLastName: row = u.LastName() + "==" + u.FirstName() + "=="; break;
        case SearchOption::kFirstName: row = u.FirstName() + "==" + u.LastName() + "=="; break;
        default: row = address + "==" + u.LastName() + "==" + u.FirstName() + "=="; break;
      }
      // Must come before the key is built, since the key contains the row and is sorted as ANSI
      // text.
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
      // n has to stay in step with the file position, so it also advances over the deleted users
      // skipped below. Record 0 is left out.
      for (std::int32_t n = 1; NextRecord(d.UserFile, user); ++n) {
        if (user.Id() <= 0) continue;
        std::string text = option == SearchOption::kLastName ? user.LastName() : user.FirstName();
        if (HasPrefix(core::NormalisedKey(text), key)) take(n, user, {});
      }
    } else if (option == SearchOption::kInternetAddress || option == SearchOption::kGatewayAddress ||
               option == SearchOption::kPostOffice) {
      core::AddressRecordFile& file =
          option == SearchOption::kInternetAddress ? d.InternetAddressFile : d.GatewayAddressFile;
      core::AddressRecord a;
      while (NextRecord(file, a)) {
        if (a.Owner() <= 0) continue;
        const std::string address = AddressText(a);
        std::string text = core::NormalisedKey(address);
        if (option == SearchOption::kPostOffice) {
          // "Bert @ QUAYSIDE" is compared from QUAYSIDE on; an address without "@" is compared
          // whole.
          std::size_t at = text.find('@');
          if (at != std::string::npos) text.erase(0, at + 1);
        }
        if (!HasPrefix(text, key)) continue;
        if (!RecordAt(d.UserFile, a.Owner(), user) || user.Id() <= 0) continue;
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

}  // namespace qor::admin
