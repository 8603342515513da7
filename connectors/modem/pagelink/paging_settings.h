// What pagelink reads: QORPAGE.INI of the program directory, else QOR3.INI
// there, kept line by line as read; DIR and PREFIX of [PAGING]; and the
// provider sections, looked up in that copy at every call.
#pragma once

#include <string>
#include <vector>

#include "connectors/modem/common/modem_log.h"

namespace qor::connectors::pagelink {

struct PagingSettings {
  std::string programDir;
  std::vector<std::string> copy;   // every line as read
  std::string moduleDir;           // DIR of [PAGING]
  std::string prefix;              // PREFIX of [PAGING]
  std::string logPath;             // QOR3PAGE.LOG in the module directory
  // Bounds no provider can stretch (seconds): the modem's initialisation and
  // dialling, the answer to one page, the whole call of a provider.
  int initLimit = 120;
  int answerLimit = 120;
  int callLimit = 3600;
};

// False when neither file could be opened (the program ends after its box).
bool LoadPagingSettings(const std::string& programDir, modem::ModemLog& log, PagingSettings* settings);

// One provider section of the settings copy.
struct Provider {
  std::string name;
  std::string ext = "NR";
  std::string letter = "N";        // the protocol letter, after PROT
  std::string tel, port, baud, init;
  std::string id, pw;
  int maxMsg = 1000;
};

// The provider sections in order: every "[SMS" begins one ("[SMS:" + name +
// "]", or the old "[SMS" + letter + "]").
std::vector<Provider> ReadProviders(const std::vector<std::string>& copy);

// The name of an old-form section's letter ("T" -> "Telia GSM/SMS").
std::string OldProviderName(char letter);

}  // namespace qor::connectors::pagelink
