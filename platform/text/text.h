// The one set of ASCII text helpers every floor of the system uses. Case is
// folded for the letters a-z and A-Z only, and the blanks are the six ASCII
// white-space bytes: the bytes of the code pages (850 in the user directory,
// 1252 in settings) stay as they are. The system's own key rule, which also
// folds national letters, is not this: it lives in the core. Helpers that
// mean something narrower or wider say so in their names (Spaces: the byte
// 0x20 only; SpacesAndTabs; ControlsAndSpaces: every byte up to 0x20; Cp1252).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform::text {

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Blank, tab, CR, LF, form feed and vertical tab.
constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
// The blanks inside a line, where CR and LF still end it.
constexpr bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
// Empty, or nothing but blanks.
bool IsAllBlanks(std::string_view text);

std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
void UpperAsciiInPlace(std::string& text);
void LowerAsciiInPlace(std::string& text);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// Orders as the upper-cased texts would, byte by byte (unsigned).
bool LessNoCase(std::string_view a, std::string_view b);
// LessNoCase that also folds the code page 1252 letters \xE0-\xFE (not the
// division sign \xF7) onto \xC0-\xDE: the order of the administrator's
// sorted lists, whose texts are shown in that code page.
bool LessNoCaseCp1252(std::string_view a, std::string_view b);

// The text without blanks at either end, at the start, or at the end.
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimLeadingBlanks(std::string_view text);
std::string_view TrimTrailingBlanks(std::string_view text);
void TrimBlanksInPlace(std::string& text);
void TrimTrailingBlanksInPlace(std::string& text);
// The text with every blank taken out.
std::string WithoutBlanks(std::string_view text);

// Narrower trims, for fields whose tabs or line ends are part of the value.
std::string_view TrimSpaces(std::string_view text);
std::string_view TrimLeadingSpaces(std::string_view text);
std::string_view TrimTrailingSpaces(std::string_view text);
void TrimTrailingSpacesInPlace(std::string& text);
std::string_view TrimTrailingSpacesAndTabs(std::string_view text);
// A wider trim: every byte up to 0x20 (NUL and the other controls too).
std::string_view TrimControlsAndSpaces(std::string_view text);

// The lines of a text file, each without its "\n" or "\r\n"; a last line
// without an end counts, an end at the very end opens no empty line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace qor::platform::text
