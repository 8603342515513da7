/*
 * Moves the administrator's preferences between the settings records and plain fields, page by
 * page. Open resets the pages and shows the first; Show loads a page once, so edits survive a
 * change of tab, and Save writes only loaded pages. Times on show follow hourMode, while stored
 * times and the two report tasks are kept in 24-hour form. Both tasks share one set of visible
 * fields, which StoreTask and LoadTask exchange with tasks_. Choosing a time zone also updates the
 * correction line in PGP's own settings file.
 */
#include "admin/setup/prefs/preferences.h"

#include <stdexcept>

#include "core/gateway_state.h"
#include "admin/forms/io_error.h"
#include "admin/setup/prefs/report_user.h"
#include "core/check_file.h"
#include "core/dos_time.h"
#include "core/file_utils.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/crypt/crypt.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

namespace qor::admin::setup {

namespace fs = platform::fs;
namespace ui = platform::ui;

namespace {

constexpr char kStartup[] = "XQTStartup";
constexpr char kControl[] = "Control";
constexpr char kAdminSection[] = "Administrator";
constexpr char kPgpIni[] = "PGP\\PGP.INI";
// The field wrap is an index into this list, so the order here is part of its meaning.
constexpr const char* kWrapValues[] = {"ATTACH", "ON", "OFF"};

// A time text in the given hour mode; a text that is no time shows as
// midnight, as an empty one does.
std::string Formatted(std::string text, int mode) {
  try {
    core::AddMinutesToTimeText(text, 0, mode);
  } catch (const std::invalid_argument&) {
    text.clear();
    core::AddMinutesToTimeText(text, 0, mode);
  }
  return text;
}

// Formats first, so that a text that is no time steps on from midnight instead of letting the
// exception out of the second call.
std::string Stepped(std::string text, int minutes, int mode) {
  text = Formatted(text, mode);
  core::AddMinutesToTimeText(text, minutes, mode);
  return text;
}

// The two-digit hour of a time text in 24-hour form ("22.00" gives "22").
std::string HourOnly(const std::string& text24) { return text24.substr(0, text24.find('.')); }

// An empty value removes the key rather than leaving it in the file with nothing behind it. Gives
// 0 or the code of the failed write.
int WriteOrDelete(const core::GatewayState& g, const char* section, const char* key, const std::string& value) {
  return value.empty() ? core::IniDeleteKey(g, section, key, core::kDefaultIniFile)
                       : core::IniWriteValue(g, section, key, value, core::kDefaultIniFile);
}

}  // namespace

// The field timeZone is a position in this table, and the second column is what the TZ setting
// stores: a sign, two digits of hours and two of minutes.
const std::vector<TimeZoneEntry>& TimeZones() {
  static const std::vector<TimeZoneEntry> kZones = {
      {"GMT (Greenwich Mean Time)", "+0000"},
      {"ZW1 (One hour west of GMT)", "-0100"},
      {"ZW2 (Two hours west of GMT)", "-0200"},
      {"ZW3 (Three hours west of GMT)", "-0300"},
      {"NST (Newfoundland)", "-0330"},
      {"AST (Atlantic Standard Time)", "-0400"},
      {"EST (Eastern Standard Time)", "-0500"},
      {"CST (Central Standard Time)", "-0600"},
      {"MST (Mountain Standard Time)", "-0700"},
      {"PST (Pacific Standard Time)", "-0800"},
      {"YST (Yukon Standard Time)", "-0900"},
      {"ZW9B (9 1/2 Hours west of GMT)", "-0930"},
      {"HST (Alaska-Hawaii Standard)", "-1000"},
      {"BST (Bering Standard Time)", "-1100"},
      {"ZW12 (12 hours west of GMT)", "-1200"},
      {"ZE12C (12 3/4 hours east of GMT)", "+1245"},
      {"ZE12 (12 hours east of GMT)", "+1200"},
      {"ZE11B (11 1/2 hours east of GMT)", "+1130"},
      {"ZE11 (11 hours east of GMT)", "+1100"},
      {"ZE10B (10 1/2 hours east of GMT)", "+1030"},
      {"ZE10 (10 hours east of GMT)", "+1000"},
      {"ZE9B (9 1/2 hours east of GMT)", "+0930"},
      {"ZE9 (9 hours east of GMT)", "+0900"},
      {"ZE8 (8 hours east of GMT)", "+0800"},
      {"ZE7 (7 hours east of GMT)", "+0700"},
      {"ZE6B (6 1/2 hours east of GMT)", "+0630"},
      {"ZE6 (6 hours east of GMT)", "+0600"},
      {"ZE5C (5 3/4 hours east of GMT)", "+0545"},
      {"ZE5B (5 1/2 hours east of GMT)", "+0530"},
      {"ZE5 (5 hours east of GMT)", "+0500"},
      {"ZE4B (4 1/2 hours east of GMT)", "+0430"},
      {"ZE4 (4 hours east of GMT)", "+0400"},
      {"ZE3B (3 1/2 hours east of GMT)", "+0330"},
      {"ZE3 (Three hours east of GMT)", "+0300"},
      {"ZE2 (Two hours east of GMT)", "+0200"},
      {"CET (Central European Time)", "+0100"},
  };
  return kZones;
}

// Turns a zone into the TZFix number: "-0500" loses its last two digits, reads as -5 and gives
// -(-5 + 8) = -3; "+0100" gives -9. A text too short or not readable as a number counts as zero
// hours and gives -8.
int PgpTzFix(const std::string& timeZone) {
  // Only the whole hours count: "-0330" is -3, "+0545" is 5.
  std::string hours = timeZone.size() > 2 ? timeZone.substr(0, timeZone.size() - 2) : std::string("0");
  int h = 0;
  try {
    h = std::stoi(hours);
  } catch (const std::exception&) {
    h = 0;
  }
  return -(h + 8);
}

std::vector<std::string> WithPgpTzFix(std::vector<std::string> lines, int tzFix) {
  const std::string line = "TZFix = " + std::to_string(tzFix);
  for (std::string& l : lines) {
    auto at = core::NormalisedKey(l).find("TZFIX=");
    // The key has to begin the normalised line or stand one character in; further along it is part
    // of something else. The first match is replaced and later lines stay untouched. Without a
    // match the line is added at the end.
    if (at == 0 || at == 1) {
      l = line;
      return lines;
    }
  }
  lines.push_back(line);
  return lines;
}

Preferences::Preferences(core::GatewayState& state) : state_(state) {}

void Preferences::Open() {
  ui::BusyCursor busy;
  loaded_ = {};
  // Set before Show, because loading the gateway page already formats its times in this mode.
  hourMode = state_.Records.AdminSettings.Hour == 12 ? 12 : 24;
  Show(kGateway);
}

void Preferences::Show(Page page) {
  // A second visit must not load again, or it would replace edits not yet saved with the stored
  // values.
  if (loaded_[page]) return;
  ui::BusyCursor busy;
  loaded_[page] = true;
  switch (page) {
    case kGateway: LoadGateway(); break;
    case kLogReports: LoadLogReports(); break;
    case kAdministrator: LoadAdministrator(); break;
  }
}

std::string Preferences::Shown(std::string text) const { return Formatted(std::move(text), hourMode); }

void Preferences::LoadGateway() {
  const core::SettingRecords& r = state_.Records;
  const core::AdminSettingsRec& a = r.AdminSettings;
  adminAddress = a.QORAdmin;
  copyAddress = a.CopyAdmin;
  // Stays -1 when the stored text is none of the known values. SaveGateway then leaves the setting
  // alone instead of replacing it with a guess.
  wrap = -1;
  for (int i = 0; i < 3; ++i)
    if (a.Wrap == kWrapValues[i]) wrap = i;
  timeZone = -1;
  for (std::size_t i = 0; i < TimeZones().size(); ++i)
    if (r.TimeZone == TimeZones()[i].value) timeZone = static_cast<int>(i);
  // An empty window means no pause.
  pause = !r.PauseWindow.empty();
  if (pause) {
    // Splits a window such as "22.00-06.00" at the dash. Without a dash the whole text is the
    // start and the end shows as midnight.
    auto dash = r.PauseWindow.find('-');
    pauseStart = Shown(r.PauseWindow.substr(0, dash));
    pauseEnd = Shown(dash == std::string::npos ? std::string() : r.PauseWindow.substr(dash + 1, 5));
  } else {
    // Starting values for the two fields while no pause is set; they are stored only if pause is
    // switched on.
    pauseStart = Shown("01.00");
    pauseEnd = Shown("02.00");
  }
  sizeBetweenResets = a.MsgLimit == "PERIOD";
}

// Changes the field only when the user has an address, so a refused choice keeps the earlier one.
// The result tells the caller whether the field was changed.
bool Preferences::TakeGatewayUser(std::int32_t user, std::string& field) {
  std::string address = ReportAddressOf(state_, user);
  if (address.empty()) {
    ui::Beep();
    ui::MessageBox("Selected user does not have a QOR address.", "No Address", ui::Icon::kWarning, ui::Buttons::kOk);
    return false;
  }
  field = address;
  return true;
}

bool Preferences::TakeAdminUser(std::int32_t user) { return TakeGatewayUser(user, adminAddress); }
bool Preferences::TakeCopyUser(std::int32_t user) { return TakeGatewayUser(user, copyAddress); }

// Steps of ten minutes; a direction of zero counts as up.
void Preferences::StepPauseStart(int direction) { pauseStart = Stepped(pauseStart, direction >= 0 ? 10 : -10, hourMode); }
void Preferences::StepPauseEnd(int direction) { pauseEnd = Stepped(pauseEnd, direction >= 0 ? 10 : -10, hourMode); }

void Preferences::LoadLogReports() {
  const core::AdminSettingsRec& a = state_.Records.AdminSettings;
  // Both tasks are read at once, so the one not on show has its values ready for ChooseTask and
  // for Save.
  tasks_[kLogTask] = {a.LogAdmin, a.LogDays, Formatted(a.LogTime, 24)};
  tasks_[kStatTask] = {a.StatAdmin, a.StatDays, Formatted(a.StatTime, 24)};
  task = kLogTask;
  LoadTask();
}

// Copies the current task into the visible fields. Its days are digits from '1' to '7', so "26"
// sets days[1] and days[5]; other characters are ignored.
void Preferences::LoadTask() {
  const TaskValues& t = tasks_[task];
  reportTo = t.admin;
  days = {};
  for (char d : t.days)
    if (d >= '1' && d <= '7') days[static_cast<std::size_t>(d - '1')] = true;
  reportTime = Shown(t.time);
}

// The reverse of LoadTask. The digits come out in ascending order without repeats, and the time
// returns to 24-hour form whatever mode it was shown in.
void Preferences::StoreTask() {
  TaskValues& t = tasks_[task];
  t.admin = reportTo;
  t.days.clear();
  for (std::size_t d = 0; d < days.size(); ++d)
    if (days[d]) t.days += static_cast<char>('1' + d);
  t.time = Formatted(reportTime, 24);
}

void Preferences::ChooseTask(Task next) {
  if (!loaded_[kLogReports] || next == task) return;
  // The fields have to be stored while task still names their owner; after the switch they would
  // overwrite the other task's values.
  StoreTask();
  task = next;
  LoadTask();
}

void Preferences::TakeReportUser(std::int32_t user) { reportTo = ReportAddressOf(state_, user); }

// Moves by whole hours, since SaveLogReports keeps only the hour.
void Preferences::StepReportTime(int direction) { reportTime = Stepped(reportTime, direction >= 0 ? 60 : -60, hourMode); }

void Preferences::LoadAdministrator() {
  const core::AdminSettingsRec& a = state_.Records.AdminSettings;
  // The field shows a placeholder when a password is stored, because the record holds only its
  // hash. An empty field means there is none.
  password_ = a.PW.empty() ? std::string() : std::string(kPasswordPlaceholder);
  passwordEdited_ = false;
  scanning = a.Scanning;
  readUsers = state_.UserCacheOn;
}

void Preferences::EditPassword(const std::string& text) {
  password_ = text;
  // Set for an emptied field too, which is how SaveAdministrator learns that the password is to be
  // removed.
  passwordEdited_ = true;
}

// Rewrites the times already on show in the new mode. Pages not loaded yet are skipped, as their
// load formats with hourMode anyway.
void Preferences::SetHourMode(int mode) {
  hourMode = mode == 12 ? 12 : 24;
  if (loaded_[kGateway]) {
    pauseStart = Shown(pauseStart);
    pauseEnd = Shown(pauseEnd);
  }
  if (loaded_[kLogReports]) reportTime = Shown(reportTime);
}

// Has no result: a failure to read or write is shown in a box, but SaveGateway carries on with the
// remaining settings. Nothing is changed when the check of the file gives anything but 0.
void Preferences::UpdatePgpTzFix(const std::string& zone) {
  if (core::CheckFile(state_, kPgpIni, true, true) != 0) return;
  const std::string path = state_.Path(kPgpIni);
  std::string text;
  if (fs::ReadFile(path, &text) != 0) {
    ShowIoError(fs::kAccessDenied, std::string(kPgpIni) + " could not be read.");
    return;
  }
  std::vector<std::string> lines = WithPgpTzFix(core::SplitSettingsLines(text), PgpTzFix(zone));
  // PGP reads this file: it is replaced whole, never copied back over itself.
  if (int rc = core::ReplaceFileChecked(path, core::JoinSettingsLines(lines)))
    ShowIoError(rc, std::string(kPgpIni) + " could not be written.");
}

// Each field goes into the record just before its write, and the first failure returns. Fields
// after that point are then unchanged in both the record and the file.
int Preferences::SaveGateway() {
  core::GatewayState& g = state_;
  core::SettingRecords& r = state_.Records;
  core::AdminSettingsRec& a = r.AdminSettings;
  a.QORAdmin = adminAddress;
  if (int rc = core::IniWriteValue(g, kStartup, "QORAdmin", a.QORAdmin, core::kDefaultIniFile)) return rc;
  if (wrap >= 0 && wrap < 3) {
    a.Wrap = kWrapValues[wrap];
    if (int rc = core::IniWriteValue(g, kStartup, "Wrap", a.Wrap, core::kDefaultIniFile)) return rc;
  }
  a.CopyAdmin = copyAddress;
  if (int rc = WriteOrDelete(g, kStartup, "CopyAdmin", a.CopyAdmin)) return rc;
  // A stored zone the list does not know, with none chosen, stays as it is,
  // and so does PGP's correction.
  if (timeZone >= 0 && timeZone < static_cast<int>(TimeZones().size())) {
    r.TimeZone = TimeZones()[static_cast<std::size_t>(timeZone)].value;
    if (int rc = core::IniWriteValue(g, kStartup, "TZ", r.TimeZone, core::kDefaultIniFile)) return rc;
    // Follows the TZ write, so PGP's correction changes only once the zone itself has been stored.
    UpdatePgpTzFix(r.TimeZone);
  }
  if (pause) {
    // Stored in 24-hour form whatever the display mode, for example "01.00-02.00", so a later
    // change of mode does not alter its meaning.
    r.PauseWindow = (Formatted(pauseStart, 24) + "-" + Formatted(pauseEnd, 24)).substr(0, 20);
    if (int rc = core::IniWriteValue(g, kStartup, "Pause", r.PauseWindow, core::kDefaultIniFile)) return rc;
  } else {
    r.PauseWindow.clear();
    if (int rc = core::IniDeleteKey(g, kStartup, "Pause", core::kDefaultIniFile)) return rc;
  }
  a.MsgLimit = sizeBetweenResets ? "PERIOD" : "MSG";
  return core::IniWriteValue(g, kControl, "MsgLimit", a.MsgLimit, core::kDefaultIniFile);
}

int Preferences::SaveLogReports() {
  // The visible fields may hold edits that tasks_ does not have yet.
  StoreTask();
  core::AdminSettingsRec& a = state_.Records.AdminSettings;
  a.LogAdmin = tasks_[kLogTask].admin;
  a.LogDays = tasks_[kLogTask].days;
  a.LogTime = HourOnly(tasks_[kLogTask].time);
  a.StatAdmin = tasks_[kStatTask].admin;
  a.StatDays = tasks_[kStatTask].days;
  a.StatTime = HourOnly(tasks_[kStatTask].time);
  const core::GatewayState& g = state_;
  // Empty values delete their keys: a task with no day ticked loses its days line instead of
  // keeping the old one.
  for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"LogAdmin", &a.LogAdmin},
                                   {"LogDays", &a.LogDays},
                                   {"LogTime", &a.LogTime},
                                   {"StatAdmin", &a.StatAdmin},
                                   {"StatDays", &a.StatDays},
                                   {"StatTime", &a.StatTime}})
    if (int rc = WriteOrDelete(g, kControl, key, *value)) return rc;
  return 0;
}

