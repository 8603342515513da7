/*
 * Helpers through which setup dialogs read repeated keys from the main settings file, store
 * passwords in it and trim typed values.
 */
#include "admin/setup/common/settings_values.h"

#include "core/check_file.h"
#include "core/gateway_state.h"
#include "core/normalise.h"
#include "core/settings_text.h"
#include "platform/fs/fs.h"

namespace qor::admin::setup {

std::vector<std::string> ReadKeyValues(const core::GatewayState& state, std::string_view section,
                                       std::string_view key) {
  const std::string file = state.IniPath();
  // A file that fails the open test gives an empty list, the same answer as a file without the
  // key.
  if (core::CheckFile(state, file, true, false) != 0) return {};
  std::string text;
  if (platform::fs::ReadFile(platform::fs::NativePath(file), &text) != 0) return {};
  const std::string wanted = core::NormalisedKey(key);
  std::vector<std::string> values;
  // Only the first matching section counts; values stay as written.
  for (const std::string& line : core::SectionLines(core::SplitSettingsLines(text), section)) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first equals sign, so a value may hold more of them: "Key=a=b" gives
    // "a=b".
    if (core::NormalisedKey(line.substr(0, eq)) == wanted) values.push_back(line.substr(eq + 1));
  }
  return values;
}

std::string SingleLine(std::string_view text) {
  // The length 3 is needed because a plain literal would end at its NUL. With no match, cut is
  // npos and substr takes the whole text.
  std::size_t cut = text.find_first_of(std::string_view("\r\n\0", 3));
  return std::string(text.substr(0, cut));
}

int WritePassword(const core::GatewayState& state, std::string_view section, std::string_view key,
                  std::string_view value) {
  int code = core::IniWriteValue(state, section, key, value, core::kDefaultIniFile);
  // Comes after the write and runs whatever its code was; only the write's code is returned.
  platform::fs::SetOwnerOnly(platform::fs::NativePath(state.IniPath()));
  return code;
}

// Every trailing backslash goes, so "C:\" becomes "C:" and a text of nothing else becomes empty.
std::string WithoutTrailingBackslashes(std::string_view text) {
  std::string s(text);
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

}  // namespace qor::admin::setup
