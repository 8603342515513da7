// Fixed tables between OEM code page 850 (user directory text) and ANSI code
// page 1252 (settings and interface text), and to UTF-8 for the edges
// (Qt widgets, HTTP pages).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::platform::codepage {

// Byte-for-byte conversions; a character the target lacks becomes the
// table's nearest form ('?' where there is none), as the platform's
// OEM/ANSI conversions do.
std::string OemToAnsi(std::string_view oem);
std::string AnsiToOem(std::string_view ansi);
unsigned char OemToAnsiChar(unsigned char c);
unsigned char AnsiToOemChar(unsigned char c);

std::string AnsiToUtf8(std::string_view ansi);
std::string OemToUtf8(std::string_view oem);
// Characters outside the code page become '?'.
std::string Utf8ToAnsi(std::string_view utf8);
std::string Utf8ToOem(std::string_view utf8);

// Unicode code point of a byte of each code page.
char32_t Cp1252ToUnicode(unsigned char c);
char32_t Cp850ToUnicode(unsigned char c);

}  // namespace qor::platform::codepage
