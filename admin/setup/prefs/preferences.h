// The gateway-wide preferences: who administers the gateway, line wrapping,
// the time zone (kept in step with PGP's correction), the pause window, the
// message-size limit mode, the two report tasks and the administrator's own
// switches, password among them. Each page is read when first shown and
// written by OK only when it was shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "core/gateway_state.h"

namespace qor::admin {
}

namespace qor::admin::setup {

struct TimeZoneEntry {
  const char* label;
  const char* value;
};
// The 36 entries of "Time Zone:", in list order.
const std::vector<TimeZoneEntry>& TimeZones();

// What the password field shows while a password is stored: never the
// password itself, only that there is one.
inline constexpr char kPasswordPlaceholder[] = "XXXXXXXXXX";

// The TZFix value PGP needs for a time zone ("+0100" gives -9), from the
// zone's signed whole hours.
int PgpTzFix(const std::string& timeZone);
// The PGP settings lines with the first TZFix line (its key at the first or
// second character of the normalised line) replaced, or one appended.
std::vector<std::string> WithPgpTzFix(std::vector<std::string> lines, int tzFix);

class Preferences {
 public:
  enum Page { kGateway = 0, kLogReports = 1, kAdministrator = 2 };
  enum Task { kLogTask = 0, kStatTask = 1 };

  explicit Preferences(core::GatewayState& state);

  // The dialog's opening: no page loaded, then "Gateway" loaded.
  void Open();
  // A page's first showing fills its values; later showings change nothing.
  void Show(Page page);
  bool Loaded(Page page) const { return loaded_[page]; }

  // ---- Gateway ----
  std::string adminAddress;
  std::string copyAddress;
  int wrap = -1;       // 0 "ATTACH", 1 "ON", 2 "OFF"; -1 nothing selected
  int timeZone = -1;   // row of TimeZones(); -1 nothing selected
  bool pause = false;
  // Times as shown: in the hour mode of the dialog.
  std::string pauseStart, pauseEnd;
  bool sizeBetweenResets = false;
  // The two Gateway pickers: false (after the box) when the user has no
  // gateway address; the field is then unchanged.
  bool TakeAdminUser(std::int32_t user);
  bool TakeCopyUser(std::int32_t user);
  void StepPauseStart(int direction);   // 10 minutes up (+1) or down (-1)
  void StepPauseEnd(int direction);

  // ---- Log Reports ----
  Task task = kLogTask;
  std::string reportTo;
  std::array<bool, 7> days{};   // [0] Sunday ... [6] Saturday
  std::string reportTime;       // as shown
  // "Task:" changed: the shown task's values are kept, the other is shown.
  void ChooseTask(Task next);
  // "Send Report To:" picker: empty for a user without a gateway address.
  void TakeReportUser(std::int32_t user);
  void StepReportTime(int direction);   // an hour up or down

  // ---- QOR Administrator ----
  // The field's text; kPasswordPlaceholder while a stored password is kept.
  const std::string& PasswordText() const { return password_; }
  // The administrator typed in (or cleared) the field.
  void EditPassword(const std::string& text);
  int hourMode = 24;   // 12 or 24; the shown times follow it at once
  void SetHourMode(int mode);
  bool scanning = false;
  bool readUsers = false;

  // OK: writes the pages that were loaded (Gateway, Log Reports, QOR
  // Administrator). 0, or the code of the first write that failed (its box
  // was shown; what came before it stays written).
  int Save();

 private:
  bool TakeGatewayUser(std::int32_t user, std::string& field);
  void LoadGateway();
  void LoadLogReports();
  void LoadAdministrator();
  void LoadTask();
  void StoreTask();
  std::string Shown(std::string text) const;
  int SaveGateway();
  int SaveLogReports();
  int SaveAdministrator();
  void UpdatePgpTzFix(const std::string& timeZone);

  core::GatewayState& state_;
  std::array<bool, 3> loaded_{};
  // The report tasks as edited: written to the records only by OK, so a
  // Cancel leaves nothing behind.
  struct TaskValues {
    std::string admin, days, time;   // time in 24-hour form
  };
  std::array<TaskValues, 2> tasks_{};
  std::string password_;
  bool passwordEdited_ = false;
};

}  // namespace qor::admin::setup
