// A gateway directory for directory-synchronisation tests: the settings of
// the six LAN systems, an empty user directory, a manual clock and a pump
// that drives the stand-ins of the other side.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "admin/dirsync/dirsync.h"
#include "admin/dirsync/testing/standins.h"
#include "core/testing/core_gateway.h"
#include "core/user_record.h"

namespace qor::admin::dirsync::testing {

// QOR3.INI of the tests: one module directory per system (CCMAIL, NOTES,
// MSMAIL, GROUPWISE with API, EXCHANGE, MHS), gate names HQ, NOTESPO,
// MSPO, GWPO, EXPO, MHSPO, the Internet domain acme.com, the administrator
// Admin@HQ, and extra lines per section.
std::string SettingsText(std::string_view control = "SYNCADMIN=\r\n", std::string_view extra = {},
                         std::string_view extraSection = {});

// The gate name and module directory of a kind.
std::string GateOf(int kind);
std::string DirOf(int kind);
std::string NameOf(int kind);

class SyncGateway {
 public:
  SyncGateway();
  core::testing::CoreGateway& Core() { return core_; }
  core::GatewayState& State() { return core_.State(); }
  const std::string& Path() const { return core_.Path(); }
  std::string File(std::string_view name) const { return core_.File(name); }
  void Write(std::string_view name, std::string_view text) const { core_.Write(name, text); }
  std::string Read(std::string_view name) const { return core_.Read(name); }
  bool Exists(std::string_view name) const { return core_.Exists(name); }
  std::string Log() const { return core_.Exists("GATES/MANDRSYN.LOG") ? core_.Read("GATES/MANDRSYN.LOG") : ""; }

  // Writes the settings and reads them.
  void Settings(const std::string& text);
  // Adds a user with a gateway address and, when given, an Internet
  // address; returns its number.
  std::int32_t AddUser(std::string_view first, std::string_view last, std::string_view gateway,
                       std::string_view internet = {}, std::int32_t group = 0);

  // Live users as "First Last <gateway>, <internet>..." lines, sorted.
  std::vector<std::string> Users() const;
  // The bytes of the four user directory files, for comparisons.
  std::string DirectoryBytes() const;

  // One run of kind with the stand-in as the other side; Stop at pump
  // stopAt when given.
  void Run(int kind, bool exportUsers = true, bool importUsers = true, int stopAt = -1);
  DirectorySync& Sync() { return *sync_; }
  tests::dirsync::PumpDriver& Driver() { return *driver_; }
  core::testing::LocalClock& Clock() { return clock_; }
  // The stand-in of the other side (made on first use).
  tests::dirsync::ConnectorStandIn& StandIn(int kind);
  // Messages in GATES\FILES: the lines of each .MSG.
  std::vector<std::vector<std::string>> Messages() const;

 private:
  core::testing::LocalClock clock_;
  core::testing::CoreGateway core_;
  tests::dirsync::ScopedPumpDriver driver_;
  std::unique_ptr<DirectorySync> sync_;
  std::vector<std::unique_ptr<tests::dirsync::ConnectorStandIn>> standIns_;
  std::vector<int> standInKinds_;
};

}  // namespace qor::admin::dirsync::testing
