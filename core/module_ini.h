// Generation of each connection module's own settings file from the main
// settings file: the common start-up values followed by a copy of the
// module's section, written whole and marked read-only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::core {

class GatewayState;

// Where the start-up values come from (the administrator's setting records).
class ModuleStartupSource {
 public:
  virtual ~ModuleStartupSource() = default;
  // [XQTStartup] TZ and Pause.
  virtual std::string TimeZone() const = 0;
  virtual std::string PauseWindow() const = 0;
};

// The module file of a normalised section name ("SMTP" -> "QORSMTP.INI"),
// "" for sections that have none. NETWORK:... maps like SMTP; the paging
// providers ("SMS:" + name, the old "SMS" + letter) go with PAGING.
std::string ModuleIniFileName(std::string_view normalisedSection);

// Writes every module settings file from the main settings file.
void GenerateModuleInis(GatewayState& state);
void GenerateModuleInis(GatewayState& state, const ModuleStartupSource& source);

// One section's file. header is the normalised section name as written
// between the brackets; append adds to the file just written (MCI accounts).
// Returns true when the file was written.
struct ModuleSection {
  std::string name;               // normalised, NETWORK:... already SMTP
  std::string header;             // the header line to write; empty: "[" + name + "]"
  std::string dir;                // normalised DIR value
  std::vector<std::string> lines; // as in the main settings file
};
bool WriteModuleIni(const GatewayState& state, const ModuleSection& section, bool append, std::string_view timeZone,
                    std::string_view pauseWindow);

// Copies the conversion tables from the gateway directory into directory;
// a table that cannot be copied is skipped.
void CopyConversionTables(const GatewayState& state, std::string_view directory);

}  // namespace qor::core
