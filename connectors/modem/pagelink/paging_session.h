// One call of pagelink: every provider section with queued recipients is
// dialled, its queue sets are served with the provider's protocol up to its
// per-call limit, a report is written for each set, and the recipients not
// attempted move to an overflow set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connectors/modem/common/modem_line.h"
#include "connectors/modem/common/modem_log.h"
#include "connectors/modem/common/port_opener.h"
#include "connectors/modem/pagelink/paging_protocols.h"
#include "connectors/modem/pagelink/paging_settings.h"

namespace qor::connectors::pagelink {

// Copies a file in blocks of 2048 bytes. On failure it logs "CopyFile: Error
// opening " + the file (and the code for the target) and gives false.
bool PagingCopyFile(const std::string& source, const std::string& target, modem::ModemLog& log);

// The smallest n from 10001 for which OUT holds no "QOR" + n + ".DAT"; none
// when the numbers run out or the test opens keep failing for another reason.
std::optional<int> OverflowNumber(const std::string& outDir, modem::ModemLog& log);

class PagingSession {
 public:
  PagingSession(const PagingSettings& settings, modem::ModemLog& log, modem::ModemLine& line,
                modem::PortOpener opener);

  // Works through every provider section, after finishing the sets a call
  // that was ended (killed) left half-done.
  void Run();
  // Finishes every set whose progress file says it was done with.
  void FinishInterruptedSets();
  void CallProvider(const Provider& provider, const std::vector<std::string>& sets);

 private:
  // Serves one queue set; false when no further set may be taken.
  bool ServeSet(const Provider& provider, PagingProtocols::Context& context, const std::string& setName);
  // The end of a set: the recipients not attempted to an overflow set (or
  // kept in the set when none can be made), the report, the files gone.
  // outcomes: the report lines; done: the recipient lines they stand for.
  void FinishSet(const std::string& setName, const std::vector<std::string>& outcomes,
                 const std::vector<std::string>& rest, int overflow, bool recovering);
  std::vector<std::string> TextLines(const std::string& path);

  const PagingSettings& s_;
  modem::ModemLog& log_;
  modem::ModemLine& line_;
  modem::PortOpener opener_;
  PagingProtocols protocols_;
  std::string outDir_, inDir_;
};

}  // namespace qor::connectors::pagelink
