// Private-profile reads of settings files: keys compared case-blind and
// without surrounding blanks, section headers case-blind and without any
// blanks ("[ Paging ]" heads [Paging]), the first matching key of the
// first matching section wins, values are the text after the first '='
// (surrounding blanks removed). Bytes are returned as stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::platform::profile {

// A settings file read once; lookups do not touch the disk again.
class Profile {
 public:
  // Returns a DOS code (2 when the file is missing).
  int Load(std::string_view gatewayName);
  void LoadText(std::string_view text);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def = {}) const;
  // Leading decimal number like GetPrivateProfileInt; def when missing or not a number.
  long GetInt(std::string_view section, std::string_view key, long def) const;
  // Every key=value line of the section, in order, repeated keys included.
  std::vector<std::pair<std::string, std::string>> Section(std::string_view section) const;
  bool HasSection(std::string_view section) const;

 private:
  struct Line {
    std::string key;       // as written, trimmed
    std::string value;     // trimmed
    std::size_t block = 0; // index in sections_ of the header above the line
  };
  // Index of the first header of that name; npos when there is none.
  std::size_t FindBlock(std::string_view section) const;
  std::vector<Line> lines_;
  std::vector<std::string> sections_;
};

// One-shot forms.
std::optional<std::string> ReadString(std::string_view file, std::string_view section,
                                      std::string_view key);
long ReadInt(std::string_view file, std::string_view section, std::string_view key, long def);

}  // namespace qor::platform::profile
