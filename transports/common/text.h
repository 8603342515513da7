// Small text helpers of the transports: the platform's one set of ASCII
// helpers under the names the transports call. Case is folded for ASCII
// letters only: the bytes of other code pages stay as they are.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace qor::transports {

inline char UpperAsciiChar(char c) { return platform::text::UpperAscii(c); }
inline std::string UpperAscii(std::string_view text) { return platform::text::UpperAscii(text); }
using platform::text::EqualsNoCase;
using platform::text::StartsWithNoCase;
// Without blanks at either end.
inline std::string TrimBlanks(std::string_view text) { return std::string(platform::text::TrimBlanks(text)); }

}  // namespace qor::transports
