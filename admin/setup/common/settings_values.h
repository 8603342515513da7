// Settings reads and value checks the setup dialogs share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::core {
class GatewayState;
}

namespace qor::admin::setup {

// The values of every Key line of the main settings file's first Section,
// in file order, as written (keys and section compared normalised). Empty
// when there are none or the file cannot be opened (the open test shows
// why).
std::vector<std::string> ReadKeyValues(const core::GatewayState& state, std::string_view section,
                                       std::string_view key);

// A typed value as a settings line can hold it: the text before its first
// CR, LF or NUL (a pasted block keeps its first line).
std::string SingleLine(std::string_view text);

// Writes a password key of the main settings file (the modules read it in
// clear) and narrows the file to its owner. IniWriteValue's code.
int WritePassword(const core::GatewayState& state, std::string_view section, std::string_view key,
                  std::string_view value);

// The text without its trailing backslashes.
std::string WithoutTrailingBackslashes(std::string_view text);

}  // namespace qor::admin::setup