int Preferences::SaveAdministrator() {
  core::GatewayState& g = state_;
  core::AdminSettingsRec& a = state_.Records.AdminSettings;
  // Only a changed field touches PW: the stored hash cannot be shown, so an
  // untouched field keeps it as it is.
  if (passwordEdited_) {
    std::string pw;
    // An emptied field skips the hashing and is written as an empty PW, which removes the
    // password.
    if (!password_.empty()) {
      pw = platform::crypt::HashPassword(password_.substr(0, 255));
      // An empty hash means the hashing failed. It has to stop here, because writing it would look
      // the same as removing the password.
      if (pw.empty()) {
        ui::MessageBox("The password could not be stored.", "Error", ui::Icon::kStop, ui::Buttons::kOk);
        return fs::kAccessDenied;
      }
    }
    if (int rc = core::IniWriteValue(g, kAdminSection, "PW", pw, core::kDefaultIniFile)) return rc;
    // The record changes only after the write succeeded, so a failed one leaves the old hash in
    // use.
    a.PW = pw;
    // Back to the placeholder with the edit mark cleared; otherwise a second Save would hash the
    // placeholder as if it were the new password.
    password_ = pw.empty() ? std::string() : std::string(kPasswordPlaceholder);
    passwordEdited_ = false;
  }
  a.Hour = static_cast<std::uint8_t>(hourMode);
  if (int rc = core::IniWriteValue(g, kAdminSection, "Hour", hourMode == 12 ? "12" : "24", core::kDefaultIniFile))
    return rc;
  a.Scanning = scanning;
  if (int rc = core::IniWriteValue(g, kAdminSection, "Scanning", scanning ? "ON" : "OFF", core::kDefaultIniFile))
    return rc;
  // Loading or freeing the memory copy is the caller's, after OK.
  g.UserCacheOn = readUsers;
  return core::IniWriteValue(g, kAdminSection, "ReadUsers", readUsers ? "ON" : "OFF", core::kDefaultIniFile);
}

// Saves the pages in order and stops at the first failure, with pages before it already written. A
// page never loaded is skipped, because its fields do not hold the stored settings and writing
// them would replace those.
int Preferences::Save() {
  ui::BusyCursor busy;
  if (loaded_[kGateway])
    if (int rc = SaveGateway()) return rc;
  if (loaded_[kLogReports])
    if (int rc = SaveLogReports()) return rc;
  if (loaded_[kAdministrator])
    if (int rc = SaveAdministrator()) return rc;
  return 0;
}

}  // namespace qor::admin::setup
