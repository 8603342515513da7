/*
 * Turns one read of QOR3.INI into a snapshot of typed settings, list-server data and the raw text,
 * and hands such snapshots between threads. ReadSettingsSnapshot loads the text first, then takes
 * each value out of the parsed profile, so all of them come from the same state of the file.
 * SettingsStore guards just the pointer with its mutex, and readers share the snapshot itself
 * without a lock.
 */
#include "sitedesk/settings.h"

#include <algorithm>

#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "sitedesk/paths.h"
#include "sitedesk/web_log.h"
#include "platform/text/text.h"

namespace qor::sitedesk {

namespace {

constexpr std::size_t kNameWidth = 99;
// A hash of the setup dialog is 106 characters; room to spare.
constexpr std::size_t kPasswordWidth = 255;
constexpr std::size_t kDirWidth = 259;

// Keeps the first width bytes; a shorter text comes back unchanged. With a width of 99, a name of
// 120 bytes loses its last 21.
std::string Cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace

// Finds the directory by position, as moduleDirs runs parallel to kModuleSections, in any case:
// "smtp" finds "SMTP". An unknown section gives a static empty string, so the returned reference
// never points to a temporary.
const std::string& SitedeskSettings::ModuleDir(std::string_view section) const {
  static const std::string kNone;
  for (std::size_t i = 0; i < kModuleSections.size(); ++i)
    if (platform::text::EqualsNoCase(kModuleSections[i], section)) return moduleDirs[i];
  return kNone;
}

std::shared_ptr<const SettingsSnapshot> ReadSettingsSnapshot(std::string_view gatewayDir, WebLogger& log) {
  auto next = std::make_shared<SettingsSnapshot>();
  SitedeskSettings& s = next->settings;
  const std::string file = GatewayPath(gatewayDir, "QOR3.INI");
  next->iniRead = platform::fs::ReadFile(file, &next->iniText) == platform::fs::kOk;
  // Drops whatever a failed read may have left, so that the values below come out as defaults.
  if (!next->iniRead) next->iniText.clear();
  const platform::profile::Profile& ini = next->ini;
  next->ini.LoadText(next->iniText);
  const char* kSection = "WWWSERVICE";

  s.login = Cut(ini.GetString(kSection, "LOGIN"), kNameWidth);
  if (s.login.empty()) log.Log(kProgramTag, 0, "Warning: no admin user defined in QOR.INI");
  // Get, unlike GetString, tells a missing key from an empty one: "PW=" gives an empty password
  // without the warning.
  std::optional<std::string> pw = ini.Get(kSection, "PW");
  if (!pw) log.Log(kProgramTag, 0, "Warning: no admin password defined in QOR.INI");
  s.password = Cut(pw.value_or(""), kPasswordWidth);
  s.allowUserAdmin = platform::text::EqualsNoCase(ini.GetString(kSection, "ALLOWUSERADMIN", "OFF"), "ON");
  s.allowUserChanges = platform::text::EqualsNoCase(ini.GetString(kSection, "ALLOWUSERCHANGES", "OFF"), "ON");
  s.port = static_cast<int>(ini.GetInt(kSection, "PORT", 80));
  s.timeoutSeconds = static_cast<int>(ini.GetInt(kSection, "TIMEOUT", 60));
  s.headTimeoutSeconds = std::max(1, static_cast<int>(ini.GetInt(kSection, "HEADTIMEOUT", 10)));
  s.maxPersonalFiles = std::max(0, static_cast<int>(ini.GetInt(kSection, "MAXPERSONALFILES", 20)));
  s.debug = static_cast<int>(ini.GetInt(kSection, "DEBUG", 0));
  s.sortUser = static_cast<int>(ini.GetInt(kSection, "SORTUSER", 0));
  s.companyHeading = Cut(ini.GetString(kSection, "COMPANY"), kNameWidth);
  s.uucpOverIp = ini.GetString("UUCP", "Tel").find('.') != std::string::npos;
  for (std::size_t i = 0; i < kModuleSections.size(); ++i)
    s.moduleDirs[i] = Cut(ini.GetString(kModuleSections[i], "DIR"), kDirWidth);
  s.trackingLogPattern = ini.GetString("XQTStartup", "ExtendedLog");
  // SMTP is asked first and the first active section ends the search, even when its GATENAME is
  // empty.
  for (const char* section : {"SMTP", "UUCP"}) {
    if (!platform::text::EqualsNoCase(ini.GetString(section, "ACTIVE"), "ON")) continue;
    s.forwardGateName = ini.GetString(section, "GATENAME");
    break;
  }

  if (next->iniRead) next->lists = ListServerFromText(next->iniText);
  else LogListServerUnread(file, log);
  return next;
}

std::shared_ptr<const SettingsSnapshot> SettingsStore::Current() const {
  std::lock_guard<std::mutex> lock(mu_);
  return current_;
}

// Readers dereference what Current gives them, so next must point to a snapshot.
void SettingsStore::Replace(std::shared_ptr<const SettingsSnapshot> next) {
  std::shared_ptr<const SettingsSnapshot> old;
  {
    std::lock_guard<std::mutex> lock(mu_);
    old = std::move(current_);
    current_ = std::move(next);
  }
  // The old snapshot goes when its last reader lets it go, outside the lock.
}

}  // namespace qor::sitedesk
