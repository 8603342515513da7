// The administrator's state for one run: what the start-up leaves behind and
// the main window's fields that the plain logic reads and changes. One object,
// made by the program (or a test) and handed to everything that needs it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "admin/console/column_table.h"
#include "admin/console/command_line.h"
#include "admin/forms/item_kind.h"
#include "core/gateway_state.h"
#include "core/settings_records.h"

namespace qor::admin {

// The window's place from [Administrator] AdminXYWH.
struct WindowGeometry {
  int left = 0, top = 0, width = 0, height = 0;
  std::optional<int> treeWidth;
};

// The gateway encryption identity, split from the system record.
struct EncryptRec {
  std::string corporateId;
  std::string passPhrase;
};

inline constexpr int kModuleStopFlags = 26;

struct AdminState {
  AdminState() = default;
  AdminState(const AdminState&) = delete;
  AdminState& operator=(const AdminState&) = delete;

  // The core's state of this run, passed to the core's routines.
  core::GatewayState gateway;

  CommandLine commandLine;
  bool checkAdminOn = true;
  // [0] operating system, [1] memory, [2] processor, for the status report.
  std::array<std::string, 3> statusTxt;
  EncryptRec encryptIdentity;
  bool userCacheLoaded = false;
  // Why the user directory may not be written (its damage, one file a line);
  // empty when it may. Set by the start-up: the run reads on, writes nothing.
  std::string directoryRefusal;
  bool DirectoryReadOnly() const { return !directoryRefusal.empty(); }

  // Main-window fields.
  int propertiesKind = kPreferencesItem;  // ItemKind
  int deleteKind = kNoItem;
  std::int32_t shownGroup = -1;
  std::int32_t currentGroup = 0;
  std::int32_t currentUser = 0;
  int sortMode = 0;
  ColumnTable columnTable;
  bool rebuildPending = false;
  bool userListShown = false;
  // The list shows the users whose Internet addresses occur twice or more.
  bool duplicateListShown = false;
  // The job view: per row its text, TAB, TAB, the job file's name.
  std::vector<std::string> listRows;
  bool moveInProgress = false;
  std::int32_t moveTargetGroup = 0;
  bool findFormCreated = false;
  // Find User's normalised search text: not empty while the list shows its results.
  std::string searchKey;
  int launchHoldOff = 0;
  bool firstRun31Pending = true;
  bool firstRun30Seen = false;
  bool manualSyncRunning = false;
  std::array<bool, kModuleStopFlags + 1> moduleStopFlags{};   // [1..26]
  std::optional<WindowGeometry> geometry;

  // Settings that could not be used as written, for one box at the end of
  // the start-up.
  std::vector<std::string> warnings;

  // What takes the gateway's state (the core, the setup forms) can be handed
  // the administrator's whole state.
  operator core::GatewayState&() { return gateway; }
  operator const core::GatewayState&() const { return gateway; }

  core::SettingRecords& Records() { return gateway.Records; }
  const core::SettingRecords& Records() const { return gateway.Records; }
};

}  // namespace qor::admin
