/*
 * Turns the [SMTP] section into bounded, ready-to-use settings. The profile overload only wraps
 * its argument and passes it to the other one, which reads the service head first and gives up
 * there if the directory is missing or the module is not active. Later values build on earlier
 * ones: the inbound folder on the directory, the reverse lookup default on the port, the share per
 * address on the slot count. The local address is stored as text, and ParseLocalIp checks it
 * separately.
 */
#include "transports/smtprecv/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/text/text.h"

namespace qor::transports::smtprecv {
namespace {

constexpr std::string_view kSection = "SMTP";

using platform::text::IsBlank;

}  // namespace

std::optional<std::uint32_t> ParseLocalIp(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  std::uint32_t ip = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    std::size_t start = pos;
    unsigned long value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      // Stops growing once it passes 255, so a long run of digits cannot overflow: "99999" goes 9,
      // 99, 999 and stays there, to be refused below.
      if (value <= 255) value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    if (pos == start || value > 255) return std::nullopt;
    ip = (ip << 8) | static_cast<std::uint32_t>(value);
  }
  return ip;
}

SettingsResult ReadSmtpSettings(const platform::profile::Profile& profile) {
  return ReadSmtpSettings(ModuleSettings(profile, {}, std::string(kSection)));
}

SettingsResult ReadSmtpSettings(const ModuleSettings& ini) {
  SettingsResult r;
  SmtpSettings& s = r.settings;
  s.iniFile = ini.Path();

  ServiceHead head;
  HeadError headError = ReadServiceHead(ini, &head);
  // Set before the error checks, so the caller has the directory even when the module is not
  // active.
  s.dir = head.dir;
  if (headError == HeadError::kNoDir) {
    r.error = SettingsError::kNoDir;
    return r;
  }
  if (headError == HeadError::kNotActive) {
    r.error = SettingsError::kNotActive;
    return r;
  }
  s.gateName = head.gateName;

  std::optional<std::string> srvDir = ini.Get("SRVDIR");
  s.srvDir = (srvDir && !srvDir->empty()) ? *srvDir : s.dir + "\\IN";

  int threads = ini.Int("SERVERTHREADS", 16);
  // A negative count means the whole table, just like one that is too large: -1 and 40 both give
  // 30.
  if (threads > kMaxSlots || threads < 0) threads = kMaxSlots;
  // No slot at all would leave the listener scanning for ever.
  if (threads == 0) threads = 1;
  s.serverThreads = threads;

  s.timeoutSeconds = ini.Int("TIMEOUT", 60);

  if (std::optional<std::string> host = ini.Get("LOCALHOST")) {
    s.localHost = *host;
  } else {
    r.notes.emplace_back("Cannot find LOCALHOST keyword in QOR.INI");
  }
  if (std::optional<std::string> ip = ini.Get("LOCALIP")) {
    s.localIp = *ip;
  } else {
    r.notes.emplace_back("Cannot find LOCALIP keyword in INI file");
  }

  int ipport = ini.Int("Ipport", 25);
  int port = ini.Int("SrvIpport", ipport);
  if (port == 0) port = 25;
  s.port = port;

  // Needs the final port, after the fallback from 0 to 25, because the default is ON for port 25
  // alone.
  s.reverseLookup = ini.On("DOREVERSELOOKUP", s.port == 25 ? "ON" : "OFF");
  s.failBeforeRestart = ini.Int("FAILBEFORERESTART", 99);
  s.fastQuit = platform::text::UpperAscii(ini.Text("FASTQUIT")).starts_with("ON");
  s.debugLevel = ini.Int("DEBUG", 2);
  // A whole "+hhmm" zone: four characters would cut "+0100" to "+010".
  s.tz = ini.TextOf("XQTStartUp", "TZ", {}, 5);

  r.dialUpError = ParseDialUpValue(ini.Text("Dialup"), &s.dialUp);
  if (!r.dialUpError.empty()) {
    r.error = SettingsError::kBadDialup;
    return r;
  }
  s.dialUp.redialTitle = ini.Text("RedialTitle", {}, 63);
  s.dialUp.idleMinutes = ini.Int("IdleTimeout", 1);

  // A bound on one message, far above any mail the gateway carries; 0 or
  // less switches it off.
  if (std::optional<std::string> size = ini.Get("MAXMESSAGESIZE")) {
    long long bytes = std::atoll(size->c_str());
    s.maxMessageBytes = bytes > 0 ? bytes : 0;
  }
  // One address never holds every slot: the rest stay free for the others.
  int perAddress = ini.Int("MAXPERADDRESS", s.serverThreads / 2);
  // Half of one slot is 0, which the lower bound lifts to 1. The slot count is at least 1 by now,
  // as std::clamp needs a range that is not reversed.
  s.maxPerAddress = std::clamp(perAddress, 1, s.serverThreads);
  s.commandTimeoutSeconds = ini.Int("COMMANDTIMEOUT", 10);
  return r;
}

std::string NoSettingsFileText(std::string_view dir) {
  return "Cannot find QORSMTP.INI, QOR3.INI or QOR.INI in " + std::string(dir) +
         "\n\nClick OK to terminate SMTPRECV\n\n";
}

std::string NoDirText() { return "Cannot find DIR keyword in QOR.INI\n\nClick OK to terminate SMTPRECV\n"; }

std::string BadLocalAddressText(std::string_view localIp) {
  return "Error in local address: " + std::string(localIp) + "\n\nClick OK to terminate SMTPRECV\n";
}

}  // namespace qor::transports::smtprecv
