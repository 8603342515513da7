/*
 * Turns user records into comma-separated lines and writes such lines to disk. UserExportLines
 * walks the user file once, decides for each record whether it is included, and builds its line
 * from the columns in use; DuplicateExportLine builds one from a list row's text instead.
 * WriteExportFile takes finished lines and adds the line ends. A user's record number ties the
 * steps together, as both the selection and the owners of Internet addresses are matched against
 * it.
 */
#include "admin/console/user_export.h"

#include <algorithm>

#include "admin/forms/io_error.h"
#include "admin/console/user_list.h"
#include "core/check_file.h"
#include "core/io_error.h"
#include "core/user_directory.h"
#include "platform/codepage/codepage.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace ui = platform::ui;
namespace fs = platform::fs;
using core::DirectoryFileKind;

// For example, 5" disk becomes "5"" disk", and an empty value becomes a pair of quotes.
std::string CsvQuote(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool HasInternetColumn(const ColumnTable& columns) {
  for (const ColumnEntry& c : columns.Used())
    if (c.type == 4) return true;
  return false;
}

namespace {

// The MCI account is text ("None" or the account), quoted like the names.
bool QuotedType(std::int32_t type) { return type <= 5 || type == 10 || type == 16; }

// The group number is used as the record position. A failed seek or read counts as inactive and is
// caught here, so a bad group number does not end the whole export.
bool GroupActive(core::UserRecordFile& groups, std::int32_t groupNo) {
  core::UserRecord g;
  try {
    groups.Seek(groupNo);
    if (groups.Read(g) != 0) return false;
  } catch (const core::IoError&) {
    return false;
  }
  return g.GatewayActive() != 0;
}

}  // namespace

bool UserExportLines(core::GatewayState& g, const UserExportOptions& o, std::vector<std::string>& lines) {
  lines.clear();
  if (!g.UserCacheOn) {
    for (DirectoryFileKind k : {DirectoryFileKind::kGroup, DirectoryFileKind::kUser,
                                DirectoryFileKind::kInternetAddress, DirectoryFileKind::kGatewayAddress})
      if (core::CheckFile(g, core::DirectoryFileName(g, k), true, false) != 0) return false;
  }
  core::UserDirectory& d = g.Users;
  const std::vector<ColumnEntry> columns = o.columns.Used();
  try {
    d.GroupFile.Reset();
    d.UserFile.Reset();
    d.InternetAddressFile.Reset();
    d.GatewayAddressFile.Reset();

    // Secondary Internet addresses by owner, in file order.
    // Read once: every export line then looks its addresses up here.
    struct Owned {
      std::int32_t owner, record;
      std::string address;
    };
    std::vector<Owned> owned;
    if (o.allInternetAddresses) {
      core::AddressRecord a;
      d.InternetAddressFile.Seek(0);
      // The index i counts unowned records too, because it is later compared with the user's
      // primary address record.
      for (std::int32_t i = 0; d.InternetAddressFile.Read(a) == 0; ++i)
        if (a.Owner() > 0) owned.push_back({a.Owner(), i, a.Address()});
    }

    core::UserRecord r;
    d.UserFile.Seek(1);
    // Starts at record 1 and counts skipped records as well, so n stays equal to the record
    // number.
    for (std::int32_t n = 1; d.UserFile.Read(r) == 0; ++n) {
      if (r.Id() == 0) continue;
      // A value of 0 is inactive without a look at the group; kGroupValue8 hands the decision to
      // the user's group.
      bool active = r.GatewayActive() != 0 &&
                    (r.GatewayActive() != core::kGroupValue8 || GroupActive(d.GroupFile, r.GroupNo()));
      bool included = !o.onlyActive || active;
      // A selection replaces the onlyActive result, so a selected inactive user is exported. With
      // an empty selection mode 1 acts like mode 3. Mode 2 can only narrow the result.
      if (o.mode == 1 && !o.selectedUsers.empty())
        included = std::find(o.selectedUsers.begin(), o.selectedUsers.end(), n) != o.selectedUsers.end();
      if (o.mode == 2 && r.GroupNo() != o.currentGroup) included = false;
      if (!included) continue;

      std::string line;
      for (const ColumnEntry& c : columns) {
        std::string v = UserColumnValue(c.type, r, active, o.hourMode, d.InternetAddressFile,
                                        d.GatewayAddressFile, d.GroupFile);
        if (c.type == 1 || c.type == 2) v = platform::codepage::OemToAnsi(v);
        // Secondary addresses are joined with semicolons before quoting, so they stay in one
        // field; the primary is skipped because v already holds it.
        if (c.type == 4 && o.allInternetAddresses) {
          for (const Owned& a : owned)
            if (a.owner == n && a.record != r.PrimaryInternetAddress()) v += ";" + a.address;
        }
        line += (QuotedType(c.type) ? CsvQuote(v) : v) + ",";
      }
      if (!line.empty()) line.pop_back();
      lines.push_back(std::move(line));
    }
    d.GroupFile.Close();
    d.UserFile.Close();
    d.InternetAddressFile.Close();
    d.GatewayAddressFile.Close();
  } catch (const core::IoError& e) {
    ShowIoError(e);
    lines.clear();
    return false;
  }
  return true;
}

// Berg==Anna==Sales==x gives "Berg","Anna","Sales"; a key line with fewer fields is filled up with
// empty quoted ones.
std::string DuplicateExportLine(std::string_view keyLine) {
  std::string out;
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t sep = keyLine.find("==", start);
    std::string_view field = keyLine.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (i) out += ",";
    out += CsvQuote(field);
    // Parking start at the end keeps the next substr in range and makes it yield an empty field.
    if (sep == std::string_view::npos) start = keyLine.size();
    else start = sep + 2;
  }
  return out;
}

bool WriteExportFile(core::GatewayState& g, const std::vector<std::string>& lines, const std::string& target,
                     std::string* error) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  const std::string staging = g.Path("USERS.$$$");
  int rc = fs::WriteFileAtomic(staging, text);
  if (rc == 0) {
    // The target is put in place whole: a reader never sees half an export.
    rc = fs::WriteFileAtomic(target, text);
  }
  // Runs after success and failure alike, and its own result does not affect rc.
  fs::Remove(staging);
  if (rc != 0) {
    if (error) *error = target + ": " + fs::DosCodeText(rc);
    return false;
  }
  return true;
}

std::string ExportDoneText(const std::string& target) { return target + " has been created."; }

}  // namespace qor::admin
