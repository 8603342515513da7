// The one reader of a module's settings file: finding the file, the values of
// one section taken as written or cut to their field, switches, and the
// dial-up values every transport shares (one split, one set of limits, one
// text per RasInit failure).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile/profile.h"

namespace qor::transports {

// The first of names in dir that opens for reading (by default the SMTP
// programs' files, in the order they are tried); nullopt with none.
std::optional<std::string> FindSettingsFile(std::string_view dir,
                                            std::initializer_list<std::string_view> names = {
                                                "QORSMTP.INI", "QOR3.INI", "QOR.INI"});

// One section of a loaded settings file (keys case-blind, the first key wins).
class ModuleSettings {
 public:
  ModuleSettings() = default;
  ModuleSettings(platform::profile::Profile profile, std::string path, std::string section)
      : profile_(std::move(profile)), path_(std::move(path)), section_(std::move(section)) {}

  // Loads the file; a DOS code (2 when it is missing).
  int Load(std::string_view path, std::string_view section);
  void LoadText(std::string_view text, std::string_view section);

  const std::string& Path() const { return path_; }
  const std::string& SectionName() const { return section_; }
  const platform::profile::Profile& Profile() const { return profile_; }

  // The value as written; nullopt when the key is missing.
  std::optional<std::string> Get(std::string_view key) const;
  // The value, def when missing, cut to max characters.
  std::string Text(std::string_view key, std::string_view def = {},
                   std::size_t max = std::string::npos) const;
  // A value of another section (TZ and PAUSE of [XQTStartup]).
  std::string TextOf(std::string_view section, std::string_view key, std::string_view def = {},
                     std::size_t max = std::string::npos) const;
  // The leading decimal number; def when missing or not a number.
  int Int(std::string_view key, int def) const;
  // True when the value, upper-cased, is "ON" (def when missing).
  bool On(std::string_view key, std::string_view def) const;

 private:
  platform::profile::Profile profile_;
  std::string path_;
  std::string section_;
};

// ---- the head every console service reads first ---------------------------

struct ServiceHead {
  std::string dir;        // DIR: log, stop file
  std::string gateName;   // GATENAME, at most 31 characters: the console title
};

enum class HeadError { kNone, kNoDir, kNotActive };

// DIR (required), ACTIVE ("ON" unless written otherwise, any case) and
// GATENAME, in that order; reading stops at the first error.
HeadError ReadServiceHead(const ModuleSettings& settings, ServiceHead* head);

// ---- dial-up ---------------------------------------------------------------

// The four fields of a DialUp value split like "%s %s %s %[^\n\r": the dial-up
// utility's command, the phone-book entry, the user and the rest of the line
// as password. count is the number of fields found.
struct DialUpFields {
  int count = 0;
  std::string command, entry, user, password;
};
DialUpFields SplitDialUpValue(std::string_view value);

// Longest entry and longest user or password taken.
inline constexpr std::size_t kMaxDialEntry = 259;
inline constexpr std::size_t kMaxDialLogin = 63;

struct DialUpSettings {
  bool configured = false;
  std::string value;          // as written
  std::string entry, user, password;
  std::string redialTitle;
  int idleMinutes = 1;
};

// Checks a DialUp value: "" when it is usable (or empty: not configured), else
// the box text "Bad dialup values specified: %s". A value with 2 or 4 fields
// whose entry, user or password is too long is refused as well. The text
// shows the program and the entry; whatever follows them is masked.
std::string ParseDialUpValue(std::string_view value, DialUpSettings* out);
std::string RefusedDialUpText(const DialUpFields& fields);

// The box text of a RasInit failure; "" for 0 and 1 (ready). Every other code
// is a failure with a text of its own.
std::string RasInitFailureText(int code);

}  // namespace qor::transports
