// The console's side of the administrator's test fixture: the fixture
// gateway (admin/forms/testing) with the administrator started on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "admin/console/admin_state.h"
#include "admin/console/startup.h"
#include "admin/forms/testing/fixture_gateway.h"
#include "core/testing/test_ui.h"

namespace qor::admin::testing {

class AdminGateway : public FixtureGateway {
 public:
  using FixtureGateway::FixtureGateway;
  // Points a state's command line at this directory.
  void Prepare(AdminState& state) const;
};

// A start-up host that is never asked for a password (the fixture has none).
class NoPasswordHost : public StartupHost {
 public:
  bool AskPassword(std::string*) override { return false; }
};

// The administrator started on a copy of tests/fixtures/gateway, its
// settings file first changed by iniEdits (each text replaced once); a box
// that nobody scripted fails the test.
struct StartedAdmin {
  using Edits = std::vector<std::pair<std::string, std::string>>;
  explicit StartedAdmin(const Edits& iniEdits = {});
  AdminGateway gw{true};
  core::testing::TestUi boxes;
  AdminState s;
};

}  // namespace qor::admin::testing
