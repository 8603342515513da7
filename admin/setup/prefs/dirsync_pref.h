// Which LAN modules take part in directory synchronisation, when the
// automatic run starts and who gets its report, and which module's
// directory is not passed on to which other module.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings_records.h"
#include "core/gateway_state.h"

namespace qor::admin {
}

namespace qor::admin::setup {

inline constexpr int kDirSyncModules = 5;

struct DirSyncModule {
  const char* listText;
  const char* section;
  const char* exportKey;
};
const std::array<DirSyncModule, kDirSyncModules>& DirSyncModules();

class DirSyncPref {
 public:
  enum Page { kGeneral = 0, kExport = 1 };
  explicit DirSyncPref(core::GatewayState& state);

  // The dialog's opening: "General" is loaded.
  void Open();

  // ---- General ----
  void LoadGeneral();
  std::array<bool, kDirSyncModules> included{};
  std::string reportTo;
  std::array<bool, 7> days{};   // [0] Sunday ... [6] Saturday
  // The start time in 24-hour HH.MM form, shown in the administrator's
  // hour mode by StartText.
  std::string startAt;
  std::string StartText() const;
  // The spin: an hour up (+1) or down (-1), wrapping at midnight.
  void StepStart(int direction);
  // The user picker's choice.
  void TakeReportUser(std::int32_t user);

  // ---- Export ----
  void LoadExport();
  // The module whose targets the check list shows, -1 none.
  int Shown() const { return shown_; }
  // A click in "Installed QOR LAN Modules:".
  void ShowTargets(int module);
  // The check list: the other modules in table order, with their ticks.
  const std::vector<int>& Targets() const { return targets_; }
  const std::vector<bool>& Ticks() const { return ticks_; }
  void Tick(int row, bool ticked);
  // The working NoExport slots of a module.
  const core::NoExportArray& WorkingSlots(int module) const { return working_[static_cast<std::size_t>(module)]; }

  bool Loaded(Page page) const { return loaded_[page]; }
  const core::GatewayState& State() const { return state_; }

  // OK: writes the pages that were loaded. 0 or the code of the first write
  // that failed (its box was shown).
  int Save();

 private:
  void StoreChoices();
  bool& DirSyncFlag(int module);
  core::NoExportArray& Slots(int module);

  core::GatewayState& state_;
  std::array<bool, 2> loaded_{};
  std::array<core::NoExportArray, kDirSyncModules> working_{};
  int shown_ = -1;
  std::vector<int> targets_;
  std::vector<bool> ticks_;
};

}  // namespace qor::admin::setup
