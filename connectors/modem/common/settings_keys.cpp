/*
 * Matches keys in settings lines, cuts out their values and reads numbers strictly; the value
 * functions expect a line that KeyMatches has accepted.
 */
#include "connectors/modem/common/settings_keys.h"

#include <charconv>

namespace qor::connectors::modem {

bool KeyMatches(std::string_view normalisedLine, std::string_view key) {
  return normalisedLine.size() > key.size() && normalisedLine.substr(0, key.size()) == key &&
         normalisedLine[key.size()] == '=';
}

std::string ValueFromNormalised(std::string_view normalisedLine, std::string_view key) {
  return std::string(normalisedLine.substr(key.size() + 1));
}

std::string ValueFromLine(std::string_view line, std::string_view key) {
  // A line that ends at the "=" has an empty value, and a shorter one would make substr throw.
  if (line.size() <= key.size() + 1) return {};
  return std::string(line.substr(key.size() + 1));
}

bool ParseWholeNumber(std::string_view text, int* value) {
  // from_chars takes a minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // Trailing characters or a number too large for int give false.
  return ec == std::errc() && end == text.data() + text.size();
}

int PositiveOr(std::string_view value, int fallback) {
  int n;
  return ParseWholeNumber(value, &n) && n > 0 ? n : fallback;
}

}  // namespace qor::connectors::modem
