// Text helpers the administrator's forms and the core share: path splitting,
// character counting and replacement, integers, message boxes and help, and
// the packing of the administrator password.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/ui.h"

namespace qor::core {

class GatewayState;

// Removes trailing backslashes; then Tail is the text after the N-th
// backslash from the end (at most 255 characters) and Path keeps the text
// before it. N = 0 only removes the trailing backslashes. With fewer than N
// backslashes Path stays whole and Tail is empty.
void SplitPath(std::string& path, int n, std::string& tail);
int CountChar(char ch, std::string_view text);
void StripTrailingChar(std::string& text, char ch);
void RemoveChar(std::string& text, char ch);
// Replaces every ch by replacement, or removes it when replacement is '\0'.
// Returns the number of occurrences.
int ReplaceChar(std::string& text, char ch, char replacement);
// Decimal digits with an optional sign, within 32-bit signed range.
bool IsInteger(std::string_view text);

// A message box without owner window; returns the button chosen.
int ShowMessageBox(std::string_view text, std::string_view caption,
                   platform::ui::Icon icon = platform::ui::Icon::kNone,
                   platform::ui::Buttons buttons = platform::ui::Buttons::kOk);
// Opens GatewayDir\QOR3.HLP on topic context (context >= 0); a missing help
// file is reported by the existence test's box.
void ShowHelp(const GatewayState& state, int context);

// Packs password bytes three to four symbols of a 64-character alphabet, and
// back. Results are cut to capacity. 0, or -1 when a symbol is not in the
// alphabet.
int PackPassword(std::string_view bytes, std::string& text, std::size_t capacity);
int UnpackPassword(std::string_view text, std::string& bytes, std::size_t capacity);

}  // namespace qor::core
