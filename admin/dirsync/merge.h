// The merge of a new user list into the user directory, its report
// GATES\QORWSYNC.LOG and mail, and the directory-update message that tells
// the other mail systems of the gateway about added and deleted users.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/fs.h"

namespace qor::admin::dirsync {

class DirectorySync;

// The directory-update message while the merge fills it: its .MSG is
// claimed (created, others denied) and written whole when it is closed.
struct DirectoryUpdate {
  std::string name;             // "QORABCDE."
  platform::fs::File msg;
  std::vector<std::string> lines;
  int recipients = 0;
  bool Exists() const { return msg.IsOpen(); }
};

// Compares DIR_SYNC.NEW with DIR_SYNC.TXT of the module directory and
// applies the difference. The old list is replaced by the new one only
// when the merge went through; a replacement that fails keeps the old one.
void MergeDirectoryList(DirectorySync& run, std::string_view moduleName, std::string_view moduleDir);

// Claims the update message and writes its header: -1 without a settings
// file (nothing left behind), 0 without recipients (nothing left behind),
// else the number of recipients with update open.
int PrepareDirectoryUpdate(DirectorySync& run, std::string_view moduleName, DirectoryUpdate& update);
void CloseDirectoryUpdate(DirectorySync& run, DirectoryUpdate& update);
void DeleteDirectoryUpdate(DirectorySync& run, DirectoryUpdate& update);

// Mails the report to SyncAdmin.
void SendDirSyncReport(DirectorySync& run, std::string_view moduleName, const std::vector<std::string>& report);

// One Internet-name rule applied to a user's names: the name before its
// finish, and the delimiter it leaves (carried from rule to rule).
std::string BuildInternetName(std::string_view rule, const std::string& firstName, const std::string& lastName,
                              const std::string& shortName, const std::string& localPart, char& delimiter);
// The finish of a built name: bracketed part out, blanks to the delimiter,
// transliterated (codes, digraphs or base letters), lower-cased, doubled
// delimiters single, one leading "." removed.
std::string FinishInternetName(std::string name, char delimiter, bool codes, bool digraphs);

}  // namespace qor::admin::dirsync
