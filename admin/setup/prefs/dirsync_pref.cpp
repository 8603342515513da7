/*
 * Holds the dialog's choices as plain fields and lists, copied out of the settings records by a
 * load per page and written back by Save. Open loads General alone; LoadExport must run before the
 * export lists mean anything. Export choices live in working copies of each module's slots, and
 * the ticks on show reach them through StoreChoices, which runs on a change of module and again in
 * Save. A page that was never loaded is left out of Save, so its settings stay as they are.
 */
#include "admin/setup/prefs/dirsync_pref.h"

#include <stdexcept>

#include "core/gateway_state.h"
#include "admin/setup/common/schedule_page.h"
#include "admin/setup/prefs/report_user.h"
#include "core/dos_time.h"
#include "core/settings_text.h"

namespace qor::admin::setup {

namespace {

constexpr char kControl[] = "Control";

// The hour mode of the administrator: 12 or 24.
int HourMode(const core::GatewayState& state) { return state.Records.AdminSettings.Hour == 12 ? 12 : 24; }

// Brings a stored time to the full 24-hour form by adding zero minutes: "23" becomes "23.00". A
// text the time code rejects counts as midnight, so a missing start time loads as "00.00".
std::string In24Hours(std::string text) {
  try {
    core::AddMinutesToTimeText(text, 0, 24);
  } catch (const std::invalid_argument&) {
    text = "0.00";
    core::AddMinutesToTimeText(text, 0, 24);
  }
  return text;
}

}  // namespace

// The position in this table is the module number used everywhere here. DirSyncFlag and Slots
// switch on the same numbers, so a change of order has to be made in all three.
const std::array<DirSyncModule, kDirSyncModules>& DirSyncModules() {
  static const std::array<DirSyncModule, kDirSyncModules> kModules = {{
      {"cc:Mail", "ccMail", "CCMAIL"},
      {"Lotus Notes", "Notes", "NOTES"},
      {"MS Mail", "MSMail", "MSMAIL"},
      {"MS Exchange", "Exchange", "EXCHANGE"},
      {"Novell GroupWise", "GroupWise", "GROUPWISE"},
  }};
  return kModules;
}

DirSyncPref::DirSyncPref(core::GatewayState& state) : state_(state) {}

bool& DirSyncPref::DirSyncFlag(int module) {
  core::SettingRecords& r = state_.Records;
  switch (module) {
    case 0: return r.CcMailSettings.DirSync;
    case 1: return r.NotesSettings.DirSync;
    case 2: return r.MsMailSettings.DirSync;
    case 3: return r.ExchangeSettings.DirSync;
    default: return r.GroupWiseSettings.DirSync;
  }
}

// Gives the record's own array, so an assignment through it changes the live settings. Numbers
// outside 0 to 3 fall to GroupWise; callers pass table positions only.
core::NoExportArray& DirSyncPref::Slots(int module) {
  core::SettingRecords& r = state_.Records;
  switch (module) {
    case 0: return r.CcMailSettings.NoExportList;
    case 1: return r.NotesSettings.NoExportList;
    case 2: return r.MsMailSettings.NoExportList;
    case 3: return r.ExchangeSettings.NoExportList;
    default: return r.GroupWiseSettings.NoExportList;
  }
}

void DirSyncPref::Open() {
  loaded_ = {};
  LoadGeneral();
}

void DirSyncPref::LoadGeneral() {
  loaded_[kGeneral] = true;
  for (int m = 0; m < kDirSyncModules; ++m) included[static_cast<std::size_t>(m)] = DirSyncFlag(m);
  core::ControlSettingsRec& c = state_.Records.ControlSettings;
  reportTo = c.SyncAdmin;
  // The record keeps the 24-hour form from here on, as the time field does.
  c.SyncTime = In24Hours(c.SyncTime);
  startAt = c.SyncTime;
  days = {};
  // SyncDays is a string of digits, '1' for days[0] up to '7' for days[6]: "17" sets the first and
  // the last. Other characters are skipped and a repeated digit changes nothing.
  for (char d : c.SyncDays)
    if (d >= '1' && d <= '7') days[static_cast<std::size_t>(d - '1')] = true;
}

// Converts a copy for display; startAt itself stays in 24-hour form, which StepStart and Save rely
// on.
std::string DirSyncPref::StartText() const {
  std::string text = startAt;
  core::AddMinutesToTimeText(text, 0, HourMode(state_));
  return text;
}

void DirSyncPref::StepStart(int direction) { startAt = StepTimeText(startAt, direction >= 0 ? 1 : -1, 24); }

void DirSyncPref::TakeReportUser(std::int32_t user) { reportTo = ReportAddressOf(state_, user); }

void DirSyncPref::LoadExport() {
  loaded_[kExport] = true;
  // With no module shown, the StoreChoices call inside ShowTargets does nothing. Otherwise it
  // would overwrite the slots just copied from the record with ticks from an earlier load.
  shown_ = -1;
  targets_.clear();
  ticks_.clear();
  for (int m = 0; m < kDirSyncModules; ++m) working_[static_cast<std::size_t>(m)] = Slots(m);
  ShowTargets(0);
}

// Rebuilds the shown module's slots from the unticked rows, packed to the front in table order.
// Entries that match no module's key are therefore dropped for a module that was shown, while one
// never shown keeps them.
void DirSyncPref::StoreChoices() {
  if (shown_ < 0) return;
  core::NoExportArray& slots = working_[static_cast<std::size_t>(shown_)];
  slots = {};
  std::size_t next = 0;
  for (std::size_t i = 0; i < targets_.size(); ++i)
    if (!ticks_[i] && next < slots.size()) slots[next++] = DirSyncModules()[static_cast<std::size_t>(targets_[i])].exportKey;
}

void DirSyncPref::ShowTargets(int module) {
  if (module < 0 || module >= kDirSyncModules) return;
  // Has to come before the lists are cleared, since they still hold the ticks of the module shown
  // until now.
  StoreChoices();
  targets_.clear();
  ticks_.clear();
  const core::NoExportArray& slots = working_[static_cast<std::size_t>(module)];
  for (int m = 0; m < kDirSyncModules; ++m) {
    if (m == module) continue;
    // A target is ticked unless its key stands in a slot: slots holding only "NOTES" leave the
    // Lotus Notes row unticked and the others ticked.
    bool ticked = true;
    for (const std::string& s : slots)
      if (s == DirSyncModules()[static_cast<std::size_t>(m)].exportKey) ticked = false;
    targets_.push_back(m);
    ticks_.push_back(ticked);
  }
  shown_ = module;
}

void DirSyncPref::Tick(int row, bool ticked) {
  if (row >= 0 && row < static_cast<int>(ticks_.size())) ticks_[static_cast<std::size_t>(row)] = ticked;
}

int DirSyncPref::Save() {
  core::GatewayState& g = state_;
  const auto& ini = core::kDefaultIniFile;
  // The first failed write ends Save with its code, so a failure here also keeps the Export page
  // from being written.
  if (loaded_[kGeneral]) {
    for (int m = 0; m < kDirSyncModules; ++m) {
      DirSyncFlag(m) = included[static_cast<std::size_t>(m)];
      if (int rc = core::IniWriteValue(g, DirSyncModules()[static_cast<std::size_t>(m)].section, "DirSync",
                                       DirSyncFlag(m) ? "ON" : "OFF", ini))
        return rc;
    }
    core::ControlSettingsRec& c = state_.Records.ControlSettings;
    c.SyncAdmin = reportTo;
    // Only the hour is stored: "22.00" is written as "22", and LoadGeneral adds the minutes again.
    c.SyncTime = startAt.substr(0, startAt.find('.'));
    c.SyncDays.clear();
    for (std::size_t d = 0; d < days.size(); ++d)
      if (days[d]) c.SyncDays += static_cast<char>('1' + d);
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"SyncAdmin", &c.SyncAdmin},
                                     {"SyncTime", &c.SyncTime},
                                     {"SyncDays", &c.SyncDays}})
      if (int rc = core::IniWriteValue(g, kControl, key, *value, ini)) return rc;
  }
  if (loaded_[kExport]) {
    // The ticks of the module on show have not reached its working slots yet.
    StoreChoices();
    for (int m = 0; m < kDirSyncModules; ++m) {
      const char* section = DirSyncModules()[static_cast<std::size_t>(m)].section;
      // The key can stand on several lines, one for each target, so the old ones go before the new
      // are appended; appending alone would bring back targets that were ticked again.
      if (int rc = core::IniDeleteKey(g, section, "NoExport", ini)) return rc;
      Slots(m) = working_[static_cast<std::size_t>(m)];
      for (const std::string& slot : Slots(m))
        if (!slot.empty())
          if (int rc = core::IniAppendValue(g, section, "NoExport", slot, ini)) return rc;
    }
  }
  return 0;
}

}  // namespace qor::admin::setup
