// The main window's life around its views: the one-time upgrade of the user
// files, the 300 ms housekeeping tick, the launcher, and the layout saved at
// close.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "admin/console/admin_state.h"
#include "core/user_record.h"

namespace qor::admin {

inline constexpr int kTimerIntervalMs = 300;
inline constexpr int kLaunchHoldOffTicks = 6;
inline constexpr char kLauncherClass[] = "TLaunchForm";
inline constexpr char kMainWindowClass[] = "TQORAdminMain";

// What one tick asks of the window, in this order.
struct TickEffects {
  std::optional<bool> launcherEnabled;   // set the launcher button's state
  bool rebuildTree = false;              // rebuild the tree and show the node again
  bool createFindForm = false;           // make the Find User form and open the root
};
TickEffects Tick(AdminState& state, bool launcherWindowExists);

// The field changes of the upgrade.
void UpgradeUserRecord(core::UserRecord& r, bool firstRun30Seen);
void UpgradeGroupRecord(core::UserRecord& r);

class UpgradeProgress {
 public:
  virtual ~UpgradeProgress() = default;
  virtual void Status(const std::string& /*text*/) {}
  virtual void Start(int /*maximum*/) {}
  virtual void Step() {}
  virtual void Finish() {}
};
// The first activation after an installation: marks the upgrade done in the
// settings file, then rewrites every user (from record 1) and every group.
// False when it stopped at a file that could not be opened, and at once (nothing
// written) on a read-only run.
bool FirstRunUpgrade(AdminState& state, UpgradeProgress& progress);

// "left,top,width,height,tree".
std::string FormatAdminXYWH(int left, int top, int width, int height, int treeWidth);
// Writes AdminXYWH, Header and SortUsers into [Administrator].
void SaveLayout(const AdminState& state, int left, int top, int width, int height, int treeWidth);

// LAUNCH.EXE in the gateway directory, found case-blind: its path, or "" when
// there is no executable file of that name.
std::string FindLauncher(const std::string& gatewayDir);

// The close refused during a manual directory synchronisation.
inline constexpr char kSyncRunningText[] = "Stop the QOR Directory Sync. before exit QOR Administrator.";

}  // namespace qor::admin
