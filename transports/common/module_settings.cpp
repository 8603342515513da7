/*
 * Reads a module's settings from one section of a profile and turns the values into strings,
 * numbers and switches. A load replaces the profile and remembers the section, which the getters
 * use unless a section is passed in. ReadServiceHead is built on those getters. The dial-up
 * functions need no settings object: a value is split into fields, their number and lengths are
 * checked, and a refusal comes back as a text with the password masked.
 */
#include "transports/common/module_settings.h"

#include "platform/fs/fs.h"
#include "transports/common/ras_share.h"
#include "platform/text/text.h"

namespace qor::transports {
namespace {

using platform::text::IsBlank;

std::string Cut(std::string text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

}  // namespace

std::optional<std::string> FindSettingsFile(std::string_view dir,
                                            std::initializer_list<std::string_view> names) {
  namespace fs = platform::fs;
  for (std::string_view name : names) {
    std::string path = fs::Join(dir, name);
    fs::File file;
    // Opening is the test itself, so a file that exists but cannot be opened for reading is passed
    // over for the next name.
    if (fs::Open(path, fs::Access::kRead, fs::Share::kDenyNone, fs::Disposition::kOpenExisting,
                 &file) == fs::kOk) {
      return path;
    }
  }
  return std::nullopt;
}

int ModuleSettings::Load(std::string_view path, std::string_view section) {
  path_ = std::string(path);
  section_ = std::string(section);
  // Starting from a new profile keeps values of an earlier load from showing through. The path and
  // section are set even when the load then fails.
  profile_ = platform::profile::Profile();
  return profile_.Load(path);
}

void ModuleSettings::LoadText(std::string_view text, std::string_view section) {
  // Text has no file behind it, so path_ keeps whatever it held before.
  section_ = std::string(section);
  profile_ = platform::profile::Profile();
  profile_.LoadText(text);
}

std::optional<std::string> ModuleSettings::Get(std::string_view key) const {
  return profile_.Get(section_, key);
}

std::string ModuleSettings::Text(std::string_view key, std::string_view def,
                                 std::size_t max) const {
  return Cut(profile_.GetString(section_, key, def), max);
}

std::string ModuleSettings::TextOf(std::string_view section, std::string_view key,
                                   std::string_view def, std::size_t max) const {
  return Cut(profile_.GetString(section, key, def), max);
}

int ModuleSettings::Int(std::string_view key, int def) const {
  return static_cast<int>(profile_.GetInt(section_, key, def));
}

bool ModuleSettings::On(std::string_view key, std::string_view def) const {
  // Only the word ON switches on; "yes" or "1" count as off. The default goes through the same
  // comparison.
  return platform::text::UpperAscii(profile_.GetString(section_, key, def)) == "ON";
}

HeadError ReadServiceHead(const ModuleSettings& settings, ServiceHead* head) {
  std::optional<std::string> dir = settings.Get("DIR");
  if (!dir || dir->empty()) return HeadError::kNoDir;
  // Set before ACTIVE is looked at, so a caller that gets kNotActive still has the directory.
  head->dir = *dir;
  if (!settings.On("ACTIVE", "ON")) return HeadError::kNotActive;
  head->gateName = settings.Text("GATENAME", {}, 31);
  return HeadError::kNone;
}

DialUpFields SplitDialUpValue(std::string_view value) {
  DialUpFields f;
  std::size_t i = 0;
  // Takes the next word and moves the shared position i behind it. False means only blanks were
  // left, and *out is then untouched.
  auto word = [&](std::string* out) {
    while (i < value.size() && IsBlank(value[i])) ++i;
    if (i >= value.size()) return false;
    std::size_t b = i;
    while (i < value.size() && !IsBlank(value[i])) ++i;
    *out = std::string(value.substr(b, i - b));
    return true;
  };
  if (!word(&f.command)) return f;
  f.count = 1;
  if (!word(&f.entry)) return f;
  f.count = 2;
  if (!word(&f.user)) return f;
  f.count = 3;
  // "%[^\n\r" after a blank: blanks skipped, then the rest of the line.
  while (i < value.size() && IsBlank(value[i])) ++i;
  std::size_t b = i;
  while (i < value.size() && value[i] != '\n' && value[i] != '\r') ++i;
  // "d.exe ISP joe a b" ends here with count 4 and the password "a b"; with nothing after joe the
  // count stays 3.
  if (i > b) {
    f.password = std::string(value.substr(b, i - b));
    f.count = 4;
  }
  return f;
}

std::string RefusedDialUpText(const DialUpFields& f) {
  // A refused line is shown (console, log, box, window) without its
  // password. A lone word after the entry may be one (a login left empty).
  std::string shown = f.command;
  if (f.count >= 2) shown += " " + f.entry;
  if (f.count == 4) shown += " " + f.user;
  if (f.count >= 3) shown += " ********";
  return "Bad dialup values specified: " + shown;
}

std::string ParseDialUpValue(std::string_view value, DialUpSettings* out) {
  out->value = std::string(value);
  // Cleared first, so that an empty or refused value leaves the setting off. The entry, user and
  // password are written only on success; read them only when configured is true.
  out->configured = false;
  std::string trimmed(platform::text::TrimBlanks(value));
  if (trimmed.empty()) return {};
  DialUpFields f = SplitDialUpValue(trimmed);
  // Three fields are ambiguous, since the last may be a user or a password, and one field lacks
  // the entry.
  if (f.count != 2 && f.count != 4) return RefusedDialUpText(f);
  if (f.entry.size() > kMaxDialEntry || f.user.size() > kMaxDialLogin ||
      f.password.size() > kMaxDialLogin)
    return RefusedDialUpText(f);
  out->configured = true;
  out->entry = f.entry;
  out->user = f.count == 4 ? f.user : std::string();
  out->password = f.count == 4 ? f.password : std::string();
  return {};
}

std::string RasInitFailureText(int code) {
  switch (code) {
    case kRasCreated:
    case kRasJoined: return {};
    case kRasNoLibrary: return "Could not load RASAPI32.DLL succsessfully.";
    case kRasNoEntryPoint: return "Error initializing RAS";
    case kRasMutexError: return "Windows MUTEX error.";
    case kRasMappingError: return "Windows shared memory error";
    default: return "Error initializing RAS (" + std::to_string(code) + ")";
  }
}

}  // namespace qor::transports
