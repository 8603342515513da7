// Users to a comma-separated text file: the columns of the user list, one
// line per user, staged in USERS.$$$ in the gateway directory and then put
// in place under the name the administrator chose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/console/column_table.h"
#include "core/gateway_state.h"

namespace qor::admin {

struct UserExportOptions {
  int mode = 3;                      // 1 selected users, 2 the shown group's users, 3 all users
  bool onlyActive = true;
  bool allInternetAddresses = false;
  std::int32_t currentGroup = 0;
  std::vector<std::int32_t> selectedUsers;   // user numbers of the selected rows
  int hourMode = 24;
  ColumnTable columns;
};

// The value in double quotes, each quote inside doubled, so that a
// spreadsheet reads it back as written.
std::string CsvQuote(std::string_view value);

// True when a column of the list has type 4 (Internet Address): only then
// can secondary addresses be asked for.
bool HasInternetColumn(const ColumnTable& columns);

// One line per included user (without line ends), in record order.
// False when a file of the user directory could not be opened (its box was
// shown).
bool UserExportLines(core::GatewayState& g, const UserExportOptions& o, std::vector<std::string>& lines);

// A duplicate-list row's line: the first three "=="-separated fields of its
// key line, each quoted.
std::string DuplicateExportLine(std::string_view keyLine);

// Writes the lines (CR LF ended) to USERS.$$$ in the gateway directory and
// then to target. False, with the reason in *error and no USERS.$$$ left
// behind, when a write fails; the target is then untouched.
bool WriteExportFile(core::GatewayState& g, const std::vector<std::string>& lines, const std::string& target,
                     std::string* error);

// The "... has been created." text of the closing box.
std::string ExportDoneText(const std::string& target);

}  // namespace qor::admin
