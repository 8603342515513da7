/*
 * Opens a directory file for its test, cuts an address at its NUL and decides whether a user
 * counts as active.
 */
#include "admin/forms/record_reads.h"

#include "core/gateway_state.h"

namespace qor::admin {

bool OpenTest(core::GatewayState& g, core::DirectoryFileKind kind) {
  return core::CheckFile(g, core::DirectoryFileName(g, kind), true, false) == 0;
}

std::string AddressText(const core::AddressRecord& a) {
  std::string t = a.Address();
  // Without a NUL, find gives npos and substr keeps the whole text.
  return t.substr(0, t.find('\0'));
}

bool UserActive(const core::UserRecord& u, int groupGatewayActive) {
  if (u.GatewayActive() == 0) return false;
  if (u.GatewayActive() == core::kGroupValue8) return groupGatewayActive != 0;
  return true;
}

}  // namespace qor::admin
