/*
 * Reads the groups with their record numbers, finds the number behind a stored name and writes it
 * into the chosen users' records. MoveUsersToGroup does not run the open tests itself; a caller
 * wanting their boxes calls MoveFilesUsable first.
 */
#include "admin/console/move_users.h"

#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/io_error.h"
#include "core/user_directory.h"

namespace qor::admin {

bool ReadTargetGroups(core::GatewayState& g, std::vector<TargetGroup>& groups) {
  groups.clear();
  const std::string name = core::DirectoryFileName(g, core::DirectoryFileKind::kGroup);
  if (core::CheckFile(g, name, false, false) != 0) return false;
  try {
    core::UserRecordFile& f = g.Users.GroupFile;
    f.Reset();
    core::UserRecord r;
    // i counts skipped records too, so number stays the record's position in the file: if record 1
    // has Id 0, the list goes from 0 to 2.
    for (std::int32_t i = 0; f.Read(r) == 0; ++i)
      if (i == 0 || r.Id() > 0) groups.push_back({r.FirstName(), i});
    f.Close();
  } catch (const core::IoError&) {
    // Drops the groups read before the failure, so false never comes with a partial list.
    groups.clear();
    return false;
  }
  return true;
}

std::int32_t TargetGroupNumber(const std::vector<TargetGroup>& groups, const std::string& storedName) {
  for (const TargetGroup& t : groups)
    if (t.storedName == storedName) return t.number;
  return -1;
}

bool MoveFilesUsable(core::GatewayState& g) {
  return core::CheckFile(g, core::DirectoryFileName(g, core::DirectoryFileKind::kGroup), true, false) == 0 &&
         core::CheckFile(g, core::DirectoryFileName(g, core::DirectoryFileKind::kUser), true, false) == 0;
}

void MoveUsersToGroup(core::GatewayState& g, const std::vector<std::int32_t>& users, std::int32_t target) {
  if (users.empty()) return;
  // One save: the directory's write lock, refused on a damaged directory,
  // all users moved or none.
  core::DirectorySave save(g);
  for (std::int32_t n : users) {
    if (n < 1) continue;   // record 0 is the system's own
    core::UserRecord r = save.User(n);
    r.SetGroupNo(target);
    save.PutUser(n, r);
  }
  save.Commit();
  // Runs after the commit, so g.Users takes up the saved state.
  core::FollowSave(g.Users, save);
}

}  // namespace qor::admin
