/*
 * Starts an administrator on a fixture gateway: the settings edits are written first, Prepare then
 * names the directory on the command line, and RunStartup comes last so that it meets both.
 */
#include "admin/console/testing/admin_gateway.h"

#include <gtest/gtest.h>

#include "admin/console/startup.h"

namespace qor::admin::testing {

StartedAdmin::StartedAdmin(const Edits& iniEdits) {
  if (!iniEdits.empty()) {
    std::string ini = gw.Read("QOR3.INI");
    for (const auto& [from, to] : iniEdits) {
      std::size_t at = ini.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) ini.replace(at, from.size(), to);
    }
    gw.Write("QOR3.INI", ini);
  }
  gw.Prepare(s);
  NoPasswordHost host;
  EXPECT_EQ(RunStartup(host, s), StartupOutcome::kRun);
}

void AdminGateway::Prepare(AdminState& s) const { s.commandLine.gatewayDir = Path(); }

}  // namespace qor::admin::testing
