/*
 * Turns the text of qor3.ini into a checked UucpSettings and works out from it when a call is due
 * and how many jobs wait. LoadSettings finds and reads the file, then hands the text to
 * LoadSettingsText, which returns an empty string or the message that stops the start. The
 * schedule functions keep no state: the caller passes in the settings and the clock readings.
 */
#include "transports/uucp/settings.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace qor::transports::uucp {

namespace fs = platform::fs;

namespace {

std::string Text(const platform::profile::Profile& p, std::string_view key,
                 std::string_view def = {}) {
  std::string v = p.GetString("UUCP", key, def);
  if (v.size() > kMaxSettingText) v.resize(kMaxSettingText);
  return v;
}

int Int(const platform::profile::Profile& p, std::string_view key, int def) {
  return static_cast<int>(p.GetInt("UUCP", key, def));
}

}  // namespace

std::string UucpSettings::InDir() const { return fs::Join(dir, "IN"); }
std::string UucpSettings::OutDir() const { return fs::Join(dir, "OUT"); }

std::string LoadSettings(std::string_view workingDir, UucpSettings* out) {
  std::string dir(platform::text::TrimBlanks(workingDir));
  if (dir.empty()) fs::CurrentDirectory(&dir);
  std::string ini = fs::Join(dir, "qor3.ini");
  std::string text;
  if (!fs::Exists(ini) || fs::ReadFile(ini, &text) != fs::kOk)
    return "Could not find qor3.ini, aborting program!";
  return LoadSettingsText(text, dir, out);
}

std::string LoadSettingsText(std::string_view iniText, std::string_view workingDir,
                             UucpSettings* out) {
  platform::profile::Profile p;
  p.LoadText(iniText);
  // Filled locally and moved to *out after the last check, so a failed load leaves the caller's
  // settings as they were.
  UucpSettings s;
  s.workingDir = std::string(workingDir);

  // Only the start of the value counts, in upper or lower case: "on" and "ON,x" both pass. A
  // missing key falls back to OFF.
  if (platform::text::UpperAscii(Text(p, "Active", "OFF")).rfind("ON", 0) != 0)
    return "UUCP Program is not active. No nead to start UUCP program.";

  s.dir = Text(p, "DIR");
  if (s.dir.size() > 259) s.dir.resize(259);
  if (s.dir.empty())
    return "No DIR param in the UUCP section in qor3.ini. Can't start the UUCP program.";
  if (!fs::IsDirectory(s.dir) || !fs::IsDirectory(s.InDir()) || !fs::IsDirectory(s.OutDir()))
    return "Could not find all UUCP directory. Can't start the UUCP program.";

  s.debugLevel = std::max(Int(p, "DebugLevel", 0), Int(p, "Debug", 0));
  s.nodeName = Text(p, "NodeName");
  s.userId1 = Text(p, "UserID1");
  s.pw1 = Text(p, "PW1");
  s.userId2 = Text(p, "UserID2");
  s.pw2 = Text(p, "PW2");
  s.tel = Text(p, "Tel");
  s.ipPort = Int(p, "IPPort", 540);
  s.ipTimeOut = Int(p, "IpTimeOut", 60);
  s.systems = Text(p, "Systems");
  s.officeStart = Int(p, "OfficeStart", 8);
  s.officeEnd = Int(p, "OfficeEnd", 18);
  s.officeInt = Int(p, "OfficeInt", 15);
  s.interval = Int(p, "Int", 120);
  s.immediateSend = Int(p, "ImmediateSend", 3);
  s.weekEnd = Text(p, "WeekEnd", "17");
  s.receiveOnly = platform::text::UpperAscii(Text(p, "Sender", "UUCP")) == "SMTP";
  s.reDialTitle = Text(p, "ReDialTitle", "Reestablish Connection");
  s.idleTimeOut = Int(p, "IdleTimeOut", 1);
  s.maxFileSize = p.GetInt("UUCP", "MaxFileSize", kDefaultMaxFileSize);
  // Zero is kept because it means no bound; just negative values fall back to the default.
  if (s.maxFileSize < 0) s.maxFileSize = kDefaultMaxFileSize;

  std::string pause = p.GetString("XQTStartup", "PAUSE");
  int h1 = 0, m1 = 0, h2 = 0, m2 = 0;
  // All four numbers must parse: 22.00-6.30 gives 1320 and 390. Otherwise both ends stay 0, and
  // InPauseWindow takes equal ends as no pause.
  if (std::sscanf(pause.c_str(), "%d.%d-%d.%d", &h1, &m1, &h2, &m2) == 4) {
    s.pauseStart = h1 * 60 + m1;
    s.pauseEnd = h2 * 60 + m2;
  }

  // The line must not drop while a network wait runs.
  if (s.idleTimeOut < s.ipTimeOut / 60) s.idleTimeOut = s.ipTimeOut / 60 + 1;

  DialUpSettings d;
  if (std::string bad = ParseDialUpValue(Text(p, "DialUp"), &d); !bad.empty()) return bad;
  s.dialUp = d.configured;
  s.dialEntry = d.entry;
  s.dialUser = d.user;
  s.dialPassword = d.password;
  *out = std::move(s);
  return {};
}

