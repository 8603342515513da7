// Looking users up in the user directory: the Find User search (by name,
// Internet address, gateway address or post office, in all groups or one)
// whose rows and key lines fill the main window's list, and the lists of the
// Select a User picker (groups, then the users of one group) with the check
// of its OK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/console/user_list.h"
#include "admin/console/user_profile.h"
#include "admin/forms/user_picker.h"

namespace qor::admin {

struct AdminState;

// Find User's options, by their index in the drop-down list.
enum class SearchOption : int { kLastName = 0, kFirstName, kInternetAddress, kGatewayAddress, kPostOffice };

struct UserSearchQuery {
  std::string text;                // as typed (ANSI)
  int option = 0;                  // a SearchOption
  bool currentGroupOnly = false;   // "...in Current Group."
  std::int32_t currentGroup = 0;
};

// The normalised search text: to OEM, then NormaliseKey.
std::string SearchKeyOf(const std::string& ansiText);

// A result's key line: row, TAB, user, TAB TAB, Internet, TAB TAB TAB, gateway.
std::string SearchKeyLine(const std::string& row, std::int32_t user, std::int32_t primaryInternet,
                          std::int32_t primaryGateway);

// Runs one search. Rows come sorted by their key lines (case-blind), so row
// i and key line i are one user; each row's key is its key line. False when
// a file failed its open test or a read (the box was shown; no rows).
bool SearchUsers(core::GatewayState& g, const UserSearchQuery& query, UserListData& results);

// " 3 User(s) Found."
std::string SearchStatusText(std::size_t count);

}  // namespace qor::admin
