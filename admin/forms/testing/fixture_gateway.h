// A scratch gateway directory for the administrator's tests, console and
// setup alike: empty, or a copy of tests/fixtures/gateway; and the helpers
// its tests share (the build's programs, the screenshot folder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/testing/temp_dir.h"

namespace qor::core {
class UserDirectory;
}

namespace qor::admin::testing {

class FixtureGateway {
 public:
  // fixture: copy tests/fixtures/gateway into the directory.
  explicit FixtureGateway(bool fixture);
  ~FixtureGateway();
  FixtureGateway(const FixtureGateway&) = delete;
  FixtureGateway& operator=(const FixtureGateway&) = delete;

  const std::string& Path() const { return path_; }
  // Path + "/" + name, with "\\" in name turned into "/".
  std::string File(std::string_view name) const;
  std::string Read(std::string_view name) const;
  void Write(std::string_view name, std::string_view text) const;
  // Runs qorusers with these arguments ("@GW" stands for the directory); its
  // exit code.
  int QorUsers(const std::string& args) const;

 private:
  core::testing::ScratchDir dir_;
  std::string path_;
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
