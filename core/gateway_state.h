// The state of one program that uses the gateway library: where the
// gateway lives, the settings read from it, the conversion tables, the
// setting records, the user directory with its record buffers, the address
// indexes and the session log. A program creates one at start and passes it
// to the routines that need it; a test creates one per test. Nothing of it
// is process-wide: two objects never see each other's values.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/gateway_settings.h"
#include "core/module_ini.h"
#include "core/session_log.h"
#include "core/settings_records.h"
#include "core/user_directory.h"
#include "core/user_record.h"

namespace qor::core {

struct AddressIndexes;

class GatewayState {
 public:
  GatewayState();
  ~GatewayState();
  GatewayState(const GatewayState&) = delete;
  GatewayState& operator=(const GatewayState&) = delete;

  // ---- start-up state -------------------------------------------------------
  // The gateway directory ("C:\\QOR"), as the administrator names it. It is
  // also the core's own copy: every relative name of the system
  // ("GATES\\PRIV.DB", "QOR3.INI") resolves against it, never against the
  // process's working directory. Empty: the working directory.
  std::string GatewayDir;
  // The main settings file, a name relative to GatewayDir.
  std::string IniFileName = "QOR3.INI";
  // The user directory is held in memory: its files are not tested before use.
  bool UserCacheOn = false;
  // The directory access probe runs ([Administrator] CheckAccess).
  bool CheckAccessOn = true;

  // ---- the core's settings reader ------------------------------------------
  GatewaySettings Settings;
  // See ReadGatewaySettings: every line of the settings file, each ended by
  // "\r", the whole ended by "["; empty when no settings file was read.
  std::string SettingsText;
  // The Internet domain of the section ReadInternetGateName chose.
  std::string InternetDomain;
  // Loaded from UNIX.ICV and UNIX.OCV; identity until then.
  ConversionTable InputTable = IdentityTable();
  ConversionTable OutputTable = IdentityTable();

  // ---- the administrator's setting records ---------------------------------
  SettingRecords Records;
  // Where module settings generation takes its time zone and pause window:
  // nothing (empty values) until LoadSettingRecords points it at Records.
  const ModuleStartupSource* ModuleStartup = nullptr;
  const RecordsStartupSource RecordsSource{Records};

  // ---- the user directory ----------------------------------------------------
  UserDirectory Users{*this};
  // The administrator's shared record buffers.
  UserRecord UserRec;
  UserRecord GroupRec;
  AddressRecord GatewayAddressRec;
  AddressRecord InternetAddressRec;

  // ---- address indexes and the session log ---------------------------------
  AddressIndexes& Indexes() { return *indexes_; }
  SessionLogFile SessionLog;

  // ---- names -------------------------------------------------------------------
  // A name of the system resolved against GatewayDir: name itself when it is
  // absolute (a drive or a leading separator) or GatewayDir is empty. A
  // relative GatewayDir is taken from the working directory, so that a
  // resolved name is absolute and resolving it again changes nothing.
  std::string Path(std::string_view name) const;
  // GatewayDir\GATES\name.
  std::string GatesPath(std::string_view name) const;
  // IniFileName in GatewayDir.
  std::string IniPath() const;

 private:
  std::unique_ptr<AddressIndexes> indexes_;
};

}  // namespace qor::core
