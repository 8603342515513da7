// The per-system reset: the users that came from chosen LAN systems are
// removed and their next synchronisation starts afresh.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::dirsync {

struct ResetSystem {
  std::string_view caption;
  std::string_view section;
};
// The systems of the reset dialog, in its order.
inline constexpr std::array<ResetSystem, 5> kResetSystems = {{{"cc:Mail", "ccMail"},
                                                              {"Lotus Notes", "Notes"},
                                                              {"MS Mail", "MSMail"},
                                                              {"MS Exchange", "Exchange"},
                                                              {"Novell GroupWise", "GroupWise"}}};

// One system: its previous list goes (the next run is a first run), MS
// Mail's address file is moved aside under the backup number, and the
// system's post offices are added to postOffices (normalised).
void ResetSystemDirSync(core::GatewayState& gateway, std::string_view section, const std::string& backupNumber,
                        std::vector<std::string>& postOffices);

// The reset of some systems: a numbered backup of the user files, then each
// checked system, then every user with a gateway address on one of their
// post offices is zeroed with its Internet addresses. Returns the backup
// number. IoError when the backup or the user files fail.
std::string ResetChosenSystems(core::GatewayState& gateway, const std::array<bool, 5>& checked);

}  // namespace qor::admin::dirsync
