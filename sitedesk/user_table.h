// The sorted table of the users that are active in the gateway and visible
// on the web, from which the list pages are served without reading
// PRIV.DB. A build makes a new table apart and swaps it in; a page keeps
// the table it began with for as long as it sends.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/user_record.h"

namespace qor::sitedesk {

class SitedeskState;

struct UserTableEntry {
  std::string firstName;         // ANSI, at most 39 characters
  std::string lastName;          // ANSI, at most 39
  std::string internetAddress;   // the primary PRIV.INT text, ANSI, at most 149
  std::int32_t groupNo = 0;
  bool hasSignature = false;
  std::int32_t id = 0;
};

using UserTableRows = std::vector<UserTableEntry>;

// Size and last-write time of an address file.
struct FileStamp {
  std::int64_t size = -1;
  std::int64_t mtime = -1;
  bool operator==(const FileStamp&) const = default;
};

class UserTable {
 public:
  explicit UserTable(SitedeskState& state) : state_(state) {}
  UserTable(const UserTable&) = delete;
  UserTable& operator=(const UserTable&) = delete;

  // Rebuilds the table from the user directory and records the address
  // files' stamps. A GROUP.DB or PRIV.INT failure leaves an empty table
  // and throws its DirectoryFault; an unreadable PRIV.DB gives an empty
  // table. One build runs at a time.
  void BuildUserTable();
  // Rebuilds (settings included) when PRIV.INT or PRIV.QOR changed size or
  // time since the last build.
  void RefreshUserTableIfChanged();
  // After a change of one user's signature field: that user's row only.
  void UpdateSignature(const core::UserRecord& record, const core::UserRecord& group);
  // The table as last built; it stays whole for as long as it is held.
  std::shared_ptr<const UserTableRows> Rows() const;

 private:
  void BuildLocked();
  bool Changed() const;

  SitedeskState& state_;
  std::mutex buildMu_;               // one build at a time
  mutable std::mutex mu_;            // the table lock: held only to take or swap
  std::shared_ptr<const UserTableRows> rows_ = std::make_shared<UserTableRows>();
  FileStamp internetStamp_, gatewayStamp_;   // at the last build (under mu_)
};

// The number of users active in the gateway (records from 0 on, groups by
// Id): -1 when PRIV.DB cannot be read, 0 when the groups cannot be loaded.
std::int32_t WebCountActiveUsers(SitedeskState& state);

// The stamp of a file in GATES of the gateway directory.
FileStamp AddressFileStamp(SitedeskState& state, const char* file);

}  // namespace qor::sitedesk
