/*
 * Decides what the main window does on each timer tick, upgrades the user and group files once
 * after an installation, and saves the window's layout. Tick works on flags in AdminState and
 * hands back requests that the caller carries out. FirstRunUpgrade runs the two record functions
 * over the whole directory inside one save, reporting its steps through UpgradeProgress. Failures
 * to open the files end in a false result, not an exception, when they arrive as core::IoError.
 */
#include "admin/console/lifecycle.h"

#include "core/check_file.h"
#include "core/directory_save.h"
#include "core/io_error.h"
#include "core/settings_text.h"
#include "core/user_directory.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin {

namespace fs = platform::fs;
using core::kDefaultIniFile;

// While launchHoldOff counts down, launcherEnabled stays unset, which leaves the button as it is.
// A hold-off of 6 covers six ticks, and the seventh sets the button again. The two pending flags
// are turned over as they are read, so each request goes out once.
TickEffects Tick(AdminState& s, bool launcherWindowExists) {
  TickEffects e;
  if (s.launchHoldOff > 0) --s.launchHoldOff;
  else e.launcherEnabled = !launcherWindowExists;
  if (s.rebuildPending) {
    s.rebuildPending = false;
    e.rebuildTree = true;
  }
  if (!s.findFormCreated) {
    s.findFormCreated = true;
    e.createFindForm = true;
  }
  return e;
}

namespace {

// The marker and the limit are -1 for users and 0 for groups; the flags become 0 and the two texts
// empty for both.
void ClearReserved(core::UserRecord& r, std::int16_t marker, std::int32_t limit) {
  r.SetTranslatorActive(marker);
  r.SetPagehandActive(marker);
  r.SetEncryptionActive(marker);
  for (int i = 0; i < core::user_field::kReservedLimitCount; ++i) r.SetReservedLimit(i, limit);
  r.SetReservedStatus(marker);
  for (int i = 0; i < core::user_field::kReservedFlagCount; ++i) r.SetReservedFlag(i, 0);
  r.SetReservedText({});
  r.SetEncryptionIdentity({});
}

}  // namespace

// The two visible settings get their default of -1 only when firstRun30Seen is false; otherwise
// the record keeps what it holds. The reserved fields are reset either way.
void UpgradeUserRecord(core::UserRecord& r, bool firstRun30Seen) {
  if (!firstRun30Seen) {
    r.SetWebVisible(-1);
    r.SetRealNameInAddress(-1);
  }
  ClearReserved(r, -1, -1);
}

void UpgradeGroupRecord(core::UserRecord& r) {
  r.SetWebVisible(0);
  r.SetRealNameInAddress(0);
  ClearReserved(r, 0, 0);
}

bool FirstRunUpgrade(AdminState& s, UpgradeProgress& progress) {
  // A damaged directory is not rewritten; the upgrade waits for a sound one.
  if (s.DirectoryReadOnly()) return false;
  progress.Status("Preparing QOR Administrator...");
  platform::ui::PumpOne();
  // Written before any record is touched, so the marks stay OFF even if a later step returns
  // false. s.firstRun30Seen is not changed here, and the loop below still needs it.
  core::IniWriteValue(s.gateway, "Administrator", "FirstRun31", "OFF", kDefaultIniFile);
  core::IniWriteValue(s.gateway, "Administrator", "FirstRun30", "OFF", kDefaultIniFile);
  s.firstRun31Pending = false;

  core::GatewayState& g = s.gateway;
  if (!g.UserCacheOn &&
      (core::CheckFile(g, core::DirectoryFileName(g, core::DirectoryFileKind::kUser), true, false) != 0 ||
       core::CheckFile(g, core::DirectoryFileName(g, core::DirectoryFileKind::kGroup), true, false) != 0))
    return false;
  try {
    // One save: the records as the files hold them (another program may
    // have changed them since the memory copy was read), under the lock.
    core::DirectorySave save(g);
    const std::int32_t userCount = save.Count(core::DirectoryFileKind::kUser);
    const std::int32_t groupCount = save.Count(core::DirectoryFileKind::kGroup);
    // Matches the number of steps: with 5 user and 2 group records, users 1 to 4 and groups 0 and
    // 1 make 6.
    progress.Start(userCount + groupCount - 1);
    // User record 0 is left alone, while the groups below start at 0.
    for (std::int32_t n = 1; n < userCount; ++n) {
      progress.Step();
      core::UserRecord r = save.User(n);
      UpgradeUserRecord(r, s.firstRun30Seen);
      save.PutUser(n, r);
    }
    for (std::int32_t n = 0; n < groupCount; ++n) {
      progress.Step();
      core::UserRecord r = save.Group(n);
      UpgradeGroupRecord(r);
      save.PutGroup(n, r);
    }
    save.Commit();
    // Reached only when Commit did not throw, so g.Users does not follow a save that failed.
    core::FollowSave(g.Users, save);
  } catch (const core::IoError& e) {
    platform::ui::MessageBox(e.what(), "I/O error #" + std::to_string(e.Code()), platform::ui::Icon::kStop);
    return false;
  }
  progress.Finish();
  progress.Status("");
  return true;
}

std::string FormatAdminXYWH(int left, int top, int width, int height, int treeWidth) {
  return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "," +
         std::to_string(height) + "," + std::to_string(treeWidth);
}

void SaveLayout(const AdminState& s, int left, int top, int width, int height, int treeWidth) {
  core::IniWriteValue(s.gateway, "Administrator", "AdminXYWH", FormatAdminXYWH(left, top, width, height, treeWidth),
                      kDefaultIniFile);
  core::IniWriteValue(s.gateway, "Administrator", "Header", s.columnTable.FormatHeader(), kDefaultIniFile);
  core::IniWriteValue(s.gateway, "Administrator", "SortUsers", std::to_string(s.sortMode), kDefaultIniFile);
}

// A directory named LAUNCH.EXE counts as no launcher.
std::string FindLauncher(const std::string& gatewayDir) {
  std::string path = fs::NativePath(fs::Join(gatewayDir, "LAUNCH.EXE"));
  if (!fs::Exists(path) || fs::IsDirectory(path)) return {};
  return path;
}

}  // namespace qor::admin