// LocalTime counts weekdays from 0 for Sunday while weekEnd uses digits from 1, hence c - '1'.
// officeEnd is exclusive: with 8 and 18, 17:59 is inside and 18:00 is not.
bool InOfficeHours(const UucpSettings& s, const platform::clock::LocalTime& now) {
  for (char c : s.weekEnd)
    if (c >= '1' && c <= '7' && now.weekday == c - '1') return false;
  return s.officeStart <= now.hour && now.hour < s.officeEnd;
}

// An overdue call gives negative parts, since division truncates toward zero: 15 minutes less 970
// elapsed seconds leaves -70, split into 0, -1 and -10.
CallCountdown TimeToNextCall(const UucpSettings& s, const platform::clock::LocalTime& nowLocal,
                             std::int64_t nowUtc, std::int64_t lastCallUtc) {
  std::int64_t elapsed = nowUtc - lastCallUtc;
  std::int64_t remaining;
  if (InOfficeHours(s, nowLocal)) {
    remaining = std::int64_t{s.officeInt} * 60 - elapsed;
  } else {
    if (s.interval == 0) return {-1, -1, -1};
    remaining = std::int64_t{s.interval} * 60 - elapsed;
  }
  CallCountdown c;
  c.hours = static_cast<int>(remaining / 3600);
  c.minutes = static_cast<int>(remaining / 60 - std::int64_t{c.hours} * 60);
  c.seconds = static_cast<int>(remaining % 60);
  return c;
}

// A window within one day includes its start and excludes its end. One over midnight does the
// reverse: with 22.00-06.00, 22:00 is not paused yet, while 22:01 and 06:00 are.
bool InPauseWindow(const UucpSettings& s, const platform::clock::LocalTime& now) {
  int m = now.hour * 60 + now.minute;
  if (s.pauseStart < s.pauseEnd) return s.pauseStart <= m && m < s.pauseEnd;
  if (s.pauseStart > s.pauseEnd) return m > s.pauseStart || m <= s.pauseEnd;
  return false;
}

// The file is closed again at once, so true describes just that moment and nothing stays locked
// for the caller.
bool CanOpenExclusive(std::string_view path) {
  fs::File f;
  if (fs::Open(path, fs::Access::kReadWrite, fs::Share::kDenyAll, fs::Disposition::kOpenExisting,
               &f) != fs::kOk)
    return false;
  f.Close();
  return true;
}

int CountQueuedJobs(const UucpSettings& s) {
  if (s.receiveOnly) return 0;
  int n = 0;
  for (const fs::DirEntry& e : fs::FindFiles(s.OutDir(), "*.DAT")) {
    if (e.is_directory) continue;
    std::string dat = fs::Join(s.OutDir(), e.name);
    // Swaps the last three characters, so QOR00001.DAT pairs with QOR00001.RCP. The pattern *.DAT
    // ensures that they are there to cut.
    std::string rcp = dat.substr(0, dat.size() - 3) + "RCP";
    if (CanOpenExclusive(rcp) && CanOpenExclusive(dat)) ++n;
  }
  return n;
}

}  // namespace qor::transports::uucp
