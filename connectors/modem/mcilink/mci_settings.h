// What mcilink reads at start: QORMCI.INI of the program directory, else
// QOR3.INI there; the [MCIMAIL] keys, and every line kept as the settings
// copy in which the account sections are looked up at each call.
#pragma once

#include <string>
#include <vector>

#include "connectors/modem/common/modem_log.h"

namespace qor::connectors::mcilink {

struct MciSettings {
  std::string programDir;
  // Every line read; section headers normalised, the rest as read.
  std::vector<std::string> copy;
  bool readModuleFile = false;   // QORMCI.INI (else QOR3.INI)
  std::string logDir, logPath;
  std::string moduleDir;
  std::string port, baud, dataBits, stopBits, parity, tel, scriptFile;
  int intNight = 60;
  int officeInt = 60;
  int officeStart = 0;
  int officeEnd = 0;
  bool debug = false;
  int timeout = 180;
  // Bounds that no far end can stretch (seconds; bytes for a part): the
  // modem's initialisation and dialling, one answer of MCI Mail, the whole
  // call of an account, one received text or attachment part.
  int initLimit = 120;
  int answerLimit = 300;
  int callLimit = 3600;
  long long partLimit = 1000000;
};

enum class StartUp {
  kLoaded,
  kNoSettingsFile,   // neither file opened: the program ends after its box
  kNoSection,        // "Cannot find [MCIMAIL] section in QOR.INI"
  kNoDir,            // "Cannot find DIR= keyword in QOR.INI"
};

StartUp LoadMciSettings(const std::string& programDir, modem::ModemLog& log, MciSettings* settings);

}  // namespace qor::connectors::mcilink
