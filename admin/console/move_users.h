// Moving users to another group: the groups the picker offers, the lookup of
// the chosen one, and the move itself (each user's GroupNo rewritten in its
// own record, nothing else of it touched).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/gateway_state.h"

namespace qor::admin {

struct TargetGroup {
  std::string storedName;   // FirstName as GROUP.DB holds it (OEM)
  std::int32_t number = 0;
};

// Record 0 and every record with Id > 0 of GROUP.DB, in file order. False
// when GROUP.DB fails its open test (no box) or cannot be read.
bool ReadTargetGroups(core::GatewayState& g, std::vector<TargetGroup>& groups);

// The number of the first group whose stored name equals name exactly; -1
// when none does.
std::int32_t TargetGroupNumber(const std::vector<TargetGroup>& groups, const std::string& storedName);

// The open tests of a move, with their boxes: GROUP.DB and PRIV.DB.
bool MoveFilesUsable(core::GatewayState& g);

// Sets GroupNo of each user (record numbers of PRIV.DB, 1 and above) to
// target, record by record in place. A record that cannot be read is left
// as it is; a failed read or write throws IoError, the users before it moved.
void MoveUsersToGroup(core::GatewayState& g, const std::vector<std::int32_t>& users, std::int32_t target);

}  // namespace qor::admin
