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

// The error report left for an outbound file whose delivery failed while
// the file stays queued: a later call that delivers the file removes the
// report. One small file per outbound file in ERRLINK below the module
// directory holds the report's name and the outbound file's size and time,
// so that a new file under an old name never takes an old report with it.
inline constexpr const char* kLinkFolder = "ERRLINK";
std::string OutboundStamp(const std::string& outboundPath);
std::optional<std::string> LinkedReport(const std::string& moduleDir, const std::string& outName,
                                        const std::string& stamp);
int LinkReport(const std::string& moduleDir, const std::string& outName, const std::string& stamp,
               const std::string& reportName);
void UnlinkReport(const std::string& moduleDir, const std::string& outName);

// The four-line receipt in RECEIPT below the module directory.
void WriteMciReceipt(const std::string& moduleDir, modem::ModemLog& log, const std::string& login,
                     const std::string& requestLine, const std::string& subject, const std::string& text);

}  // namespace qor::connectors::mcilink
