// Usage statistics: the counters the engine adds up in the user directory,
// shown for a group, for the selected users or for the whole gateway, and
// the reset that writes every counter to STAT.TXT before clearing it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "admin/forms/item_kind.h"
#include "core/gateway_state.h"
#include "core/user_record.h"

namespace qor::admin {

// The order of the totals in StatRec.
enum StatTotal { kStatInternet, kStatLocal, kStatMciMail, kStatMciFax, kStatMciTelex, kStatMciPostal,
                 kStatMciCourier, kStatTotals };

struct StatRec {
  std::string name;                       // ANSI
  std::int32_t count = 0;
  std::int32_t resetDate = 0;             // DOS date-time; 0 = none
  std::array<std::int32_t, kStatTotals> totals{};   // kilobytes
};

// Adds one record: its messages and each byte counter divided by 1024 (per
// record, so 3000 + 1500 bytes make 2 + 1 kb).
void AddToStatRec(const core::UserRecord& r, StatRec& rec);

// Fills rec by the main window's properties kind: kGroupItem the group
// currentGroup, kUserItem the selected users, anything else the gateway's own record 0 of
// PRIV.DB. False when the command ends here: a file failed its open test
// (its box was shown) or no user is selected.
bool FillStatistics(core::GatewayState& g, int kind, std::int32_t currentGroup,
                    const std::vector<std::int32_t>& selectedUsers, StatRec& rec);

// The dialog's caption for the kind and the name.
std::string StatisticsCaption(int kind, const std::string& name);
// "Last Reset:": the date with the full month and the time, or "-".
std::string LastResetText(std::int32_t date, int hourMode);
// A total with " kb".
std::string KbText(std::int32_t kb);

// The STAT.TXT lines (without line end) of a group record and of a user
// record with its two primary addresses; texts OEM in, ANSI out.
std::string StatGroupLine(const core::UserRecord& group);
std::string StatUserLine(const core::UserRecord& user, const std::string& gatewayAddress,
                         const std::string& internetAddress);

// The reset of "&Reset All": every taken record of GROUP.DB and then PRIV.DB
// gets its line in STAT.TXT and is then cleared and stamped with the time,
// in one save of the directory (a damaged or busy directory changes
// nothing). The lines are on disk before any record is cleared, and
// STAT.TXT holds them even when the save stops half way. False with the
// reason in *error when it failed.
bool ResetStatistics(core::GatewayState& g, std::string* error);

// The box after the reset.
std::string ResetDoneText(const core::GatewayState& g);

}  // namespace qor::admin
