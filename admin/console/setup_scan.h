// The setup error scan: every module's settings checked for what is missing
// or wrong, each finding a row (error or warning, the module's prefix and the
// message) with the item kind whose dialog repairs it. Errors of a LAN or MCI
// Mail module set its stop flag. A few settings with an obvious default are
// repaired on the way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "admin/console/admin_state.h"

namespace qor::admin {

inline constexpr int kSeverityError = 1;
inline constexpr int kSeverityWarning = 2;

struct ScanRow {
  int kind = kNoItem;  // the ItemKind Properties opens
  int severity = 0;    // kSeverityError or kSeverityWarning
  int check = 0;       // the check number (a channel's slot)
  std::string text;    // prefix and message
};

// The key line behind a row: kind, TAB, severity, TAB TAB, check, TAB TAB TAB, text.
std::string ScanRowKeyLine(const ScanRow& row);

// Runs the scan over state's records (fix-ups change the settings file and
// the records) and sets state.moduleStopFlags. Returns true when nothing was
// found or scanning is off (rows then untouched). status shows the status
// line: "Scanning the Setup..." while the scan runs, empty after it.
using StatusLine = std::function<void(const std::string&)>;
bool ScanSetup(AdminState& state, std::vector<ScanRow>& rows, const StatusLine& status = {});

}  // namespace qor::admin
