// The user list: the users of a group (or an add-on's licensed users) read
// in one pass, each as a display row of "=="-ended columns and a sort key,
// sorted, and handed to the list in pages as the administrator scrolls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/console/column_table.h"
#include "core/gateway_state.h"
#include "core/user_directory.h"

namespace qor::admin {

struct UserListRow {
  std::string text;          // every column's value followed by "==" (ANSI)
  bool active = false;
  std::string key;           // sort key
  std::int32_t number = 0;   // record number in PRIV.DB
  std::int32_t primaryInternet = 0;
  std::int32_t primaryGateway = 0;
};

struct UserListData {
  std::vector<UserListRow> rows;   // in list order
  int activeCount = 0;
  // "Users in This Group:" ... the status line after a load.
  std::string StatusText() const;
};

struct UserListQuery {
  int mode = 0;                 // 0 the group's users; 1, 2, 3 translator, encryption, web-page add-on
  std::int32_t currentGroup = 0;
  int sortMode = 0;             // 0 last+first, 1 first+last, 2 the display row
  int hourMode = 24;
  ColumnTable columns;
};

// One pass over the user directory. False when a file could not be opened
// (its box was shown; data is empty).
bool LoadUserList(core::GatewayState& g, const UserListQuery& query, UserListData& data);

// One column's value of a user, in the OEM code page as the record holds it
// (a type-10 value of -1 reads the group record from groupFile).
std::string UserColumnValue(std::int32_t type, const core::UserRecord& u, bool active, int hourMode,
                            core::AddressRecordFile& internet, core::AddressRecordFile& gateway,
                            core::UserRecordFile& groupFile);

// The sort key of a user (ANSI texts).
std::string UserSortKey(int sortMode, const std::string& first, const std::string& last,
                        const std::string& row);

// Rows handed to the list: s rows shown, t in all. More(n) appends rows
// s..s+n (n + 1 rows) cut at the last; n < 0 appends all.
class Pager {
 public:
  explicit Pager(int total = 0) : total_(total) {}
  void Reset(int total) {
    total_ = total;
    shown_ = 0;
  }
  // Returns how many rows are shown afterwards.
  int More(int n);
  int Shown() const { return shown_; }
  int Total() const { return total_; }

 private:
  int total_ = 0;
  int shown_ = 0;
};

// The columns of a display row ("a==b==c==" -> a, b, c); at most 21.
std::vector<std::string> RowFields(const std::string& row);

}  // namespace qor::admin
