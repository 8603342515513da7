// A gateway directory for tests of the core's settings reader, lookups and
// queue: a temporary directory, the GatewayDir of a fresh GatewayState
// bound for the test, with identity conversion tables and a GATES\FILES
// folder, and writers for the user directory files. Everything the core
// keeps between calls lives in that state and goes with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/gateway_state.h"
#include "core/testing/local_clock.h"
#include "core/testing/temp_dir.h"
#include "core/user_record.h"

namespace qor::core::testing {

class CoreGateway {
 public:
  CoreGateway();
  ~CoreGateway();
  CoreGateway(const CoreGateway&) = delete;
  CoreGateway& operator=(const CoreGateway&) = delete;

  GatewayState& State() { return state_; }
  const std::string& Path() const { return dir_.Path(); }
  // Path + "/" + name, with "\\" in name turned into "/".
  std::string File(std::string_view name) const;
  void Write(std::string_view name, std::string_view data) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

  // The main settings file, then ReadGatewaySettings.
  void Settings(std::string_view text);

  // GATES\PRIV.DB and GATES\GROUP.DB from records in file order;
  // GATES\PRIV.INT and GATES\PRIV.QOR from (owner, address) pairs for the
  // records from 1 on (record 0 is written all zero).
  void Users(const std::vector<UserRecord>& records) const;
  void Groups(const std::vector<UserRecord>& records) const;
  void InternetAddresses(const std::vector<std::pair<std::int32_t, std::string>>& records) const;
  void GatewayAddresses(const std::vector<std::pair<std::int32_t, std::string>>& records) const;

 private:
  GatewayState state_;
  ScratchDir dir_;
  CurrentDirGuard cwd_;
};

// A live user: Id, group 0, active, primary addresses as given, every group
// value its own (no markers).
UserRecord MakeUser(std::int32_t id, std::int32_t primaryInternet, std::int32_t primaryGateway);
// A group record with GatewayActive and TranslatorActive as given.
UserRecord MakeGroup(std::int32_t id, std::uint8_t gatewayActive, std::int16_t translator = 0);

// Little-endian 16-bit words of a byte text.
std::vector<std::uint16_t> Words(const std::string& bytes);

}  // namespace qor::core::testing
