// Names of the files mcilink leaves for the engine, and its receipts.
#pragma once

#include <optional>
#include <string>

#include "connectors/modem/common/modem_log.h"

namespace qor::connectors::mcilink {

enum class NameTest {
  kExists,   // error reports and receipts: free while no such file is listed
  kOpens,    // inbound and attachment files: free when the test open finds nothing
};

// A fresh "QOR" + five letters name (without extension) whose files with each
// of the extensions are free in dir. Draws again while a name is taken; when
// the test keeps failing for another reason the search gives up, logs it and
// gives nothing.
std::optional<std::string> UniqueName(const std::string& dir, std::initializer_list<const char*> extensions,
                                      NameTest test, modem::ModemLog& log);

// The four-line receipt in RECEIPT below the module directory.
void WriteMciReceipt(const std::string& moduleDir, modem::ModemLog& log, const std::string& login,
                     const std::string& requestLine, const std::string& subject, const std::string& text);

}  // namespace qor::connectors::mcilink
