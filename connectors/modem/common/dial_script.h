// Dial scripts: one-letter commands that say everything the module says to
// the modem. The connect part runs up to the line beginning "M", the
// disconnect part after it. The two modules read the same language with
// small differences (the dialect).
#pragma once

#include <string>

#include "connectors/modem/common/modem_line.h"
#include "connectors/modem/common/modem_log.h"
#include "connectors/modem/common/text_file.h"

namespace qor::connectors::modem {

enum class Dialect { kMcilink, kPagelink };

class DialScript {
 public:
  enum class Connect {
    kReachedM,   // the "M" line was reached
    kFailed,     // a wait failed
    kEnded,      // the script ended without an "M" line
  };

  DialScript(Dialect dialect, ModemLine& line, ModemLog& log) : dialect_(dialect), line_(line), log_(log) {}

  // Opens the script with OpenTextFile; the code, 0 on success.
  int Open(const std::string& path);
  bool IsOpen() const { return file_.IsOpen(); }
  void Close();

  // Runs the connect part from the first line. number: what "C" dials.
  Connect RunConnectPart(const std::string& number);
  // The "M" line the connect part stopped at ("" when none).
  const std::string& MLine() const { return mLine_; }
  // Opens the script again, skips past the first "M" line and runs the rest.
  // A script that cannot be opened counts as empty.
  void RunDisconnectPart();

  // The argument forms of a command line.
  static int NumberArgument(const std::string& line);
  static std::string QuotedArgument(const std::string& line);

 private:
  bool NextLine(std::string* line);
  bool Mci() const { return dialect_ == Dialect::kMcilink; }

  Dialect dialect_;
  ModemLine& line_;
  ModemLog& log_;
  TextFile file_;
  std::string path_;
  std::string mLine_;
};

}  // namespace qor::connectors::modem
