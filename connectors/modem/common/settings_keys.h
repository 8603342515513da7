// Keys of the modem modules' settings sections. A key matches when the
// normalised line begins with its name and "="; its value is taken either
// from the normalised line or from the line as read, from the column right
// after the name and "=" (so a value from the line as read keeps blanks and
// case but counts columns from the start of the line).
#pragma once

#include <string>
#include <string_view>

namespace qor::connectors::modem {

bool KeyMatches(std::string_view normalisedLine, std::string_view key);
std::string ValueFromNormalised(std::string_view normalisedLine, std::string_view key);
std::string ValueFromLine(std::string_view line, std::string_view key);
// A whole decimal number, optionally signed, with nothing else around it.
bool ParseWholeNumber(std::string_view text, int* value);
// A bound is never switched off: anything but a positive whole number gives
// the default.
int PositiveOr(std::string_view value, int fallback);

}  // namespace qor::connectors::modem
