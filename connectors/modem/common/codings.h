// The small text codings of the modem modules: caret notation in dial
// scripts ("^M" is CR), the number argument of a script command, and the
// percent escapes of MCI Mail lines ("%0D").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::connectors::modem {

// "^X" becomes the byte X - 64, lowered by another 32 while above 32 ("^m"
// and "^M" both give CR); a "^" at the very end stays.
std::string DecodeCaretNotation(std::string_view text);
// Drops trailing characters that are not digits ("30 sec" -> "30").
std::string StripTrailingNonDigits(std::string_view text);
// Two upper-case hexadecimal digits -> their byte; false for anything else.
bool DecodeHexPair(char high, char low, std::uint8_t* value);
// A trailing "%" is dropped; "%" and a valid pair become that byte; any other
// "%" stays. A decoded byte is never examined again.
std::string DecodePercentEscapes(std::string_view text);

}  // namespace qor::connectors::modem
