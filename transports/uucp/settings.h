// The settings of the UUCP program, read once at start from qor3.ini in the
// module's working directory, and the call schedule built on them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"
#include "transports/common/module_settings.h"

namespace qor::transports::uucp {

inline constexpr long long kDefaultMaxFileSize = 100LL * 1024 * 1024;

struct UucpSettings {
  std::string workingDir;
  std::string dir;              // module directory with IN and OUT
  int debugLevel = 0;
  std::string nodeName;
  std::string userId1, pw1;
  std::string userId2, pw2;
  std::string tel;              // host name or dotted address
  int ipPort = 540;
  int ipTimeOut = 60;           // seconds of every network wait
  std::string systems;          // login chat script
  int officeStart = 8, officeEnd = 18;
  int officeInt = 15;           // minutes between calls in office hours
  int interval = 120;           // minutes outside office hours; 0 = none
  int immediateSend = 3;
  std::string weekEnd = "17";   // digits 1-7, 1 = Sunday
  bool receiveOnly = false;     // Sender=SMTP: calls only receive
  bool dialUp = false;
  std::string dialEntry, dialUser, dialPassword;
  std::string reDialTitle = "Reestablish Connection";
  int idleTimeOut = 1;          // minutes
  int pauseStart = 0, pauseEnd = 0;   // minutes of the day
  // MaxFileSize: the largest file taken from the host, in bytes; 0 = no bound.
  long long maxFileSize = kDefaultMaxFileSize;

  std::string InDir() const;
  std::string OutDir() const;
};

// Settings texts hold at most this many characters.
constexpr std::size_t kMaxSettingText = 254;

// Reads qor3.ini of workingDir (the current directory when empty). Returns ""
// when the program may start; else the text of the message box that ends it.
// Dial-up is not initialised here.
std::string LoadSettings(std::string_view workingDir, UucpSettings* out);
// The same from settings text already in memory (for tests); directory checks
// are done on the file system.
std::string LoadSettingsText(std::string_view iniText, std::string_view workingDir,
                             UucpSettings* out);


// ---- schedule --------------------------------------------------------------

bool InOfficeHours(const UucpSettings& s, const platform::clock::LocalTime& now);

struct CallCountdown {
  int hours = 0, minutes = 0, seconds = 0;
  bool NoCalls() const { return hours == -1 && minutes == -1 && seconds == -1; }
};
// Time left until the next scheduled call; all -1 outside office hours with Int 0.
CallCountdown TimeToNextCall(const UucpSettings& s, const platform::clock::LocalTime& nowLocal,
                             std::int64_t nowUtc, std::int64_t lastCallUtc);

bool InPauseWindow(const UucpSettings& s, const platform::clock::LocalTime& now);

// Queued jobs: DIR\OUT\*.DAT whose .RCP and .DAT both open exclusively (0 in
// ReceiveOnly mode).
int CountQueuedJobs(const UucpSettings& s);
// Both files of a queued pair open for reading and writing without sharing.
bool CanOpenExclusive(std::string_view path);

}  // namespace qor::transports::uucp
