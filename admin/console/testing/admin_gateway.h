// A scratch gateway directory for the administrator's tests: empty, or a copy
// of tests/fixtures/gateway, with the core bound to it and everything the
// core keeps between calls put back at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "admin/console/admin_state.h"
#include "admin/console/startup.h"
#include "core/testing/temp_dir.h"
#include "core/testing/test_ui.h"

namespace qor::admin::testing {

class AdminGateway {
 public:
  // fixture: copy tests/fixtures/gateway into the directory.
  explicit AdminGateway(bool fixture);
  ~AdminGateway();
  AdminGateway(const AdminGateway&) = delete;
  AdminGateway& operator=(const AdminGateway&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const;
  std::string Read(std::string_view name) const;
  void Write(std::string_view name, std::string_view text) const;
  // Points a state's command line at this directory.
  void Prepare(AdminState& state) const;
  // Runs qorusers with these arguments; its exit code.
  int QorUsers(const std::string& args) const;

 private:
  core::testing::TempDir dir_;
  std::string path_;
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

// Appends a user record without any address to the user directory's
// PRIV.DB; the new user's number.
std::int32_t AppendBareUser(core::UserDirectory& directory);

// Copies a directory tree.
void CopyTree(const std::string& from, const std::string& to);
// The build's folder of programs.
std::string BinDir();
// build/tests/artifacts, created.
std::string ArtifactsDir();

}  // namespace qor::admin::testing
