// The sender's settings: section [SMTP] of its settings file, read once at
// start, plus the pause window of [XQTStartup].
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "transports/common/module_settings.h"

namespace qor::transports::smtpsend {

inline constexpr const char* kProgramName = "QOR SMTP Sender ver 3.1";
inline constexpr int kMaxSenderThreads = 4;

struct FingerJob {
  std::string host;
  std::string command;
  std::string port;
};

struct Settings {
  std::string iniFile;         // path of the settings file in use
  std::string dir;
  bool active = true;
  std::string gateName;
  std::string sndDir;
  std::string srvDir;
  int senderThreads = 4;
  int timeout = 60;            // seconds per reply byte
  std::string localHost = "qorgate";
  std::string localIp = "0.0.0.0";
  std::string mailServIp;
  std::string nameServer;
  int ipPort = 25;
  int sndIpPort = 25;
  std::string domain = "qor";
  int debug = 2;
  int sendRetries = 3;
  std::string fingerHost;
  std::string fingerCmd;
  std::string fingerPort = "79";
  int fingerInt = 10;
  int immediateSend = 1;
  int sendPacketSize = 1024;
  std::string dialup;          // the raw value
  std::string rasEntry, rasUser, rasPassword;
  std::string redialTitle;
  int idleTimeout = 1;
  int slowSend = 0;
  int officeStart = 12;
  int officeEnd = 12;
  int officeInt = 10;
  std::string weekend = "17";
  int pauseStart = 0;          // minutes of the day; start == end: no window
  int pauseEnd = 0;

  bool DialupConfigured() const { return !dialup.empty(); }
  // The dial-up values as the shared dial-up join takes them.
  DialUpSettings DialUp() const;
  bool FingerOn() const { return !fingerCmd.empty(); }
};

// What went wrong while reading; the program shows the text and ends.
struct SettingsError {
  enum Kind { kNone, kNoMailServer, kBadDialup } kind = kNone;
  std::string text;   // the box or console text
};

// Texts logged while reading (missing LOCALHOST, PAUSE format error, ...).
using SettingsNotes = std::vector<std::string>;

// The box text of a missing DIR.
std::string NoDirText();

// Reads [SMTP] after its head (DIR, ACTIVE, GATENAME: ReadServiceHead, which
// comes before InitService), in the order of the keys. Returns false with
// *error set when the program cannot start.
bool ReadSmtpSettings(const ModuleSettings& ini, const ServiceHead& head, Settings* out,
                      SettingsError* error, SettingsNotes* notes);

// "%d.%d-%d.%d" -> start and end minutes of the day. False on any other form.
bool ParsePauseWindow(const std::string& text, int* startMinutes, int* endMinutes);

// The finger jobs: the i-th entries of the three lists, walked side by side;
// the walk ends after the job in which any list ends; empty entries skipped.
std::vector<FingerJob> FingerJobs(const Settings& s);

}  // namespace qor::transports::smtpsend
