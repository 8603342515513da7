/*
 * Turns the escaped text of dial scripts and percent-coded lines into plain bytes. Each decoder
 * walks its input once, keeps no state between calls and builds a new string, so malformed escapes
 * pass through as text instead of failing.
 */
#include "connectors/modem/common/codings.h"

namespace qor::connectors::modem {

std::string DecodeCaretNotation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size()) {
      // The unsigned cast keeps bytes above 127 positive. For "^m", 109 - 64 = 45 is above 32 and
      // becomes 13; for "^^", 94 - 64 = 30 stays.
      int code = static_cast<unsigned char>(text[i + 1]) - 64;
      if (code > 32) code -= 32;
      out += static_cast<char>(static_cast<std::uint8_t>(code));
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string StripTrailingNonDigits(std::string_view text) {
  while (!text.empty() && (text.back() < '0' || text.back() > '9')) text.remove_suffix(1);
  return std::string(text);
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool DecodeHexPair(char high, char low, std::uint8_t* value) {
  int h = HexValue(high), l = HexValue(low);
  if (h < 0 || l < 0) return false;
  *value = static_cast<std::uint8_t>(h * 16 + l);
  return true;
}

std::string DecodePercentEscapes(std::string_view text) {
  if (!text.empty() && text.back() == '%') text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // An escape needs three characters, so the last two never start one; whatever is left at i is
  // appended after the loop.
  for (; i + 2 < text.size(); ++i) {
    std::uint8_t b;
    if (text[i] == '%' && DecodeHexPair(text[i + 1], text[i + 2], &b)) {
      out += static_cast<char>(b);
      i += 2;
    } else {
      out += text[i];
    }
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace qor::connectors::modem
