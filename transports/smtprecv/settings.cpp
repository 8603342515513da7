#include "transports/smtprecv/settings.h"

#include <cctype>

#include "platform/fs/fs.h"
#include "transports/common/text.h"

namespace qor::transports::smtprecv {
namespace {

constexpr std::string_view kSection = "SMTP";

std::string Cut(std::string text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::string> FindSettingsFile(std::string_view dir) {
  for (std::string_view name : {"QORSMTP.INI", "QOR3.INI", "QOR.INI"}) {
    std::string path = platform::fs::Join(dir, name);
    platform::fs::File file;
    if (platform::fs::Open(path, platform::fs::Access::kRead, platform::fs::Share::kDenyNone,
                           platform::fs::Disposition::kOpenExisting, &file) == platform::fs::kOk) {
      return path;
    }
  }
  return std::nullopt;
}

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
      if (value <= 255) value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    if (pos == start || value > 255) return std::nullopt;
    ip = (ip << 8) | static_cast<std::uint32_t>(value);
  }
  return ip;
}

std::optional<DialupSettings> ParseDialup(std::string_view text) {
  // Three words separated by blanks, then the rest of the line (the password
  // may hold blanks).
  std::vector<std::string> fields;
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
  };
  for (int i = 0; i < 3; ++i) {
    skipBlanks();
    std::size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    if (pos == start) break;
    fields.emplace_back(text.substr(start, pos - start));
  }
  if (fields.size() == 3) {
    skipBlanks();
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
    if (pos > start) fields.emplace_back(text.substr(start, pos - start));
  }
  if (fields.size() != 2 && fields.size() != 4) return std::nullopt;
  DialupSettings d;
  d.configured = true;
  d.entry = fields[1];
  if (fields.size() == 4) {
    d.user = fields[2];
    d.password = fields[3];
  }
  return d;
}

SettingsResult ReadSmtpSettings(const platform::profile::Profile& profile) {
  SettingsResult r;
  SmtpSettings& s = r.settings;

  std::optional<std::string> dir = profile.Get(kSection, "DIR");
  if (!dir || dir->empty()) {
    r.error = SettingsError::kNoDir;
    return r;
  }
  s.dir = *dir;

  if (UpperAscii(profile.GetString(kSection, "ACTIVE", "ON")) != "ON") {
    r.error = SettingsError::kNotActive;
    return r;
  }

  s.gateName = Cut(profile.GetString(kSection, "GATENAME"), 31);

  std::optional<std::string> srvDir = profile.Get(kSection, "SRVDIR");
  s.srvDir = (srvDir && !srvDir->empty()) ? *srvDir : s.dir + "\\IN";

  long threads = profile.GetInt(kSection, "SERVERTHREADS", 16);
  if (threads > kMaxSlots || threads < 0) threads = kMaxSlots;
  // No slot at all would leave the listener scanning for ever.
  if (threads == 0) threads = 1;
  s.serverThreads = static_cast<int>(threads);

  s.timeoutSeconds = static_cast<int>(profile.GetInt(kSection, "TIMEOUT", 60));

  if (std::optional<std::string> host = profile.Get(kSection, "LOCALHOST")) {
    s.localHost = *host;
  } else {
    r.notes.emplace_back("Cannot find LOCALHOST keyword in QOR.INI");
  }
  if (std::optional<std::string> ip = profile.Get(kSection, "LOCALIP")) {
    s.localIp = *ip;
  } else {
    r.notes.emplace_back("Cannot find LOCALIP keyword in INI file");
  }

  long ipport = profile.GetInt(kSection, "Ipport", 25);
  long port = profile.GetInt(kSection, "SrvIpport", ipport);
  if (port == 0) port = 25;
  s.port = static_cast<int>(port);

  s.reverseLookup =
      UpperAscii(profile.GetString(kSection, "DOREVERSELOOKUP", s.port == 25 ? "ON" : "OFF")) == "ON";
  s.failBeforeRestart = static_cast<int>(profile.GetInt(kSection, "FAILBEFORERESTART", 99));
  s.fastQuit = UpperAscii(profile.GetString(kSection, "FASTQUIT")).starts_with("ON");
  s.debugLevel = static_cast<int>(profile.GetInt(kSection, "DEBUG", 2));
  s.tz = Cut(profile.GetString("XQTStartUp", "TZ"), 4);

  s.dialupText = profile.GetString(kSection, "Dialup");
  if (!s.dialupText.empty()) {
    std::optional<DialupSettings> d = ParseDialup(s.dialupText);
    if (!d) {
      r.error = SettingsError::kBadDialup;
      return r;
    }
    s.dialup = *d;
  }
  s.redialTitle = Cut(profile.GetString(kSection, "RedialTitle"), 63);
  s.idleTimeoutMinutes = static_cast<int>(profile.GetInt(kSection, "IdleTimeout", 1));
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

std::string BadDialupText(std::string_view value) {
  return "Bad dialup values specified: " + std::string(value);
}

}  // namespace qor::transports::smtprecv
