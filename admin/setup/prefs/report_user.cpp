/*
 * Follows a user number through the user file to its primary gateway address number, then reads
 * that record's text from the address file and cuts it for the report field.
 */
#include "admin/setup/prefs/report_user.h"

#include "core/gateway_state.h"
#include "core/io_error.h"
#include "core/normalise.h"
#include "core/user_directory.h"

namespace qor::admin::setup {

std::string ReportAddressOf(core::GatewayState& state, std::int32_t user) {
  core::UserDirectory& d = state.Users;
  std::string address;
  try {
    d.UserFile.Reset();
    d.GatewayAddressFile.Reset();
    core::UserRecord r;
    d.UserFile.Seek(user);
    if (d.UserFile.Read(r) == 0 && r.PrimaryGatewayAddress() > 0) {
      core::AddressRecord a;
      d.GatewayAddressFile.Seek(r.PrimaryGatewayAddress());
      if (d.GatewayAddressFile.Read(a) == 0) address = a.Address();
    }
  } catch (const core::IoError&) {
    // Failures end here and not in a return, so both files are still closed below.
    address.clear();
  }
  d.UserFile.Close();
  d.GatewayAddressFile.Close();
  core::OemToAnsiText(address);
  if (address.size() > 251) address.resize(251);
  return address;
}

}  // namespace qor::admin::setup
