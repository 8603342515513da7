// Settings of the SMTP receiving server: section [SMTP] of the channel's
// settings file (QORSMTP.INI, else QOR3.INI, else QOR.INI), read once at start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/profile.h"
#include "transports/common/module_settings.h"

namespace qor::transports::smtprecv {

inline constexpr std::string_view kProgramTitle = "QOR SMTP Server ver 3.1";
inline constexpr std::string_view kProgramVersion = "3.1";
inline constexpr int kMaxSlots = 30;

struct SmtpSettings {
  std::string iniFile;        // the settings file that was read
  std::string dir;            // DIR: log, stop file, access lists
  std::string gateName;       // GATENAME (console title)
  std::string srvDir;         // SRVDIR: inbound pairs
  int serverThreads = 16;     // connection slots in use, 1..30
  int timeoutSeconds = 60;    // wait for a command byte or a piece of data
  std::string localHost = "qorgate";
  std::string localIp = "0.0.0.0";   // as written; see ParseLocalIp
  int port = 25;
  bool reverseLookup = true;
  int failBeforeRestart = 99;
  bool fastQuit = false;
  int debugLevel = 2;
  std::string tz;             // zone text of the "Received:" line
  DialUpSettings dialUp;      // Dialup, RedialTitle, IdleTimeout
  // Not in the settings table: bounds against a client that never stops.
  int maxRecipients = 1000;   // recipients of one message
  long long maxMessageBytes = 100LL * 1024 * 1024;   // MAXMESSAGESIZE; 0: no bound
  // Slots one client address may hold at once (MAXPERADDRESS; half the slots
  // unless set); 0: no bound.
  int maxPerAddress = 0;
  // Seconds within which the first byte of each command line must come
  // (COMMANDTIMEOUT); never longer than TIMEOUT.
  int commandTimeoutSeconds = 10;
};

// What stops the start while reading the settings.
enum class SettingsError {
  kNone,
  kNoDir,          // box, quiet error exit
  kNotActive,      // "Module not activated." on the console, pause, quiet error exit
  kBadDialup,      // box dialUpError, error exit
};

struct SettingsResult {
  SmtpSettings settings;
  SettingsError error = SettingsError::kNone;
  // Lines for the log once it is open ("Cannot find LOCALHOST keyword ...").
  std::vector<std::string> notes;
  std::string dialUpError;   // "Bad dialup values specified: %s"
};

// Reads section [SMTP] (and TZ of [XQTStartUp]) in the order of the settings
// table. Reading stops at the first error; the fields read before it are
// filled.
SettingsResult ReadSmtpSettings(const ModuleSettings& settings);
SettingsResult ReadSmtpSettings(const platform::profile::Profile& profile);

// LOCALIP as four dotted numbers 0..255 (host byte order). Text after the
// fourth number is ignored; fewer than four numbers, or a number above 255,
// refuses the address.
std::optional<std::uint32_t> ParseLocalIp(std::string_view text);

// The box texts.
std::string NoSettingsFileText(std::string_view dir);
std::string NoDirText();
std::string BadLocalAddressText(std::string_view localIp);

}  // namespace qor::transports::smtprecv
