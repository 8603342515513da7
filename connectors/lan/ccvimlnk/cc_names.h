// The cc:Mail side of names and addresses: the escaping of a gateway name
// into cc:Mail's form and back, the header-only rule for recipients coming
// in, and the settings of the connector's section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/gateway_settings.h"

namespace qor::connectors::lan {

// "Smith John_X (Sales)" -> "Smith_John__X (Sales)": blanks around the name
// go, "_" doubles, a blank becomes "_"; a "(" part stays as it is.
std::string EscapeCcMailName(std::string_view name);
// "__" -> "_", "_" -> blank.
std::string UnescapeCcMailName(std::string_view name);

// The line of a recipient coming in from cc:Mail, and whether the engine
// must not deliver it (header-only): an address "name at PO" with a full
// name is written "full name at PO"; it is header-only unless the post
// office is one of the gateway's own gate names (FANDEMAND: also when it
// has no full name or no " at ").
struct IncomingRecipient {
  std::string line;
  bool headerOnly = false;
};
IncomingRecipient JudgeRecipient(std::string_view address, std::string_view fullName, bool fanDemand,
                                 const std::vector<std::string>& gateNames, const core::ConversionTable& input);

struct CcSettings {
  std::string dir;
  std::string gateName;
  std::string ccDir;
  std::string qor;
  std::string pw;
  int interval = 5;
  int charCode = 16;
  int bodyCode = 16;
  std::string rtfFile = "MSGCC.RTF";
  bool fanDemand = false;
  bool immediateSync = true;
  bool importExport = false;
  bool firstNameFirst = false;
  // The gate names of every other section, normalised and cut at "{".
  std::vector<std::string> gateNames;
};
// Reads the [CCMAIL] section of a settings file's text (each line through
// the input table and normalised). False when the file has no such section.
bool ParseCcSettings(std::string_view text, const core::ConversionTable& input, CcSettings* settings);
// The GATENAME values of the [CCMAIL] section of a settings file's text.
std::vector<std::string> CcSectionGateNames(std::string_view text, const core::ConversionTable& input);

// Splits a file's text into lines without their line ends.
std::vector<std::string> TextLines(std::string_view text);

}  // namespace qor::connectors::lan
